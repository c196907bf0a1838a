/*
 * Checks identities and the small result types around them: GUID text in both directions, the form
 * of new GUIDs, hashing, the error record and the sign rule of HRESULT. Parsing takes either
 * letter case but just one layout, and formatting gives upper case, so an upper-case text survives
 * the round trip unchanged. The error record holds one entry, which taking removes.
 */
#include "automation/guid.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "automation/error_info.h"
#include "automation/interfaces.h"

namespace {

TEST(Guid, TextGoesToTheIdentityAndBackInUpperCase)
{
    const char* texts[] = {
        "{3CDE60F0-00F7-4425-B1AE-543C987A32AC}",
        "{00000000-0000-0000-0000-000000000000}",
        "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
    };
    for (const char* text : texts) {
        const auto guid = guidFromText(text);
        ASSERT_TRUE(guid.has_value()) << text;
        EXPECT_EQ(guidToText(*guid), text);
    }
    const auto lower = guidFromText("{3cde60f0-00f7-4425-b1ae-543c987a32ac}");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(*lower, IID_IUnknown);
    // The first group is read as one number, not as bytes in memory order; the last byte of Data4
    // is the final digit pair, AC.
    EXPECT_EQ(lower->Data1, 0x3CDE60F0u);
    EXPECT_EQ(lower->Data2, 0x00F7);
    EXPECT_EQ(lower->Data4[7], 0xAC);
    EXPECT_EQ(guidToText(IID_IDispatch), "{67200B19-B5C5-468F-BFD0-EE76E559EF64}");
    EXPECT_EQ(guidToText(IID_IEnumVARIANT), "{F6739FE4-4FD3-4843-AB7B-812C8DD86004}");
}

TEST(Guid, RefusesEveryOtherText)
{
    // Nearly all entries spoil the same valid text in one place, so a parser that skips a single
    // check fails on a line that names it.
    const char* texts[] = {
        "3CDE60F0-00F7-4425-B1AE-543C987A32AC",      // no braces
        "{3CDE60F0-00F7-4425-B1AE-543C987A32AC",     // no closing brace
        "(3CDE60F0-00F7-4425-B1AE-543C987A32AC)",    // other brackets
        "{3CDE60F-000F7-4425-B1AE-543C987A32AC}",    // a group too short, the next too long
        "{3CDE60F0-00F7-4425-B1AE-543C987A32A}",     // last group too short
        "{3CDE60F0-00F7-4425-B1AE-543C987A32AC0}",   // last group too long
        "{3CDE60F0-00F7-4425-B1AEX543C987A32AC}",    // no dash
        "{3CDE60G0-00F7-4425-B1AE-543C987A32AC}",    // not a hex digit
        "{3CDE60F0-00F7-4425-B1AE-543C987A32A }",
        "",
    };
    for (const char* text : texts) EXPECT_FALSE(guidFromText(text).has_value()) << text;
}

TEST(Guid, NewOnesDifferAndCarryTheVersion4Bits)
{
    const GUID a = newGuid();
    const GUID b = newGuid();
    EXPECT_NE(a, b);
    for (const GUID& g : {a, b}) {
        // Version 4 stands in the top four bits of Data3, and the variant in the top two bits of
        // Data4[0], which must be binary 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        // Index 15 is the first digit of the third group: one brace, eight digits, a dash, four
        // digits and a dash come before it.
        EXPECT_EQ(guidToText(g)[15], '4');
    }
    // The repeated a is dropped, so four entries leave three; this needs equality and hash to
    // agree.
    std::unordered_set<GUID> set{a, b, a, IID_IUnknown};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(IID_IUnknown));
    EXPECT_FALSE(set.contains(IID_IDispatch));
}

TEST(ErrorRecord, SettingReplacesAndTakingClears)
{
    // Also a precondition: a record left over from earlier code would show here.
    EXPECT_FALSE(takeErrorRecord().has_value());
    setErrorRecord({IID_IDispatch, "first", "d1", "", 0});
    setErrorRecord({IID_IUnknown, "QYX", "Bad object", "qyx.hlp", 10088});
    // The second record replaced the first as a whole; nothing of "first" or "d1" may remain.
    const auto record = takeErrorRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->interfaceId, IID_IUnknown);
    EXPECT_EQ(record->source, "QYX");
    EXPECT_EQ(record->description, "Bad object");
    EXPECT_EQ(record->helpFile, "qyx.hlp");
    EXPECT_EQ(record->helpContext, 10088u);
    EXPECT_FALSE(takeErrorRecord().has_value());
}

TEST(ResultCode, SuccessAndFailureAreTheSignBit)
{
    EXPECT_TRUE(SUCCEEDED(S_OK));
    // S_FALSE is 1, so it counts as success although it is not S_OK.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_FALSE));
    for (HRESULT hr : {E_NOTIMPL, E_FAIL, E_UNEXPECTED, DISP_E_PARAMNOTFOUND, DISP_E_PARAMNOTOPTIONAL}) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(SUCCEEDED(hr));
    }
    // HRESULT is signed and failures are negative, so the cast is needed to compare with the
    // unsigned hex form.
    EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_UNKNOWNLCID), 0x8002000Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
}

}  // namespace
