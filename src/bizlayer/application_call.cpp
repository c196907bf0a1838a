/*
 * Calls a member of an automation object by name: CallArgument wraps each argument as a VARIANT,
 * callApplication passes them on in the order given, and a failed HRESULT is raised as an error.
 */
#include "bizlayer/application_call.h"

#include <vector>

#include "automation/loader.h"

namespace qyx::bizlayer {

CallArgument CallArgument::byValue(const VARIANT& value) noexcept
{
    CallArgument made;
    made.passed_ = value;
    return made;
}

CallArgument CallArgument::byReference(VARIANT& variable) noexcept
{
    CallArgument made;
    // Holds only the variable's address, so the variable must outlive the call that uses this
    // argument.
    made.passed_.vt = VT_BYREF | VT_VARIANT;
    made.passed_.pvarVal = &variable;
    return made;
}

CallArgument CallArgument::missing() noexcept
{
    CallArgument made;
    setMissingArgument(&made.passed_);
    return made;
}

VariantValue callApplication(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments,
                             std::uint16_t kind)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    std::vector<VARIANT> passed;
    passed.reserve(arguments.size());
    for (const CallArgument& argument : arguments) passed.push_back(argument.passed());
    VariantValue result;
    EXCEPINFO exception{};
    const HRESULT hr = qyx::automation::callByName(object, member, kind, passed, result.out(), &exception);
    if (FAILED(hr)) {
        // Needs the exception details still filled in, so they are cleared only after this check.
        raiseFailure(hr, &exception);
    }
    clearExceptionInfo(exception);
    return result;
}

}  // namespace qyx::bizlayer
