// The type library "bizlayer" 1.0 as compiled-in tables: each class's dual
// interface in the order the classes joined the layer. Its text is the
// module's resource TYPELIB 1 and the checked-in file bizlayer.tlb.
#pragma once

#include "automation/typeinfo.h"

namespace qyx::bizlayer {

const qyx::automation::TypeLibraryInfo& bizlayerTypeLibrary();

}  // namespace qyx::bizlayer
