// The entry points of libbmprobe.so, its only exported symbols. The module
// stays loaded while a Connect lives and while its browser still runs or
// waits to end.
#include <array>

#include "automation/server.h"
#include "bmprobe/browser.h"

namespace {

using namespace qyx::bmprobe;

const qyx::automation::ServerModule& bmprobeModule()
{
    static const std::array<qyx::automation::CreatableClass, 1> classes{
        qyx::automation::creatableClass<ConnectClass>(CLSID_Connect, "Connect", "bmprobe.connect")};
    static const qyx::automation::ServerModule module{classes, &bmprobeTypeLibrary(), [] { return browserRunning(); },
                                                      nullptr, nullptr};
    return module;
}

}  // namespace

QYX_SERVER_MODULE(bmprobeModule)
