#include "bizlayer/member_frame.h"

#include "automation/error_info.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

HRESULT memberFailed(const GUID& interfaceId, const char* traceName, std::int32_t number,
                     const std::string& description) noexcept
{
    try {
        if (traceName != nullptr && layerState().globalHaveToTrace)
            layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number));
        setErrorRecord({interfaceId, {}, description.empty() ? standardErrorText(number) : description, {}, 0});
    } catch (...) {
        // The answer stands without its trace line and description.
    }
    return hresultOfError(number);
}

}  // namespace qyx::bizlayer
