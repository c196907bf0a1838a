// The entry points of libbizlayer.so, its only exported symbols. Loading the
// library runs no code of the layer: nothing starts before the first object
// of the layer is made.
#include "automation/server.h"
#include "bizlayer/app_log.h"
#include "bizlayer/application.h"
#include "bizlayer/application_info.h"
#include "bizlayer/collection.h"
#include "bizlayer/error_stack.h"
#include "bizlayer/idle.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/login_info.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/registry_settings.h"
#include "bizlayer/typelib.h"

namespace {

using namespace qyx::bizlayer;

using qyx::automation::creatableClass;

// The objects of the layer that clients may still hold besides those made
// by class identity. Once an application object exists the layer holds it
// for the life of the process, so the module stays loaded.
bool layerObjectsInUse()
{
    return RegistrySettingsClass::liveObjects() != 0 || IniFileClass::liveObjects() != 0 ||
           ObjectDictionaryClass::liveObjects() != 0 || ObjectQueueClass::liveObjects() != 0 ||
           CollectionClass::liveObjects() != 0 || BmAppClass::liveObjects() != 0 ||
           ErrorStackClass::liveObjects() != 0 || ErrorInfoClass::liveObjects() != 0 ||
           BmOnIdleClass::liveObjects() != 0 || BmNotifyClass::liveObjects() != 0 ||
           LxDefaultClass::liveObjects() != 0 || BmTraceObjectClass::liveObjects() != 0 ||
           BmExplorerClass::liveObjects() != 0 || BmLogObjectClass::liveObjects() != 0;
}

const qyx::automation::ServerModule& bizlayerModule()
{
    static const std::array<qyx::automation::CreatableClass, 3> classes{
        creatableClass<BmAppServerClass>(CLSID_BmAppServer, "BmAppServer", "bizlayer.BmAppServer"),
        creatableClass<BmStartApplicationClass>(CLSID_BmStartApplication, "BmStartApplication",
                                                "bizlayer.BmStartApplication"),
        creatableClass<ApplicationInfoClass>(CLSID_ApplicationInfo, "ApplicationInfo", "bizlayer.ApplicationInfo"),
    };
    // The registration installs the scramble key's setting.
    static const qyx::automation::ServerModule module{classes,   &bizlayerTypeLibrary(), &layerObjectsInUse, nullptr,
                                                      nullptr,   &installScrambleKey};
    return module;
}

}  // namespace

QYX_SERVER_MODULE(bizlayerModule)
