/*
 * Answers late-bound calls from a table of members: names become DISPIDs, and a DISPID with its
 * call kind selects the member whose thunk makes the call on the target. dispatchInvoke checks the
 * call's shape, runs the thunk under a fault guard and turns exceptions and failing codes into an
 * EXCEPINFO. InvokeCall::argument maps declared places to the reversed rgvarg; changeArgument and
 * queryArgument answer a type mismatch for the null it gives when an argument was left out.
 */
#include <exception>
#include <string>

#include "automation/error_info.h"
#include "automation/object.h"
#include "platform/exceptions.h"

namespace qyx::automation {

// `place` counts declared parameters from 0, while rgvarg runs backwards: of three arguments,
// place 0 is rgvarg[2]. In a put with three declared and two given, place 2 is the value at index
// 0, place 0 is index 1 and place 1 gives null. `index` is written only when an argument is found.
VARIANT* InvokeCall::argument(std::uint32_t place, std::uint32_t* index) const noexcept
{
    const std::uint32_t given = params->cArgs;
    if (putValue) {
        // The value is the last parameter and stands at rgvarg[0]; the
        // positional arguments before it follow at rgvarg[1..].
        if (place + 1 == declared) {
            *index = 0;
            return &params->rgvarg[0];
        }
        if (place + 1 >= given) return nullptr;
        *index = given - 1 - place;
        return &params->rgvarg[*index];
    }
    if (place >= given) return nullptr;
    *index = given - 1 - place;
    return &params->rgvarg[*index];
}

// A property's getter and setter can share a DISPID, so the kind must match a flag too. With
// combined flags the first matching member in table order wins.
int InterfaceInfo::find(DISPID dispid, std::uint16_t invokeFlags) const noexcept
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (dispids[i] == dispid && (static_cast<std::uint16_t>(members[i].kind) & invokeFlags) != 0)
            return static_cast<int>(i);
    }
    return -1;
}

DISPID InterfaceInfo::dispidOfName(std::u16string_view wanted) const noexcept
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string_view name = members[i].name;
        if (name.size() != wanted.size()) continue;
        std::u16string wide(name.begin(), name.end());
        if (compareIgnoringAsciiCase(wide, wanted) == 0) return dispids[i];
    }
    return DISPID_UNKNOWN;
}

// Overflow keeps its own code; other failures, a default member's own code included, become a type
// mismatch.
HRESULT changeArgument(VARIANT* dest, const VARIANT* argument, VARTYPE vt) noexcept
{
    if (argument == nullptr) return DISP_E_TYPEMISMATCH;
    const HRESULT hr = VariantChangeType(dest, argument, 0, vt);
    if (SUCCEEDED(hr)) return hr;
    return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
}

HRESULT queryArgument(const VARIANT* argument, REFIID iid, void** object) noexcept
{
    *object = nullptr;
    if (argument == nullptr) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    if (!referencedValue(*argument, &value)) return DISP_E_TYPEMISMATCH;
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    IUnknown* given = value.vt == VT_DISPATCH ? static_cast<IUnknown*>(value.pdispVal) : value.punkVal;
    // A null object is a valid argument: success with `*object` left null, so callers must test
    // the pointer as well as the code.
    if (given == nullptr) return S_OK;
    return SUCCEEDED(given->QueryInterface(iid, object)) ? S_OK : DISP_E_TYPEMISMATCH;
}

