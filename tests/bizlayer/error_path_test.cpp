// The error path: addError's routing, handleQyxError moving the session's
// statuses onto the stack, the error stack and its entries, and the trap
// of a member that fails with a run-time error.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "application_support.h"

namespace {

using namespace qyx::test;

// addError of the application object with a text argument or none.
std::int32_t addError(BmAppClass& app, std::string& prefix, std::int32_t number,
                      std::optional<std::string> arg1 = {})
{
    // The prefix goes in by address because the call may rewrite it: error 91 turns "BM:" into
    // "VB:". The text is copied back into the caller's string after the call.
    TextArgument prefixText(prefix);
    VariantValue object = VariantValue::missing();
    // Without a text the argument is passed as missing and not as an empty string. The difference
    // matters, since a repeated message is handled differently with and without an argument.
    VariantValue first = arg1 ? VariantValue::text(*arg1) : VariantValue::missing();
    const VariantValue missing = VariantValue::missing();
    std::int32_t result = 0;
    EXPECT_EQ(app.addError(prefixText.address(), &number, &object.get(), first.get(), missing.get(), missing.get(),
                           missing.get(), missing.get(), &result),
              S_OK);
    prefix = utf8FromBstr(prefixText);
    return result;
}

ErrorStack& stackOf(BmAppClass& app) { return *app.errorStack(); }

using ErrorPath = SessionLayer;

// The same failure is provoked twice. The first run goes through addError and is read from the
// error stack, the second is read directly from the session, and the two lists must mirror each
// other.
TEST_P(ErrorPath, AnObjectServerErrorMovesTheSessionsStatusesOntoTheStackOldestLast)
{
    ScriptedBoxes boxes;
    const std::filesystem::path broken = folders->root() / "broken.dd";
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the session opens the file.
    std::ofstream(broken) << "this does not parse\n";
    const auto failing = [&] { return sessionCall("addDictionary", {textArg(broken.string()).release()}); };
    ASSERT_EQ(failing(), static_cast<HRESULT>(0x80002772));
    std::string prefix = "BM:";
    // The answer is the low word of the failure code: 0x80002772 has the low word 0x2772, which is
    // 10098.
    EXPECT_EQ(addError(*app, prefix, static_cast<std::int32_t>(0x80002772)), 10098);
    // The entries are copied out before the second failure, so that one cannot change what is
    // compared.
    const std::vector<StackEntry> stacked = stackEntries(stackOf(*app));
    ASSERT_FALSE(stacked.empty());

    // The same failure again, its statuses read straight from the session:
    // the stack holds them newest first.
    ASSERT_EQ(failing(), static_cast<HRESULT>(0x80002772));
    std::vector<std::string> reported;
    // The loop walks a chain of ids: it asks for set 1, and each call answers the id of the next
    // one. The answer 0 ends it before the error object is read, so that last call adds no text.
    for (std::int32_t set = 1;;) {
        VariantValue error;
        VariantValue next;
        VariantValue setId = VariantValue::number(set);
        // The method hands its error object back through this by-reference VARIANT. It only points
        // at `error`, which owns the object, so `reference` itself must not be cleared.
        VARIANT reference;
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &error.get();
        ASSERT_EQ(lateBound(session.get(), "getErrorObject", DISPATCH_METHOD, {setId.get(), reference}, next.out()),
                  S_OK);
        if (longOf(next.get()) == 0) break;
        set = longOf(next.get());
        VariantValue text;
        ASSERT_EQ(lateBound(error.get().pdispVal, "errorText", DISPATCH_PROPERTYGET, {}, text.out()), S_OK);
        reported.push_back(textOf(text.get()));
    }
    ASSERT_EQ(reported.size(), stacked.size());
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        // The index runs backwards: with three entries, stacked[0] is compared with reported[2]
        // and stacked[2] with reported[0].
        EXPECT_EQ(stacked[i].text, reported[reported.size() - 1 - i]);
        EXPECT_EQ(stacked[i].source, "BM");
        EXPECT_EQ(stacked[i].userContext, "theBmApp");
    }
    // The status that the session reports first is pushed last, so the number answered by addError
    // stands at the end.
    EXPECT_EQ(stacked.back().number, 10098);
}

