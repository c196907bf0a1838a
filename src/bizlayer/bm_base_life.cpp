// Object life of a business-object base: the members that work on its
// current data object (find, lock, delete, fill the next key), copying,
// cloning and inserting new objects, the finders, and the children and
// dictionary properties they use.
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// Works on the current data object of a base and exchanges it for a found, copied or cloned one.
// Members that need a current object resolve a lazy base and then require the object, while
// finders get one from the server and give it to attachFound. Delete, copyObject and the direct
// way of insert call guardTransaction before the server object is deleted, created or inserted.
// cloneContainerBody and clone build on getNodeByName, which finds or creates a child base. Server
// errors that merely mean nothing was found are recognised by their message number and turned into
// a plain result.
VariantValue nameOf(BSTR* text) { return VariantValue::text(text == nullptr ? std::string() : textOf(*text)); }

VariantValue attributeOf(IDispatch* object, const std::string& name)
{
    const VariantValue text = VariantValue::text(name);
    return call(object, "getAttribute", {CallArgument::byValue(text.get())});
}

void setAttributeOf(IDispatch* object, const std::string& name, const VARIANT& value)
{
    const VariantValue text = VariantValue::text(name);
    call(object, "setAttribute", {CallArgument::byValue(text.get()), CallArgument::byValue(value)});
}

// bmSession raises 91 when there is no application object, so the call ends there.
VariantValue sessionCall(const char* member, std::initializer_list<CallArgument> arguments)
{
    return call(bmSession(), member, arguments);
}

}  // namespace

// The class name the object server knows: without the application's
// suffix after "|".
std::string BmBaseClass::serverClassName() const { return myClassName_.substr(0, myClassName_.find('|')); }

// attachDataObject takes the object by address, so the pointer may come back changed. A local
// pointer with its own reference is passed, and whatever it holds afterwards is released. The
// error is raised only after that release, or a failure would leak the reference. A null object is
// passed on as null.
void BmBaseClass::attachFound(IDispatch* object, bool updateParent)
{
    IDispatch* attached = object;
    if (attached != nullptr) attached->AddRef();
    VARIANT_BOOL upwards = updateParent ? VARIANT_TRUE : VARIANT_FALSE;
    const HRESULT hr = attachDataObject(&attached, &upwards);
    if (attached != nullptr) attached->Release();
    check(hr);
}

