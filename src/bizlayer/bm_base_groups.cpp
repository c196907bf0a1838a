// The transaction guard of a business-object base and its group members:
// every change first makes the base's master the session's active master,
// unless a transaction group pins another one.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/bm_master.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// Decides which transaction master is active before a base changes data. checkMaster hands out a
// token object, which startTransactionGroup passes to its caller and stopTransactionGroup
// releases. The state is shared through layerState: groupState 0 means no group, 1 a group without
// a master so far, and 2 a group pinned to theActiveMaster. Errors are filed first and thrown as
// FiledError, so that the traps do not file them twice.
std::string objectIdOf(IDispatch* base)
{
    if (base == nullptr) return {};
    return textOf(propertyOf(base, "objectId").get());
}

}  // namespace

void BmBaseClass::raiseFiled(const char* traceName, std::int32_t number, const VARIANT& arg1, const VARIANT& arg2,
                             const VARIANT& arg3)
{
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number) + traceSuffix());
    throw FiledError{fileError("BM:", number, arg1, arg2, arg3)};
}

// A lazy base is resolved before the test, so 11004 is raised only when there is still no object
// afterwards.
void BmBaseClass::requireObject(const char* assertion, const char* traceName)
{
    if (isBeingLazy_) resolveObject();
    if (myBdDataObject_) return;
    if (layerState().asserting) bmAssert(false, assertion + traceSuffix());
    raiseFiled(traceName, 11004, VariantValue::text(objectId_).get());
}

// With withCheck the base must have a master; without it a missing master is accepted.
ObjectRef<IDispatch> BmBaseClass::checkMaster(bool withCheck)
{
    LayerState& state = layerState();
    const auto requireMaster = [&] {
        if (myMasterId_) return;
        if (state.asserting) bmAssert(false, "BmBase::checkMaster: I am no part of a transaction" + traceSuffix());
        raiseFiled("BmBase::checkMaster", 11002, VariantValue::text(objectId_).get());
    };
    ObjectRef<IDispatch> token;
    if (state.groupState != 0) {
        // Nothing when the open group is an application's own.
        token = state.theTransactionGroup;
        if (!withCheck) return token;
        requireMaster();
        if (isBeingLazy_) resolveObject();
        // A pinned group accepts only bases of the same master: with M1 active, a base of M2
        // raises 11003. In state 1 the code goes on and pins this base's master.
        if (state.groupState == 2) {
            if (sameObject(state.theActiveMaster.get(), myMasterId_.get())) return token;
            const std::string active = objectIdOf(state.theActiveMaster.get());
            const std::string own = objectIdOf(myMasterId_.get());
            if (state.asserting)
                bmAssert(false, "BmBase::checkMaster: I am part of another transaction (" + active + " -> " + own +
                                    ") " + traceSuffix());
            raiseFiled("BmBase::checkMaster", 11003, VariantValue::text(objectId_).get(),
                       VariantValue::text(active).get(), VariantValue::text(own).get());
        }
    } else {
        if (withCheck) {
            requireMaster();
            if (isBeingLazy_) resolveObject();
        }
        token = state.theTransactionGroup ? state.theTransactionGroup : newBmMaster();
        // The group opens unpinned, and the first checked base that follows settles its master.
        if (!myMasterId_) {
            state.groupState = 1;
            return token;
        }
    }
    IDispatch* master = myMasterId_.get();
    check(bmApp().SetTheActiveMasterId(&master));
    // Set only after the activation succeeded, so a failure leaves the state as it was.
    state.groupState = 2;
    return token;
}

// The group members have no trap of their own.
HRESULT BmBaseClass::startTransactionGroup(IDispatch** result)
{
    return untrapped([&] { *result = checkMaster(false).detach(); });
}

// The caller's pointer is cleared before the release, so code run by the release cannot reach the
// token through it. A null token is accepted.
HRESULT BmBaseClass::stopTransactionGroup(IDispatch** obj)
{
    if (obj != nullptr && *obj != nullptr) {
        IDispatch* token = *obj;
        *obj = nullptr;
        token->Release();
    }
    return S_OK;
}

}  // namespace qyx::bizlayer
