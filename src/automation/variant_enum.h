// The ready IEnumVARIANT of collections: it walks a list of VARIANTs copied
// when it is made. Clones share the list and move on their own.
#pragma once

#include <cstdint>

#include "automation/interfaces.h"

// *enumerator holds the new enumerator's one reference. E_OUTOFMEMORY when
// it or a copy of a value cannot be made.
HRESULT createVariantEnumerator(const VARIANT* values, std::uint32_t count, IEnumVARIANT** enumerator);
