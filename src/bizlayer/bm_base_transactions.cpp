// Transaction masters and members of a business-object base: a base
// becomes a master with a list of its members, other bases join it, and the
// push and pop of the user-interface actions nest one transaction. A
// sub-transaction group makes one base the active master for a while.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/bm_sub_master.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

// Two interface pointers of one COM object may differ, so unequal pointers are compared through
// the IUnknown that each object returns, which COM keeps constant for the life of an object. Two
// null pointers count as the same object and one null as different; the callers use this to treat
// two bases without a master as equal.
bool sameObject(IUnknown* a, IUnknown* b) noexcept
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    IUnknown* left = nullptr;
    IUnknown* right = nullptr;
    // If the first query fails, the second is not made and right stays null, which is why each
    // pointer is tested before its release.
    const bool both = SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&left))) &&
                      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&right)));
    const bool same = both && left == right;
    if (left != nullptr) left->Release();
    if (right != nullptr) right->Release();
    return same;
}

void activateMaster(IDispatch* master)
{
    // Nothing comes back as the login object's base, which the caller owns.
    IDispatch* passed = master;
    check(bmApp().SetTheActiveMasterId(&passed));
    // A pointer that was exchanged during the call carries a reference owned here; the temporary
    // adopts it and releases it at the end of the statement. An unchanged pointer still belongs to
    // the caller and must not be released.
    if (passed != master) ObjectRef<IDispatch>::adopt(passed);
}

namespace {

// A base behind an object, through its interface (also a base of another
// copy of the layer); 91 for Nothing, 13 for anything else.
ObjectRef<BmBase> asBase(IDispatch* object)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    ObjectRef<BmBase> base = queryObject<BmBase>(object);
    if (!base) raiseError(errTypeMismatch);
    return base;
}

ObjectRef<IDispatch> masterOf(BmBase& base)
{
    ObjectRef<IDispatch> master;
    check(base.get_myMasterId(master.out()));
    return master;
}

std::string objectIdOf(BmBase& base)
{
    BSTR text = nullptr;
    check(base.get_objectId(&text));
    std::string id = textOf(text);
    SysFreeString(text);
    return id;
}

}  // namespace

// A base without a master answers false, because an empty myMasterId_ never equals the base
// itself.
bool BmBaseClass::isOwnMaster() const noexcept
{
    return sameObject(myMasterId_.get(), const_cast<BmBaseClass*>(this)->self());
}

// ---- setMaster ----

