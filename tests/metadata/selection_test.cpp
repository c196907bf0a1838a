/*
 * Tests a selection's list of restrictions, its where text and the conversion of wildcard values
 * into LIKE patterns. The fixture holds a session link and makes it current, so that errors raised
 * by a selection can be read back from that session's status queue. The tests first fix the
 * operator table and the list rules, then the conversion of single values, and last the copy
 * constructor that applies this conversion to a whole selection. The escape character links the
 * later tests: it can come from the selection or from an argument, and the copy records the one
 * its patterns need.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/session_link.h"
#include "foundation/status.h"
#include "metadata/selection.h"

namespace {

class SelectionTest : public ::testing::Test {
protected:
    // The id and parameters of the error the call raised (id 0: none).
    struct Raised {
        int id = 0;
        std::vector<std::string> parameters;
    };
    // The id comes from the exception, but the parameters come from the head of the session's
    // status queue, so a raised error must have queued a status there. Tests that call this
    // repeatedly expect the head to describe the latest error. Exceptions of other types pass
    // through and fail the test.
    Raised raised(const std::function<void()>& call)
    {
        Raised out;
        try {
            call();
        } catch (const NBaException& e) {
            out.id = e.errorCode;
            out.parameters = session.statusQueue().getStatuses().getHead()->getParameters();
        }
        return out;
    }

    struct Restriction {
        std::int32_t index = 0;
        std::string name, op, value;
        std::int32_t orFlag = 0, opening = 0, closing = 0;
    };
    // Collects the output arguments of getRestriction into one value. A bad index raises from
    // here, which lets the tests wrap this call in raised().
    static Restriction at(const NBaSelection& s, std::int32_t i)
    {
        Restriction r;
        s.getRestriction(i, r.index, r.name, r.op, r.value, r.orFlag, r.opening, r.closing);
        return r;
    }

    // Must stay declared before current: members are destroyed in reverse order, so the session
    // outlives the object that holds its address.
    NBaSessionLink session;
    ScopedCurrentSession current{&session};
};

TEST_F(SelectionTest, OperatorTextsMapToCodesExactlyAndBackToCanonicalTexts)
{
    // Codes 1 to 4 have two spellings each. Matching is exact, so lower case, a leading blank or a
    // doubled blank gives 0, the code for an unknown operator.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"~", 1},  {"LIKE", 1}, {"!~", 2}, {"NOT LIKE", 2}, {"==", 3}, {"=", 3},          {"!=", 4},
        {"<>", 4}, {">", 5},    {">=", 6}, {"<", 7},        {"<=", 8}, {"IS NULL", 9},    {"IS NOT NULL", 10},
        {"like", 0}, {"is null", 0}, {" =", 0}, {"", 0},    {"=<", 0}, {"NOT  LIKE", 0},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(selectOperatorCode(text), code) << text;

    // The position is the code. Codes 0 and 11 lie just outside the range 1 to 10 and, like -1
    // below, fall back to LIKE.
    const std::vector<std::string> names = {"LIKE", "LIKE", "NOT LIKE", "=",       "<>",          ">",
                                            ">=",   "<",    "<=",       "IS NULL", "IS NOT NULL", "LIKE"};
    for (std::int32_t code = 0; code < 12; ++code) EXPECT_EQ(selectOperatorName(code), names[code]) << code;
    EXPECT_EQ(selectOperatorName(-1), "LIKE");
}

TEST_F(SelectionTest, RestrictionsKeepTheirFieldsAndReadBackWithCanonicalOperators)
{
    NBaSelection s(VxNonStandardSelect);
    // The spelling is not kept: "==" maps to code 3, and code 3 reads back as "=".
    s.addRestriction("name", "==", "Mayer", 0, 1, 0);
    s.addRestrictionByIndex(0x30002, "~", "A%", 1, 0, 1);
    s.addRestriction("city", "IS NULL", "", 0, 0, 0);
    ASSERT_EQ(s.getRestrictionCount(), 3);

    Restriction r = at(s, 0);
    // An index of -1 marks a restriction that was added by name; one added by index has an empty
    // name instead.
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.name, "name");
    EXPECT_EQ(r.op, "=");
    EXPECT_EQ(r.value, "Mayer");
    EXPECT_EQ(r.opening, 1);
    r = at(s, 1);
    EXPECT_EQ(r.index, 0x30002);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.op, "LIKE");
    EXPECT_EQ(r.orFlag, 1);
    EXPECT_EQ(r.closing, 1);

    const NBaSelection copy(s);
    EXPECT_EQ(at(copy, 0).op, "=");
    EXPECT_EQ(at(copy, 1).index, 0x30002);
    EXPECT_EQ(at(copy, 2).op, "IS NULL");
}

TEST_F(SelectionTest, BadOperatorsAndIndexesAreRefusedAndLeaveTheListAlone)
{
    NBaSelection s(VxNonStandardSelect);
    s.addRestriction("a", "=", "1", 0, 0, 0);
    s.addRestriction("b", "=", "2", 0, 0, 0);

    Raised e = raised([&] { s.addRestriction("c", "like", "x%", 0, 0, 0); });
    EXPECT_EQ(e.id, VxMsgBadOperator);
    EXPECT_EQ(e.parameters, std::vector<std::string>{"like"});
    // The operator itself is known, but a null test takes no value, so a non-empty one is refused
    // with the same error as an unknown operator.
    e = raised([&] { s.addRestriction("c", "IS NULL", "x", 0, 0, 0); });
    EXPECT_EQ(e.id, VxMsgBadOperator);
    EXPECT_EQ(e.parameters, std::vector<std::string>{"IS NULL"});
    e = raised([&] { s.addRestrictionByIndex(3, "IS NOT NULL", "x", 0, 0, 0); });
    EXPECT_EQ(e.id, VxMsgBadOperator);
    // With two entries, inserting is allowed at 0 to 2, while reading is allowed only at 0 and 1.
    e = raised([&] { s.insertRestriction(3, "c", "=", "3", 0, 0, 0); });
    EXPECT_EQ(e.id, VxMsgBadIndex);
    EXPECT_EQ(e.parameters, (std::vector<std::string>{"insertRestriction", "3", "VxSelection"}));
    e = raised([&] { at(s, 2); });
    EXPECT_EQ(e.id, VxMsgBadIndex);
    EXPECT_EQ(e.parameters, (std::vector<std::string>{"getRestriction", "2", "VxSelection"}));
    e = raised([&] { at(s, -1); });
    EXPECT_EQ(e.id, VxMsgBadIndex);
    EXPECT_EQ(s.getRestrictionCount(), 2);

    s.insertRestriction(2, "c", "=", "3", 0, 0, 0);  // at the count: appended
    // The list is now z, a, b, c: inserting at the front moves the later entries up by one, and
    // removing the first moves them back.
    s.insertRestriction(0, "z", "<", "0", 0, 0, 0);
    EXPECT_EQ(at(s, 0).name, "z");
    EXPECT_EQ(at(s, 3).name, "c");
    s.removeRestriction(0);
    EXPECT_EQ(at(s, 0).name, "a");
    EXPECT_EQ(s.getRestrictionCount(), 3);
}

TEST_F(SelectionTest, SelectionTypeDecidesTheWhereTextAndClearsTheList)
{
    NBaSelection s(VxNonStandardSelect);
    EXPECT_FALSE(s.isWhereTextValid());
    s.addRestriction("a", "=", "1", 0, 0, 0);
    s.setWhereText("x", true);
    // Changing the type drops both the restriction and the text "x" set before. Selecting all
    // leaves an empty text that still counts as valid, so validity can't be judged from the text
    // being empty.
    s.setSelectionType(VxSelectAll);
    EXPECT_EQ(s.getSelectionType(), VxSelectAll);
    EXPECT_EQ(s.getRestrictionCount(), 0);
    EXPECT_TRUE(s.isWhereTextValid());
    EXPECT_EQ(s.getWhereText(), "");
    s.setSelectionType(VxSelectNone);
    EXPECT_FALSE(s.isWhereTextValid());

    const NBaSelection text(std::string("(Customer.name='x')"));
    EXPECT_EQ(text.getSelectionType(), VxNonStandardSelect);
    EXPECT_TRUE(text.isWhereTextValid());
    EXPECT_EQ(text.getWhereText(), "(Customer.name='x')");
    // The invalid state of the where text must survive copying too.
    const NBaSelection none(VxSelectNone);
    const NBaSelection copied(none);
    EXPECT_FALSE(copied.isWhereTextValid());
}

TEST_F(SelectionTest, WildcardValuesBecomeLikePatterns)
{
    // The result is 1 when an unescaped wildcard made the value a pattern. In these cases the flag
    // is 1 when no escape was given and the pattern contains a backslash as its escape.
    struct Case {
        std::string value, escape, pattern;
        std::int32_t result, flag;
    };
    const std::vector<Case> cases = {
        {"abc*", "", "abc%", 1, 0},
        {"a?c", "", "a_c", 1, 0},
        {"100%*", "", "100\\%%", 1, 1},
        {"a\\*b", "", "a*b", 0, 0},        // an escaped wildcard only: the escape goes
        {"a\\bc", "", "a\\bc", 0, 0},      // no wildcard, nothing escaped: unchanged
        {"x_y*", "!", "x!_y%", 1, 0},      // another escape character needs no backslash
        {"a!b*", "!", "a!!b%", 1, 0},      // the escape character itself is doubled
        {"a\\\\b*", "", "a\\\\b%", 1, 1},  // a backslash with the backslash as escape
        {"a\\\\b*", "!", "a\\b%", 1, 0},   // a single backslash under another escape
        {"a\\?*", "", "a?%", 1, 0},
        {"a\\_*", "", "a\\_%", 1, 1},
        {"abc\\", "", "abc\\", 0, 0},      // a trailing backslash: not a pattern
        {"plain", "", "plain", 0, 0},
        {"Sm?th*", "", "Sm_th%", 1, 0},
        {"ä*", "ü", "ä%", 1, 0},
    };
    for (const Case& c : cases) {
        // The conversion rewrites its argument in place, so it works on a copy. The flag starts at
        // 7, a value no case expects, which shows that it is written even when the result is 0.
        std::string value = c.value;
        std::int32_t flag = 7;
        EXPECT_EQ(wildcardToLikePattern(value, flag, c.escape), c.result) << c.value;
        EXPECT_EQ(value, c.pattern) << c.value;
        EXPECT_EQ(flag, c.flag) << c.value;
    }
    std::string empty;
    std::int32_t flag = 7;
    EXPECT_EQ(wildcardToLikePattern(empty, flag, ""), 0);
    EXPECT_EQ(flag, 7);  // untouched for an empty value
}

TEST_F(SelectionTest, WildcardCopyTurnsEqualityIntoLikeAndTakesTheBackslashEscape)
{
    NBaSelection s(VxNonStandardSelect);
    s.addRestriction("name", "=", "Sm?th*", 0, 1, 0);
    // The value is 50\%* once the C++ literal is read: an escaped percent sign, then a wildcard.
    // The pattern 50\%% keeps the first percent sign literal and lets the second match any text.
    s.addRestriction("code", "<>", "50\\%*", 1, 0, 1);
    s.addRestriction("city", "=", "Berlin", 0, 0, 0);
    s.addRestrictionByIndex(0x20001, ">", "5*", 0, 0, 0);

    const NBaSelection copy(s, "");
    // Neither the source nor the argument names an escape. The backslash is recorded because the
    // pattern for "code" needs one; "Sm_th%" alone would not.
    EXPECT_EQ(copy.getLikeEscape(), "\\");
    Restriction r = at(copy, 0);
    EXPECT_EQ(r.op, "LIKE");
    EXPECT_EQ(r.value, "Sm_th%");
    EXPECT_EQ(r.opening, 1);
    r = at(copy, 1);
    EXPECT_EQ(r.op, "NOT LIKE");
    EXPECT_EQ(r.value, "50\\%%");
    EXPECT_EQ(r.orFlag, 1);
    EXPECT_EQ(r.closing, 1);
    // Without a wildcard the equality stays an equality.
    EXPECT_EQ(at(copy, 2).op, "=");
    EXPECT_EQ(at(copy, 2).value, "Berlin");
    r = at(copy, 3);
    EXPECT_EQ(r.op, ">");  // only = and <> become patterns
    EXPECT_EQ(r.value, "5*");
    EXPECT_EQ(r.index, 0x20001);

    NBaSelection bang(VxNonStandardSelect);
    bang.addRestriction("code", "=", "x_y*", 0, 0, 0);
    const NBaSelection withBang(bang, "!");
    // The given escape is stored in the copy, so it matches the character written into the pattern
    // x!_y%.
    EXPECT_EQ(withBang.getLikeEscape(), "!");
    EXPECT_EQ(at(withBang, 0).value, "x!_y%");

    // Escapes without a wildcard are undone; the comparison stays.
    NBaSelection escaped(VxNonStandardSelect);
    escaped.addRestriction("code", "=", "a\\*b", 0, 0, 0);
    // The value a\\b\? becomes a\b? because both escapes are undone. No pattern results, so the
    // operator stays and the copy records no escape.
    escaped.addRestriction("code", "<>", "a\\\\b\\?", 0, 0, 0);
    const NBaSelection unescaped(escaped, "");
    EXPECT_EQ(at(unescaped, 0).op, "=");
    EXPECT_EQ(at(unescaped, 0).value, "a*b");
    EXPECT_EQ(at(unescaped, 1).op, "<>");
    EXPECT_EQ(at(unescaped, 1).value, "a\\b?");
    EXPECT_EQ(unescaped.getLikeEscape(), "");
}

// The selection keeps any escape text; the wildcard copy, which writes it
// into patterns, takes only the empty text or one character that is no
// quote.
TEST_F(SelectionTest, LikeEscapeIsKeptAsGivenAndTheWildcardCopyRefusesAnUnusableOne)
{
    NBaSelection s(VxNonStandardSelect);
    s.addRestriction("code", "=", "a*", 0, 0, 0);
    // The limit is one character, not one byte: "é" takes two bytes in UTF-8 and is accepted.
    for (const std::string good : {"", "\\", "!", "é"}) {
        s.setLikeEscape(good);
        EXPECT_EQ(NBaSelection(s).getLikeEscape(), good);
        EXPECT_EQ(raised([&] { NBaSelection copy(s, ""); }).id, 0) << good;
    }
    for (const std::string bad : {"'", "\"", "`", "ab", "!!", "\\'", "' OR 1=1 --"}) {
        s.setLikeEscape(bad);
        // Setting and plain copying don't check the text; the error appears only when the wildcard
        // copy is built.
        EXPECT_EQ(s.getLikeEscape(), bad);
        EXPECT_EQ(NBaSelection(s).getLikeEscape(), bad);
        // The empty argument makes the copy use the escape stored in s, which is why the stored
        // text is what gets refused.
        const Raised e = raised([&] { NBaSelection copy(s, ""); });
        EXPECT_EQ(e.id, VxMsgQueryNotUnderstood) << bad;
        EXPECT_EQ(e.parameters, std::vector<std::string>{"'... ESCAPE " + bad + " ...'"});
    }
    // The stored escape is usable here, so the error can only come from the argument, which is
    // held to the same rule.
    s.setLikeEscape("!");
    EXPECT_EQ(raised([&] { NBaSelection copy(s, "'"); }).id, VxMsgQueryNotUnderstood);
}

}  // namespace
