/*
 * Carries a business object's place in the tree, its current data object, its mode and its share
 * in a transaction. construct counts the base and numbers it; init ties it to its object and
 * parent and registers it under its objectId; cleanup undoes this from the leaves up. Questions
 * about data go by name to the data object, or to the session for class descriptors. Answers such
 * as the descriptor, class name and mode are kept in fields, so code that changes the current
 * object has to clear them. Where an object may be pending lazily, a read resolves it first.
 */
#include "bizlayer/bm_base.h"

#include <cstdio>

#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/idle.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

// ---- What the files of the base share ----

void putProperty(IDispatch* object, std::string_view member, const VARIANT& value)
{
    callApplication(object, member, {CallArgument::byValue(value)}, DISPATCH_PROPERTYPUT);
}

// The pointer is borrowed from the application, so callers do not release it. A missing
// application and a missing session both raise errObjectNotSet.
IDispatch* bmSession()
{
    BmAppClass* app = currentBmApp();
    IDispatch* session = app == nullptr ? nullptr : app->session();
    if (session == nullptr) raiseError(errObjectNotSet);
    return session;
}

BmApp& bmApp()
{
    BmAppClass* app = currentBmApp();
    if (app == nullptr) raiseError(errObjectNotSet);
    return *app;
}

// Gets from an interface to the implementing class, as needed for private fields such as
// myNodeServers_. Null and foreign objects raise different errors; adopt takes over the reference
// that ownObject gives.
ObjectRef<BmBaseClass> baseOf(IDispatch* object)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    auto own = ObjectRef<BmBaseClass>::adopt(ownObject<BmBaseClass>(object));
    if (!own) raiseError(errTypeMismatch);
    return own;
}

// One shared value that lives as long as the program, so the returned reference stays valid and
// can be passed as a default argument.
const VARIANT& BmBaseClass::missingArgument()
{
    static const VariantValue missing = VariantValue::missing();
    return missing.get();
}

void BmBaseClass::traceLine(std::int16_t type, const std::string& text) const
{
    // The suffix is built only when tracing is on.
    if (layerState().globalHaveToTrace) layerTrace(1, type, text + traceSuffix());
}

std::int32_t BmBaseClass::fileError(std::string prefix, std::int32_t number, const VARIANT& arg1, const VARIANT& arg2,
                                    const VARIANT& arg3, const VARIANT& arg4, const VARIANT& arg5)
{
    TextArgument prefixText(prefix);
    // Goes in as the error number and comes back as the number that addError answered, which may
    // differ.
    std::int32_t result = number;
    check(addError(prefixText.address(), &result, arg1, arg2, arg3, arg4, arg5, &result));
    return result;
}

// Traces the error, then files it. A null trace name skips the trace line.
std::int32_t BmBaseClass::failed(const char* traceName, std::int32_t number)
{
    if (traceName != nullptr && layerState().globalHaveToTrace)
        layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number) + traceSuffix());
    // Filing goes through bmApp(), which raises when there is no application, so the number is
    // then returned unfiled.
    if (currentBmApp() == nullptr) return number;
    return fileError("BM:", number);
}

// ---- Construction and destruction ----

ObjectRef<BmBaseClass> BmBaseClass::construct()
{
    auto base = ObjectRef<BmBaseClass>::adopt(new BmBaseClass());
    // Raised before anything that can fail: if the next call raises, releasing the base runs the
    // destructor, which lowers the count again.
    layerState().bmBaseCount += 1;
    std::int32_t number = 0;
    check(bmApp().get_ObjectCount(&number));
    base->myObjectNr_ = number;
    base->myChildReferences_.assign(1, ObjectRef<IDispatch>());
    base->myMode_ = emptyMode;
    base->myNotifiedMode_ = emptyMode;
    base->myFilterChunkSize_ = -1;
    return base;
}

