// The public variables of a business-object base: plain fields behind get,
// put and (for objects and Variants) putref.
#include "bizlayer/bm_base.h"

namespace qyx::bizlayer {

// The accessors are formed by token pasting, so QYX_BMBASE_TEXT(myName) works on the field
// myName_. Text is held as UTF-8 and converted on each call; get hands out a new BSTR that the
// caller must free.
#define QYX_BMBASE_TEXT(name)                                   \
    HRESULT BmBaseClass::get_##name(BSTR* value)                \
    {                                                           \
        *value = bstrFromUtf8(name##_);                         \
        return *value == nullptr ? E_OUTOFMEMORY : S_OK;        \
    }                                                           \
    HRESULT BmBaseClass::put_##name(BSTR value)                 \
    {                                                           \
        name##_ = utf8FromBstr(value);                          \
        return S_OK;                                            \
    }
// Put takes any nonzero value as true and get answers with VARIANT_TRUE, which is -1: a caller
// that puts 1 reads back -1.
#define QYX_BMBASE_FLAG(name)                                   \
    HRESULT BmBaseClass::get_##name(VARIANT_BOOL* value)        \
    {                                                           \
        *value = name##_ ? VARIANT_TRUE : VARIANT_FALSE;        \
        return S_OK;                                            \
    }                                                           \
    HRESULT BmBaseClass::put_##name(VARIANT_BOOL value)         \
    {                                                           \
        name##_ = value != VARIANT_FALSE;                       \
        return S_OK;                                            \
    }
// Stores the number as given, without a range check. Type has to match the parameter type the
// class declares for the accessor.
#define QYX_BMBASE_NUMBER(name, Type)                           \
    HRESULT BmBaseClass::get_##name(Type* value)                \
    {                                                           \
        *value = name##_;                                       \
        return S_OK;                                            \
    }                                                           \
    HRESULT BmBaseClass::put_##name(Type value)                 \
    {                                                           \
        name##_ = value;                                        \
        return S_OK;                                            \
    }
// Get makes a second reference and detaches it, so the caller owns what it receives and must
// release it; a null field gives null. Put and putref do the same, so assignment with or without
// Set has one effect. Only the field changes: putting myBdDataObject, for example, leaves
// myBdDataContainer and the notification flags as they were.
#define QYX_BMBASE_OBJECT(name, Type)                           \
    HRESULT BmBaseClass::get_##name(Type** value)               \
    {                                                           \
        *value = ObjectRef<Type>(name##_).detach();             \
        return S_OK;                                            \
    }                                                           \
    HRESULT BmBaseClass::put_##name(Type* value)                \
    {                                                           \
        name##_ = ObjectRef<Type>::share(value);                \
        return S_OK;                                            \
    }                                                           \
    HRESULT BmBaseClass::putref_##name(Type* value) { return put_##name(value); }

// The macro must fit the type of the field in the class. hasObjectAttachedNotification is a number
// despite its name, so its value comes back exactly as put and is not reduced to true or false.
QYX_BMBASE_TEXT(myName)
QYX_BMBASE_OBJECT(myBmObject, IDispatch)
QYX_BMBASE_FLAG(hasInheritance)
QYX_BMBASE_FLAG(hasVBReference)
QYX_BMBASE_NUMBER(hasObjectAttachedNotification, std::int16_t)
QYX_BMBASE_FLAG(hasContainerAttachedNotification)
QYX_BMBASE_FLAG(hasHandleReferenceError)
QYX_BMBASE_FLAG(hasHandleObjectRemovedError)
QYX_BMBASE_NUMBER(myRegisteredEvents, std::int16_t)
QYX_BMBASE_FLAG(hasTransactionSet)
QYX_BMBASE_OBJECT(myTransactionSet, Collection)
QYX_BMBASE_TEXT(myClassName)
QYX_BMBASE_OBJECT(myBdDataFilter, IDispatch)
QYX_BMBASE_OBJECT(myBdDataContainer, IDispatch)
QYX_BMBASE_OBJECT(myBdDataObject, IDispatch)
QYX_BMBASE_FLAG(isBeingLazy)
QYX_BMBASE_FLAG(skipReference)
QYX_BMBASE_OBJECT(myForms, ObjectQueue)
QYX_BMBASE_OBJECT(myFormBases, ObjectQueue)
QYX_BMBASE_OBJECT(myMethods, ObjectDictionary)
QYX_BMBASE_NUMBER(registerCount, std::int16_t)
QYX_BMBASE_OBJECT(myChildren, Collection)
QYX_BMBASE_OBJECT(theParent, IDispatch)
QYX_BMBASE_OBJECT(myReference, IDispatch)
QYX_BMBASE_NUMBER(myReferenceCardinality, std::int32_t)
QYX_BMBASE_OBJECT(myTransactionList, Collection)
QYX_BMBASE_OBJECT(myMasterId, IDispatch)
QYX_BMBASE_TEXT(objectId)
QYX_BMBASE_NUMBER(myObjectNr, std::int32_t)

HRESULT BmBaseClass::get_myNodeServers(VARIANT* value)
{
    // VariantCopy clears the destination before it writes, so value must come in as an initialised
    // VARIANT. Its result is passed on, so a failed copy reaches the caller.
    return VariantCopy(value, &myNodeServers_.get());
}

// The new value is built as a temporary before the assignment; if building it fails, the field
// keeps its old content.
HRESULT BmBaseClass::put_myNodeServers(VARIANT value)
{
    try {
        myNodeServers_ = VariantValue(value);
        return S_OK;
    } catch (...) {
        // No exception may cross the COM boundary, so whatever was thrown is reported under this
        // one code.
        return E_OUTOFMEMORY;
    }
}

// Objects and plain values are stored the same way, so both forms of assignment end in put.
HRESULT BmBaseClass::putref_myNodeServers(VARIANT value) { return put_myNodeServers(value); }

}  // namespace qyx::bizlayer
