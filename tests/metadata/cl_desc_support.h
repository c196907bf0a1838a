// Set-up of the class-descriptor tests: both built-in dictionaries parsed
// from their resources, and doubles of the class pool, the session core and
// the connection that the descriptors reach.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/class_elements.h"
#include "dictionary/root_elements.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/session_services_double.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata_support.h"

// The business object as the descriptors hand it on. The real class lives in
// a layer above, which this test binary does not link.
class NBwClass : public NBaRefCount {
public:
    explicit NBwClass(std::string made) : madeBy(std::move(made)) {}
    std::string madeBy;
};

namespace mdtest {

// A class pool as the session's is: elements numbered in the order their
// names were added, descriptors built on first request by the dictionary
// builder (the parent first), embedder lists in the order recorded.
class TestPool : public NBwClPoolLink {
public:
    explicit TestPool(NBwSessionLink& core) : session(core) {}

    std::string getClassName(std::int32_t classNumber) override
    {
        return names.at(static_cast<std::size_t>(classNumber));
    }
    void addClass(const std::string& className) override
    {
        added.push_back(className);
        numberOf(className);
    }
    SPtr<NBwClDesc> getClassDescriptor(const std::string& className) override
    {
        const std::int32_t number = numberOf(className);
        auto found = descriptors.find(number);
        if (found != descriptors.end()) return found->second;
        NDdQyx* element = NDdManager::instance().getRoot()->findClass(className).get();
        if (element == nullptr) raiseError(VxMsgBadClassName, className);
        SPtr<NBwClDesc> parent;
        if (NDdQyx* parentElement = element->getParent().get()) parent = getClassDescriptor(parentElement->getName());
        SPtr<NBwClDesc> built(new NBwClDesc(&session, number, parent));
        descriptors[number] = built;
        return built;
    }
    SPtr<NBwClDesc> findLoadedDescriptor(const std::string& className) override
    {
        for (std::size_t number = 0; number < names.size(); ++number) {
            if (names[number] != className) continue;
            auto found = descriptors.find(static_cast<std::int32_t>(number));
            return found != descriptors.end() ? found->second : SPtr<NBwClDesc>();
        }
        return SPtr<NBwClDesc>();
    }
    std::int32_t addDescriptor(const SPtr<NBwClDesc>& descriptor) override
    {
        names.push_back(descriptor->getName());
        const auto number = static_cast<std::int32_t>(names.size() - 1);
        descriptors[number] = descriptor;
        registered.push_back(descriptor->getName());
        return number;
    }
    void addEmbedder(const std::string& referencedClass, const std::string& embeddingClass) override
    {
        numberOf(referencedClass);
        numberOf(embeddingClass);
        embedders[referencedClass].push_back(embeddingClass);
    }
    std::vector<std::string> getEmbedderNames(const std::string& className) override
    {
        auto found = embedders.find(className);
        return found == embedders.end() ? std::vector<std::string>() : found->second;
    }
    void newObject(std::int32_t classNumber, SPtr<NBwClass>& object, const SPtr<NBwClassData>& data) override
    {
        madeObjects.emplace_back(classNumber, data.get());
        object = new NBwClass("pool");
    }

    std::int32_t numberOf(const std::string& className)
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == className) return static_cast<std::int32_t>(i);
        }
        names.push_back(className);
        return static_cast<std::int32_t>(names.size() - 1);
    }

    NBwSessionLink& session;
    std::vector<std::string> names;
    std::map<std::int32_t, SPtr<NBwClDesc>> descriptors;
    std::vector<std::string> registered;  // names given to addDescriptor, in order
    std::map<std::string, std::vector<std::string>> embedders;
    std::vector<std::string> added;
    std::vector<std::pair<std::int32_t, const NBwClassData*>> madeObjects;  // class number, data record given
};

