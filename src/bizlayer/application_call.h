// Late-bound calls into the application's own objects (its controller,
// forms, business objects, class factories), by member name: the one way
// the layer calls them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "automation/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// One argument, in the calling code's order.
class CallArgument {
public:
    // The value as it is; the callee gets it to read.
    static CallArgument byValue(const VARIANT& value) noexcept;
    // The caller's variable: what the callee stores in it comes back.
    static CallArgument byReference(VARIANT& variable) noexcept;
    // A left-out optional argument (VT_ERROR DISP_E_PARAMNOTFOUND).
    static CallArgument missing() noexcept;

    // The VARIANT handed to Invoke (owning nothing).
    const VARIANT& passed() const noexcept { return passed_; }

private:
    VARIANT passed_{};
};

// Calls `member` of `object` (a method or property get, as the run time
// calls one it does not know the kind of) and answers its result. Raises
// 91 for Nothing and the run-time number of a failure (438 for a member
// the object lacks, 450 for a wrong argument count; the description of the
// callee's EXCEPINFO with it).
VariantValue callApplication(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments,
                             std::uint16_t kind = DISPATCH_METHOD | DISPATCH_PROPERTYGET);

}  // namespace qyx::bizlayer
