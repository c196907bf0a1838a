/*
 * Checks the enumerator made by createVariantEnumerator over an array of VARIANTs: how Next, Skip
 * and Reset move its position, what a clone shares with its original, and who owns the values.
 * Short or failed requests are checked by both the return code and the count.
 */
#include "automation/variant_enum.h"

#include <gtest/gtest.h>

#include "automation/test_objects.h"

namespace {

using qyx::test::i4;

// The local vector ends with this function, so the enumerator must hold copies. The caller
// releases it.
IEnumVARIANT* enumeratorOf(std::initializer_list<std::int32_t> numbers)
{
    std::vector<VARIANT> values;
    for (std::int32_t n : numbers) values.push_back(i4(n));
    IEnumVARIANT* enumerator = nullptr;
    EXPECT_EQ(createVariantEnumerator(values.data(), static_cast<std::uint32_t>(values.size()), &enumerator), S_OK);
    return enumerator;
}

TEST(VariantEnumerator, NextDeliversWhatIsLeftAndSaysWhetherAllCame)
{
    IEnumVARIANT* e = enumeratorOf({10, 20});
    VARIANT out[3];
    ULONG fetched = 99;
    // Three are asked for and two are left: both are delivered, the count says 2, and the third
    // slot is empty.
    EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].lVal, 10);
    EXPECT_EQ(out[1].lVal, 20);
    EXPECT_EQ(out[2].vt, VT_EMPTY);
    EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(e->Reset(), S_OK);
    // Without a count the caller could not learn of a short delivery. The refused call must not
    // move the position, since the next one still gets 10.
    EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG);
    EXPECT_EQ(e->Next(1, out, nullptr), S_OK);  // one value needs no count
    EXPECT_EQ(out[0].lVal, 10);
    EXPECT_EQ(e->Next(1, out, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].lVal, 20);
    EXPECT_EQ(e->Release(), 0u);
}

TEST(VariantEnumerator, SkipPastTheEndStopsThere)
{
    IEnumVARIANT* e = enumeratorOf({1, 2, 3});
    EXPECT_EQ(e->Skip(2), S_OK);
    // Only one value is left, so the position stops at the end and Next finds nothing.
    EXPECT_EQ(e->Skip(2), S_FALSE);
    VARIANT out;
    ULONG fetched = 9;
    EXPECT_EQ(e->Next(1, &out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Reset(), S_OK);
    // Skipping exactly to the end succeeds, as does skipping nothing from there.
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(e->Skip(0), S_OK);
    e->Release();
}

TEST(VariantEnumerator, ACloneMovesOnItsOwnAndOutlivesItsOriginal)
{
    IEnumVARIANT* e = enumeratorOf({1, 2, 3});
    // The clone starts at this position, so it still delivers 2 after the original has read on and
    // is gone.
    e->Skip(1);
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    VARIANT out;
    ASSERT_EQ(e->Next(1, &out, nullptr), S_OK);
    EXPECT_EQ(out.lVal, 2);
    ASSERT_EQ(e->Next(1, &out, nullptr), S_OK);
    EXPECT_EQ(out.lVal, 3);
    e->Release();
    ASSERT_EQ(clone->Next(1, &out, nullptr), S_OK);
    EXPECT_EQ(out.lVal, 2);
    clone->Release();
}

TEST(VariantEnumerator, HandsOutCopiesAndAnswersItsInterfaces)
{
    qyx::test::CountingObject object;
    VARIANT values[2] = {qyx::test::textVariant("entry"), {}};
    values[1].vt = VT_DISPATCH;
    // No reference is added for this entry, so it is not cleared: the two counted below are the
    // creator's and the enumerator's.
    values[1].pdispVal = &object;
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(createVariantEnumerator(values, 2, &e), S_OK);
    VariantClear(&values[0]);  // the enumerator keeps its own copies
    EXPECT_EQ(object.references, 2u);

    VARIANT out[2];
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(2, out, &fetched), S_OK);
    EXPECT_EQ(utf8FromBstr(out[0].bstrVal), "entry");
    EXPECT_EQ(out[1].pdispVal, &object);
    // The delivered copy adds the third; clearing the output and releasing the enumerator bring
    // the count back to 1.
    EXPECT_EQ(object.references, 3u);
    for (VARIANT& v : out) VariantClear(&v);

    void* asked = nullptr;
    ASSERT_EQ(e->QueryInterface(IID_IUnknown, &asked), S_OK);
    EXPECT_EQ(asked, static_cast<IUnknown*>(e));
    static_cast<IUnknown*>(asked)->Release();
    EXPECT_EQ(e->QueryInterface(IID_IDispatch, &asked), E_NOINTERFACE);
    EXPECT_EQ(asked, nullptr);
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(object.references, 1u);
}

}  // namespace