// The connection's answers to the unique-index questions, and how often
// each was asked.
class TestConnection : public NBwConnectionLink {
public:
    char getIdentifierQuote() const override { return '"'; }
    std::int32_t getOuterJoinType() const override { return 4; }
    std::int32_t getDatabaseType() const override { return 0; }
    const NBwIndexInfoList* getIndexInfo(const std::string& tableName) override
    {
        auto found = indexes.find(tableName);
        return found == indexes.end() ? nullptr : &found->second;
    }
    std::int32_t uniqueIndexOnKey(NBwClDesc& descriptor) override
    {
        keyQuestions.push_back(descriptor.getName());
        return keyIndexed.count(descriptor.getTable()) ? 1 : 0;
    }
    std::int32_t uniqueIndexOnUniques(NBwClDesc& descriptor) override
    {
        uniquesQuestions.push_back(descriptor.getName());
        return uniquesIndexed.count(descriptor.getTable()) ? 1 : 0;
    }
    std::int32_t getDynBindInfo(const NBwAttrInfo& attribute, std::int32_t& sqlType) override
    {
        auto found = dynBindings.find(attribute.getName());
        if (found == dynBindings.end()) return 0;
        sqlType = found->second;
        return 1;
    }
    std::int32_t isTypeSupported(std::int32_t typeCode) override { return supportedKinds.count(typeCode) ? 1 : 0; }
    std::int32_t getLikeEscapeForm() const override { return likeEscapeForm; }
    std::string makeSqlValue(const NBwAttrInfo&, NBwData& value) override { return value.textValue(); }
    // Records the text; the answer is the one a test set (no database here:
    // the statement itself belongs to the connection).
    std::int32_t doesMatch(const std::string& whereText) override
    {
        matchTexts.push_back(whereText);
        return matchAnswer;
    }

    std::map<std::string, std::int32_t> dynBindings;  // attribute name -> SQL type of its column
    std::set<std::int32_t> supportedKinds;  // column type codes
    std::int32_t likeEscapeForm = LikeEscapeOdbc;
    std::vector<std::string> matchTexts;
    std::int32_t matchAnswer = 0;
    std::map<std::string, NBwIndexInfoList> indexes;
    std::set<std::string> keyIndexed;      // tables whose key a unique index covers
    std::set<std::string> uniquesIndexed;  // tables whose uniques a unique index covers
    std::vector<std::string> keyQuestions;
    std::vector<std::string> uniquesQuestions;
};


class TestSessionCore : public SessionServicesDouble {
public:
    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override { return connected ? &connection : nullptr; }
    void countStatistic(VxStatistics counter) override { ++statistics.at(static_cast<std::size_t>(counter)); }
    void newPlainObject(NBwClDesc& descriptor, SPtr<NBwClass>& object, std::int32_t mode) override
    {
        plainObjects.emplace_back(descriptor.getName(), mode);
        object = new NBwClass("plain");
    }

    TestPool pool{*this};
    TestConnection connection;
    bool connected = true;
    std::array<std::uint32_t, VxStatisticsLastEntry> statistics{};
    std::vector<std::pair<std::string, std::int32_t>> plainObjects;
};

// What the builder asked of the logging and language-text descriptors.
class TestExtensions : public NBwClDescExtensions {
public:
    void buildLoggingDesc(const std::string& logClassName, const std::string& logTable, NBwClDesc& logged,
                          SPtr<NBwClDesc>&) override
    {
        loggingCalls.push_back(logClassName + "," + logTable + "," + logged.getName());
    }
    void addMltfClass(NBwClDesc& owner, const std::string& mltfName, NBwAttrInfoSPtrArray& attributes) override
    {
        std::string names;
        for (int i = 0; i < attributes.getSize(); ++i) names += (i > 0 ? "+" : "") + attributes.getAt(i)->getName();
        mltfCalls[owner.getName() + ":" + mltfName] = names;
    }

    std::vector<std::string> loggingCalls;
    std::map<std::string, std::string> mltfCalls;
};

class ClassDescTest : public MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        loadBuiltInDefinitions();
    }
    void TearDown() override
    {
        NBwClDesc::setExtensions(nullptr);
        NBwClDesc::releaseStatics();
        core.pool.descriptors.clear();
        MetadataTest::TearDown();
    }

    SPtr<NBwClDesc> desc(const std::string& className) { return core.pool.getClassDescriptor(className); }

    // The names of all attributes of a descriptor in index order.
    static std::vector<std::string> attrNames(const NBwClDesc& d)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < d.getAttrCount(); ++i) out.push_back(d.getAttrName(i));
        return out;
    }

    TestSessionCore core;
};

}  // namespace mdtest
