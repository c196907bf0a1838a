/*
 * Raises the layer's runtime errors and converts between their numbers, their standard texts and
 * HRESULTs. hresultOfError packs a number into an HRESULT and errorNumberOf takes it out again;
 * raiseFailure uses the latter to turn a failed call, with its exception details, into a thrown
 * RuntimeError.
 */
#include "bizlayer/runtime_error.h"

#include <exception>
#include <utility>

namespace qyx::bizlayer {

// An empty description is replaced by the standard text, which is itself empty for negative
// numbers and for unlisted ones from 10000 up.
RuntimeError::RuntimeError(std::int32_t number, std::string description)
    : number_(number), description_(description.empty() ? standardErrorText(number) : std::move(description))
{
}

void raiseError(std::int32_t number, std::string description) { throw RuntimeError(number, std::move(description)); }

std::string standardErrorText(std::int32_t number)
{
    switch (number) {
    case errInvalidCall: return "Invalid procedure call or argument";
    case errOverflow: return "Overflow";
    case errOutOfMemory: return "Out of memory";
    case errSubscript: return "Subscript out of range";
    case errDivisionByZero: return "Division by zero";
    case errTypeMismatch: return "Type mismatch";
    case errObjectNotSet: return "Object variable not set";
    case errInvalidUseOfNull: return "Invalid use of Null";
    case errNoSuchMember: return "Object doesn't support this property or method";
    case errArgumentNotOptional: return "Argument not optional";
    case errWrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    case errDuplicateKey: return "This key is already associated with an element of this collection";
    default: break;
    }
    if (number > 0 && number < 10000) return "Application-defined or object-defined error";
    return {};
}

namespace {

constexpr std::uint32_t runtimeFacility = 0x800A0000u;

}  // namespace

HRESULT hresultOfError(std::int32_t number) noexcept
{
    // A negative number is an HRESULT already and passes unchanged.
    if (number < 0) return number;
    // Only the low 16 bits carry the number: 6 becomes 0x800A0006. Zero would look like no error,
    // and a larger number would spill into the facility bits.
    if (number == 0 || number > 0xFFFF) number = errInvalidCall;
    return static_cast<HRESULT>(runtimeFacility | static_cast<std::uint32_t>(number));
}

std::int32_t errorNumberOf(HRESULT hr, EXCEPINFO* exception) noexcept
{
    if (hr >= 0) return 0;
    if (hr == DISP_E_EXCEPTION && exception != nullptr) {
        // The deferred call fills in the fields read below, so it has to run first; clearing the
        // pointer keeps it from running twice.
        if (exception->pfnDeferredFillIn != nullptr) {
            exception->pfnDeferredFillIn(exception);
            exception->pfnDeferredFillIn = nullptr;
        }
        // A failing scode takes precedence over wCode, which is already a plain error number.
        if (exception->scode < 0) hr = exception->scode;
        else if (exception->wCode != 0) return exception->wCode;
    }
    const auto code = static_cast<std::uint32_t>(hr);
    // The reverse of hresultOfError: 0x800A000D gives 13.
    if ((code & 0xFFFF0000u) == runtimeFacility) return static_cast<std::int32_t>(code & 0xFFFFu);
    switch (hr) {
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME: return errNoSuchMember;
    case DISP_E_TYPEMISMATCH: return errTypeMismatch;
    case DISP_E_OVERFLOW: return errOverflow;
    case DISP_E_BADINDEX: return errSubscript;
    case DISP_E_BADPARAMCOUNT: return errWrongArgumentCount;
    case DISP_E_PARAMNOTOPTIONAL: return errArgumentNotOptional;
    case E_OUTOFMEMORY: return errOutOfMemory;
    default: return hr;
    }
}

void raiseFailure(HRESULT hr, EXCEPINFO* exception)
{
    // Comes before the description is read, because it may run the deferred call that supplies it.
    const std::int32_t number = errorNumberOf(hr, exception);
    std::string description;
    if (exception != nullptr) {
        if (hr == DISP_E_EXCEPTION) description = utf8FromBstr(exception->bstrDescription);
        // The strings are freed whatever hr was, and before the throw, so the caller has nothing
        // left to release.
        clearExceptionInfo(*exception);
    }
    raiseError(number, std::move(description));
}

std::string currentErrorDescription()
{
    // Rethrowing the handled exception is the way to learn its type; outside a handler there is
    // none.
    const std::exception_ptr handled = std::current_exception();
    if (!handled) return {};
    try {
        std::rethrow_exception(handled);
    } catch (const RuntimeError& e) {
        return e.description();
    } catch (...) {
        return {};
    }
}

void clearExceptionInfo(EXCEPINFO& exception) noexcept
{
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // Resetting the fields makes a second call harmless, as SysFreeString accepts null.
    exception = EXCEPINFO{};
}

}  // namespace qyx::bizlayer