BmBaseClass::~BmBaseClass()
{
    // An exception must not leave a destructor, so counting and tracing are guarded.
    try {
        if (BmAppClass* app = currentBmApp()) {
            // False reports a base that goes; init reports a new one with true.
            VARIANT_BOOL created = VARIANT_FALSE;
            app->bmObjectCount(&created);
        }
        if (layerState().globalHaveToTrace) layerTrace(1, 4, "BmBase::Terminate");
    } catch (...) {
        // A base goes whatever its trace does.
    }
    // Stands outside the guarded part, so it pairs with the increment in construct whatever
    // happened above.
    layerState().bmBaseCount -= 1;
}

// ---- The error path's own member ----

// No trap of its own: the base's traps file through it.
HRESULT BmBaseClass::addError(BSTR* Prefix, std::int32_t* ErrNumber, VARIANT arg1, VARIANT arg2, VARIANT arg3,
                              VARIANT arg4, VARIANT arg5, std::int32_t* result)
{
    return untrapped([&] {
        // Errors are filed against the business object, not against the base.
        VariantValue object = VariantValue::object(myBmObject_.get());
        check(bmApp().addError(Prefix, ErrNumber, &object.get(), arg1, arg2, arg3, arg4, arg5, result));
    });
}

// ---- Life cycle ----

HRESULT BmBaseClass::init(IDispatch** theBmObj, IDispatch** parent, VARIANT aReference, VARIANT_BOOL* result)
{
    // Sets up the identity first, then the parent and the reference, and registers the base once
    // those have succeeded. An error in the parent or reference step therefore leaves no entry in
    // allBmObjects.
    return trapped(BmBaseMember::init, [&] {
        IDispatch* businessObject = theBmObj == nullptr ? nullptr : *theBmObj;
        myBmObject_ = ObjectRef<IDispatch>::share(businessObject);
        // A class name put on the base beforehand wins, as getNodeByName does; otherwise the
        // business object is asked.
        if (myClassName_.empty()) myClassName_ = textOf(propertyOf(businessObject, "myClassName").get());
        // Class "Order" with object number 17 gives "Order(17)". The same text is the key in
        // allBmObjects and for the idle tasks that cleanup removes.
        objectId_ = myClassName_ + "(" + std::to_string(myObjectNr_) + ")";
        myChunkSize_ = -1;
        traceLine(4, "BmBase::init");
        *result = VARIANT_TRUE;

        IDispatch* parentObject = parent == nullptr ? nullptr : *parent;
        const VARIANT reference = valueBehind(aReference);
        // An empty theParent_ means top-level: cleanup then leaves through the application, and
        // myParent answers the application object.
        if (queryObject<BmApp>(parentObject)) {
            theParent_.reset();
            // A reference links a child to a parent base, so a top-level base given one is refused
            // with 11005.
            if (!isMissing(reference)) {
                if (layerState().asserting) bmAssert(false, "BmBase::init: Cannot have a refence to the BmApp");
                throw FiledError{fileError("BM:", 11005)};
            }
        } else {
            const VariantValue parentBase = propertyOf(parentObject, "myBmBase");
            theParent_ = objectOf(parentBase.get());
            // Node servers come down from the parent unless the base already has its own.
            if (myNodeServers_.type() == VT_EMPTY) {
                const ObjectRef<BmBaseClass> above = baseOf(theParent_.get());
                myNodeServers_ = above->myNodeServers_;
            }
        }
        myPosition_ = -1;
        myReference_.reset();
        myReferenceCardinality_ = 0;
        // A reference given but holding no object leaves the cardinality at 0, as a missing one
        // does.
        if (!isMissing(reference)) {
            myReference_ = objectOf(reference);
            if (myReference_)
                myReferenceCardinality_ = longOf(call(myReference_.get(), "getReferenceCardinality").get());
        }
        VARIANT_BOOL created = VARIANT_TRUE;
        check(bmApp().bmObjectCount(&created));
        TextArgument key(objectId_);
        check(layerState().allBmObjects->add(key, self()));
        // Kept because it decides later whether error 10039 may simply mean an attribute of
        // another class in the hierarchy.
        hasInheritance_ = booleanOf(call(descriptor().get(), "hasDeriveds").get());
    });
}