void BmBaseClass::setMasterBody(IDispatch** theMaster, bool& result)
{
    // The result stays false on the early returns, where the base already has the wanted master,
    // and turns true once myMasterId_ is set.
    result = false;
    LayerState& state = layerState();
    // A key already in a list is no error: the line is traced and setMaster
    // goes on with its next step.
    const auto tolerated = [&](auto&& step) {
        // Only the duplicate-key error is swallowed, and whatever the step had left to do is
        // skipped. Any other runtime error leaves setMaster.
        try {
            step();
        } catch (const RuntimeError& e) {
            if (messageNumber(e.number()) != errDuplicateKey) throw;
            traceLine(4, "BmBase::setMaster: Tried to enter the same object into the Transactionlist. Key is: " +
                             objectId_);
        }
    };
    // Resolving first lets the steps at the end see the data object that the reference leads to,
    // as they pass the master on to it.
    if (isBeingLazy_) resolveObject();
    IDispatch* given = theMaster == nullptr ? nullptr : *theMaster;
    ObjectRef<IDispatch> master;
    // Being given itself makes this base a master; any other object is joined. Nothing falls into
    // the second branch too, where asBase raises error 91.
    if (sameObject(given, self())) {
        traceLine(4, "BmBase::setMaster()");
        if (sameObject(myMasterId_.get(), self())) return;
        if (myMasterId_) {
            if (state.asserting) bmAssert(false, "BmBase::setMaster: The thing already has a master!" + traceSuffix());
            raiseFiled("BmBase::setMaster", 11008, VariantValue::text(objectId_).get());
        }
        // A new master starts with an empty list. The common part below then takes this same base
        // as masterBase, so a master is also entered in its own list.
        myTransactionList_ = newCollection();
        tolerated([&] { check(bmApp().addTransaction(self())); });
        master = ObjectRef<IDispatch>::share(self());
    } else {
        if (state.asserting) bmAssert(given != nullptr, "BmBase::setMaster: theMaster is Nothing");
        const ObjectRef<BmBase> named = asBase(given);
        ObjectRef<IDispatch> itsMaster = masterOf(*named);
        if (!itsMaster) {
            if (state.asserting)
                bmAssert(false, "BmBase::setMaster: The MasterId must have been initialised (setMaster())");
            raiseFiled("BmBase::setMaster", 11002, VariantValue::text(objectIdOf(*named)).get());
        }
        // A member given as master leads to its master, in the caller's
        // variable too.
        if (theMaster != nullptr) {
            // The caller's variable gets a reference of its own, counted before the old pointer is
            // released; itsMaster keeps its separate one.
            itsMaster->AddRef();
            IDispatch* old = std::exchange(*theMaster, itsMaster.get());
            if (old != nullptr) old->Release();
        }
        master = itsMaster;
        const ObjectRef<BmBase> masterBase = asBase(master.get());
        traceLine(4, "BmBase::setMaster(" + objectIdOf(*masterBase) + ")");
        // Joining the same transaction again changes nothing. If A is the master and both B and C
        // are members, B.setMaster(C) is led to A, finds A as its own master and returns with
        // result false.
        if (sameObject(masterOf(*masterBase).get(), myMasterId_.get())) return;
        if (state.asserting) bmAssert(!myMasterId_, "BmBase::setMaster: The thing already has a master!");
        if (myMasterId_) {
            const std::string active = objectIdOf(*asBase(state.theActiveMaster.get()));
            const std::string own = objectIdOf(*asBase(myMasterId_.get()));
            raiseFiled("BmBase::setMaster", 11003, VariantValue::text(objectId_).get(),
                          VariantValue::text(active).get(), VariantValue::text(own).get());
        }
        if (sameObject(state.theActiveMaster.get(), myBmObject_.get())) {
            // Back to the login object's base without counting a switch.
            state.masterSessionCounter -= 1;
            activateMaster(nullptr);
            activateMaster(myMasterId_.get());
        }
    }

    myMasterId_ = master;
    result = true;
    const ObjectRef<BmBase> masterBase = asBase(master.get());
    ObjectRef<Collection> list;
    check(masterBase->get_myTransactionList(list.out()));
    if (state.asserting)
        bmAssert(static_cast<bool>(list), "BmBase::setMaster: There is no transaction list of this master available!");
    if (!list) raiseError(errObjectNotSet);
    // Members are keyed by objectId_, so an id that is already in the list is traced and the base
    // still goes on with its data object.
    tolerated([&] {
        check(list->Add(VariantValue::object(self()).get(), VariantValue::text(objectId_).get()));
    });
    // The group token of checkMaster(True), held until setMaster returns.
    guardTransaction();
    if (myBdDataObject_) {
        // The local reference keeps the data object alive through the calls, even if one of them
        // changes myBdDataObject_.
        const ObjectRef<IDispatch> object = myBdDataObject_;
        tolerated([&] { call(object.get(), "setMaster"); });
        if (hasTransactionSet_)
            tolerated([&] { addToTransactionSet(object.get(), textOf(propertyOf(object.get(), "Id").get())); });
    }
    // notify records the event only for a registered base, but it resets myMode_ in either case.
    notify(0x40);
}

