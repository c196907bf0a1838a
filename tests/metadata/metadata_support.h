// Shared set-up of the metadata tests: a fresh dictionary root with the
// built-in dictionary "Domains" parsed from its resource as the session
// does, the primitive domains registered, a current session that collects
// the statuses, and doubles of what the values reach of the class
// descriptor, the session core and the business object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/property.h"
#include "foundation/session_link.h"
#include "foundation/status.h"
#include "metadata/attr_info.h"
#include "metadata/data.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"
#include "metadata/primitive_domains.h"
#include "platform/resources.h"

namespace mdtest {

// The class descriptor as an attribute descriptor sees it.
class TestOwner : public NBwAttrOwner {
public:
    explicit TestOwner(std::string className = "Order", std::string tableName = "orders")
        : className(std::move(className)), tableName(std::move(tableName))
    {
    }
    const std::string& getClassName() const override { return className; }
    const std::string& getTableName() const override { return tableName; }
    NBwClDesc* getClassDesc() noexcept override { return nullptr; }

    std::string className;
    std::string tableName;
};

// The session core's access test: the attributes named in denied are refused.
class TestAccess : public NBwAttrAccess {
public:
    std::int32_t hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute) override
    {
        asked.push_back(attribute ? attribute->getName() : std::string());
        return attribute && denied.count(attribute->getName()) ? 0 : 1;
    }
    std::set<std::string> denied;
    std::vector<std::string> asked;
};

// A business object with one text per attribute name.
class TestObject : public NBwDataObject {
public:
    explicit TestObject(std::vector<std::string> attributeNames) : names(std::move(attributeNames))
    {
        texts.resize(names.size());
    }

    NBaPropAttribute* getAttribute(std::int32_t) override { return nullptr; }
    std::int32_t getAttrIndex(const std::string& name) override
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<std::int32_t>(i);
        }
        raiseError(VxMsgNoTranslationFound, name);
    }
    void ensureLoaded(std::int32_t index) override { loaded.push_back(index); }
    std::string getText(std::int32_t index) override
    {
        // A text read before the object was loaded shows up as "(unloaded)".
        for (std::int32_t i : loaded) {
            if (i == index) return texts[static_cast<std::size_t>(index)];
        }
        return "(unloaded)";
    }
    NBaOptCheckObject* getOptCheckObject() override { return nullptr; }
    NBwAttrAccess* getAttrAccess() override { return access; }

    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<std::int32_t> loaded;
    NBwAttrAccess* access = nullptr;
};

// What one raised error left: the exception's id and the queued status.
struct Raised {
    int id = 0;
    std::uint32_t statusCode = 0;
    std::vector<std::string> parameters;
};

class MetadataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        loadBuiltInDomains();
        NBwDomain::createPrimitiveDomains();
    }

    void TearDown() override
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    // The resource 133 parsed as the session does: messages cleared, then
    // the resource's text from memory.
    static void loadBuiltInDomains()
    {
        const auto resource = qyx::platform::findResource("DICTIONARIES", 133);
        ASSERT_TRUE(resource.has_value());
        ASSERT_FALSE(resource->empty());
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1)
            << NDdManager::instance().getMessages();
    }

    // The resource 134 parsed the same way, after 133.
    static void loadBuiltInDefinitions()
    {
        const auto resource = qyx::platform::findResource("DICTIONARIES", 134);
        ASSERT_TRUE(resource.has_value());
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1)
            << NDdManager::instance().getMessages();
    }

    // An application dictionary text parsed the same way.
    static void parseDictionary(std::string_view text)
    {
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(text), 1) << NDdManager::instance().getMessages();
    }

    // Runs the call and reports the error it raised (none: id 0).
    Raised raised(const std::function<void()>& call)
    {
        Raised out;
        const std::int32_t before = session.statusQueue().getCount();
        try {
            call();
            return out;
        } catch (const NBaException& e) {
            out.id = e.errorCode;
        }
        if (session.statusQueue().getCount() > before) {
            SPtr<NBaStatus> status = session.statusQueue().getStatuses().getHead();
            out.statusCode = status->getCode();
            out.parameters = status->getParameters();
        }
        return out;
    }

    // The message id of the newest queued status (0 for none).
    std::int32_t newestStatusId() const
    {
        return static_cast<std::int32_t>(session.statusQueue().newestCode() & 0x7FFFFFFFu);
    }

    // An attribute descriptor of the domain with the given own properties
    // (kept only when the domain has the kind, as the class builder does),
    // with its cached values computed.
    SPtr<NBwAttrInfo> makeAttr(const std::string& domainName,
                               const std::vector<std::pair<std::int32_t, std::string>>& props = {},
                               const std::string& name = "amount", std::int32_t kind = attrKindPlain,
                               const NDdAttrRef& element = {})
    {
        SPtr<NBwDomain> domain = NBwDomain::getDomain(domainName);
        auto* container = new NBaPropCont;
        for (const auto& [id, text] : props) {
            if (domain->properties.has(id)) container->setProperty(id, text);
        }
        SPtr<NBwAttrInfo> attr(new NBwAttrInfo(&owner, element, kind, name, name, "", "", domain, true, false, false,
                                               true, false, container, logNever));
        attr->evalStaticProperties();
        return attr;
    }

    NBaSessionLink session;
    ScopedCurrentSession current{&session};
    TestOwner owner;
};

}  // namespace mdtest