std::int32_t BmBaseClass::sessionRefCount(IDispatch* object)
{
    // The layer holds the object for the call and passes that reference:
    // with the one the session's call takes, the count is what the caller
    // sees plus two.
    const ObjectRef<IDispatch> held = ObjectRef<IDispatch>::share(object);
    // A plain VARIANT borrows the pointer of held without adding a reference, which would falsify
    // the count.
    VARIANT passed;
    VariantInit(&passed);
    passed.vt = VT_DISPATCH;
    passed.pdispVal = held.get();
    return longOf(call(bmSession(), "getRefCount", {CallArgument::byValue(passed)}).get());
}

// Takes off the two references that the counting itself adds. A raw count of 2 gives 0 and lets
// cleanup go on; 3 gives 1 and keeps the base.
std::int32_t BmBaseClass::outsideReferences()
{
    const std::int32_t n = sessionRefCount(myBmObject_.get()) - 2;
    if (layerState().asserting) {
        bmAssert(n >= 0, "BmBase::getRefCount: refCount < 0");
        bmAssert(n < 1000, "BmBase::getRefCount: refCount > 1000");
    }
    return n;
}

namespace {

// A queue that was not made counts as empty.
bool hasEntries(ObjectQueue* queue)
{
    if (queue == nullptr) return false;
    std::int32_t count = 0;
    check(queue->get_count(&count));
    return count != 0;
}

template <class Step>
void ignoringFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

// Takes the base out of the tree and the registries if nothing needs it any more. A base still in
// use is no error: the call succeeds with a false result.
HRESULT BmBaseClass::cleanup(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    // Held for the whole call: the releases below may let go of every
    // other reference.
    const ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(this);
    return trapped(BmBaseMember::cleanup, [&] {
        // Children go first, from the last to the first, because each one that succeeds removes
        // itself from this base through subChild.
        for (std::int32_t i = childCount(); i >= 1; --i) {
            VARIANT_BOOL ignored = VARIANT_FALSE;
            check(child(i)->cleanup(&ignored));
        }
        // Children that stayed behind keep their parent too, and so on up to the root. Nothing of
        // this base has been released up to here, so it stays fully usable.
        if (isRegistered_ || myMasterId_ || outsideReferences() != 0 || childCount() != 0 ||
            hasEntries(myFormBases_.get()) || hasEntries(myForms_.get()))
            return;

        LayerState& state = layerState();
        // From here on there is no way back. Each step is guarded by itself, so a failure in one
        // does not leave the later registrations and references standing.
        ignoringFailure([&] {
            if (state.theActiveMaster.get() == self()) check(bmApp().SetTheActiveMasterId(nullptr));
        });
        ignoringFailure([&] {
            // With a debug tool present, its task is queued for idle time instead of running in
            // the middle of the teardown.
            if (!state.theDebugTool) return;
            ObjectRef<BmOnIdle> tasks;
            check(bmApp().get_theTasks(tasks.out()));
            VariantValue command = VariantValue::text("debugTool");
            check(tasks->Add(state.theBmAppObject.get(), &command.get(), missingArgument(),
                             VariantValue::text("debugTool").get()));
        });
        // Has to come before theParent_ is released below, since that field decides which list the
        // base is taken from.
        ignoringFailure([&] {
            if (!theParent_) {
                check(bmApp().subChild(self()));
            } else {
                IDispatch* me = self();
                check(baseOf(theParent_.get())->subChild(&me));
            }
        });
        // The reference object holds the base and the base holds it. Emptying it breaks that
        // cycle, and others who still hold it find no base there.
        ignoringFailure([&] {
            if (myBaseReference_) myBaseReference_->aBmBase.reset();
            myBaseReference_.reset();
        });
        ignoringFailure([&] {
            TextArgument key(objectId_);
            check(state.allBmObjects->remove(key));
        });
        // Removes the idle task kept under this objectId, so that it does not run on a base that
        // has been taken apart.
        ignoringFailure([&] {
            ObjectRef<BmOnIdle> tasks;
            check(bmApp().get_theTasks(tasks.out()));
            TextArgument key(objectId_);
            check(tasks->remove(key.address()));
        });
        // Releases what is left, including the links to children, parent and business object,
        // which could otherwise keep one another alive.
        ignoringFailure([&] {
            myBmObject_.reset();
            myTransactionSet_.reset();
            myDescriptor_.reset();
            myClassDescriptor_.reset();
            myBdDataFilter_.reset();
            myBdDataContainer_.reset();
            myBdDataObject_.reset();
            myForms_.reset();
            myFormBases_.reset();
            myMethods_.reset();
            myAttributeNotifications_.reset();
            myChildren_.reset();
            myChildReferences_.clear();
            theParent_.reset();
            myReference_.reset();
            mySelection_.reset();
            myOrderBy_.reset();
            myTransactionList_.reset();
            myMasterId_.reset();
        });
        if (state.asserting) {
            std::int32_t n = 0;
            try {
                // Takes off three: the two of the counting and the one of held. A raw count of 5
                // reports 2 references.
                n = sessionRefCount(self()) - 3;
            } catch (...) {
                // The count serves the trace line alone, so a failure counts as none left over.
                n = 0;
            }
            if (n > 0)
                layerTrace(1, 2,
                           "Someone still has " + std::to_string(n) + " reference(s) to the BmBase object of: " +
                               objectId_);
        }
        *result = VARIANT_TRUE;
    });
}

// ---- Information ----

ObjectRef<IDispatch> BmBaseClass::descriptor()
{
    ObjectRef<IDispatch> made;
    check(getDescriptor(made.out()));
    return made;
}

// Prefers the descriptor of the current data object, which may be of a derived class, and
// otherwise uses that of the base's own class. The first one found stays in myDescriptor_, so that
// field must be emptied when the data object changes.
HRESULT BmBaseClass::getDescriptor(IDispatch** result)
{
    return trapped(BmBaseMember::getDescriptor, [&] {
        if (!myDescriptor_) {
            if (myBdDataObject_) {
                myDescriptor_ = objectOf(call(myBdDataObject_.get(), "getDescriptor").get());
            } else {
                if (!myClassDescriptor_) {
                    // The object server knows the class without the
                    // application's suffix after "|".
                    const VariantValue name = VariantValue::text(myClassName_.substr(0, myClassName_.find('|')));
                    // The class descriptor is asked for once and kept apart, so it survives when
                    // myDescriptor_ is emptied. A name without "|" is sent whole.
                    myClassDescriptor_ =
                        objectOf(call(bmSession(), "getDescriptor", {CallArgument::byValue(name.get())}).get());
                }
                myDescriptor_ = myClassDescriptor_;
            }
        }
        *result = ObjectRef<IDispatch>(myDescriptor_).detach();
    });
}

// Answers the class of the current object without the suffix, so "Order|Short" gives "Order". The
// result is kept until myCurrentClassName_ is emptied.
std::string BmBaseClass::currentClassName()
{
    if (isBeingLazy_) resolveObject();
    if (!myCurrentClassName_.empty()) return myCurrentClassName_;
    // The descriptor is asked only when the class has derived ones and there is an object;
    // otherwise the base's own class name already holds the answer.
    std::string name = hasInheritance_ && myBdDataObject_
                           ? textOf(call(descriptor().get(), "getClassName").get())
                           : myClassName_;
    myCurrentClassName_ = name.substr(0, name.find('|'));
    return myCurrentClassName_;
}

HRESULT BmBaseClass::className(BSTR* result)
{
    return untrapped([&] { *result = newText(currentClassName()); });
}

HRESULT BmBaseClass::clusterName(BSTR* result)
{
    return untrapped([&] { *result = newText(textOf(propertyOf(descriptor().get(), "ClusterName").get())); });
}

HRESULT BmBaseClass::isKeyAttribute(BSTR* attributeName, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isKeyAttribute, [&] {
        const VariantValue name = VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
        // Error 10039 means "no key" only if the class has derived ones. Other errors are thrown
        // on unchanged to the trap.
        try {
            *result = booleanOf(call(descriptor().get(), "isKeyAttribute", {CallArgument::byValue(name.get())}).get())
                          ? VARIANT_TRUE
                          : VARIANT_FALSE;
        } catch (const RuntimeError& e) {
            // An attribute of another class of the hierarchy.
            if (messageNumber(e.number()) != 10039 || !hasInheritance_) throw;
            *result = VARIANT_FALSE;
        }
    });
}

