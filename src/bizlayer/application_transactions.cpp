// The application object's side of transactions: the open masters under
// their objectId, and the layer's own transaction group, which it drops when
// a second master opens and opens again when at most one stays.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"

namespace qyx::bizlayer {

namespace {

std::string objectIdOf(IDispatch* master)
{
    const ObjectRef<BmBase> base = queryObject<BmBase>(master);
    if (!base) raiseError(master == nullptr ? errObjectNotSet : errTypeMismatch);
    BSTR text = nullptr;
    raiseOnFailure(base->get_objectId(&text));
    std::string id = textOf(text);
    SysFreeString(text);
    return id;
}

std::int32_t openMasters()
{
    std::int32_t count = 0;
    raiseOnFailure(layerState().theTransactionList->get_Count(&count));
    return count;
}

// One step whose failure is ignored.
template <class Step>
void ignoringFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

HRESULT BmAppClass::get_myTransactionList(Collection** value)
{
    return runMember(BmAppMember::get_myTransactionList,
                     [&] { *value = ObjectRef<Collection>(layerState().theTransactionList).detach(); });
}

HRESULT BmAppClass::addTransaction(IDispatch* aMasterId)
{
    return runMember(BmAppMember::addTransaction, [&] {
        LayerState& state = layerState();
        raiseOnFailure(state.theTransactionList->Add(VariantValue::object(aMasterId).get(),
                                                     VariantValue::text(objectIdOf(aMasterId)).get()));
        // With a second master the layer's own group goes: each change then
        // opens its own group and so switches the active master.
        if (openMasters() > 1) state.theTransactionGroup.reset();
    });
}

HRESULT BmAppClass::subTransaction(IDispatch* aMasterId)
{
    qyx::automation::FaultGuard guard;
    LayerState& state = layerState();
    ignoringFailure([&] {
        raiseOnFailure(state.theTransactionList->Remove(VariantValue::text(objectIdOf(aMasterId)).get()));
    });
    ignoringFailure([&] { state.theTransactionGroup.reset(); });
    std::int32_t left = 0;
    ignoringFailure([&] { left = openMasters(); });
    if (left > 1) return S_OK;
    if (left == 0) {
        ignoringFailure([&] {
            const ObjectRef<BmBase> master = queryObject<BmBase>(aMasterId);
            if (!master) raiseError(errObjectNotSet);
            ObjectRef<IDispatch> group;
            raiseOnFailure(master->startTransactionGroup(group.out()));
            state.theTransactionGroup = group;
        });
        state.groupState = 1;
        return S_OK;
    }
    ObjectRef<IDispatch> last;
    ignoringFailure([&] {
        VariantValue item;
        raiseOnFailure(state.theTransactionList->Item(VariantValue::number(1).get(), item.out()));
        last = objectOf(item.get());
    });
    ignoringFailure([&] { state.theTransactionGroup = objectOf(call(last.get(), "startTransactionGroup").get()); });
    if (state.theTransactionGroup) return S_OK;
    if (sameObject(last.get(), state.theActiveMaster.get())) return S_OK;
    state.groupState = 1;
    return S_OK;
}

}  // namespace qyx::bizlayer
