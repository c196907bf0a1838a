/*
 * Checks how a SAFEARRAY lays out its elements, guards its bounds, changes size, locks its data
 * and copies what is put in or taken out. Several tests start from the same small grid, whose
 * values spell out their own indexes, so a misplaced element shows at once. Each test makes its
 * own arrays and has to unlock them before they can be destroyed.
 */
#include "automation/safearray.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "automation/test_objects.h"

namespace {

// A 3 × 2 array of I4 with lower bounds 1 and 0; element (k, r) holds 10k + r.
SAFEARRAY* grid()
{
    // A bound is a count followed by a lower bound, so k runs from 1 to 3 and r from 0 to 1.
    const SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    for (std::int32_t r = 0; r < 2; ++r) {
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t at[2] = {k, r};
            const std::int32_t value = 10 * k + r;
            // ASSERT_EQ returns without a value, so a helper that returns the array has to use
            // EXPECT_EQ.
            EXPECT_EQ(SafeArrayPutElement(array, at, &value), S_OK);
        }
    }
    return array;
}

TEST(SafeArray, TheFirstDimensionVariesFastestFromItsLowerBound)
{
    SAFEARRAY* array = grid();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    std::int32_t bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &bound), S_OK);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    // Dimensions are numbered from 1, so 3 is one too many here.
    EXPECT_EQ(SafeArrayGetLBound(array, 3, &bound), DISP_E_BADINDEX);

    void* data = nullptr;
    // Locks the array until SafeArrayUnaccessData; SafeArrayDestroy would refuse it before that.
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    const auto* storage = static_cast<const std::int32_t*>(data);
    for (std::int32_t r = 0; r < 2; ++r) {
        for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(storage[(k - 1) + 3 * r], 10 * k + r);
    }
    // Index {2, 1} lies at offset (2 - 1) + 3 * 1 = 4 and holds 21.
    const std::int32_t at[2] = {2, 1};
    void* element = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(array, at, &element), S_OK);
    EXPECT_EQ(element, &storage[4]);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, IndexesOutsideTheBoundsAreRefused)
{
    SAFEARRAY* array = grid();
    // Each pair has an index just past a bound or at an end of the 32-bit range. INT32_MIN minus
    // the lower bound 1 would overflow in 32 bits and must not end up as a valid offset.
    const std::int32_t outside[][2] = {{0, 0}, {4, 0}, {1, -1}, {1, 2}, {INT32_MIN, 0}, {INT32_MAX, 1}};
    for (const auto& at : outside) {
        std::int32_t value = 99;
        void* element = nullptr;
        EXPECT_EQ(SafeArrayGetElement(array, at, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(array, at, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPtrOfIndex(array, at, &element), DISP_E_BADINDEX);
        EXPECT_EQ(value, 99);
    }
    SafeArrayDestroy(array);
}

TEST(SafeArray, RedimensioningTheLastDimensionKeepsDropsAndAdds)
{
    SAFEARRAY* array = grid();
    // SafeArrayRedim takes a new bound for the last dimension alone. Here r keeps only 0, and the
    // elements 11, 21 and 31 are dropped.
    const SAFEARRAYBOUND one{1, 0};
    ASSERT_EQ(SafeArrayRedim(array, &one), S_OK);
    std::int32_t bound = 0;
    SafeArrayGetUBound(array, 2, &bound);
    EXPECT_EQ(bound, 0);
    for (std::int32_t k = 1; k <= 3; ++k) {
        const std::int32_t at[2] = {k, 0};
        std::int32_t value = 0;
        ASSERT_EQ(SafeArrayGetElement(array, at, &value), S_OK);
        EXPECT_EQ(value, 10 * k);
    }
    const std::int32_t dropped[2] = {1, 1};
    std::int32_t value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, dropped, &value), DISP_E_BADINDEX);

    // Row 1 comes back as zeros, not with its old values, and row 2 is new.
    const SAFEARRAYBOUND three{3, 0};
    ASSERT_EQ(SafeArrayRedim(array, &three), S_OK);
    for (std::int32_t r = 1; r < 3; ++r) {
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t at[2] = {k, r};
            value = -1;
            ASSERT_EQ(SafeArrayGetElement(array, at, &value), S_OK);
            EXPECT_EQ(value, 0);
        }
    }
    const std::int32_t kept[2] = {3, 0};
    SafeArrayGetElement(array, kept, &value);
    EXPECT_EQ(value, 30);

    void* data = nullptr;
    // While the data is accessed, resizing and destroying are refused; VariantClear reports the
    // same error and leaves the array in its holder.
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(SafeArrayRedim(array, &one), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_I4;
    holder.parray = array;
    EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(holder.parray, array);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    // This clear destroys the array, so no SafeArrayDestroy follows.
    EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(SafeArray, RedimensioningClearsDroppedTextsAndMovesTheLowerBound)
{
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, -2, 4);
    const char* names[] = {"t-2", "t-1", "t0", "t1"};
    for (std::int32_t i = -2; i < 2; ++i) {
        BSTR text = bstrFromUtf8(names[i + 2]);
        ASSERT_EQ(SafeArrayPutElement(texts, &i, text), S_OK);
        SysFreeString(text);
    }
    // Elements keep their position, not their index: t-2 and t-1 move to indexes 5 and 6, while t0
    // and t1 are freed.
    const SAFEARRAYBOUND shorter{2, 5};
    ASSERT_EQ(SafeArrayRedim(texts, &shorter), S_OK);  // the sanitizers see the texts dropped
    std::int32_t at = 6;
    BSTR text = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts, &at, &text), S_OK);
    EXPECT_EQ(utf8FromBstr(text), "t-1");
    SysFreeString(text);
    // Zero elements are allowed; the array then has no valid index but still has to be destroyed.
    const SAFEARRAYBOUND none{0, 0};
    ASSERT_EQ(SafeArrayRedim(texts, &none), S_OK);
    at = 0;
    EXPECT_EQ(SafeArrayGetElement(texts, &at, &text), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
}

