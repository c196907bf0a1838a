// The entry points of libbizlayer.so, its only exported symbols. Loading the
// library runs no code of the layer: nothing starts before the first object
// of the layer is made.
#include "automation/server.h"
#include "bizlayer/collection.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/registry_settings.h"
#include "bizlayer/typelib.h"

namespace {

using namespace qyx::bizlayer;

// The objects of the layer that clients may still hold; none is made by
// class identity from outside yet.
bool layerObjectsInUse()
{
    return RegistrySettingsClass::liveObjects() != 0 || IniFileClass::liveObjects() != 0 ||
           ObjectDictionaryClass::liveObjects() != 0 || ObjectQueueClass::liveObjects() != 0 ||
           CollectionClass::liveObjects() != 0;
}

const qyx::automation::ServerModule& bizlayerModule()
{
    static const qyx::automation::ServerModule module{{}, &bizlayerTypeLibrary(), &layerObjectsInUse, nullptr, nullptr};
    return module;
}

}  // namespace

QYX_SERVER_MODULE(bizlayerModule)
