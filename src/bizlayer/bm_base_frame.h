// What the files of the business-object base share: the error trap of its
// members, late-bound calls on the object server's objects and on business
// objects, and the error raised after it was filed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "automation/error_info.h"
#include "automation/fault_guard.h"
#include "bizlayer/application_call.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/runtime_error.h"

namespace qyx::bizlayer {

// An error that is already on the error stack: the traps it passes through
// neither trace nor file it again.
struct FiledError {
    std::int32_t number;
};

// The message id of an error number: the top bit cleared.
inline std::int32_t messageNumber(std::int32_t number) noexcept { return number & 0x7FFFFFFF; }

// A member of an object of the object server or of the application, by
// name; a method unless told otherwise.
inline VariantValue call(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments = {})
{
    return callApplication(object, member, arguments);
}
inline VariantValue propertyOf(IDispatch* object, std::string_view member)
{
    return callApplication(object, member, {}, DISPATCH_PROPERTYGET);
}
void putProperty(IDispatch* object, std::string_view member, const VARIANT& value);

// The session of the application object; 91 without one.
IDispatch* bmSession();
// The application object's interface; 91 without one.
BmApp& bmApp();

// A base of this module behind an object; 13 for anything else.
ObjectRef<BmBaseClass> baseOf(IDispatch* object);

template <class Body>
HRESULT BmBaseClass::trappedAs(const char* traceName, Body&& body) noexcept
{
    const HeldTokens held(*this);
    qyx::automation::FaultGuard guard;
    std::int32_t raised = 0;
    std::string description;
    try {
        try {
            body();
            return S_OK;
        } catch (const FiledError& e) {
            raised = e.number;
        } catch (const RuntimeError& e) {
            description = e.description();
            raised = failed(traceName, e.number());
            if (raised != e.number()) description.clear();
        } catch (const std::bad_alloc&) {
            raised = failed(traceName, errOutOfMemory);
        }
    } catch (const RuntimeError& e) {
        // A failure of the filing takes the place of the error.
        raised = e.number();
        description.clear();
    } catch (...) {
        raised = E_UNEXPECTED;
    }
    try {
        setErrorRecord(
            {IID_BmBase, {}, description.empty() ? standardErrorText(raised) : description, {}, 0});
    } catch (...) {
    }
    return hresultOfError(raised);
}

template <class Body>
HRESULT BmBaseClass::untrapped(Body&& body) noexcept
{
    const HeldTokens held(*this);
    qyx::automation::FaultGuard guard;
    try {
        body();
        return S_OK;
    } catch (const FiledError& e) {
        return hresultOfError(e.number);
    } catch (const RuntimeError& e) {
        try {
            setErrorRecord(
                {IID_BmBase, {}, e.description().empty() ? standardErrorText(e.number()) : e.description(), {}, 0});
        } catch (...) {
        }
        return hresultOfError(e.number());
    } catch (const std::bad_alloc&) {
        return hresultOfError(errOutOfMemory);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Raises the failure of a member of a base, as the caller's own error.
inline void check(HRESULT hr) { raiseOnFailure(hr); }

// ---- Transaction masters ----
// Whether two references name the same object (Nothing is Nothing).
bool sameObject(IUnknown* a, IUnknown* b) noexcept;
// SetTheActiveMasterId of the application object with the base (Nothing:
// the login object's base).
void activateMaster(IDispatch* master);

}  // namespace qyx::bizlayer
