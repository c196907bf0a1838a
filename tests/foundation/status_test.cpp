/*
 * Checks how a status is made, where it goes, and the table of message ids behind it. createStatus
 * and createTextStatus build the status and, if a session is current, push it on that session's
 * queue, which stamps the call number and raises the error count; without one, the caller gets the
 * status and nothing else happens. The severity goes into bit 31 of the code, while the key is the
 * prefix and the bare id. The same bit is ignored when an id is looked up in the table.
 */
#include "foundation/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"

namespace {

using Params = std::vector<std::string>;

struct FactoryCase {
    const char* name;
    // A function and not a finished status, so that each one is created inside the loop and its
    // reference count is not raised by the table.
    std::function<SPtr<NBaStatus>()> make;
    // 0 for a status by message id, 1 for a free text.
    std::int32_t kind;
    std::uint32_t code;
    const char* key;
    Params parameters;
    const char* text;
};

}  // namespace

TEST(CreateStatus, SetsKindCodeKeyParametersAndTextByFormAndSeverity)
{
    // Every id here is far below bit 31, so adding 0x80000000 is the same as setting the bit. A
    // free text never carries it, whatever the severity. Only 10000 with exactly one parameter
    // turns into a free text; with none or two it is a status by id like the others.
    const FactoryCase cases[] = {
        {"severity 1 sets bit 31", [] { return createStatus(1, VxMsgBadObject, "1"); }, 0, 0x80000000u + 10088,
         "FW:10088", {"1"}, ""},
        {"severity 0 leaves bit 31 clear", [] { return createStatus(0, VxMsgBadObject, "1"); }, 0, 10088,
         "FW:10088", {"1"}, ""},
        {"severity 2 sets bit 31", [] { return createStatus(2, VxMsgNoSession); }, 0, 0x80000000u + 10091,
         "FW:10091", {}, ""},
        {"one parameter with 10000 is free text", [] { return createStatus(1, VxMsgAlien, "abc"); }, 1, 10000,
         "FW:10000", {}, "abc"},
        {"free text ignores severity 0", [] { return createStatus(0, VxMsgAlien, "abc"); }, 1, 10000, "FW:10000",
         {}, "abc"},
        {"10000 without parameters is by id", [] { return createStatus(1, VxMsgAlien); }, 0, 0x80000000u + 10000,
         "FW:10000", {}, ""},
        {"10000 with two parameters is by id", [] { return createStatus(1, VxMsgAlien, "a", "b"); }, 0,
         0x80000000u + 10000, "FW:10000", {"a", "b"}, ""},
        {"nine parameters in order",
         [] { return createStatus(1, VxMsgOptimisticFailure, "0", "1", "2", "3", "4", "5", "6", "7", "8"); }, 0,
         0x80000000u + 10108, "FW:10108", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, ""},
        {"std::string parameters", [] { return createStatus(1, VxMsgNotLockable, std::string("C"), std::string("a")); },
         0, 0x80000000u + 10046, "FW:10046", {"C", "a"}, ""},
        {"text status keeps its own key", [] { return createTextStatus("Sql Error", "syntax error"); }, 1, 10000,
         "Sql Error", {}, "syntax error"},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPtr<NBaStatus> status = c.make();
        // Ends the test here on a null pointer, which the lines below would follow.
        ASSERT_TRUE(status);
        EXPECT_EQ(status->getKind(), c.kind);
        EXPECT_EQ(status->getCode(), c.code);
        EXPECT_EQ(status->getKey(), c.key);
        EXPECT_EQ(status->getParameters(), c.parameters);
        EXPECT_EQ(status->getText(), c.text);
        // 0 means never queued: no session is current in this test, and it is the push that sets
        // the number.
        EXPECT_EQ(status->getCallNumber(), 0u);
        EXPECT_EQ(status->refCount(), 1);  // only the returned pointer holds it
        EXPECT_STREQ(status->GetRuntimeClass()->className, "NBaStatus");
    }
}

TEST(MakeStatusKey, FormatsTheIdInFiveDigitsWithoutBit31)
{
    EXPECT_EQ(makeStatusKey("FW:", 7), "FW:00007");
    // Bit 31 is taken off before formatting, so the key is the same for every severity.
    EXPECT_EQ(makeStatusKey("FW:", 0x80000000u | 7), "FW:00007");
    EXPECT_EQ(makeStatusKey("FW:", 0x80000000u | 10091), "FW:10091");
    EXPECT_EQ(makeStatusKey("FW:", 0), "FW:00000");
    // Five digits are the least width, not a limit: a longer id is written in full.
    EXPECT_EQ(makeStatusKey("FW:", 123456), "FW:123456");
    EXPECT_EQ(makeStatusKey("XY-", 42), "XY-00042");
}

TEST(StatusParameter, OutsideTheParametersGivesParameterNotFound)
{
    SPtr<NBaStatus> status(new NBaStatus("FW:", 1, VxMsgNotLockable, "Order", "nr"));
    EXPECT_EQ(status->getParameter(0), "Order");
    EXPECT_EQ(status->getParameter(1), "nr");
    // An index outside the list gives this text instead of an error, so a message with a wrong
    // marker can still be shown.
    EXPECT_EQ(status->getParameter(-1), "'parameter not found'");
    EXPECT_EQ(status->getParameter(2), "'parameter not found'");

    // Without parameters even index 0 is outside.
    SPtr<NBaStatus> none(new NBaStatus("FW:", 1, VxMsgNoSession));
    EXPECT_EQ(none->getParameter(0), "'parameter not found'");
}

