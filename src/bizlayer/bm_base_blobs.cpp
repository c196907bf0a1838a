// BLOB attributes of a business-object base: chunks read and written
// through the current data object, the chunked write completed or
// discarded, and the whole BLOB copied to and from a file. The object
// server keeps the open transfer and opens the files; the base adds the
// lazy resolution, the current-object check, the transaction guard and the
// change notification.
#include <string>

#include "bizlayer/bm_base.h"
#include "bizlayer/bm_base_frame.h"

namespace qyx::bizlayer {

// The data object of the members that do not check for one: without it the
// call fails as a call on Nothing does.
IDispatch* BmBaseClass::dataObjectOrNotSet() const
{
    if (!myBdDataObject_) raiseError(errObjectNotSet);
    return myBdDataObject_.get();
}

HRESULT BmBaseClass::getBlobAttribute(BSTR* attributeName, VARIANT_BOOL* all, VARIANT* result)
{
    return trapped(BmBaseMember::getBlobAttribute, [&] {
        VariantInit(result);
        needObjectFor("BmBase::getBlobAttribute", " needs a current object");
        const VariantValue name = textArgumentValue(attributeName);
        VariantValue last = VariantValue::boolean(all != nullptr && *all != VARIANT_FALSE);
        *result = call(myBdDataObject_.get(), "getBlobAttribute",
                       {CallArgument::byValue(name.get()), CallArgument::byReference(last.get())})
                      .release();
        if (all != nullptr) *all = booleanOf(last.get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::setBlobAttribute(BSTR* attributeName, VARIANT value)
{
    return trapped(BmBaseMember::setBlobAttribute, [&] {
        needObjectFor("BmBase::setBlobAttribute", " needs a current object", false);
        // Chunks are written only under a transaction master; the guard
        // is held until the chunk is written and notified.
        guardTransaction();
        const VariantValue name = textArgumentValue(attributeName);
        const VariantValue chunk(value);
        call(myBdDataObject_.get(), "setBlobAttribute",
             {CallArgument::byValue(name.get()), CallArgument::byValue(chunk.get())});
        check(notifyAttributeChange(4, attributeName, chunk.get(), missingArgument()));
    });
}

HRESULT BmBaseClass::confirmBlobAttribute(BSTR* attributeName)
{
    return trapped(BmBaseMember::confirmBlobAttribute, [&] {
        const VariantValue name = textArgumentValue(attributeName);
        call(dataObjectOrNotSet(), "confirmBlobAttribute", {CallArgument::byValue(name.get())});
    });
}

HRESULT BmBaseClass::cancelBlobAttribute(BSTR* attributeName)
{
    return trapped(BmBaseMember::cancelBlobAttribute, [&] {
        const VariantValue name = textArgumentValue(attributeName);
        call(dataObjectOrNotSet(), "cancelBlobAttribute", {CallArgument::byValue(name.get())});
    });
}

HRESULT BmBaseClass::getBlobAttributeToFile(BSTR* attributeName, BSTR* filename)
{
    return trapped(BmBaseMember::getBlobAttributeToFile, [&] {
        if (isBeingLazy_) resolveObject();
        const VariantValue name = textArgumentValue(attributeName);
        const VariantValue file = textArgumentValue(filename);
        call(dataObjectOrNotSet(), "getBlobAttributeToFile",
             {CallArgument::byValue(name.get()), CallArgument::byValue(file.get())});
    });
}

// No guard and no notification: the object server writes the file's
// contents into the database at once.
HRESULT BmBaseClass::setBlobAttributeFromFile(BSTR* attributeName, BSTR* filename)
{
    return trapped(BmBaseMember::setBlobAttributeFromFile, [&] {
        if (isBeingLazy_) resolveObject();
        const VariantValue name = textArgumentValue(attributeName);
        const VariantValue file = textArgumentValue(filename);
        call(dataObjectOrNotSet(), "setBlobAttributeFromFile",
             {CallArgument::byValue(name.get()), CallArgument::byValue(file.get())});
    });
}

}  // namespace qyx::bizlayer