// Describes the most specific thing at hand: data object, then container, then filter. With none
// of them the text is like "Order(17) -".
HRESULT BmBaseClass::Id(BSTR* result)
{
    return untrapped([&] {
        std::string text = myClassName_ + "(" + std::to_string(myObjectNr_) + ")";
        if (myBdDataObject_)
            text += textOf(propertyOf(myBdDataObject_.get(), "Id").get());
        else if (myBdDataContainer_)
            text += " Container: " + textOf(propertyOf(myBdDataContainer_.get(), "Id").get());
        else if (myBdDataFilter_)
            text += " Filter: " + textOf(propertyOf(myBdDataFilter_.get(), "Id").get());
        else
            text += " -";
        *result = newText(text);
    });
}

HRESULT BmBaseClass::traceText(BSTR* result)
{
    return untrapped([&] { *result = newText(traceSuffix()); });
}

HRESULT BmBaseClass::myParent(IDispatch** result)
{
    return untrapped([&] {
        if (!theParent_) {
            *result = ObjectRef<IDispatch>(layerState().theBmAppObject).detach();
            return;
        }
        *result = objectOf(propertyOf(theParent_.get(), "myBmObject").get()).detach();
    });
}

// Made on first request and then shared, so callers get the same reference object until cleanup
// drops it.
HRESULT BmBaseClass::theBaseReference(IDispatch** result)
{
    return untrapped([&] {
        if (!myBaseReference_) {
            myBaseReference_ = ObjectRef<BmBaseReferenceClass>::adopt(new BmBaseReferenceClass());
            myBaseReference_->aBmBase = ObjectRef<IDispatch>::share(self());
        }
        *result = ObjectRef<IDispatch>::share(static_cast<BmBaseReference*>(myBaseReference_.get())).detach();
    });
}

