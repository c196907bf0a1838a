// Set-up of the business-object tests: both built-in dictionaries parsed
// from their resources as the session does, and a session core as far as
// the class pool and the descriptors use it, owning a real class pool.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "metadata/cl_desc.h"
#include "metadata/session_services_double.h"
#include "metadata/metadata_support.h"
#include "objects/class_pool.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"

namespace objtest {

// The dictionaries of a session core on a database: both built-in ones
// parsed from their resources, then the application dictionary when one is
// given, and the framework's command functions installed. False, with the
// manager's messages, when a parse fails.
inline bool loadSessionDictionaries(std::string& messages, std::string_view application = {})
{
    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    if (!loadBuiltInDictionaries(messages)) return false;
    if (!application.empty()) {
        NDdManager::instance().clearMessages();
        if (NDdManager::instance().parseBuffer(application) != 1) {
            messages = NDdManager::instance().getMessages();
            return false;
        }
    }
    libfwInitialize(1);
    return true;
}

// Removes the command functions, the cached framework descriptors, the
// domains and the dictionaries again.
// The message id the call raised, 0 when it raised nothing.
inline std::int32_t raisedBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NBaException& e) {
        return e.statusCode;
    }
    return 0;
}

inline void releaseSessionDictionaries()
{
    libfwInitialize(0);
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
}

class TestSessionCore : public mdtest::SessionServicesDouble {
public:
    NBwClPoolLink& getClassPool() override { return *pool; }
    NBwConnectionLink* getConnection() override { return nullptr; }
    void countStatistic(VxStatistics counter) override { ++statistics.at(static_cast<std::size_t>(counter)); }
    void newPlainObject(NBwClDesc& descriptor, SPtr<NBwClass>& object, std::int32_t) override
    {
        object = new NBwClass(SPtr<NBwClDesc>(&descriptor), SPtr<NBwClassData>());
    }

    // A new pool, as a reset of the session makes one.
    void renewPool() { pool = std::make_unique<NBwClPool>(this); }

    std::unique_ptr<NBwClPool> pool = std::make_unique<NBwClPool>(this);
    std::array<std::uint32_t, VxStatisticsLastEntry> statistics{};
};

class ObjectsTest : public mdtest::MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        loadBuiltInDefinitions();
        EXPECT_EQ(NDdManager::instance().getMessages(), "");
    }
    void TearDown() override
    {
        core.pool.reset();
        NBwClDesc::releaseStatics();
        MetadataTest::TearDown();
    }

    NBwClPool& pool() { return *core.pool; }

    TestSessionCore core;
};

}  // namespace objtest
