/*
 * Describes the bmprobe type library, its Connect interface and the creatable class built on it,
 * in static tables that are set up on the first call and shared by later ones.
 */
#include <array>

#include "bmprobe/interfaces.h"

namespace qyx::bmprobe {

const TypeLibraryInfo& bmprobeTypeLibrary()
{
    static const ClassInfo connect{"Connect", &CLSID_Connect, "The run-time browser", typeFlagCanCreate,
                                   &ConnectFace::interfaceInfo()};
    static const std::array<TypeEntry, 2> types{typeEntry(ConnectFace::interfaceInfo()), typeEntry(connect)};
    static const TypeLibraryInfo library{"bmprobe", &LIBID_bmprobe, 1, 0, 0x0409, "The run-time browser", types};
    return library;
}

}  // namespace qyx::bmprobe
