#include "bizlayer/bm_master.h"

#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

HRESULT BmMasterClass::Id(BSTR* result)
{
    *result = newText("BmMaster");
    return S_OK;
}

ObjectRef<IDispatch> newBmMaster()
{
    return ObjectRef<IDispatch>::adopt(static_cast<IDispatch*>(static_cast<BmMaster*>(new BmMasterClass())));
}

BmMasterClass::~BmMasterClass()
{
    LayerState& state = layerState();
    // Released while the layer holds a group of its own: nothing closes.
    if (state.theTransactionGroup) return;
    state.groupState = 0;
    BmAppClass* app = currentBmApp();
    if (app == nullptr) return;
    try {
        std::int32_t open = 0;
        if (state.theTransactionList) raiseOnFailure(state.theTransactionList->get_Count(&open));
        if (open >= 2) return;
        // Before connect and after terminate there is no active master:
        // then no group is opened, and that is no error.
        const ObjectRef<IDispatch> master = state.theActiveMaster;
        if (!master) return;
        state.theTransactionGroup = objectOf(callApplication(master.get(), "startTransactionGroup", {}).get());
    } catch (const RuntimeError& e) {
        // The release that closed the group has no caller to tell.
        try {
            if (state.globalHaveToTrace)
                layerTrace(1, 32, "BmMaster::Class_Terminate: Error " + std::to_string(e.number()));
            static_cast<ApplicationServices&>(*app).fileError(e.number(), nullptr);
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace qyx::bizlayer
