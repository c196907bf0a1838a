/*
 * Checks who owns what when VARIANTs and SAFEARRAYs are copied, cleared or reached through
 * references. The tests build values with small helpers, copy them, clear copies and originals
 * separately, then compare reference counts and read texts that must have survived. A VARIANT that
 * is a reference owns nothing, so its target has to outlive it and be cleared on its own.
 */
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <array>

#include "automation/safearray.h"
#include "automation/test_objects.h"

namespace {

using qyx::test::CountingObject;
using qyx::test::reference;
using qyx::test::textVariant;

// Returns a VARIANT that owns one reference to the object, so the caller must end it with
// VariantClear. A type other than VT_DISPATCH goes into punkVal, which suits VT_UNKNOWN.
VARIANT objectVariant(CountingObject& object, VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_DISPATCH) {
        v.pdispVal = &object;
    } else {
        v.punkVal = &object;
    }
    object.AddRef();
    return v;
}

// The sanitizers report any text, array or element a copy or a clear loses.
TEST(Ownership, CopyingAndClearingLeakNothingAndBalanceReferences)
{
    CountingObject object;
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        BSTR text = bstrFromUtf8("element");
        ASSERT_EQ(SafeArrayPutElement(texts, &i, text), S_OK);
        SysFreeString(text);
    }
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 1, 3);
    {
        VARIANT entries[3] = {textVariant("in a VARIANT"), objectVariant(object, VT_DISPATCH), qyx::test::i4(4)};
        // The vector's indexes run from 1 to 3, hence i - 1 for the C array. Each put stores a
        // copy, so the entries still have to be cleared.
        for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(SafeArrayPutElement(variants, &i, &entries[i - 1]), S_OK);
        for (VARIANT& entry : entries) VariantClear(&entry);
    }
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    // An interface pointer is passed as itself, not by its address. The cast picks the object's
    // IUnknown part before the pointer becomes a void*.
    for (std::int32_t i = 0; i < 2; ++i) ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IUnknown*>(&object)), S_OK);

    // The last three slots take over the arrays made above, so no SafeArrayDestroy follows. The
    // object now has 6 references: its first one, 1 in variants, 2 in objects and 2 here.
    std::array<VARIANT, 6> values = {textVariant("text"), objectVariant(object, VT_DISPATCH),
                                     objectVariant(object, VT_UNKNOWN)};
    values[3].vt = VT_ARRAY | VT_BSTR;
    values[3].parray = texts;
    values[4].vt = VT_ARRAY | VT_VARIANT;
    values[4].parray = variants;
    values[5].vt = VT_ARRAY | VT_UNKNOWN;
    values[5].parray = objects;
    for (VARIANT& value : values) {
        VARIANT copy;
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &value), S_OK);
        if ((value.vt & VT_ARRAY) != 0) {
            EXPECT_NE(copy.parray, value.parray);
        }
        // The target already holds a text, which VariantCopy has to free before it writes the
        // copy.
        VARIANT second = textVariant("replaced by the copy");
        ASSERT_EQ(VariantCopy(&second, &copy), S_OK);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(VariantClear(&second), S_OK);
    }
    // The copy of an array is deep: its texts are its own.
    VARIANT arrayCopy;
    VariantInit(&arrayCopy);
    ASSERT_EQ(VariantCopy(&arrayCopy, &values[4]), S_OK);
    VARIANT element;
    const std::int32_t first = 1;
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.parray, &first, &element), S_OK);
    EXPECT_EQ(utf8FromBstr(element.bstrVal), "in a VARIANT");
    VariantClear(&element);
    VariantClear(&arrayCopy);

    for (VARIANT& value : values) EXPECT_EQ(VariantClear(&value), S_OK);
    // Clearing the values gives back 5 of the 6 references and leaves the one the object started
    // with.
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(object.added, object.released);
    // Without this check, two counts of zero would pass as balanced.
    EXPECT_GT(object.added, 0);
}

