/*
 * Turns the error of a failed member into its HRESULT, after tracing it, filing it with the
 * application object and recording a description for the caller. The number that the filing
 * answers replaces the original in the record and in the HRESULT. raiseFiledError works from
 * inside a member: it puts a layer error on the stack first and then raises the answered number.
 */
#include "bizlayer/member_frame.h"

#include "automation/error_info.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

HRESULT memberFailed(const GUID& interfaceId, const char* traceName, std::int32_t number,
                     const std::string& description) noexcept
{
    // Declared outside the try block, so the return below still has a number when tracing or
    // recording throws.
    std::int32_t raised = number;
    try {
        ApplicationServices* app = layerState().theBmApp;
        if (traceName != nullptr) {
            // The application object's own members trace under its switch.
            const bool tracing =
                interfaceId == IID_BmApp ? app != nullptr && app->haveToTrace() : layerState().globalHaveToTrace;
            if (tracing) layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number));
            if (app != nullptr) {
                // A failure of the filing takes the place of the error.
                try {
                    raised = app->fileError(number, nullptr);
                } catch (const RuntimeError& e) {
                    raised = e.number();
                }
            }
        }
        // The description belongs to the original number only. If the filing turns 13 into 5, the
        // standard text of 5 is recorded.
        const std::string text = raised == number && !description.empty() ? description : standardErrorText(raised);
        setErrorRecord({interfaceId, {}, text, {}, 0});
    } catch (...) {
        // The answer stands without its trace line and description.
    }
    return hresultOfError(raised);
}

void raiseFiledError(std::int32_t number, const VARIANT& argument)
{
    TextArgument prefix("BM:");
    VariantValue noObject = VariantValue::missing();
    const VariantValue missing = VariantValue::missing();
    std::int32_t given = number;
    std::int32_t raised = number;
    raiseOnFailure(bmApp().addError(prefix.address(), &given, &noObject.get(), argument, missing.get(), missing.get(),
                                    missing.get(), missing.get(), &raised));
    raiseError(raised);
}

}  // namespace qyx::bizlayer
