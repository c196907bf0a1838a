// The session's transaction commands and diagnostics: confirm and cancel of
// a master, the refresh, the change logging, the trace sink and trace
// output, and the reference count of its lists, on SQLite and PostgreSQL,
// early- and late-bound.
#include <gtest/gtest.h>

#include "server/connected_client.h"

namespace clienttest {
namespace {

constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badObject = answerOf(10088);

class SessionTransactionsTest : public ConnectedClientTest {
protected:
    SessionTransactionsTest() : ConnectedClientTest("order_entry") {}

    // Reads through the object itself, so the read counts as a use and makes an object marked for
    // refresh load its row again.
    std::string text(IDispatch* object, const char* attribute)
    {
        return client.value(object, "getAttribute", {attribute}).text();
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SessionTransactionsTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(SessionTransactionsTest, ConfirmOfNothingSucceedsUnchangedAndEveryCommandNeedsACore)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // No master was begun in this session, so both numbers name one with nothing to confirm or
    // cancel.
    for (std::int32_t master : {8, -1}) {
        // Starts at 7, a value no truth result has, so the 0 below must have been written by the
        // call.
        Value change(7);
        EXPECT_EQ(client.call(session.get(), "confirm", {master}, &change), S_OK) << master;
        EXPECT_EQ(change.number(), 0) << master;
        EXPECT_EQ(client.call(session.get(), "cancel", {master}), S_OK) << master;
        EXPECT_EQ(client.call(session.get(), "checkMandatoryFields", {master}), S_OK) << master;
    }

    Ref<IDispatch> unconnected = newSession();
    ASSERT_TRUE(unconnected);
    const Value values = Value::array({"C1"});
    const Value names = Value::array({"custno"});
    // One entry for each command with arguments of the right number and type, so that a refusal
    // comes from the missing connection and not from the call's form.
    const std::vector<std::pair<const char*, std::vector<Value>>> cases = {
        {"confirm", {7}},
        {"cancel", {7}},
        {"checkMandatoryFields", {7}},
        {"refresh", {}},
        {"purge", {}},
        {"startLogging", {}},
        {"stopLogging", {}},
        {"getObjectByDataArray", {"Customer", values, names}},
        {"getContainerByDataArray", {"Customer", values, names}},
    };
    for (const auto& [member, arguments] : cases) {
        Value result;
        HRESULT hr = S_OK;
        // The branches cover argument lists of none, one and three. An entry with two would fall
        // into the last branch and index past its end, so it needs a branch of its own.
        if (arguments.empty()) hr = client.call(unconnected.get(), member, {}, &result);
        else if (arguments.size() == 1) hr = client.call(unconnected.get(), member, {arguments[0]}, &result);
        else hr = client.call(unconnected.get(), member, {arguments[0], arguments[1], arguments[2]}, &result);
        EXPECT_EQ(hr, noSession) << member;
        // A refused command must not hand out an object either.
        EXPECT_EQ(result.object(), nullptr) << member;
    }
}

// A pooled object shows another session's committed change only after the
// refresh: it is read again at its next use.
TEST_P(SessionTransactionsTest, RefreshReadsPooledObjectsAgainAtTheirNextUse)
{
    database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    // Two sessions of the same server, each with its own view of the customer: the reader's object
    // must not follow the writer by itself.
    Ref<IDispatch> reader = connectedSession();
    Ref<IDispatch> writer = connectedSession();
    ASSERT_TRUE(reader && writer);
    // Read once before the change, so that the reader holds the old name in its pooled object.
    Ref<IDispatch> seen = byKey(reader.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(seen);
    EXPECT_EQ(text(seen.get(), "name"), "Smith");
    EXPECT_EQ(client.value(seen.get(), "toBeRefreshed").number(), 0);

    Ref<IDispatch> changed = byKey(writer.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(changed);
    change(writer.get(), changed.get(), "name", "Jones");
    // Read over the test's own connection, which shows that the change is committed. The old name
    // on the next line is then due to the reader's pooled object and not to an open transaction.
    EXPECT_EQ(database->queryText("SELECT name FROM customer WHERE custno = 'C1'"), "Jones");
    EXPECT_EQ(text(seen.get(), "name"), "Smith");

    ASSERT_EQ(client.call(reader.get(), "refresh"), S_OK) << server.trace();
    // The refresh just marks the object; -1 is the automation value for true. This has to be asked
    // before the name is read, because that read loads the row and clears the mark.
    EXPECT_EQ(client.value(seen.get(), "toBeRefreshed").number(), -1);
    EXPECT_EQ(text(seen.get(), "name"), "Jones");
    EXPECT_EQ(client.value(seen.get(), "toBeRefreshed").number(), 0);
    EXPECT_EQ(client.call(reader.get(), "purge"), S_OK) << server.trace();
}

TEST_P(SessionTransactionsTest, LoggingWritesOneChangeLogRowPerConfirmedUpdateWhileOn)
{
    database->exec("INSERT INTO account (accno, holder, balance) VALUES ('A1', 'Smith', 0)");
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> account = byKey(session.get(), "Account", "A1", "accno");
    ASSERT_TRUE(account);
    // Logging is off until this call, and the account is changed once while it is on and once
    // after it is stopped.
    ASSERT_EQ(client.call(session.get(), "startLogging"), S_OK);
    change(session.get(), account.get(), "balance", 10);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM accountlog"), "1");
    // U is the reason recorded for an update.
    EXPECT_EQ(database->queryText("SELECT log__reason FROM accountlog"), "U");
    ASSERT_EQ(client.call(session.get(), "stopLogging"), S_OK);
    change(session.get(), account.get(), "balance", 20);
    // The second change did reach the table, so the unchanged count below means that it was not
    // logged, not that it was lost.
    EXPECT_EQ(database->queryText("SELECT balance FROM account"), "20");
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM accountlog"), "1");
}

TEST_P(SessionTransactionsTest, TraceSinkNeedsATraceMemberAndReceivesTheEntryLines)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // An automation object without a trace member, which is refused just like a null one.
    Ref<Callee> mute(new Callee({"evalProperty"}));
    EXPECT_EQ(client.call(session.get(), "startVxTrace", {Value(static_cast<IDispatch*>(nullptr))}), badObject);
    EXPECT_EQ(client.call(session.get(), "startVxTrace", {Value(mute.get())}), badObject);

    Ref<Callee> sink(new Callee({"trace"}));
    ASSERT_EQ(client.call(session.get(), "startVxTrace", {Value(sink.get())}), S_OK);
    // Drops what the sink received up to here, so the first entry below belongs to the next call.
    sink->calls.clear();
    ASSERT_EQ(client.call(session.get(), "getBwMaster"), S_OK);
    ASSERT_FALSE(sink->calls.empty());
    EXPECT_NE(sink->calls.front().find(">>> VxSession::getBwMaster for: 0x"), std::string::npos)
        << sink->calls.front();
    ASSERT_EQ(client.call(session.get(), "stopVxTrace"), S_OK);
    // Counted after the stop, so lines sent while stopping do not disturb the comparison.
    const std::size_t received = sink->calls.size();
    ASSERT_EQ(client.call(session.get(), "getBwMaster"), S_OK);
    EXPECT_EQ(sink->calls.size(), received);
    // The refused object was not kept as a sink: none of its members was ever called.
    EXPECT_TRUE(mute->calls.empty());
}

// A sink that fails makes framed members fail, but neither the enumerator
// of a list nor the release of a session lets the failure out: the session
// goes with its row, and the process goes on.
TEST_P(SessionTransactionsTest, FailingTraceSinkIsDroppedWhenASessionIsReleased)
{
    // From level 5 the statements of the session row's deletion go to the
    // sink too.
    server.setTrace(5, false);
    Ref<IDispatch> session = connectedSession();
    // While the sink fails no session can be made: its construction traces.
    Ref<IDispatch> other = newSession();
    // Both sessions are made while no sink is set; the second one is needed at the end to take the
    // failing sink away.
    ASSERT_TRUE(session && other);
    Ref<IDispatch> list = objectOf(client.value(session.get(), "getScratchList"));
    ASSERT_TRUE(list);
    Value enumerator;
    // The enumerator is fetched while the calls still succeed, so that its Next can be tried later
    // with the failing sink.
    ASSERT_EQ(client.call(list.get(), "_NewEnum", {}, &enumerator), S_OK);
    ASSERT_EQ(enumerator.type(), VT_UNKNOWN);
    void* found = nullptr;
    ASSERT_EQ(enumerator.get().punkVal->QueryInterface(IID_IEnumVARIANT, &found), S_OK);
    Ref<IEnumVARIANT> entries(static_cast<IEnumVARIANT*>(found));
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "1");

    Ref<Callee> sink(new Callee({"trace"}));
    ASSERT_EQ(client.call(session.get(), "startVxTrace", {Value(sink.get())}), S_OK);
    // Set after startVxTrace has succeeded, so the sink is accepted first and fails from the next
    // traced call on.
    sink->failure = E_FAIL;
    EXPECT_EQ(client.call(session.get(), "getBwMaster"), badObject);
    VARIANT entry;
    ULONG fetched = 0;
    // The enumerator turns the sink's failure into an answer of its own instead of letting an
    // exception out to the caller.
    EXPECT_EQ(entries->Next(1, &entry, &fetched), badObject);

    // The count before the release, to prove below that the release did call the failing sink.
    const std::size_t calls = sink->calls.size();
    // The enumerator and the list go before the session. A scratch list that is still held keeps
    // its session's row, so with it alive the last reset would not end the session.
    entries.reset();
    enumerator = Value();
    list.reset();
    session.reset();
    EXPECT_GT(sink->calls.size(), calls);
    EXPECT_NE(server.trace().find("VxTraceToSink(): The trace sink failed; dropped."), std::string::npos);
    // The row is gone although the sink failed while the session was being released.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "0");

    // The sink is not tied to the session that set it: another session can remove it after that
    // one is gone.
    EXPECT_EQ(client.call(other.get(), "stopVxTrace"), S_OK);
    // This is the member's usual answer on an unconnected session. With the failing sink still in
    // place it would be badObject, as above.
    EXPECT_EQ(client.call(other.get(), "getBwMaster"), noSession);
}

// An insert is a written row: the confirm answers that it changed.
TEST_P(SessionTransactionsTest, ConfirmOfAnInsertAnswersChanged)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // Begins master 5, the one confirmed below; the insert in between is its only work.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {5, 1}), S_OK);
    Ref<IDispatch> account = objectOf(client.value(session.get(), "getObject", {"Account"}));
    ASSERT_TRUE(account);
    ASSERT_EQ(client.call(account.get(), "setAttribute", {"accno", "A1"}), S_OK);
    ASSERT_EQ(client.call(account.get(), "setAttribute", {"holder", "Smith"}), S_OK);
    ASSERT_EQ(client.call(account.get(), "insert"), S_OK) << server.trace();
    // Starts at 7, so neither true nor false can be mistaken for a value the call left alone.
    Value change(7);
    ASSERT_EQ(client.call(session.get(), "confirm", {5}, &change), S_OK) << server.trace();
    // -1 is the automation value for true, where a confirm of nothing answers 0.
    EXPECT_EQ(change.number(), -1);
    EXPECT_EQ(database->queryText("SELECT holder FROM account WHERE accno = 'A1'"), "Smith");
}

TEST_P(SessionTransactionsTest, TraceOutWritesItsLineFromTraceLevelTwo)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    struct Case {
        std::uint32_t level;
        const char* text;
        std::size_t lines;
    };
    // Each case has a text of its own, so lines left in the trace by one cannot be counted for the
    // other.
    const Case cases[] = {{1, "quiet marker", 0}, {2, "loud marker", 1}};
    for (const Case& c : cases) {
        server.setTrace(c.level, false);
        // The level was changed in the registry while the library was loaded and the session
        // connected, so the library has to be told to read it again.
        ASSERT_EQ(client.call(session.get(), "reScanTracing"), S_OK);
        ASSERT_EQ(client.call(session.get(), "traceOut", {c.text}), S_OK);
        const std::string trace = server.trace();
        std::size_t lines = 0;
        // Counts places where the text occurs, which equals the number of lines as long as a line
        // holds it once. Searching on from one past the last find keeps the loop moving to the
        // end.
        for (std::size_t at = trace.find(c.text); at != std::string::npos; at = trace.find(c.text, at + 1)) ++lines;
        EXPECT_EQ(lines, c.lines) << c.level;
    }
}

TEST_P(SessionTransactionsTest, ReferenceCountIsThatOfTheServersOwnListsAndErrorObjectsOnly)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> list = objectOf(client.value(session.get(), "getScratchList"));
    ASSERT_TRUE(list);
    // The absolute count depends on the references held by the test and the server, so the check
    // compares it with the count after one more AddRef.
    const std::int32_t count = client.value(session.get(), "getQyxRefCount", {Value(list.get())}).number();
    list->AddRef();
    EXPECT_EQ(client.value(session.get(), "getQyxRefCount", {Value(list.get())}).number(), count + 1);
    // Gives back the extra reference, so that list stays the one owner on the test's side.
    list->Release();