TEST(SafeArray, CountsOutOfRangeFailBeforeAnythingIsAllocated)
{
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits.
    const SAFEARRAYBOUND huge[2] = {{65536, 0}, {65536, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    // Two elements starting at INT32_MAX would need the index INT32_MAX + 1.
    const SAFEARRAYBOUND atTheTop[1] = {{2, INT32_MAX}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, atTheTop), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_UI1, INT32_MAX, 2), nullptr);
    SAFEARRAY* last = SafeArrayCreateVector(VT_UI1, INT32_MAX, 1);  // its last index still fits
    EXPECT_NE(last, nullptr);
    SafeArrayDestroy(last);
    // 2^31 elements are one more than INT32_MAX, even at one byte each.
    const SAFEARRAYBOUND bytes[1] = {{0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, bytes), nullptr);
    const SAFEARRAYBOUND noDims[1] = {{1, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, noDims), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, noDims), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, noDims), nullptr);

    SAFEARRAY* vector = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    const SAFEARRAYBOUND tooMany{0x80000000u, 0};
    EXPECT_EQ(SafeArrayRedim(vector, &tooMany), E_OUTOFMEMORY);
    const SAFEARRAYBOUND pastTheTop{2, INT32_MAX};
    EXPECT_EQ(SafeArrayRedim(vector, &pastTheTop), E_OUTOFMEMORY);
    // Both failed resizes must leave the array as it was, with its one element at index 0.
    std::int32_t bound = -1;
    SafeArrayGetUBound(vector, 1, &bound);
    EXPECT_EQ(bound, 0);
    SafeArrayDestroy(vector);
}

TEST(SafeArray, ElementsAreCopiesInAndOut)
{
    qyx::test::CountingObject object;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    const std::int32_t at = 0;
    // The count goes from 1 to 2 with this put, 3 with the get, 2 after Release, 3 with the copied
    // array, 2 once that is destroyed and 1 when null replaces the element.
    ASSERT_EQ(SafeArrayPutElement(objects, &at, static_cast<IDispatch*>(&object)), S_OK);
    EXPECT_EQ(object.references, 2u);
    IDispatch* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objects, &at, &got), S_OK);
    EXPECT_EQ(got, &object);
    EXPECT_EQ(object.references, 3u);
    got->Release();
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    EXPECT_EQ(object.references, 3u);
    SafeArrayDestroy(copy);
    ASSERT_EQ(SafeArrayPutElement(objects, &at, static_cast<IDispatch*>(nullptr)), S_OK);  // the old one is released
    EXPECT_EQ(object.references, 1u);
    SafeArrayDestroy(objects);

    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT text = qyx::test::textVariant("kept");
    ASSERT_EQ(SafeArrayPutElement(values, &at, &text), S_OK);
    // Cleared before the read, so the text below can only come from the array's own copy.
    VariantClear(&text);
    VARIANT out;
    ASSERT_EQ(SafeArrayGetElement(values, &at, &out), S_OK);
    EXPECT_EQ(utf8FromBstr(out.bstrVal), "kept");
    VariantClear(&out);
    SafeArrayDestroy(values);
}

}  // namespace
