// The type library QYX: the nineteen enumerations, then each interface
// followed by its class, as compiled-in tables. Its text (the type-library
// text format of the automation layer) is the resource TYPELIB 1 of the
// server and the file "qyx.tlb" beside it.
#pragma once

#include "automation/typeinfo.h"
#include "server/interfaces.h"

namespace qyx::server {

const TypeLibraryInfo& qyxTypeLibrary();

}  // namespace qyx::server
