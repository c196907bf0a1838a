// The run time's TypeName of an object: the class name its type
// information gives.
#pragma once

#include <string>

#include "automation/interfaces.h"

namespace qyx::automation {

// "Nothing" for null, "Object" when the object gives no type information
// or no name, else the name of the type its GetTypeInfo describes.
std::string typeNameOf(IDispatch* object);

}  // namespace qyx::automation