TEST_P(ErrorPath, TheLayersOwnErrorsCarryTheMessageTablesText)
{
    ScriptedBoxes boxes;
    std::string prefix = "BM:";
    // The session is connected here, so the text comes from the message table and the argument
    // "Order(3)" is set into it. The test without a session further down gets the bare "Error:
    // 11004" for the same call.
    EXPECT_EQ(addError(*app, prefix, 11004, "Order(3)"), 11004);
    EXPECT_EQ(addError(*app, prefix, 11011), 11011);
    const std::vector<StackEntry> stacked = stackEntries(stackOf(*app));
    ASSERT_EQ(stacked.size(), 2u);
    EXPECT_EQ(stacked[0].errorId, "BM:11004");
    EXPECT_EQ(stacked[0].text, "The operation needs a current data object and Order(3) has none.");
    EXPECT_EQ(stacked[1].text, "The application cannot refresh while transactions are open.");
    // The layer's own errors show no message box, unlike the run-time errors, which raise an
    // assertion.
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_P(ErrorPath, AMemberFailingWithARunTimeErrorTracesFilesAndAnswersIt)
{
    ScriptedBoxes boxes;
    ObjectRef<BmNotify> notification;
    const VariantValue missing = VariantValue::missing();
    const VariantValue name = VariantValue::text("name");
    std::int16_t type = 4;
    // A new notification without a base is fine; one on an object that is
    // no business-object base is a type mismatch.
    ASSERT_EQ(app->newBmNotify(nullptr, &type, name.get(), missing.get(), missing.get(), notification.out()), S_OK);
    const ObjectRef<TestTool> notABase = newTestTool();
    // 0x800A000D carries the run-time error 13, type mismatch, in its low word (0x0D = 13). The
    // member answers the error to its caller and files it as well, which the checks below follow
    // through the trace, the box and the stack.
    EXPECT_EQ(notification->init(notABase.get(), 4, name.get(), missing.get(), missing.get()),
              static_cast<HRESULT>(0x800A000D));
    EXPECT_EQ(traceLinesWith("BmNotify::init: Error 13").size(), 1u) << server->trace();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Assertion failed: ErrorStack::addError: Got a VB error: 13"});
    const std::vector<StackEntry> stacked = stackEntries(stackOf(*app));
    // A single entry shows that the failure is filed once on its way out.
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].number, 13);
    EXPECT_EQ(stacked[0].text, "Error: 13 : Type mismatch");
}

