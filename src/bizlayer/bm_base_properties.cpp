// Properties of a business-object base: the dictionary properties of an
// attribute that the class descriptor evaluates, run-time properties on the
// current data object and on the current container, and the default answer
// to the property values the object server hands back ("N_VB#").
#include <string>

#include "bizlayer/bm_base.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

// A null pointer becomes an empty text, so the property methods below need no null test for their
// names.
VariantValue BmBaseClass::textArgumentValue(BSTR* text)
{
    return VariantValue::text(text == nullptr ? std::string() : textOf(*text));
}

// Returns only when myBdDataObject_ is set, so callers may use it right after. A lazy base is
// resolved first if resolve asks for it; if there is still no object, the assertion and the trace
// run as switched on, and error 11004 is raised.
void BmBaseClass::needObjectFor(const char* traceName, const char* assertion, bool resolve)
{
    if (resolve && isBeingLazy_) resolveObject();
    if (myBdDataObject_) return;
    if (layerState().asserting) bmAssert(false, std::string(traceName) + assertion + traceSuffix());
    if (layerState().globalHaveToTrace) layerTrace(1, 32, std::string(traceName) + ": Error 11004" + traceSuffix());
    // The error carries objectId_, which tells the reader of the message which base lacked its
    // object.
    throw FiledError{fileError("BM:", 11004, VariantValue::text(objectId_).get())};
}

// The counterpart of needObjectFor for the container: it resolves only the container of a lazy
// base, and raises 11010 if none is attached after that.
void BmBaseClass::needContainerFor(const char* traceName)
{
    if (isBeingLazy_) resolveContainer();
    if (myBdDataContainer_) return;
    if (layerState().asserting)
        bmAssert(false, std::string(traceName) + ": Only allowed with VxDataContainer" + traceSuffix());
    if (layerState().globalHaveToTrace) layerTrace(1, 32, std::string(traceName) + ": Error 11010" + traceSuffix());
    throw FiledError{fileError("BM:", 11010, VariantValue::text(objectId_).get())};
}

// ---- The answer to "N_VB#" values ----

// No trap: what getNodeByRef or the child's getAttribute raise reaches the
// caller as it is.
HRESULT BmBaseClass::evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result)
{
    return untrapped([&] {
        // Made Empty before anything can raise, so the early returns below hand out a valid
        // Variant.
        VariantInit(result);
        const VARIANT given = valueBehind(value);
        const std::string text = given.vt == VT_BSTR ? textOf(given.bstrVal) : std::string();
        if (given.vt == VT_BSTR && text.rfind("Ref:", 0) == 0) {
            // "Ref:" reference ":" attribute: the attribute of the object the
            // reference of the current object leads to.
            const std::size_t colon = text.find(':', 4);
            // "Ref:owner" names no attribute, so the answer stays Empty and no error is raised.
            if (colon == std::string::npos) return;
            // Example: in "Ref:owner:Name" the search from 4 finds the colon at 9, so the
            // reference is the 5 characters "owner" and the attribute is "Name".
            TextArgument referenceName(text.substr(4, colon - 4));
            ObjectRef<IDispatch> node;
            check(getNodeByRef(referenceName.address(), missingArgument(), missingArgument(), node.out()));
            // A reference that leads to no object answers Empty, just like a text without an
            // attribute.
            if (!node) return;
            // Only the first colon after the prefix separates: "Ref:a:b:c" asks the object behind
            // "a" for the attribute "b:c".
            const VariantValue attribute = VariantValue::text(text.substr(colon + 1));
            *result = call(node.get(), "getAttribute", {CallArgument::byValue(attribute.get())}).release();
            return;
        }
        const std::string attribute = attributeName == nullptr ? std::string() : textOf(*attributeName);
        const std::string property = propName == nullptr ? std::string() : textOf(*propName);
        // A value of another form is not evaluated: it is reported here and in the trace, and the
        // answer stays Empty.
        if (layerState().asserting)
            bmAssert(false, "Cannot evaluate value: (attr)" + attribute + " (prop)" + property + " (value)" +
                                (given.vt == VT_BSTR ? text : describeVariant(given)));
        // The layer's code holds no pending error here: the number is 0.
        traceLine(32, "BmBase::evalProperty: Error 0");
    });
}

// ---- Run-time properties of the current data object ----

HRESULT BmBaseClass::addObjectProperty(BSTR* propertyName, BSTR* domainName)
{
    return trapped(BmBaseMember::addObjectProperty, [&] {
        // Has to come before the call, which uses myBdDataObject_ without a test; with no current
        // object, 11004 leaves through the trap.
        needObjectFor("BmBase::addObjectProperty", ": Only allowed with VxDataObject");
        const VariantValue name = textArgumentValue(propertyName);
        const VariantValue domain = textArgumentValue(domainName);
        call(myBdDataObject_.get(), "addProperty", {CallArgument::byValue(name.get()), CallArgument::byValue(domain.get())});
    });
}

// The property is dropped from the current data object only; the container has its own method for
// that.
HRESULT BmBaseClass::dropObjectProperty(BSTR* propertyName)
{
    return trapped(BmBaseMember::dropObjectProperty, [&] {
        needObjectFor("BmBase::dropObjectProperty", ": Only allowed with VxDataObject");
        const VariantValue name = textArgumentValue(propertyName);
        call(myBdDataObject_.get(), "dropProperty", {CallArgument::byValue(name.get())});
    });
}