// The check of the members that work only on a current data object.
#define QYX_DATA_OBJECT(member)                                                                  \
    do {                                                                                         \
        if (isBeingLazy_) resolveObject();                                                       \
        requireCurrentObject("BmBase::" #member, "BmBase::" #member ": Only allowed with VxDataObject"); \
    } while (0)

// ---- The data-object family ----

HRESULT BmBaseClass::getObject(IDispatch** result)
{
    return trapped(BmBaseMember::getObject, [&] {
        // The macro comes before any use of myBdDataObject_, because in a lazy base the object may
        // not have been fetched yet.
        QYX_DATA_OBJECT(getObject);
        *result = objectOf(call(myBdDataObject_.get(), "getObject").get()).detach();
    });
}

// Empty or null details are passed on as an empty text; only lockObject fills in a default. The
// caller owns the returned reference.
HRESULT BmBaseClass::getObjectWithLock(BSTR* lockDetails, IDispatch** result)
{
    return trapped(BmBaseMember::getObjectWithLock, [&] {
        QYX_DATA_OBJECT(getObjectWithLock);
        const VariantValue details = nameOf(lockDetails);
        *result =
            objectOf(call(myBdDataObject_.get(), "getObjectWithLock", {CallArgument::byValue(details.get())}).get())
                .detach();
    });
}

HRESULT BmBaseClass::getContainerfromObject(IDispatch** result)
{
    return trapped(BmBaseMember::getContainerfromObject, [&] {
        QYX_DATA_OBJECT(getContainerfromObject);
        // The container is only handed out and not attached, so this base keeps its own. Without
        // one the result is null and there is nothing to mark.
        ObjectRef<IDispatch> container = objectOf(call(myBdDataObject_.get(), "getContainer").get());
        if (container) putProperty(container.get(), "purgeOnExit", VariantValue::boolean(true).get());
        *result = container.detach();
    });
}

// Success of the member means only that the call went through. The server's answer to the lock
// request is in the result number.
HRESULT BmBaseClass::lockObject(BSTR* repairArg, std::int32_t* result)
{
    return trapped(BmBaseMember::lockObject, [&] {
        QYX_DATA_OBJECT(lockObject);
        std::string details = repairArg == nullptr ? std::string() : textOf(*repairArg);
        // Without details the lock names the application's registration.
        if (details.empty()) details = textOf(call(layerState().theExplorer.get(), "Id").get());
        const VariantValue text = VariantValue::text(details);
        *result = longOf(call(myBdDataObject_.get(), "lockObject", {CallArgument::byValue(text.get())}).get());
    });
}

HRESULT BmBaseClass::unlockObject(std::int32_t* result)
{
    return trapped(BmBaseMember::unlockObject, [&] {
        QYX_DATA_OBJECT(unlockObject);
        *result = longOf(call(myBdDataObject_.get(), "unlockObject").get());
    });
}

// The questions isLocked, isModified, isNew and isDeleted run untrapped, so a failure is returned
// but not filed on the error stack.
HRESULT BmBaseClass::isLocked(VARIANT_BOOL* result)
{
    return untrapped([&] {
        QYX_DATA_OBJECT(isLocked);
        *result = booleanOf(call(myBdDataObject_.get(), "isLocked").get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::isModified(VARIANT_BOOL* result)
{
    return untrapped([&] {
        QYX_DATA_OBJECT(isModified);
        *result = booleanOf(call(myBdDataObject_.get(), "isModified").get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::undelete()
{
    return trapped(BmBaseMember::undelete, [&] {
        // The object is required as it stands: no lazy base is resolved on this way.
        requireCurrentObject("BmBase::undelete", "BmBase::undelete: Only allowed with VxDataObject");
        call(myBdDataObject_.get(), "undelete");
    });
}

HRESULT BmBaseClass::Delete()
{
    return trapped(BmBaseMember::Delete, [&] {
        QYX_DATA_OBJECT(Delete);
        // Must come before the server call, so that a refused transaction leaves the object
        // undeleted and the position untouched.
        guardTransaction();
        // A negative position means that the place is not known. It is asked for while the object
        // is not yet deleted, and a known position is kept.
        if (myBdDataContainer_ && myPosition_ < 0) {
            // The navigation finds the place again from here.
            const VariantValue object = VariantValue::object(myBdDataObject_.get());
            const VariantValue force = VariantValue::boolean(true);
            myPosition_ = longOf(call(myBdDataContainer_.get(), "getIndexOf",
                                      {CallArgument::byValue(object.get()), CallArgument::byValue(force.get())})
                                     .get());
        }
        call(myBdDataObject_.get(), "Delete");
        // Set before the notification, so that whoever reacts already sees the object as deleted.
        // A failing server call never gets here.
        currentDeleted_ = true;
        // With a container the value is 0x40 with the bit 0x02 added.
        notify(myBdDataContainer_ ? 0x42 : 0x40);
    });
}

HRESULT BmBaseClass::fillWithNextFreeKey()
{
    return trapped(BmBaseMember::fillWithNextFreeKey, [&] {
        QYX_DATA_OBJECT(fillWithNextFreeKey);
        call(myBdDataObject_.get(), "fillWithNextFreeKey");
        const ObjectRef<IDispatch> classDescriptor = descriptor();
        // Attribute ids count from 0 and the key attributes come first, so a key of three
        // attributes gives id 2. The number the server filled in is read from this last part of
        // the key.
        const VariantValue last =
            VariantValue::number(longOf(call(classDescriptor.get(), "getNrOfKeyAttributes").get()) - 1);
        TextArgument name(
            textOf(call(classDescriptor.get(), "getNameFromAttributeId", {CallArgument::byValue(last.get())}).get()));
        // The single attribute is announced only for a registered base with none of the bits in
        // 0x1B1 set. Bit 0x10, for example, is part of the mask and holds it back.
        if (isRegistered_ && (myNotifications_ & 0x1B1) == 0) {
            const VariantValue value = attributeOf(myBdDataObject_.get(), textOf(name));
            check(notifyAttributeChange(4, name.address(), value.get(), missingArgument()));
        }
        // The references that depend on the key are refreshed in any case, whether or not the
        // attribute was announced.
        check(refreshAttributeReferences(name.address(), missingArgument()));
    });
}

// Without a current object the answer is false and not an error, unlike isLocked and isModified.
HRESULT BmBaseClass::isNew(VARIANT_BOOL* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveObject();
        *result = myBdDataObject_ && booleanOf(call(myBdDataObject_.get(), "isNew").get()) ? VARIANT_TRUE
                                                                                           : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::isDeleted(VARIANT_BOOL* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveObject();
        *result = VARIANT_FALSE;
        // A new object counts as not deleted, and the server is not asked for its deletion mark.
        if (!myBdDataObject_ || booleanOf(call(myBdDataObject_.get(), "isNew").get())) return;
        *result = booleanOf(call(myBdDataObject_.get(), "isDeleted").get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---- New objects ----

HRESULT BmBaseClass::insert()
{
    return trapped(BmBaseMember::insert, [&] {
        if (layerState().asserting)
            bmAssert(hasNewObject_ == 1, "BmBase::insert: inserting the same object twice!" + traceSuffix());
        // A base with a container inserts through insertAt at index 0, and the steps below are
        // then skipped.
        if (myBdDataContainer_) {
            std::int32_t first = 0;
            check(insertAt(&first, missingArgument()));
            return;
        }
        guardTransaction();
        call(myBdDataObject_.get(), "insert");
        // Cleared only after the server accepted the insert, so after a failure the object still
        // counts as new.
        hasNewObject_ = 0;
        // The entry is made after the insert and uses the Id the object has by then.
        if (hasTransactionSet_)
            addToTransactionSet(myBdDataObject_.get(), textOf(propertyOf(myBdDataObject_.get(), "Id").get()));
    });
}

HRESULT BmBaseClass::copyObject(IDispatch** aBmObject)
{
    return trapped(BmBaseMember::copyObject, [&] {
        // The argument is a business object; the source is the base behind it, reached through
        // calls by name and not as a class of this module.
        const ObjectRef<IDispatch> source =
            objectOf(propertyOf(aBmObject == nullptr ? nullptr : *aBmObject, "myBmBase").get());
        // Tested before anything changes here, so a source without an object leaves the current
        // object in place.
        if (!booleanOf(call(source.get(), "hasCurrentObject").get())) {
            const std::string sourceId = textOf(propertyOf(source.get(), "objectId").get());
            if (layerState().asserting)
                bmAssert(false, "BmBase::copyObject: the object to copy has no current object " + sourceId +
                                    traceSuffix());
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::copyObject: Error 11004" + traceSuffix());
            throw FiledError{fileError("BM:", 11004, VariantValue::text(sourceId).get())};
        }
        if (isBeingLazy_) resolveObject();
        if (myBdDataObject_) {
            VARIANT_BOOL dropped = VARIANT_FALSE;
            check(dropObject(VariantValue::boolean(false).get(), &dropped));
        }
        guardTransaction();
        // The copy has the source's most derived class.
        const VariantValue className =
            call(objectOf(call(source.get(), "getDescriptor").get()).get(), "getClassName");
        // A fresh object of the source's class, which may be a derived class of the one this base
        // is declared with.
        myBdDataObject_ = objectOf(sessionCall("getObject", {CallArgument::byValue(className.get())}).get());
        if (hasInheritance_) {
            // The new object may be of another class than the old one. Without this reset
            // descriptor() could answer for the old class, and the loop below would go through the
            // wrong attributes.
            myDescriptor_.reset();
            myCurrentClassName_.clear();
        }
        hasNewObject_ = 1;
        notify(0x20);
        const ObjectRef<IDispatch> classDescriptor = descriptor();
        const std::int32_t count = longOf(call(classDescriptor.get(), "getNrOfAttributes").get());
        IDispatch* object = myBdDataObject_.get();
        for (std::int32_t i = 0; i < count; ++i) {
            const VariantValue id = VariantValue::number(i);
            TextArgument name(
                textOf(call(classDescriptor.get(), "getNameFromAttributeId", {CallArgument::byValue(id.get())}).get()));
            const VariantValue nameValue = VariantValue::text(textOf(name));
            // A read-only attribute (such as the optimistic count) is the
            // object server's to fill: its refusal (10145) skips it, or no
            // object of such a class could be copied.
            const auto copy = [&](const VARIANT& value) {
                try {
                    setAttributeOf(object, textOf(name), value);
                } catch (const RuntimeError& e) {
                    // messageNumber clears the top bit, so 0x800027A1 and 0x000027A1 both match
                    // 10145. Any other error ends the copy halfway, with the new object already in
                    // place.
                    if (messageNumber(e.number()) != 10145) throw;
                }
            };
            // The class descriptor decides for each attribute whether the source's value is taken
            // or the attribute starts from its default.
            if (booleanOf(
                    call(classDescriptor.get(), "mustCopyAttribute", {CallArgument::byValue(nameValue.get())}).get())) {
                copy(call(source.get(), "getAttribute", {CallArgument::byValue(nameValue.get())}).get());
                continue;
            }
            TextArgument property("default");
            VariantValue fallback;
            check(getProperty(name.address(), property.address(), fallback.out()));
            // An empty default is not written, so the attribute keeps what the new object had.
            if (!variantToString(fallback.get()).empty()) copy(fallback.get());
        }
        // The reference attributes come last, so the parent's values replace those copied from the
        // source. A copy made from an object of another parent thus belongs to the parent of this
        // base. With two pairs, two attributes are overwritten.
        if (myReference_) {
            const ObjectRef<BmBaseClass> parent = baseOf(theParent_.get());
            IDispatch* reference = myReference_.get();
            const std::int32_t pairs = longOf(call(reference, "getReferenceAttributeCount").get());
            for (std::int32_t i = 0; i < pairs; ++i) {
                const VariantValue index = VariantValue::shortNumber(static_cast<std::int16_t>(i));
                TextArgument sourceName(
                    textOf(call(reference, "getReferenceSrcAttributeName", {CallArgument::byValue(index.get())}).get()));
                const std::string destination =
                    textOf(call(reference, "getReferenceDstAttributeName", {CallArgument::byValue(index.get())}).get());
                VariantValue value;
                check(parent->getAttribute(sourceName.address(), value.out()));
                setAttributeOf(object, destination, value.get());
            }
        }
        // Must follow the last attribute, since the references are looked up by the values just
        // set.
        refreshAllReferencesBody();
    });
}

// Makes a child base of the same class that shows the same container. Both bases share one
// container object; its contents are not duplicated.
ObjectRef<IDispatch> BmBaseClass::cloneContainerBody()
{
    if (isBeingLazy_) resolveContainer();
    TextArgument className(myClassName_);
    ObjectRef<IDispatch> child;
    // With the name omitted the class name serves as the child's name. A second clone therefore
    // finds the child of the first and attaches the container to it again.
    check(getNodeByName(className.address(), missingArgument(), child.out()));
    // No child came back, so there is nothing to attach to and the empty reference is the answer.
    if (!child) return child;
    const ObjectRef<BmBaseClass> childBase = baseOf(objectOf(propertyOf(child.get(), "myBmBase").get()).get());
    // attachContainer takes the pointer by address, so it gets a reference of its own. What is
    // left in the pointer is released before the error is raised.
    IDispatch* container = ObjectRef<IDispatch>(myBdDataContainer_).detach();
    const HRESULT hr = childBase->attachContainer(&container);
    if (container != nullptr) container->Release();
    check(hr);
    return child;
}

HRESULT BmBaseClass::cloneContainer(IDispatch** result)
{
    return trapped(BmBaseMember::cloneContainer, [&] { *result = cloneContainerBody().detach(); });
}

HRESULT BmBaseClass::clone(IDispatch** result)
{
    return trapped(BmBaseMember::clone, [&] {
        ObjectRef<IDispatch> child = cloneContainerBody();
        if (child) {
            const ObjectRef<BmBaseClass> childBase = baseOf(objectOf(propertyOf(child.get(), "myBmBase").get()).get());
            // The filter object is shared and not copied: a restriction added through one base
            // also holds for the other until one of them drops the filter.
            childBase->myBdDataFilter_ = myBdDataFilter_;
            // The current object is shared in the same way. The false keeps attachDataObject from
            // being asked to update the parent.
            childBase->attachFound(myBdDataObject_.get(), false);
        }
        *result = child.detach();
    });
}

// ---- Finders ----

HRESULT BmBaseClass::getObjectByKey(VARIANT_BOOL* replace, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::getObjectByKey, [&] {
        if (isBeingLazy_) resolveObject();
        // The key values come from the current object, so without one there is nothing to look for
        // and the answer stays false.
        if (!myBdDataObject_) return;
        const ObjectRef<IDispatch> found = objectOf(call(myBdDataObject_.get(), "getObjectByKey").get());
        if (!found) return;
        // Without replace this is a mere test for existence, and the current object stays.
        if (replace != nullptr && *replace != VARIANT_FALSE) attachFound(found.get(), true);
        *result = VARIANT_TRUE;
    });
}

HRESULT BmBaseClass::getObjectById(BSTR* Id, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::getObjectById, [&] {
        const std::string wanted = Id == nullptr ? std::string() : textOf(*Id);
        // In a lazy base only the container is resolved. Clearing the flag keeps the old object
        // from being fetched just to be replaced. A base that is not lazy saves the server call
        // when its current object already has the wanted id.
        if (isBeingLazy_) {
            resolveContainer();
            isBeingLazy_ = false;
        } else if (myBdDataObject_ && textOf(propertyOf(myBdDataObject_.get(), "Id").get()) == wanted) {
            *result = VARIANT_TRUE;
            return;
        }
        const VariantValue key = VariantValue::text(wanted);
        const ObjectRef<IDispatch> found = objectOf(sessionCall("getObjectById", {CallArgument::byValue(key.get())}).get());
        // An unknown id leaves the current object in place and the result false.
        if (!found) return;
        attachFound(found.get(), true);
        *result = VARIANT_TRUE;
    });
}

HRESULT BmBaseClass::getObjectByAttribute(BSTR* attributeName, VARIANT value)
{
    return trapped(BmBaseMember::getObjectByAttribute, [&] {
        if (isBeingLazy_) resolveContainer();
        const VariantValue className = VariantValue::text(serverClassName());
        // A probe object that is never inserted: the one attribute is set on it, and the server's
        // getObject then looks for an object that matches.
        const ObjectRef<IDispatch> probe =
            objectOf(sessionCall("getObject", {CallArgument::byValue(className.get())}).get());
        setAttributeOf(probe.get(), attributeName == nullptr ? std::string() : textOf(*attributeName), valueBehind(value));
        ObjectRef<IDispatch> found;
        try {
            found = objectOf(call(probe.get(), "getObject").get());
        } catch (const RuntimeError& e) {
            // An improper index while querying: nothing is attached.
            if (messageNumber(e.number()) != 10051) throw;
            return;
        }
        // An empty result is passed on as well, where the other finders stop before attaching.
        attachFound(found.get(), true);
    });
}

HRESULT BmBaseClass::getObjectByDataArray(VARIANT valueArray, VARIANT* nameArray, VARIANT* className,
                                          VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::getObjectByDataArray, [&] {
        if (isBeingLazy_) resolveContainer();
        const VARIANT givenClass = className == nullptr ? missingArgument() : valueBehind(*className);
        // The suffix after the bar is cut only from the base's own class name. A class name given
        // by the caller goes to the server as it is.
        const VariantValue cls = VariantValue::text(isMissing(givenClass) ? serverClassName() : textOf(givenClass));
        const VariantValue names(nameArray == nullptr ? missingArgument() : valueBehind(*nameArray));
        ObjectRef<IDispatch> found;
        try {
            found = objectOf(sessionCall("getObjectByDataArray", {CallArgument::byValue(cls.get()),
                                                                   CallArgument::byValue(valueBehind(valueArray)),
                                                                   CallArgument::byValue(names.get())})
                                 .get());
        } catch (const RuntimeError& e) {
            // No object of these values.
            if (messageNumber(e.number()) != 10032) throw;
        }
        if (!found) return;
        attachFound(found.get(), true);
        *result = VARIANT_TRUE;
    });
}

// ---- Children by class and dictionary properties ----

HRESULT BmBaseClass::getNodeByName(BSTR* TheClassname, VARIANT name, IDispatch** result)
{
    return trapped(BmBaseMember::getNodeByName, [&] {
        const std::string className = TheClassname == nullptr ? std::string() : textOf(*TheClassname);
        const VARIANT givenName = valueBehind(name);
        const std::string childName = isMissing(givenName) ? className : textOf(givenName);
        // An existing child is found by name alone and returned without comparing its class.
        // Without a name the class name is the key, so a second child of one class needs a name of
        // its own.
        if (const ObjectRef<IDispatch> existing = getChild(childName)) {
            *result = objectOf(propertyOf(existing.get(), "myBmObject").get()).detach();
            return;
        }
        TextArgument classText(className);
        ObjectRef<IDispatch> object;
        check(bmApp().newBmObject(classText.address(), object.out()));
        const ObjectRef<IDispatch> base = objectOf(propertyOf(object.get(), "myBmBase").get());
        // Name and class are put before init runs, so they are already known during the
        // initialisation.
        putProperty(base.get(), "myName", VariantValue::text(childName).get());
        putProperty(base.get(), "myClassName", VariantValue::text(className).get());
        VariantValue parent = VariantValue::object(myBmObject_.get());
        const VariantValue classValue = VariantValue::text(className);
        const bool initialised =
            booleanOf(call(object.get(), "init",
                           {CallArgument::byReference(parent.get()), CallArgument::missing(),
                            CallArgument::byValue(classValue.get())})
                          .get());
        // An object that refuses its init is dropped here and never becomes a child. The member
        // still succeeds and result is not written, so the caller must start with a null pointer.
        if (!initialised) return;
        IDispatch* child = base.get();
        TextArgument key(childName);
        VARIANT_BOOL added = VARIANT_FALSE;
        check(addChild(&child, key.address(), &added));
        // The object is handed out only when addChild accepted it; otherwise the local reference
        // lets it go.
        if (added != VARIANT_FALSE) *result = object.detach();
    });
}

// Asks the class descriptor to evaluate a property of an attribute and passes the business object
// along. copyObject gets the default values this way.
HRESULT BmBaseClass::getProperty(BSTR* attributeName, BSTR* propName, VARIANT* result)
{
    return trapped(BmBaseMember::getProperty, [&] {
        const VariantValue name = nameOf(attributeName);
        const VariantValue property = nameOf(propName);
        const VariantValue empty = VariantValue::text("");
        const VariantValue notify = VariantValue::object(myBmObject_.get());
        // The value is released into result without clearing what was there, so the caller must
        // pass an empty Variant and clear it afterwards.
        try {
            *result = call(descriptor().get(), "evalProperty",
                           {CallArgument::byValue(name.get()), CallArgument::byValue(property.get()),
                            CallArgument::byValue(empty.get()), CallArgument::byValue(notify.get())})
                          .release();
        } catch (const RuntimeError& e) {
            // An attribute the class does not have has no properties.
            if (messageNumber(e.number()) != 10039) throw;
            VariantInit(result);
        }
    });
}

}  // namespace qyx::bizlayer