// Only the first name can be a member; further names are not looked up. For a known member and one
// more name, ids[0] is set, ids[1] is DISPID_UNKNOWN and the answer is DISP_E_UNKNOWNNAME.
HRESULT dispatchGetIDsOfNames(const InterfaceInfo& info, OLECHAR** names, std::uint32_t count, DISPID* ids) noexcept
{
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < count; ++i) {
        ids[i] = i == 0 && names[0] != nullptr ? info.dispidOfName(names[0]) : DISPID_UNKNOWN;
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

void fillException(EXCEPINFO* exception, SCODE scode, const std::string& source, const std::string& description,
                   const std::string& helpFile, std::uint32_t helpContext, std::uint16_t code)
{
    if (exception == nullptr) return;
    *exception = EXCEPINFO{};
    exception->wCode = code;
    exception->scode = scode;
    if (!source.empty()) exception->bstrSource = bstrFromUtf8(source);
    if (!description.empty()) exception->bstrDescription = bstrFromUtf8(description);
    if (!helpFile.empty()) exception->bstrHelpFile = bstrFromUtf8(helpFile);
    exception->dwHelpContext = helpContext;
}

}  // namespace

HRESULT dispatchInvoke(const InterfaceInfo& info, void* target, DISPID member, std::uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                       std::uint32_t* argumentError) noexcept
{
    if (params == nullptr) return E_POINTER;
    if (params->cArgs > 0 && params->rgvarg == nullptr) return E_POINTER;
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) return E_POINTER;
    const int place = info.find(member, flags);
    if (place < 0) return DISP_E_MEMBERNOTFOUND;
    const MemberInfo& m = info.members[static_cast<std::size_t>(place)];

    const bool put = m.kind == MemberKind::put || m.kind == MemberKind::putref;
    if (put) {
        // The value comes as the one named argument DISPID_PROPERTYPUT.
        if (params->cNamedArgs == 0) return DISP_E_PARAMNOTFOUND;
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }

    std::uint32_t declared = 0;
    std::uint32_t required = 0;
    // `required` ends as the position of the last parameter that is not optional: (a, optional b)
    // gives 1 of 2, (optional a, b) gives 2 of 2. A retval parameter takes no argument and is not
    // counted.
    for (const ParamInfo& p : m.params) {
        if ((p.flags & paramRetval) != 0) continue;
        ++declared;
        if ((p.flags & paramOptional) == 0) required = declared;
    }
    if (params->cArgs > declared || params->cArgs < required) return DISP_E_BADPARAMCOUNT;

    // Resets without freeing, so the caller must pass a result that owns nothing; the refusals
    // above leave it untouched.
    if (result != nullptr) VariantInit(result);
    const InvokeCall call{params, result, declared, put};
    // A record left from an earlier call must not describe this one.
    (void)takeErrorRecord();
    ThunkResult answer;
    try {
        // Lives only for the thunk: unwinding ends it before a catch block runs.
        FaultGuard guard;
        answer = m.thunk(target, call);
    } catch (const qyx::platform::DispatchException& e) {
        if (info.isDual()) {
            fillException(exception, E_UNEXPECTED, {}, {}, {}, 0, 0);
        } else {
            // The top bit makes the code a failure whatever the status was: 5 becomes 0x80000005.
            const SCODE scode = static_cast<SCODE>(static_cast<std::uint32_t>(e.statusCode) | 0x80000000u);
            fillException(exception, scode, e.source, e.description, e.helpFile, e.helpContext, e.errorCode);
        }
        return DISP_E_EXCEPTION;
    } catch (...) {
        fillException(exception, E_UNEXPECTED, {}, {}, {}, 0, 0);
        return DISP_E_EXCEPTION;
    }
    // A refused argument answers its own code and rgvarg index, without an EXCEPINFO.
    if (answer.argumentRefused) {
        if (argumentError != nullptr) *argumentError = answer.argumentIndex;
        return answer.hr;
    }
    if (FAILED(answer.hr)) {
        const std::optional<ErrorRecord> record = takeErrorRecord();
        if (record) {
            fillException(exception, answer.hr, record->source, record->description, record->helpFile,
                          record->helpContext, 0);
        } else {
            fillException(exception, answer.hr, {}, {}, {}, 0, 0);
        }
        return DISP_E_EXCEPTION;
    }
    // Other success codes of the thunk, such as S_FALSE, end as S_OK here.
    return S_OK;
}

}  // namespace qyx::automation
