#include "bizlayer/bm_sub_master.h"

#include <string>

#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

HRESULT BmSubMasterClass::Id(BSTR* result)
{
    return runMember(BmSubMasterMember::Id, [&] { *result = newText("BmSubMaster"); });
}

HRESULT BmSubMasterClass::init(IDispatch** theBmBase, VARIANT_BOOL* result)
{
    return runMember(BmSubMasterMember::init, [&] {
        *result = VARIANT_TRUE;
        LayerState& state = layerState();
        savedSessionCounter_ = state.masterSessionCounter;
        savedActiveMaster_ = state.theActiveMaster;
        saved_ = true;
        activateMaster(theBmBase == nullptr ? nullptr : *theBmBase);
    });
}

BmSubMasterClass::~BmSubMasterClass()
{
    if (!saved_) return;
    LayerState& state = layerState();
    // The release that ends the group has no caller to take an error: it is
    // traced and filed here.
    try {
        // The switch back counts the counter up to its saved value again.
        // With the saved master still active nothing switches, and the
        // counter stays: taken back, the next switch would hand out a
        // session id that was used already.
        if (sameObject(savedActiveMaster_.get(), state.theActiveMaster.get())) return;
        state.masterSessionCounter = savedSessionCounter_ - 1;
        activateMaster(savedActiveMaster_.get());
    } catch (const RuntimeError& e) {
        try {
            if (state.globalHaveToTrace)
                layerTrace(1, 32, "BmSubMaster::Class_Terminate: Error " + std::to_string(e.number()));
            if (state.theBmApp != nullptr) state.theBmApp->fileError(e.number(), nullptr);
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace qyx::bizlayer
