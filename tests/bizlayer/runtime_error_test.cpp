// Run-time errors at the automation interface: what a raising member
// answers early- and late-bound, and how the number is read back.
#include <gtest/gtest.h>

#include "bizlayer/collection.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/runtime_error.h"
#include "layer_support.h"

namespace qyx::bizlayer {

// A class of the layer whose member raises the number it is given.
// clang-format off
// {0E6D5B3A-8C47-4F1D-A2B9-6C3E1F7D8A20}
inline constexpr IID IID_Raiser{0x0E6D5B3A, 0x8C47, 0x4F1D, {0xA2, 0xB9, 0x6C, 0x3E, 0x1F, 0x7D, 0x8A, 0x20}};
// The row is handed to QYX_BIZLAYER_INTERFACE below. Its argument has to agree with the override
// in RaiserClass, and the text "Raiser::raise" is the name that the error trace shows.
#define Raiser_MEMBERS(M) \
    M(method, raise, autoId, "Raises the number", (BmMemberUse{"Raiser::raise"}), In<Long, "number">)
// clang-format on
QYX_BIZLAYER_INTERFACE(Raiser, Raiser_MEMBERS, IID_Raiser, "Raises")

class RaiserClass final : public DualObject<RaiserClass, Raiser> {
public:
    HRESULT raise(std::int32_t number) override
    {
        // raiseError throws a RuntimeError; runMember catches it and turns it into the HRESULT
        // returned, so no C++ exception leaves the member.
        return runMember(RaiserMember::raise, [&] { raiseError(number); });
    }
};

}  // namespace qyx::bizlayer

