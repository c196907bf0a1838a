// Registration tries every class and names the one that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/module.h"
#include "server/server_support.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::test;

// Both callbacks append here, and the test clears the list before each registerServer call, so a
// comparison sees the names of one run.
std::vector<std::string> attempted;

bool registerAllButOrderBy(const CLSID&, std::string_view name, std::string_view, std::string_view)
{
    attempted.emplace_back(name);
    // Refusing the second of four names shows that the loop goes on: VxSelection and VxSession
    // still have to turn up in the list.
    return name != "VxOrderBy";
}

bool registerAll(const CLSID&, std::string_view name, std::string_view, std::string_view)
{
    attempted.emplace_back(name);
    return true;
}

TEST(ServerRegistration, FailedClassIsNamedAndAnsweredAfterAllWereTried)
{
    TraceCapture trace(2);
    attempted.clear();
    EXPECT_EQ(registerServer(&registerAllButOrderBy), SELFREG_E_CLASS);
    EXPECT_EQ(attempted, (std::vector<std::string>{"VxBcd", "VxOrderBy", "VxSelection", "VxSession"}));
    EXPECT_TRUE(trace.contains("register class failed: VxOrderBy")) << trace.text();
    EXPECT_FALSE(trace.contains("DllRegisterServer okay")) << trace.text();

    attempted.clear();
    EXPECT_EQ(registerServer(&registerAll), S_OK);
    EXPECT_EQ(attempted.size(), 4u);
    // The capture spans both runs, so the check that this text is absent has to come before the
    // second run.
    EXPECT_TRUE(trace.contains("DllRegisterServer okay")) << trace.text();
}

}  // namespace
