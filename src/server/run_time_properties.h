// The run-time properties of a business object or container as the data
// object's and the container object's members read and set them: values of
// a dictionary domain kept in the owner's property map (NComClass), never
// stored.
#pragma once

#include <string>

#include "automation/variant.h"
#include "objects/bw_class.h"

namespace qyx::server {

// The property's value as the VARIANT of its domain; an unknown name raises
// 10131.
void VxGetRunTimeProperty(NComClass& owner, const std::string& name, VARIANT& result);

// Sets the property from the VARIANT, converted to the text of its domain
// (with `trim` its trailing blanks dropped): an unknown name raises 10131;
// a VARIANT type the domain cannot take reports 10096 (the name,
// `className`); a null VARIANT or the domain's nil text makes the value
// null; a text the domain's validation refuses fails with the newest status
// and leaves the value as it was; a value marked not valid raises 10070.
// S_OK when it is set.
HRESULT VxSetRunTimeProperty(NComClass& owner, const std::string& name, const VARIANT& value,
                             const std::string& className, bool trim);

}  // namespace qyx::server