TEST(StatusConstructor, UsesTheGivenKeyPrefixAndCountsFromZero)
{
    NBaStatus status("DB:", 0, VxMsgDatabaseError, "x");
    EXPECT_EQ(status.getKey(), "DB:10052");
    EXPECT_EQ(status.getCode(), 10052u);
    // The count starts at 0 and rises when an SPtr takes hold, which is why statuses from the
    // factories read 1.
    EXPECT_EQ(status.refCount(), 0);
}

TEST(CreateStatus, QueuesOnTheCurrentSessionAndCountsAnError)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    // Moves the queue from call 2 to call 3, so the stamp checked below cannot be mistaken for the
    // starting number.
    session.statusQueue().incrementCallNumber();

    SPtr<NBaStatus> a = createStatus(1, VxMsgBadObject, "2");
    // Severity 0 and free text count as errors too: the three calls give an error count of 3.
    SPtr<NBaStatus> b = createStatus(0, VxMsgAlien, "free");
    SPtr<NBaStatus> c = createTextStatus("Sql Error", "text");

    EXPECT_EQ(session.errorCount(), 3u);
    ASSERT_EQ(session.statusQueue().getCount(), 3);
    // The newest status is at the head and the oldest at the tail.
    EXPECT_EQ(session.statusQueue().getStatuses().getHead(), c);
    EXPECT_EQ(session.statusQueue().getStatuses().getTail(), a);
    for (const SPtr<NBaStatus>* s : {&a, &b, &c}) {
        EXPECT_EQ((*s)->getCallNumber(), 3u);
        EXPECT_EQ((*s)->refCount(), 2);  // the queue and the returned pointer
    }
}

TEST(CreateStatus, WithoutCurrentSessionIsOnlyReturned)
{
    NBaSessionLink session;  // exists, but is not current
    ASSERT_EQ(currentSession, nullptr);

    SPtr<NBaStatus> status = createStatus(1, VxMsgBadObject, "1");
    SPtr<NBaStatus> text = createTextStatus("Sql Error", "t");

    EXPECT_EQ(status->getCallNumber(), 0u);
    EXPECT_EQ(status->refCount(), 1);
    EXPECT_EQ(text->refCount(), 1);
    // A session is reached only by being current, so this one must show neither an error nor a
    // status.
    EXPECT_EQ(session.errorCount(), 0u);
    EXPECT_EQ(session.statusQueue().getCount(), 0);
}

TEST(MessageIds, RunWithoutGapsWithTheNamesInOrder)
{
    // Every tenth name, as the list is checked against it.
    const std::pair<std::int32_t, const char*> anchors[] = {
        {0, "VxMsgOk"},
        {10000, "VxMsgAlien"},
        {10009, "VxMsgValDate"},
        {10019, "VxMsgValInt32Compare"},
        {10029, "VxMsgDerefFailed"},
        {10039, "VxMsgNoTranslationFound"},
        {10049, "VxMsgGetLengthFail"},
        {10059, "VxMsgWrongMode"},
        {10069, "VxMsgIllegalNullValue"},
        {10079, "VxMsgReferenceExists"},
        {10089, "VxMsgBadOperationNoSelection"},
        {10099, "VxMsgOleAllocationError"},
        {10109, "VxMsgImageNotAvailable"},
        {10115, "VxMsgDivisionByZero"},
        {10116, "VxMsgOverflow"},
        {10117, "VxMsgUnderflow"},
        {10118, "VxMsgBadNumericString"},
        {10119, "VxMsgLeadingDigitError"},
        {10129, "VxMsgScaleOverflow"},
        {10139, "VxMsgAmbiguousUpdate"},
        {10145, "VxMsgModifyReadonly"},
    };
    // Id 0 and the unbroken run from 10000 to 10145: 1 + 146 = 147 entries.
    EXPECT_EQ(messageIdTable().size(), 147u);
    for (const auto& [id, name] : anchors) {
        SCOPED_TRACE(name);
        const VxErrorMsgEntry* entry = findMessageId(static_cast<std::uint32_t>(id));
        // Stops before the null entry of an unknown id would be read.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, id);
        EXPECT_STREQ(entry->name, name);
        // A status code can be looked up as it is, with bit 31 still set, and leads to the same
        // entry.
        EXPECT_EQ(findMessageId(0x80000000u | static_cast<std::uint32_t>(id)), entry);
    }
    EXPECT_EQ(VxMsgDivisionByZero, 10115);
    EXPECT_EQ(VxMsgLeadingDigitError, 10119);
    // Ids in the gap between 0 and 10000, or just past the last one, give null.
    EXPECT_EQ(findMessageId(1), nullptr);
    EXPECT_EQ(findMessageId(9999), nullptr);
    EXPECT_EQ(findMessageId(10146), nullptr);
}

TEST(MessageIds, CarryTheirHelpStrings)
{
    // $0 and the like are the markers that substituteParameters fills in.
    EXPECT_STREQ(findMessageId(VxMsgBadObject)->helpString, "Bad object passed as argument $0.");
    EXPECT_STREQ(findMessageId(VxMsgNoSession)->helpString, "Can't perform <action>, no session defined.");
    EXPECT_STREQ(findMessageId(VxMsgBadIndex)->helpString, "operation $0 on <$2> uses bad index $1");
    EXPECT_STREQ(findMessageId(VxMsgAlien)->helpString, "");
    // These entries have an empty help string, not a null one; EXPECT_STREQ tells the two apart.
    for (std::int32_t id : {10001, 10005, 10008, 10023}) {
        EXPECT_STREQ(findMessageId(static_cast<std::uint32_t>(id))->helpString, "") << id;
    }
}