HRESULT BmBaseClass::setObjectProperty(BSTR* propertyName, VARIANT value)
{
    return trapped(BmBaseMember::setObjectProperty, [&] {
        needObjectFor("BmBase::setObjectProperty", ": Only allowed with VxDataObject");
        const VariantValue name = textArgumentValue(propertyName);
        // Held in a VariantValue for the length of the call, like the name beside it.
        const VariantValue given(value);
        call(myBdDataObject_.get(), "setProperty", {CallArgument::byValue(name.get()), CallArgument::byValue(given.get())});
    });
}

HRESULT BmBaseClass::getObjectProperty(BSTR* propertyName, VARIANT* result)
{
    return trapped(BmBaseMember::getObjectProperty, [&] {
        // Comes before the check for an object, which may raise; the caller then still gets an
        // Empty Variant and not an uninitialised one.
        VariantInit(result);
        needObjectFor("BmBase::getObjectProperty", ": Only allowed with VxDataObject");
        const VariantValue name = textArgumentValue(propertyName);
        *result = call(myBdDataObject_.get(), "getProperty", {CallArgument::byValue(name.get())}).release();
    });
}

// ---- Run-time properties of the current container ----

HRESULT BmBaseClass::addContainerProperty(BSTR* propertyName, BSTR* domainName)
{
    return trapped(BmBaseMember::addContainerProperty, [&] {
        // Needs only a container, so these four methods work even when no data object is current.
        needContainerFor("BmBase::addContainerProperty");
        const VariantValue name = textArgumentValue(propertyName);
        const VariantValue domain = textArgumentValue(domainName);
        call(myBdDataContainer_.get(), "addProperty",
             {CallArgument::byValue(name.get()), CallArgument::byValue(domain.get())});
    });
}

HRESULT BmBaseClass::dropContainerProperty(BSTR* propertyName)
{
    return trapped(BmBaseMember::dropContainerProperty, [&] {
        needContainerFor("BmBase::dropContainerProperty");
        const VariantValue name = textArgumentValue(propertyName);
        // Goes to the container itself; the objects in it are not visited here.
        call(myBdDataContainer_.get(), "dropProperty", {CallArgument::byValue(name.get())});
    });
}

HRESULT BmBaseClass::setContainerProperty(BSTR* propertyName, VARIANT value)
{
    return trapped(BmBaseMember::setContainerProperty, [&] {
        needContainerFor("BmBase::setContainerProperty");
        const VariantValue name = textArgumentValue(propertyName);
        const VariantValue given(value);
        call(myBdDataContainer_.get(), "setProperty",
             {CallArgument::byValue(name.get()), CallArgument::byValue(given.get())});
    });
}

HRESULT BmBaseClass::getContainerProperty(BSTR* propertyName, VARIANT* result)
{
    return trapped(BmBaseMember::getContainerProperty, [&] {
        // Set before needContainerFor can raise 11010, for the same reason as in
        // getObjectProperty.
        VariantInit(result);
        needContainerFor("BmBase::getContainerProperty");
        const VariantValue name = textArgumentValue(propertyName);
        *result = call(myBdDataContainer_.get(), "getProperty", {CallArgument::byValue(name.get())}).release();
    });
}

// ---- Dictionary properties of an attribute ----

// Never fails: any error leaves the answer Empty.
HRESULT BmBaseClass::getProperties(BSTR* attributeName, VARIANT propNames, VARIANT* result)
{
    // Initialised outside the try block, so the VariantClear in the handler works on a valid
    // Variant whatever raised.
    VariantInit(result);
    try {
        qyx::automation::FaultGuard guard;
        const VariantValue attribute = textArgumentValue(attributeName);
        const VariantValue names(propNames);
        // The descriptor gets the business object along with the names, so that the evaluation can
        // refer to it. No current data object is needed for this call.
        const VariantValue notifyObject = VariantValue::object(myBmObject_.get());
        *result = call(descriptor().get(), "evalPropertyArray",
                       {CallArgument::byValue(attribute.get()), CallArgument::byValue(names.get()),
                        CallArgument::byValue(notifyObject.get())})
                      .release();
    } catch (...) {
        // Leaves Empty as the answer, so callers have to read Empty as "no values" and cannot
        // learn of an error from the HRESULT.
        VariantClear(result);
    }
    return S_OK;
}

// No trap: only a missing current object takes the error path.
HRESULT BmBaseClass::hasProperty(BSTR* attributeName, BSTR* propName, VARIANT_BOOL* result)
{
    return untrapped([&] {
        *result = VARIANT_FALSE;
        // Without a current object this raises 11004 instead of answering False, so False means
        // that an object was there and was asked.
        needObjectFor("BmBase::hasProperty", ": Only allowed with VxDataObject");
        const VariantValue attribute = textArgumentValue(attributeName);
        const VariantValue property = textArgumentValue(propName);
        *result = booleanOf(call(myBdDataObject_.get(), "hasProperty",
                                 {CallArgument::byValue(attribute.get()), CallArgument::byValue(property.get())})
                                .get())
                      ? VARIANT_TRUE
                      : VARIANT_FALSE;
    });
}

}  // namespace qyx::bizlayer
