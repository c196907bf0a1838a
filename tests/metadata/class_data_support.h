// Set-up of the object-data, key and derived-descriptor tests: both built-in
// dictionaries parsed from their resources, an application dictionary, and
// doubles of the session core (class pool, statistics, subsidiary ids, the
// client hook of "N_VB#" defaults) and of business objects.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/class_elements.h"
#include "dictionary/root_elements.h"
#include "metadata/class_data.h"
#include "metadata/cl_desc.h"
#include "metadata/key.h"
#include "cl_desc_support.h"
#include "metadata_support.h"

namespace mdtest {

// One question the client hook was asked.
struct VbHookCall {
    std::string attribute;
    std::string text;
    std::int32_t domainType = -1;
};

// The session core as descriptors, object data and keys reach it.
class DataSessionCore : public SessionServicesDouble {
public:
    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override { return nullptr; }
    void countStatistic(VxStatistics counter) override { ++statistics.at(static_cast<std::size_t>(counter)); }
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override {}

    std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) override
    {
        return descriptor.getSubsidiaryMode() != VxNoSubsidiaries && subsidiaryIdsFound ? 1 : 0;
    }
    // Answers like a session whose call-back object answers vbAnswer (or
    // that has no call-back object when hasCallBack is false).
    std::int32_t callVbHook(const std::string& attributeName, std::string& text, std::int32_t domainType,
                            bool& failed) override
    {
        vbCalls.push_back({attributeName, text, domainType});
        if (!hasCallBack) return 0;
        text = vbAnswer;
        failed = vbFails;
        return 1;
    }

    std::uint32_t statistic(VxStatistics counter) const { return statistics.at(static_cast<std::size_t>(counter)); }

    TestPool pool{*this};
    std::array<std::uint32_t, VxStatisticsLastEntry> statistics{};
    bool subsidiaryIdsFound = true;
    bool hasCallBack = false;
    std::string vbAnswer;
    bool vbFails = false;
    std::vector<VbHookCall> vbCalls;
};

// A business object as the reference cache sees it: its state bits.
class CachedObject : public NBaRefCount, public NBwObjectState {
public:
    explicit CachedObject(std::uint32_t stateBits) : state(stateBits) {}
    std::int32_t isPersistent() const override { return (state & 0x1) != 0 ? 1 : 0; }
    std::int32_t isInserted() const override { return (state & 0x10) != 0 ? 1 : 0; }
    std::uint32_t state;
};

// A business object that owns one object data: the object of object-bound
// property evaluations.
class DataOwner : public NBwDataObject {
public:
    explicit DataOwner(NBwClassData& ownData) : data(ownData) { data.setObject(this); }
    ~DataOwner() override { data.setObject(nullptr); }
    DataOwner(const DataOwner&) = delete;
    DataOwner& operator=(const DataOwner&) = delete;

    NBaPropAttribute* getAttribute(std::int32_t index) override { return data.getDesc()->getAttrInfo(index).get(); }
    std::int32_t getAttrIndex(const std::string& name) override { return data.getDesc()->getAttrIndex(name, 1); }
    void ensureLoaded(std::int32_t) override {}
    std::string getText(std::int32_t index) override { return data.getText(index); }
    NBaOptCheckObject* getOptCheckObject() override { return nullptr; }
    NBwAttrAccess* getAttrAccess() override { return nullptr; }

    NBwClassData& data;
};

class ClassDataTest : public MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        NBwClassData::releaseStatics();
        const auto resource = qyx::platform::findResource("DICTIONARIES", 134);
        ASSERT_TRUE(resource.has_value());
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1)
            << NDdManager::instance().getMessages();
    }
    void TearDown() override
    {
        NBwClDesc::releaseStatics();
        NBwClassData::releaseStatics();
        core.pool.descriptors.clear();
        MetadataTest::TearDown();
    }

    SPtr<NBwClDesc> desc(const std::string& className) { return core.pool.getClassDescriptor(className); }

    // New object data of the class, in subsidiary "001" of group "G1" where
    // the class has subsidiaries.
    SPtr<NBwClassData> dataOf(const std::string& className, const std::string& subsidiary = "001",
                              const std::string& group = "G1")
    {
        return SPtr<NBwClassData>(new NBwClassData(desc(className), subsidiary, group));
    }

    // Sets attributes by name.
    static void fill(NBwClassData& data, const std::vector<std::pair<std::string, std::string>>& texts)
    {
        for (const auto& [name, text] : texts) data.setText(data.getDesc()->getAttrIndex(name, 1), text);
    }

    static std::int32_t indexOf(NBwClassData& data, const std::string& name)
    {
        return data.getDesc()->getAttrIndex(name, 1);
    }

    // A text with every code-1 separator shown as "^".
    static std::string shown(std::string text)
    {
        for (char& c : text) {
            if (c == keyPoolSeparator) c = '^';
        }
        return text;
    }

    DataSessionCore core;
};

}  // namespace mdtest