TEST(Ownership, AReferenceOwnsNothingAndCopyIndCopiesWhatItPointsAt)
{
    VARIANT text = textVariant("referenced");
    VARIANT ref = reference(VT_BSTR, &text.bstrVal);
    VARIANT shallow;
    VariantInit(&shallow);
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(shallow.pbstrVal, &text.bstrVal);
    EXPECT_EQ(VariantClear(&shallow), S_OK);
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(utf8FromBstr(text.bstrVal), "referenced");  // still there

    ref = reference(VT_BSTR, &text.bstrVal);
    VARIANT deep;
    VariantInit(&deep);
    ASSERT_EQ(VariantCopyInd(&deep, &ref), S_OK);
    EXPECT_EQ(deep.vt, VT_BSTR);
    EXPECT_NE(deep.bstrVal, text.bstrVal);
    EXPECT_EQ(utf8FromBstr(deep.bstrVal), "referenced");
    // in place: the reference becomes its own copy of the value
    ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
    EXPECT_EQ(ref.vt, VT_BSTR);
    EXPECT_NE(ref.bstrVal, text.bstrVal);
    VariantClear(&ref);

    VARIANT toText = reference(VT_VARIANT, &text);
    ASSERT_EQ(VariantCopyInd(&deep, &toText), S_OK);
    EXPECT_EQ(utf8FromBstr(deep.bstrVal), "referenced");

    // One VT_VARIANT reference is followed, but not one whose target is itself a reference to a
    // VARIANT.
    VARIANT toReference = reference(VT_VARIANT, &toText);
    EXPECT_EQ(VariantCopyInd(&deep, &toReference), E_INVALIDARG);
    VARIANT nullReference = reference(VT_I4, nullptr);
    EXPECT_EQ(VariantCopyInd(&deep, &nullReference), E_INVALIDARG);
    EXPECT_EQ(utf8FromBstr(deep.bstrVal), "referenced");  // untouched by the refusals
    VariantClear(&deep);
    VariantClear(&text);
}

TEST(References, AChainEndsAtItsValueOrGivesNoValueAtOnce)
{
    VARIANT value = qyx::test::i4(5);
    VARIANT one = reference(VT_VARIANT, &value);
    VARIANT two = reference(VT_VARIANT, &one);
    // The answer is the address of the VARIANT at the end, not a copy; one that is no reference
    // answers itself.
    EXPECT_EQ(followVariantReferences(&two), &value);
    EXPECT_EQ(followVariantReferences(&value), &value);

    VARIANT self;
    self = reference(VT_VARIANT, &self);
    EXPECT_EQ(followVariantReferences(&self), nullptr);

    VARIANT a;
    VARIANT b = reference(VT_VARIANT, &a);
    a = reference(VT_VARIANT, &b);
    EXPECT_EQ(followVariantReferences(&a), nullptr);

    // Elements 0 to 99 refer to the next one and element 100 holds the value, so a start at index
    // n takes 100 - n steps. A start at 100 - maxReferenceChain uses exactly the allowed number;
    // one element earlier needs a step more and gives null. The indexes stay valid for a limit of
    // at most 99.
    std::array<VARIANT, 101> chain;
    chain[100] = value;
    for (int i = 99; i >= 0; --i) chain[i] = reference(VT_VARIANT, &chain[i + 1]);
    EXPECT_EQ(followVariantReferences(&chain[0]), nullptr);
    EXPECT_EQ(followVariantReferences(&chain[100 - maxReferenceChain]), &chain[100]);
    EXPECT_EQ(followVariantReferences(&chain[99 - maxReferenceChain]), nullptr);

    VARIANT nowhere = reference(VT_VARIANT, nullptr);
    EXPECT_EQ(followVariantReferences(&nowhere), nullptr);
}

TEST(MissingArgument, IsAnErrorValueOfParamNotFound)
{
    VARIANT v;
    setMissingArgument(&v);
    EXPECT_EQ(v.vt, VT_ERROR);
    EXPECT_EQ(v.scode, DISP_E_PARAMNOTFOUND);
    EXPECT_TRUE(isMissingArgument(v));
    v.scode = DISP_E_TYPEMISMATCH;
    EXPECT_FALSE(isMissingArgument(v));
    // The same number under VT_I4 is an ordinary integer: type and code both have to match.
    EXPECT_FALSE(isMissingArgument(qyx::test::i4(static_cast<std::int32_t>(DISP_E_PARAMNOTFOUND))));
    EXPECT_EQ(VariantClear(&v), S_OK);
}

}  // namespace
