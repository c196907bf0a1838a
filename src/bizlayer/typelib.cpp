#include "bizlayer/typelib.h"

#include <array>

#include "bizlayer/interfaces.h"

namespace qyx::bizlayer {

const TypeLibraryInfo& bizlayerTypeLibrary()
{
    static const std::array<TypeEntry, 5> types{
        typeEntry(RegistrySettings::interfaceInfo()),
        typeEntry(IniFile::interfaceInfo()),
        typeEntry(ObjectDictionary::interfaceInfo()),
        typeEntry(ObjectQueue::interfaceInfo()),
        typeEntry(Collection::interfaceInfo()),
    };
    static const TypeLibraryInfo library{"bizlayer", &LIBID_bizlayer, 1, 0, 0x0409, "The business layer", types};
    return library;
}

}  // namespace qyx::bizlayer