HRESULT BmBaseClass::hasCurrentObject(VARIANT_BOOL* result)
{
    return untrapped([&] {
        // Without this, an object that is still pending would be reported as absent.
        if (isBeingLazy_) resolveObject();
        *result = myBdDataObject_ ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::hasContainer(VARIANT_BOOL* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveContainer();
        *result = myBdDataContainer_ ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Works out the mode and keeps it in myMode_, where 0 means not known. Code that changes the state
// behind it has to set the field back to 0.
HRESULT BmBaseClass::getmode(std::int32_t* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveObject();
        if (myMode_ != 0) {
            *result = myMode_;
            return;
        }
        std::int32_t mode = 0;
        // Filter mode goes before all else, even when there is a current object.
        if (inFilterMode_) {
            mode = filterMode;
        } else if (!myBdDataObject_) {
            mode = myMasterId_ ? transactionMode : emptyMode;
        } else if (!myMasterId_) {
            mode = normalMode;
        } else {
            // Cleared before the cases below, so it stays true only when the data object reports
            // itself deleted.
            currentDeleted_ = false;
            IDispatch* object = myBdDataObject_.get();
            if (hasNewObject_ == 1) {
                mode = newMode;
            } else if (longOf(call(object, "getMaster").get()) != baseOf(myMasterId_.get())->myObjectNr_) {
                mode = wrongMode;
            } else if (booleanOf(call(object, "isNew").get())) {
                mode = insertedMode;
            } else if (booleanOf(call(object, "isDeleted").get())) {
                mode = deletedMode;
                currentDeleted_ = true;
            } else {
                mode = editMode;
            }
            // The error bit is added on top of the mode, so editing with two errors gives editMode
            // | errorMode. It is looked at only for an object inside a transaction.
            std::int32_t errors = 0;
            check(get_errorCount(&errors));
            if (errors != 0) mode |= errorMode;
        }
        myMode_ = mode;
        *result = mode;
    });
}

void BmBaseClass::addToTransactionSet(IDispatch* dataObject, const std::string& key)
{
    // Outside a transaction there is nothing to record, and the collection is not made either.
    if (!myMasterId_) return;
    if (!myTransactionSet_) myTransactionSet_ = newCollection();
    addToCollection(*myTransactionSet_, VariantValue::object(dataObject).get(), key);
}

void BmBaseClass::dropMethodStatuses()
{
    if (!myMethods_) return;
    auto* own = ownObject<ObjectDictionaryClass>(myMethods_.get());
    if (own == nullptr) raiseError(errTypeMismatch);
    const auto held = ObjectRef<ObjectDictionaryClass>::adopt(own);
    ObjectEntries& entries = held->entries();
    // Runs backwards, because taking an entry out shifts those behind it: with three entries,
    // removing place 1 leaves place 0, the next one, where it was.
    for (std::size_t place = entries.count(); place-- > 0;) {
        if (longOf(propertyOf(entries.objectAt(place), "methodStatus").get()) == 0x30000) entries.takeAt(place);
    }
}

// ---- Pulled forward from the attribute, transaction and error members ----

HRESULT BmBaseClass::getAttribute(BSTR* attributeName, VARIANT* result)
{
    // Needs a current object and raises 11004 without one. The name is passed on as given, with
    // null as empty text.
    return trapped(BmBaseMember::getAttribute, [&] {
        if (isBeingLazy_) resolveObject();
        if (!myBdDataObject_) {
            if (layerState().asserting) bmAssert(false, "BmBase::getAttribute needs a current object" + traceSuffix());
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::getAttribute: Error 11004" + traceSuffix());
            // The error has been filed by the time this is thrown, and the exception carries the
            // number that filing answered.
            throw FiledError{fileError("BM:", 11004, VariantValue::text(objectId_).get())};
        }
        const VariantValue name = VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
        // For an attribute that belongs to another class of the hierarchy the value is Null, so
        // callers can read mixed classes without handling an error.
        try {
            *result = call(myBdDataObject_.get(), "getAttribute", {CallArgument::byValue(name.get())}).release();
        } catch (const RuntimeError& e) {
            // An attribute of another class of the hierarchy.
            if (messageNumber(e.number()) != 10039 || !hasInheritance_) throw;
            *result = VariantValue::null().release();
        }
    });
}

HRESULT BmBaseClass::inTransaction(VARIANT_BOOL* result)
{
    *result = myMasterId_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The container's value counts while there is one; the field serves only without a container.
std::int32_t BmBaseClass::storedTransactionBehavior()
{
    if (!myBdDataContainer_) return myTransactionBehavior_;
    return longOf(propertyOf(myBdDataContainer_.get(), "transactionBehavior").get());
}

HRESULT BmBaseClass::get_transactionBehavior(std::int32_t* value)
{
    return trapped(BmBaseMember::get_transactionBehavior, [&] { *value = storedTransactionBehavior(); });
}

HRESULT BmBaseClass::put_transactionBehavior(std::int32_t value)
{
    return trapped(BmBaseMember::put_transactionBehavior, [&] {
        // The container is set first, so if it refuses, the field keeps its old value. Afterwards
        // both agree, and the setting outlasts the container.
        if (myBdDataContainer_)
            putProperty(myBdDataContainer_.get(), "transactionBehavior", VariantValue::number(value).get());
        myTransactionBehavior_ = value;
    });
}

// ---- BmBaseReference ----

HRESULT BmBaseReferenceClass::get_aBmBase(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(aBmBase).detach();
    return S_OK;
}

HRESULT BmBaseReferenceClass::put_aBmBase(IDispatch* value)
{
    // Takes a reference of its own and lets go of the one before; null empties the field.
    aBmBase = ObjectRef<IDispatch>::share(value);
    return S_OK;
}

HRESULT BmBaseReferenceClass::putref_aBmBase(IDispatch* value) { return put_aBmBase(value); }

}  // namespace qyx::bizlayer