namespace {

using namespace qyx::test;

// The number raised, the HRESULT the member answers, and the number errorNumberOf makes of that
// answer.
struct RaisedCase {
    std::int32_t number;
    HRESULT answer;
    std::int32_t readBack;
};

TEST(RuntimeErrors, AMemberAnswersTheNumbersHresultEarlyAndLateBound)
{
    // Numbers up to 65535 are added to 0x800A0000: 457 is 0x1C9 and gives 0x800A01C9.
    const RaisedCase cases[] = {
        {errDuplicateKey, static_cast<HRESULT>(0x800A01C9u), 457},
        {errSubscript, static_cast<HRESULT>(0x800A0009u), 9},
        {65535, static_cast<HRESULT>(0x800AFFFFu), 65535},
        // An object-server code passes unchanged.
        {static_cast<std::int32_t>(0x80002772u), static_cast<HRESULT>(0x80002772u),
         static_cast<std::int32_t>(0x80002772u)},
    };
    RecordingApplication app;
    auto raiser = ObjectRef<Raiser>::adopt(new RaiserClass());
    for (const RaisedCase& c : cases) {
        SCOPED_TRACE(c.number);
        const HRESULT early = raiser->raise(c.number);
        EXPECT_EQ(early, c.answer);
        EXPECT_EQ(errorNumberOf(early), c.readBack);

        EXCEPINFO exception{};
        VariantValue number = VariantValue::number(c.number);
        // The name is given in capitals because late-bound lookup disregards case. The call itself
        // answers DISP_E_EXCEPTION for each number, and the member's own HRESULT travels in scode.
        const HRESULT late = invokeByName(raiser.get(), "RAISE", DISPATCH_METHOD, {number.get()}, nullptr, &exception);
        EXPECT_EQ(late, DISP_E_EXCEPTION);
        EXPECT_EQ(exception.scode, c.answer);
        // Copied out first, because the structure is handed on and then cleared below.
        const std::string description = utf8FromBstr(exception.bstrDescription);
        EXPECT_EQ(errorNumberOf(late, &exception), c.readBack);
        EXPECT_EQ(description, standardErrorText(c.readBack));
        clearExceptionInfo(exception);
    }
    // The layer's error path traces each failure of the class's member.
    EXPECT_EQ(app.textsOfType(32).front(), "Raiser::raise: Error 457");
    // Four cases, each raised once early-bound and once late-bound.
    EXPECT_EQ(app.textsOfType(32).size(), 8u);
}

TEST(RuntimeErrors, LateBoundFailuresReadBackAsTheNumbersTheLayerReliesOn)
{
    auto collection = newCollection();
    struct Case {
        const char* member;
        // Plain VARIANTs that own nothing, so the variant they are taken from, one, has to outlive
        // the table.
        std::vector<VARIANT> arguments;
        std::int32_t number;
    };
    VariantValue one = VariantValue::number(1);
    // The collection is empty, so Item(1) is out of range. Remove is called with no argument and
    // with two, and both count as a wrong number of arguments.
    const Case cases[] = {
        {"NoSuchMember", {}, errNoSuchMember},
        {"Remove", {}, errWrongArgumentCount},
        {"Remove", {one.get(), one.get()}, errWrongArgumentCount},
        {"Item", {one.get()}, errSubscript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXCEPINFO exception{};
        VariantValue result;
        const HRESULT hr = invokeByName(collection.get(), c.member, DISPATCH_METHOD, c.arguments, result.out(),
                                        &exception);
        EXPECT_EQ(errorNumberOf(hr, &exception), c.number);
        clearExceptionInfo(exception);
    }
}

TEST(RuntimeErrors, TheReadingFunctionMapsAutomationFailures)
{
    // Codes with a run-time equivalent map to its number, and 0x800A005B gives back its low 16
    // bits, 91. Others, such as E_NOINTERFACE, come back unchanged, so a result may be a negative
    // HRESULT.
    const std::pair<HRESULT, std::int32_t> cases[] = {
        {S_OK, 0},
        {DISP_E_MEMBERNOTFOUND, 438},
        {DISP_E_UNKNOWNNAME, 438},
        {DISP_E_TYPEMISMATCH, 13},
        {DISP_E_OVERFLOW, 6},
        {DISP_E_BADINDEX, 9},
        {DISP_E_BADPARAMCOUNT, 450},
        {DISP_E_PARAMNOTOPTIONAL, 449},
        {E_OUTOFMEMORY, 7},
        {static_cast<HRESULT>(0x800A005Bu), 91},
        {E_NOINTERFACE, E_NOINTERFACE},
        {static_cast<HRESULT>(0x80002762u), static_cast<std::int32_t>(0x80002762u)},
    };
    for (const auto& [hr, number] : cases) EXPECT_EQ(errorNumberOf(hr), number) << std::hex << hr;
}

TEST(RuntimeErrors, StandardTextsAndAnswersOfNumbers)
{
    // 1000 and 9999 get the general text, while 10098 and 11004 have none; a caller raising such a
    // number has to supply its own description.
    const std::pair<std::int32_t, const char*> texts[] = {
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {91, "Object variable not set"},
        {94, "Invalid use of Null"},
        {438, "Object doesn't support this property or method"},
        {449, "Argument not optional"},
        {450, "Wrong number of arguments or invalid property assignment"},
        {457, "This key is already associated with an element of this collection"},
        {1000, "Application-defined or object-defined error"},
        {9999, "Application-defined or object-defined error"},
        {10098, ""},
        {11004, ""},
    };
    for (const auto& [number, text] : texts) EXPECT_EQ(standardErrorText(number), text) << number;
    EXPECT_EQ(hresultOfError(1), static_cast<HRESULT>(0x800A0001u));
    EXPECT_EQ(hresultOfError(11004), static_cast<HRESULT>(0x800A2AFCu));
    // 0 and 70000 lie outside 1 to 65535 and are answered as error 5, Invalid procedure call or
    // argument.
    EXPECT_EQ(hresultOfError(0), static_cast<HRESULT>(0x800A0005u));
    EXPECT_EQ(hresultOfError(70000), static_cast<HRESULT>(0x800A0005u));
}

TEST(RuntimeErrors, TheDescriptionInForceIsThatOfTheErrorBeingHandled)
{
    // Without an exception being handled the description is empty. The check at the end makes sure
    // that nothing lingers once the handlers are left.
    EXPECT_EQ(currentErrorDescription(), "");
    try {
        raiseError(errOverflow);
    } catch (const RuntimeError&) {
        EXPECT_EQ(currentErrorDescription(), "Overflow");
    }
    try {
        // 11004 has no standard text, so the description has to come from the one given here.
        raiseError(11004, "no current object");
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 11004);
        EXPECT_EQ(currentErrorDescription(), "no current object");
    }
    EXPECT_EQ(currentErrorDescription(), "");
}

}  // namespace
