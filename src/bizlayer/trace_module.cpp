/*
 * Passes trace lines to the application's services and puts failed assertions before the user.
 * Without an application object, trace text is dropped and no trace object is made, but a failed
 * assertion still shows its message. describeVariant turns a value into a short text.
 */
#include "bizlayer/trace_module.h"

#include <csignal>

#include "bizlayer/application_call.h"
#include "automation/safearray.h"
#include "automation/type_name.h"
#include "bizlayer/application.h"
#include "bizlayer/layer.h"
#include "platform/message_box.h"

namespace qyx::bizlayer {

void layerTrace(std::int16_t theDll, std::int16_t theType, const std::string& text)
{
    if (ApplicationServices* app = layerState().theBmApp) app->TRACE(theDll, theType, text);
}

void trace(const std::string& text) { layerTrace(-1, 2, text); }

// Abort leaves one more trace line and then returns, as Ignore does, so the caller carries on
// after both. Retry asks the main window to stop; the signal is raised only when there is no
// application or no main window.
void bmAssert(bool condition, const std::string& text)
{
    if (condition) return;
    ApplicationServices* app = layerState().theBmApp;
    if (app != nullptr) app->traceStack();
    const std::string shown = "Assertion failed: " + text;
    trace(shown);
    namespace platform = qyx::platform;
    const int answer = platform::messageBox(shown, "Assertion Failed", platform::MbAbortRetryIgnore,
                                            platform::MbIconNone, platform::IdIgnore);
    if (answer == platform::IdAbort) {
        trace("ASSERT: aborting");
        return;
    }
    if (answer != platform::IdRetry) return;
    if (app != nullptr) {
        app->handOverAssertion();
        if (IDispatch* window = app->mainWindow()) {
            callApplication(window, "doStop", {});
            return;
        }
    }
    // Breaks into an attached debugger; without one the process ends.
    std::raise(SIGTRAP);
}

std::string describeVariant(const VARIANT& given)
{
    if (isMissing(given)) return "Missing";
    const VARIANT value = valueBehind(given);
    if (value.vt == VT_NULL) return "Null";
    if (value.vt == VT_BSTR) return utf8FromBstr(value.bstrVal);
    if ((value.vt & VT_ARRAY) != 0) {
        std::int32_t lower = 0;
        std::int32_t upper = -1;
        // The results are not checked: if the bounds cannot be read, the starting values remain
        // and (0,-1) is shown. An array from 1 to 5 shows as (1,5).
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        return "(" + std::to_string(lower) + "," + std::to_string(upper) + ")";
    }
    if (value.vt == VT_DISPATCH) {
        const std::string name = automation::typeNameOf(value.pdispVal);
        // Searching backwards from position 0 tests just the start of the name.
        if (name.rfind("Bm", 0) == 0) return textOf(callApplication(value.pdispVal, "Id", {}).get());
        return name;
    }
    return textOf(value);
}

// The reference is empty when there is no application object, so callers must test it before use.
ObjectRef<BmTraceObject> newTraceObject(const std::string& text)
{
    BmAppClass* app = currentBmApp();
    if (app == nullptr) return {};
    ObjectRef<BmTraceObject> made;
    raiseOnFailure(app->newBmTraceObject(made.out()));
    TextArgument method(text);
    raiseOnFailure(made->init(method.address()));
    return made;
}

}  // namespace qyx::bizlayer
