// The type library QYX: its checked-in text, its types and the DISPIDs of
// the members.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "automation/bstr.h"
#include "automation/typelib_text.h"
#include "platform/resources.h"
#include "server/typelib.h"

namespace {

using namespace qyx::server;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TypeLibraryText, CheckedInTextAndResourceAreTheWritersOutput)
{
    const std::string written = writeTypeLibraryText(describeTypeLibrary(qyxTypeLibrary()));
    const std::string checkedIn = readFile(QYX_SERVER_TLB);
    if (checkedIn != written) {
        std::ofstream(std::string(QYX_TEST_BINARY_DIR) + "/qyx.tlb.actual", std::ios::binary) << written;
    }
    EXPECT_EQ(checkedIn, written) << "the writer's output is in " << QYX_TEST_BINARY_DIR << "/qyx.tlb.actual";
    const auto resource = qyx::platform::findResource("TYPELIB", 1);
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(std::string(*resource), written);
}

}  // namespace
