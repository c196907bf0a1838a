// The application object's business objects by class: the class factory of
// the class's dictionary cluster makes them, and the top-level ones hang in
// myChildren under their names.
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/bm_facades.h"
#include "bizlayer/collection.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

// The session's class descriptor names the cluster, and the factory kept under that name in
// theClusters_ makes the object. Two cases fall back: a cluster without a factory gets a browse
// object, and a factory that answers nothing gets a default object. A null class name is passed on
// as empty text.
HRESULT BmAppClass::newBmObject(BSTR* TheClassname, IDispatch** result)
{
    return runMember(BmAppMember::newBmObject, [&] {
        if (!theBdSession_) raiseError(errObjectNotSet);
        const VariantValue className = VariantValue::text(TheClassname == nullptr ? std::string() : textOf(*TheClassname));
        const ObjectRef<IDispatch> classDescriptor = objectOf(
            callApplication(theBdSession_.get(), "getDescriptor", {CallArgument::byValue(className.get())}).get());
        const std::string cluster =
            textOf(callApplication(classDescriptor.get(), "ClusterName", {}, DISPATCH_PROPERTYGET).get());
        if (!theClusters_) raiseError(errObjectNotSet);
        const ObjectRef<IDispatch> factory = objectOf(getItem(*theClusters_, cluster).get());
        if (!factory) {
            const ObjectRef<BmBrowseClass> browse = BmBrowseClass::construct();
            *result = ObjectRef<IDispatch>::share(static_cast<BmBrowse*>(browse.get())).detach();
            return;
        }
        ObjectRef<IDispatch> made =
            objectOf(callApplication(factory.get(), "newBmObject", {CallArgument::byValue(className.get())}).get());
        if (!made) {
            const ObjectRef<BmDefaultClass> fallback = BmDefaultClass::construct();
            made = ObjectRef<IDispatch>::share(static_cast<BmDefault*>(fallback.get()));
        }
        *result = made.detach();
    });
}

// Finds or makes a top-level object. myChildren_ holds the bases, so a hit goes from the base to
// its business object through myBmObject, and a miss builds one with newBmObject and enters its
// base.
HRESULT BmAppClass::getNodeByName(BSTR* TheClassname, VARIANT name, IDispatch** result)
{
    return runMember(BmAppMember::getNodeByName, [&] {
        const std::string className = TheClassname == nullptr ? std::string() : textOf(*TheClassname);
        const VARIANT givenName = valueBehind(name);
        // The name is the key in myChildren_. Class "Order" without a name is kept under "Order";
        // with the name "Order2" a second object of that class can stand beside it.
        const std::string childName = isMissing(givenName) ? className : textOf(givenName);
        if (!myChildren_) myChildren_ = newCollection();
        const VariantValue existing = getItem(*myChildren_, childName);
        if (const ObjectRef<IDispatch> base = objectOf(existing.get())) {
            *result = objectOf(callApplication(base.get(), "myBmObject", {}, DISPATCH_PROPERTYGET).get()).detach();
            return;
        }
        TextArgument classText(className);
        ObjectRef<IDispatch> object;
        raiseOnFailure(newBmObject(classText.address(), object.out()));
        const ObjectRef<IDispatch> base =
            objectOf(callApplication(object.get(), "myBmBase", {}, DISPATCH_PROPERTYGET).get());
        // Both names go onto the base before init, because BmBaseClass::init asks the business
        // object for a class name when the base has none, and builds the objectId from it.
        callApplication(base.get(), "myName", {CallArgument::byValue(VariantValue::text(childName).get())},
                        DISPATCH_PROPERTYPUT);
        callApplication(base.get(), "myClassName", {CallArgument::byValue(VariantValue::text(className).get())},
                        DISPATCH_PROPERTYPUT);
        // With the application as parent, BmBaseClass::init leaves theParent_ empty, which marks a
        // base as top-level.
        VariantValue parent = VariantValue::object(static_cast<BmApp*>(this));
        const VariantValue classValue = VariantValue::text(className);
        const bool initialised =
            booleanOf(callApplication(object.get(), "init",
                                      {CallArgument::byReference(parent.get()), CallArgument::missing(),
                                       CallArgument::byValue(classValue.get())})
                          .get());
        // A refused init is no error: nothing enters myChildren_, so the next call for this name
        // builds a new object.
        if (!initialised) return;
        addToCollection(*myChildren_, VariantValue::object(base.get()).get(), childName);
        *result = object.detach();
    });
}

}  // namespace qyx::bizlayer
