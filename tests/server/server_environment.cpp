// The layers of the static library, started once for the test program as
// loading the server module starts them.
#include <gtest/gtest.h>

#include "server/module.h"

namespace {

class ServerLayers : public ::testing::Environment {
public:
    void SetUp() override { qyx::server::QyxApp::attach(); }
};

[[maybe_unused]] ::testing::Environment* const layers = ::testing::AddGlobalTestEnvironment(new ServerLayers);

}  // namespace
