// Start-up and shut-down of the layers when the server library is loaded
// and unloaded, and the reset of the layers.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>

#include "foundation/layer_setting.h"
#include "platform/registry.h"
#include "server/frame.h"
#include "server/module.h"
#include "server/server_support.h"
#include "server/session_object.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// Trace settings of the product key the library reads at load.
void setLoadTraceSettings(std::uint32_t level, const std::string& file)
{
    reg::RegKey key;
    const std::string path = layerProductsKey + "\\KMX BD Layer\\" + layerProductSubKey;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, path, key), reg::ERROR_SUCCESS);
    reg::RegSetValueEx(key, "Trace Level", reg::REG_DWORD, &level, sizeof level);
    const std::string name = file + '\0';
    reg::RegSetValueEx(key, "Trace Output File", reg::REG_SZ, name.data(), static_cast<std::uint32_t>(name.size()));
    reg::RegCloseKey(key);
}

const std::array<const char*, 6> cleanupLines{"Cleanup domains",  "Cleanup properties", "Cleanup Db stuff",
                                              "Cleanup Fw stuff", "Cleanup NDd stuff",  "Cleanup Ba stuff"};

// The places of the lines in the text (npos for a missing one).
std::vector<std::size_t> placesOf(const std::string& text)
{
    std::vector<std::size_t> places{text.find("InitInstance okay")};
    for (const char* line : cleanupLines) places.push_back(text.find(line));
    return places;
}

TEST(ServerLifecycle, LoadingAndEndingWriteTheStartAndCleanupLinesFromLevelTwo)
{
    for (const std::uint32_t level : {2u, 1u}) {
        SCOPED_TRACE(level);
        const std::string dir = freshRegistryDir();
        const std::string file = dir + "/load.trc";
        setLoadTraceSettings(level, file);
        const std::string copy = serverCopy(nullptr);
        EXPECT_EQ(inChild([&] { return dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 0 : 1; }), 0);
        const std::string text = readFile(file);
        const std::vector<std::size_t> places = placesOf(text);
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (level >= 2) {
                ASSERT_NE(places[i], std::string::npos) << i << "\n" << text;
                if (i > 0) {
                    EXPECT_LT(places[i - 1], places[i]) << text;
                }
            } else {
                EXPECT_EQ(places[i], std::string::npos) << i << "\n" << text;
            }
        }
    }
}

// The test program started the layers as loading the library does; the
// new-handler in force before was none.
TEST(ServerLifecycle, ShutDownPutsBackTheNewHandlerItReplaced)
{
    EXPECT_EQ(inChild([] {
                  const std::new_handler installed = std::get_new_handler();
                  if (installed == nullptr) return 1;
                  // It only throws: making a status would allocate.
                  try {
                      installed();
                      return 2;
                  } catch (const std::bad_alloc&) {
                  }
                  QyxApp::detach();
                  return std::get_new_handler() == nullptr ? 0 : 3;
              }),
              0);
}

TEST(ServerLifecycle, ResetKeepsTheTraceFileAndItsSettings)
{
    TraceCapture trace(2);
    const std::string before = NBaTrace::outputFileName();
    EXPECT_EQ(inChild([&] {
                  QyxApp::resetLayers();
                  if (NBaTrace::levelSetting != 2 || NBaTrace::outputFileName() != before) return 1;
                  VxMethodEntry(nullptr, "After::reset");
                  return 0;
              }),
              0);
    const std::string text = trace.text();
    std::size_t last = 0;
    for (const char* line : cleanupLines) {
        const std::size_t place = text.find(line, last);
        ASSERT_NE(place, std::string::npos) << line << "\n" << text;
        last = place;
    }
    EXPECT_NE(text.find(">>> After::reset for: 0x0 <<<", last), std::string::npos) << text;
}

// The first session seeds nothing of the client's: its own random
// generator goes on as it was.
TEST(ServerLifecycle, FirstSessionLeavesTheClientsRandomGeneratorAlone)
{
    freshRegistryDir();
    const std::string copy = serverCopy(nullptr);
    EXPECT_EQ(inChild([&] {
                  std::srand(7);
                  const int expected = std::rand();
                  std::srand(7);
                  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
                  IVxSession* session = createFrom<IVxSession>(library, CLSID_VxSession);
                  if (session == nullptr) return 1;
                  session->Release();
                  return std::rand() == expected ? 0 : 2;
              }),
              0);
}

}  // namespace
