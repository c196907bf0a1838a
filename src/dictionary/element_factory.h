// Element creation by kind, and one header for all element kinds. The
// per-kind factories are the handle classes' make (name, offset): a new
// handle with an empty body for a negative offset, else body-less with the
// offset (NDdQyx::make, NDdAttr::make, NDdRef::make, NDdDom::make,
// NDdCluster::make, NDdProp::make, NDdString::make).
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/attr_ref_elements.h"
#include "dictionary/class_elements.h"
#include "dictionary/dict.h"
#include "dictionary/domain_elements.h"
#include "dictionary/root_elements.h"

// Kinds 3 to 8 from their factories; any other kind gives the empty
// reference. The reference's flags are 0.
NDdDictRef makeElement(const std::string& name, int kind, std::int32_t offset);