    // An error object of a failed call.
    EXPECT_EQ(client.call(session.get(), "startBwSession", {-1, 1}), answerOf(10093));
    IDispatch* error = nullptr;
    std::int32_t set = 0;
    ASSERT_EQ(interfaceOf<IVxSession>(session.get())->getErrorObject(1, &error, &set), S_OK);
    ASSERT_NE(error, nullptr);
    // Takes over the reference that getErrorObject returned, so just the extra one added below is
    // released by hand.
    const Ref<IDispatch> held(error);
    const std::int32_t errorCount = client.value(session.get(), "getQyxRefCount", {Value(error)}).number();
    error->AddRef();
    EXPECT_EQ(client.value(session.get(), "getQyxRefCount", {Value(error)}).number(), errorCount + 1);
    error->Release();

    // An object from getObject is refused although the same server made it, and so is a null
    // object: the member answers for the server's lists and error objects.
    Ref<IDispatch> object = objectOf(client.value(session.get(), "getObject", {"Customer"}));
    Value ignored;
    EXPECT_EQ(client.call(session.get(), "getQyxRefCount", {Value(object.get())}, &ignored), badObject);
    EXPECT_EQ(client.call(session.get(), "getQyxRefCount", {Value(static_cast<IDispatch*>(nullptr))}, &ignored),
              badObject);
}

// The scratch list a client keeps still works after its session's release.
TEST_P(SessionTransactionsTest, ScratchListKeptAfterItsSessionsReleaseStillWorks)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> list = objectOf(client.value(session.get(), "getScratchList"));
    ASSERT_TRUE(list);
    // Gives up the client's own reference to the session; the list is now the last thing the test
    // holds of it.
    session.reset();
    // The row is still there, so the list keeps its session alive behind it.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "1");
    Value count;
    EXPECT_EQ(client.call(list.get(), "Count", {}, &count), S_OK);
    EXPECT_EQ(count.number(), 0);
    // With the list goes the last hold on the session, and its row is deleted now, not at the
    // earlier release.
    list.reset();
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "0");
}

}  // namespace
}  // namespace clienttest