INSTANTIATE_TEST_SUITE_P(Databases, ErrorPath, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

// The stack's edge cases, with and without a connected session.
TEST(ErrorStackEdges, RoutingRepeatsClearingAndSeverity)
{
    FreshLayer layer;
    ScriptedBoxes boxes;
    const ObjectRef<BmAppClass> app = newApplication();
    ErrorStack& stack = *app->errorStack();

    // Before a session: no error object, the text from the number.
    std::string prefix = "BM:";
    EXPECT_EQ(addError(*app, prefix, 11004, "Order(3)"), 11004);
    EXPECT_EQ(addError(*app, prefix, 11004, "Order(3)"), 11004);
    EXPECT_EQ(stackEntries(stack).size(), 2u) << "an objectId makes every 11004 an entry of its own";
    // The text holds just the number: without a session the argument "Order(3)" does not show up,
    // and the errorId stays empty.
    EXPECT_EQ(stackEntries(stack)[0].text, "Error: 11004");
    EXPECT_EQ(stackEntries(stack)[0].errorId, "");

    // 11600 is raised, not stacked.
    EXPECT_EQ(addError(*app, prefix, 11600), 11600);
    EXPECT_EQ(stackEntries(stack).size(), 2u);

    // A run-time error becomes "VB:" after the assertion.
    EXPECT_EQ(addError(*app, prefix, 91), 91);
    // The helper copied the rewritten prefix back, so later calls with this variable would start
    // from "VB:".
    EXPECT_EQ(prefix, "VB:");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Assertion failed: ErrorStack::addError: Got a VB error: 91"});
    ASSERT_EQ(stackEntries(stack).size(), 3u);
    EXPECT_EQ(stackEntries(stack)[2].text, "Error: 91 : Object variable not set");

    // getError(0) and clearError(1) address the oldest; clearError(0) nothing.
    ObjectRef<ErrorInfo> oldest;
    ASSERT_EQ(stack.getError(0, oldest.out()), S_OK);
    ObjectRef<ErrorInfo> none;
    // Three entries have the indices 0 to 2, so 3 is past the end. That is no failure: the call
    // answers S_OK and leaves the result null.
    EXPECT_EQ(stack.getError(3, none.out()), S_OK);
    EXPECT_FALSE(none);
    // clearError counts from 1 while getError counts from 0, so the oldest entry is 1 here and 0
    // there. Mixing up the two would clear the neighbouring entry.
    EXPECT_EQ(stack.clearError(0), S_OK);
    EXPECT_EQ(stackEntries(stack).size(), 3u);
    EXPECT_EQ(stack.clearError(1), S_OK);
    ObjectRef<ErrorInfo> nowOldest;
    ASSERT_EQ(stack.getError(0, nowOldest.out()), S_OK);
    // The test still holds the cleared entry in `oldest`, so its address cannot be reused and
    // comparing the pointers is reliable.
    EXPECT_NE(nowOldest.get(), oldest.get());
    EXPECT_EQ(stackEntries(stack).size(), 2u);

    // Fatal after a change to 4, not after that entry is cleared.
    VARIANT_BOOL fatal = VARIANT_TRUE;
    stack.get_Fatal(&fatal);
    EXPECT_EQ(fatal, VARIANT_FALSE);
    VARIANT_BOOL cause = VARIANT_TRUE;
    std::int32_t severity = 4;
    TextArgument source("test");
    TextArgument context("edge");
    std::int32_t number = 0;
    // The last entry is the newest one, error 91, and its number comes back through the final
    // parameter. Severity 4 on this one entry makes the whole stack fatal.
    ASSERT_EQ(stack.changeLastError(&cause, &severity, source.address(), context.address(), &number), S_OK);
    EXPECT_EQ(number, 91);
    stack.get_Fatal(&fatal);
    EXPECT_EQ(fatal, VARIANT_TRUE);
    // Fatal depends on the entries still present: the severity 4 leaves with its entry, and the
    // 11004 that remains is not fatal.
    EXPECT_EQ(stack.clearLastError(), S_OK);
    stack.get_Fatal(&fatal);
    EXPECT_EQ(fatal, VARIANT_FALSE);
    EXPECT_EQ(stack.clearAllErrors(), S_OK);
    EXPECT_TRUE(stackEntries(stack).empty());

    // A fresh entry: severity 2, undefined.
    ErrorInfoClass fresh;
    // The object is a local variable, so a reference is held to keep its count from falling to
    // zero while the test uses it.
    fresh.AddRef();
    std::int32_t shown = 0;
    VARIANT_BOOL undefined = VARIANT_FALSE;
    fresh.get_Severity(&shown);
    fresh.get_isSeverityUndefined(&undefined);
    EXPECT_EQ(shown, 2);
    // The 2 is what a fresh entry shows as long as nobody has set a severity, and this flag tells
    // it from a 2 that was set.
    EXPECT_EQ(undefined, VARIANT_TRUE);
}

using ErrorRepeats = SessionLayer;

TEST_P(ErrorRepeats, AMessageWithoutArgumentIsNotStackedTwiceInARow)
{
    ScriptedBoxes boxes;
    std::string prefix = "BM:";
    addError(*app, prefix, 11011);
    addError(*app, prefix, 11011);
    EXPECT_EQ(stackEntries(*app->errorStack()).size(), 1u);
    addError(*app, prefix, 11004, "Order(3)");
    addError(*app, prefix, 11004, "Order(3)");
    // One entry for the repeated 11011 and two for the repeated 11004 give 1 + 2 = 3. An argument
    // makes the second call count as a message of its own.
    EXPECT_EQ(stackEntries(*app->errorStack()).size(), 3u);
}

// ErrorRepeats names the same fixture as ErrorPath, but for the test framework it is a separate
// suite. It needs this instantiation of its own to run.
INSTANTIATE_TEST_SUITE_P(Databases, ErrorRepeats, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
