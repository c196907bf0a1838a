#include "bizlayer/trace_module.h"

#include <csignal>

#include "bizlayer/application_call.h"
#include "bizlayer/layer.h"
#include "platform/message_box.h"

namespace qyx::bizlayer {

void layerTrace(std::int16_t theDll, std::int16_t theType, const std::string& text)
{
    if (ApplicationServices* app = layerState().theBmApp) app->TRACE(theDll, theType, text);
}

void trace(const std::string& text) { layerTrace(-1, 2, text); }

void bmAssert(bool condition, const std::string& text)
{
    if (condition) return;
    ApplicationServices* app = layerState().theBmApp;
    if (app != nullptr) app->stackTrace();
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
        app->startAssert();
        if (IDispatch* window = app->mainWindow()) {
            callApplication(window, "doStop", {});
            return;
        }
    }
    // Breaks into an attached debugger; without one the process ends.
    std::raise(SIGTRAP);
}

}  // namespace qyx::bizlayer