HRESULT BmBaseClass::setMaster(IDispatch** theMaster, VARIANT_BOOL* result)
{
    if (result != nullptr) *result = VARIANT_FALSE;
    // The calls made below could release the last outside reference to this base, so one is held
    // until the method has returned.
    const ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(this);
    return trapped(BmBaseMember::setMaster, [&] {
        bool done = false;
        setMasterBody(theMaster, done);
        // The answer is copied out only when the body ends without an exception. A failure after
        // done became true therefore still leaves the caller with VARIANT_FALSE.
        if (result != nullptr) *result = done ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---- Becoming a master, joining, nesting ----

void BmBaseClass::joinThrough(IDispatch* businessObject, IDispatch* master)
{
    // The master travels by reference, because setMaster may replace a member by that member's
    // master. What comes back is stored, not what was passed.
    VariantValue passed = VariantValue::object(master);
    call(businessObject, "setMaster", {CallArgument::byReference(passed.get())});
    myMasterId_ = objectOf(passed.get());
}

HRESULT BmBaseClass::beginTransaction()
{
    return untrapped([&] { joinThrough(myBmObject_.get(), self()); });
}

HRESULT BmBaseClass::addToTransaction(IDispatch** bmObject)
{
    return untrapped([&] {
        IDispatch* joining = bmObject == nullptr ? nullptr : *bmObject;
        const ObjectRef<IDispatch> itsBase = objectOf(propertyOf(joining, "myBmBase").get());
        const ObjectRef<IDispatch> itsMaster = objectOf(propertyOf(itsBase.get(), "myMasterId").get());
        // Nothing is done when both already share a master, nor when neither has one, since two
        // empty references compare as equal.
        if (sameObject(itsMaster.get(), myMasterId_.get())) return;
        joinThrough(joining, myMasterId_.get());
    });
}

HRESULT BmBaseClass::pushTransaction()
{
    return untrapped([&] {
        // The count holds only the pushes beyond the one that began the transaction. Three pushes
        // on a base without a master give 0, 1 and 2; the pops then go to 1 and 0, and the third
        // one confirms. A base that already has a master counts its first push as well, so the
        // matching pop does not confirm a transaction begun elsewhere.
        if (!myMasterId_) {
            call(myBmObject_.get(), "beginTransaction");
            myTransactionCount_ = 0;
        } else {
            myTransactionCount_ = static_cast<std::int16_t>(myTransactionCount_ + 1);
        }
    });
}

HRESULT BmBaseClass::popTransaction(VARIANT_BOOL* result)
{
    if (result != nullptr) *result = VARIANT_FALSE;
    return untrapped([&] {
        bool confirmed = false;
        // Only this branch can answer true, with the answer of confirm; an inner pop just lowers
        // the count and answers false.
        if (myTransactionCount_ <= 0)
            confirmed = booleanOf(call(myBmObject_.get(), "confirm").get());
        else
            myTransactionCount_ = static_cast<std::int16_t>(myTransactionCount_ - 1);
        if (result != nullptr) *result = confirmed ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---- Sub-transaction groups ----

HRESULT BmBaseClass::startSubTransactionGroup(IDispatch** result)
{
    if (result != nullptr) *result = nullptr;
    return trapped(BmBaseMember::startSubTransactionGroup, [&] {
        // The group is owned here until a second reference is detached for the caller. If init
        // fails, the local one is released and the result stays null.
        const auto group = ObjectRef<BmSubMasterClass>::adopt(new BmSubMasterClass());
        IDispatch* base = self();
        VARIANT_BOOL started = VARIANT_FALSE;
        check(group->init(&base, &started));
        if (result != nullptr) *result = ObjectRef<IDispatch>::share(static_cast<BmSubMaster*>(group.get())).detach();
    });
}

HRESULT BmBaseClass::stopSubTransactionGroup(IDispatch** obj)
{
    // The caller's variable is emptied before the release, so code that runs during the release
    // does not find the old pointer in it. A null variable is accepted.
    if (obj != nullptr && *obj != nullptr) std::exchange(*obj, nullptr)->Release();
    return S_OK;
}

// ---- The data object's master ----

HRESULT BmBaseClass::clearMaster()
{
    return untrapped([&] {
        if (isBeingLazy_) resolveObject();
        // The request is passed on to the data object, so without one it is refused with error
        // 11004. This base's own myMasterId_ is not touched here.
        if (!myBdDataObject_) {
            if (layerState().asserting)
                bmAssert(false, "BmBase::clearMaster: Only allowed with VxDataObject" + traceSuffix());
            raiseFiled("BmBase::clearMaster", 11004, VariantValue::text(objectId_).get());
        }
        const ObjectRef<IDispatch> object = myBdDataObject_;
        call(object.get(), "clearMaster");
    });
}

}  // namespace qyx::bizlayer
