/*
 * Asks an object for its first type information and converts the type's name to UTF-8.
 */
#include "automation/type_name.h"

#include "automation/bstr.h"
#include "automation/typeinfo.h"

namespace qyx::automation {

std::string typeNameOf(IDispatch* object)
{
    if (object == nullptr) return "Nothing";
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, 0, &info)) || info == nullptr) return "Object";
    BSTR name = nullptr;
    const HRESULT hr = info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    // The name is a string of its own and outlives the type information.
    info->Release();
    std::string text = SUCCEEDED(hr) ? utf8FromBstr(name) : "Object";
    SysFreeString(name);
    return text;
}

}  // namespace qyx::automation
