// The DISPID an object answers for a member name (DISPID_UNKNOWN when it
// has none).
#pragma once

#include "automation/interfaces.h"

namespace qyx::test {

inline DISPID dispidOf(IDispatch* object, const char* name)
{
    BSTR wide = bstrFromUtf8(name);
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(wide);
    return id;
}

}  // namespace qyx::test
