/*
 * Hands a client the parts of one resolved message: its name, texts, severity, code and
 * parameters. The constructor stores them all and no member changes them afterwards, so repeated
 * reads agree. The string getters go through text(), which like the number getters and getError
 * runs its body in entered(), and so through the entry hook that writes the entry line and counts
 * the call. The three parameter members bypass that hook and leave the call number alone. Failures
 * raised in a body travel on as exceptions to the dispatch layer instead of becoming an HRESULT
 * here.
 */
#include "server/error_object.h"

#include <utility>

#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "server/frame.h"

namespace qyx::server {

// The strings and the vector come by value and are moved into place, so the object shares nothing
// with its maker. The result is stored as given: bit 31 must already be set by the caller where
// the severity calls for it.
VxErrorObject::VxErrorObject(std::string name, std::int32_t severity, std::string title, std::string text,
                             std::string helpId, std::uint32_t result, std::vector<std::string> parameters)
    : name_(std::move(name)),
      severity_(severity),
      title_(std::move(title)),
      text_(std::move(text)),
      helpId_(std::move(helpId)),
      result_(result),
      parameters_(std::move(parameters))
{
}

// Common body of the string getters. The field is held by reference only while the call runs; the
// client gets a new BSTR of its own, which it has to free.
HRESULT VxErrorObject::text(IVxErrorObjectMember member, const std::string& field, BSTR* value)
{
    return entered(member, [&] {
        *value = bstrFromUtf8(field);
        return S_OK;
    });
}

// ErrorId, Id and _Id all answer name_; _Id has DISPID 0 and so is the default member of a
// late-bound client.
HRESULT VxErrorObject::get_ErrorId(BSTR* value) { return text(IVxErrorObjectMember::get_ErrorId, name_, value); }
HRESULT VxErrorObject::get_errorTitle(BSTR* value)
{
    return text(IVxErrorObjectMember::get_errorTitle, title_, value);
}
HRESULT VxErrorObject::get_errorText(BSTR* value) { return text(IVxErrorObjectMember::get_errorText, text_, value); }
HRESULT VxErrorObject::get_errorHelpId(BSTR* value)
{
    return text(IVxErrorObjectMember::get_errorHelpId, helpId_, value);
}
HRESULT VxErrorObject::get_ObjectType(BSTR* value)
{
    // The literal becomes a temporary std::string that lives until the end of this return
    // statement, which is long enough for the reference text() captures.
    return text(IVxErrorObjectMember::get_ObjectType, "VxErrorObject", value);
}
HRESULT VxErrorObject::get_Id(BSTR* value) { return text(IVxErrorObjectMember::get_Id, name_, value); }
HRESULT VxErrorObject::get__Id(BSTR* value) { return text(IVxErrorObjectMember::get__Id, name_, value); }

HRESULT VxErrorObject::get_errorResult(std::int32_t* value)
{
    // With bit 31 set the code turns negative in the signed answer: 0x80002773 for id 10099 reads
    // as -2147473549. getError gives the same code as a positive number.
    return entered(IVxErrorObjectMember::get_errorResult, [&] {
        *value = static_cast<std::int32_t>(result_);
        return S_OK;
    });
}

HRESULT VxErrorObject::get_errorSeverity(std::int32_t* value)
{
    return entered(IVxErrorObjectMember::get_errorSeverity, [&] {
        *value = severity_;
        return S_OK;
    });
}

HRESULT VxErrorObject::getError(std::int32_t* result)
{
    // Masks bit 31 away, so 0x80002773 answers 10099 whatever the severity was.
    return entered(IVxErrorObjectMember::getError, [&] {
        *result = static_cast<std::int32_t>(result_ & 0x7FFFFFFFu);
        return S_OK;
    });
}

// The last three run no frame at all.
HRESULT VxErrorObject::get_errorParameterCount(std::int32_t* value)
{
    *value = static_cast<std::int32_t>(parameters_.size());
    return S_OK;
}

HRESULT VxErrorObject::getErrorParameter(std::int32_t index, BSTR* result)
{
    // vxDispatchOnly adds the message text to a raised failure before it goes on, but writes no
    // entry line and counts no call.
    return vxDispatchOnly([&] {
        // Valid indexes run from 0 to the count minus 1: with two parameters 0 and 1 pass, while
        // -1 and 2 raise. Without parameters every index raises.
        if (index < 0 || static_cast<std::size_t>(index) >= parameters_.size())
            raiseError(VxMsgImproperIndex, "'error object'", std::to_string(index));
        *result = bstrFromUtf8(parameters_[static_cast<std::size_t>(index)]);
        return S_OK;
    });
}

HRESULT VxErrorObject::getErrorParameters(VARIANT* result)
{
    return vxDispatchOnly([&] {
        // Must come first: VxTextArray clears the variant before it fills it, and clearing
        // uninitialised memory could free a stray pointer. Without parameters the answer stays
        // VT_EMPTY, not an array of length 0.
        VariantInit(result);
        if (!parameters_.empty()) VxTextArray(*result, parameters_);
        return S_OK;
    });
}

void VxTextArray(VARIANT& result, const std::vector<std::string>& texts)
{
    // Lower bound 0, one BSTR element for each text; the array belongs to this function until it
    // is put into result.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    if (array == nullptr) raiseError(VxMsgOleAllocationError);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto at = static_cast<std::int32_t>(i);
        // SafeArrayPutElement stores a copy of the BSTR, so this one is freed on success and
        // failure alike. SysFreeString accepts the null that counts as E_OUTOFMEMORY here.
        BSTR element = bstrFromUtf8(texts[i]);
        const HRESULT hr = element != nullptr ? SafeArrayPutElement(array, &at, element) : E_OUTOFMEMORY;
        SysFreeString(element);
        if (FAILED(hr)) {
            // Destroying the array also frees the strings already copied into it; it has to happen
            // before the raise, after which nothing holds the pointer.
            SafeArrayDestroy(array);
            raiseError(VxMsgOleAllocationError);
        }
    }
    // The old content is dropped only once the array is complete, so a raise above leaves result
    // as it was. From here on the variant owns the array and clearing it frees the strings too.
    VariantClear(&result);
    result.vt = VT_ARRAY | VT_BSTR;
    result.parray = array;
}

}  // namespace qyx::server
