// Set-up of the business-object tests: both built-in dictionaries parsed
// from their resources as the session does, and a session core as far as
// the class pool and the descriptors use it, owning a real class pool.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "metadata/cl_desc.h"
#include "metadata/session_services_double.h"
#include "metadata/metadata_support.h"
#include "objects/class_pool.h"

namespace objtest {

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
