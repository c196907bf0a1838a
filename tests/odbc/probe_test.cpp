// The capability probe, the isolation choice, the registry overrides and
// the presettings by database kind. The connection is a real SQLite one;
// where another product is to be seen, the test double answers the
// recognition and capability requests for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "faulty_calls.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "odbc/connection.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

// The connection is built but not opened here: a test first plants driver answers and registry
// values and then calls connect(), because the probe reads them during the connect. Planting them
// afterwards would leave that connect untouched.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.traceToFile();
        session.connection = &connection;
    }
    // A connection that was never opened, or whose connect failed, has a null environment handle
    // and needs no disconnect.
    void TearDown() override
    {
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }
    // Gives 1 for a connection and 0 for a refused one. A raised NBaException passes through to
    // the test.
    std::int32_t connect() { return connection.connect(&session, "", "", "", database.getConnectString()); }
    // The line break is part of the search, so the text must reach the end of its trace line,
    // while anything may stand before it. A text that is cut short at its end is not found.
    bool traced(const std::string& line) const { return settings.trace().find(line + "\n") != std::string::npos; }
    // The values given to a connection option, in order.
    std::vector<SQLULEN> optionValues(SQLUSMALLINT option) const
    {
        // Repeated settings are kept, so a test can check how often an option was set as well as
        // its last value.
        std::vector<SQLULEN> values;
        for (const ConnectOption& o : calls.options) {
            if (o.option == option) values.push_back(o.value);
        }
        return values;
    }

    // Declaration order matters from here on: current takes the address of session, and connection
    // works through calls, so both must be constructed earlier and destroyed later than their
    // users.
    TestSettings settings;
    TestDatabase database{TestDatabase::SQLite};
    TestSession session;
    ScopedCurrentSession current{&session};
    FaultyCalls calls;
    NDbClass connection{calls};
};

TEST_F(ProbeTest, IsolationChoiceByWhatTheDriverOffers)
{
    struct Case {
        std::uint32_t defaultLevel;
        std::uint32_t supported;
        std::int32_t confirm;
        std::int32_t dflt;
        std::vector<std::string> lines;
    };
    // The expected numbers are the ODBC isolation bits: 1 read uncommitted, 2 read committed, 4
    // repeatable read, 8 serializable. Confirm takes the highest supported bit: 8 from 8|1, 2 from
    // 2, 4 from 4|2. Default wants 1 and falls back to 2 with a trace message. In the last case
    // bit 1 comes from the driver's default level alone, not from the supported mask, and 1 is
    // still expected.
    const Case cases[] = {
        {SQL_TXN_SERIALIZABLE, SQL_TXN_SERIALIZABLE | SQL_TXN_READ_UNCOMMITTED, 8, 1, {}},
        {SQL_TXN_READ_COMMITTED,
         SQL_TXN_READ_COMMITTED,
         2,
         2,
         {"Highest supported isolation level during confirm is Committed Read. Serializable wanted!",
          "Default isolation level is committed Read. Uncommitted Read wanted!"}},
        {SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED,
         SQL_TXN_REPEATABLE_READ | SQL_TXN_READ_COMMITTED,
         4,
         1,
         {"Highest supported isolation level during confirm is Repeatable Read. Serializable wanted!"}},
    };
    for (const Case& c : cases) {
        // Settings of the case's own give it a trace file of its own, so a "wanted!" message of an
        // earlier case can neither satisfy nor spoil the checks of this one.
        TestSettings caseSettings;
        caseSettings.traceToFile();
        FaultyCalls caseCalls;
        // The 4 matches the 32-bit width that ODBC gives the isolation answers; the transaction
        // capability and API conformance answers elsewhere are 16-bit and are planted with 2.
        caseCalls.answerInfo(SQL_DEFAULT_TXN_ISOLATION, c.defaultLevel, 4);
        caseCalls.answerInfo(SQL_TXN_ISOLATION_OPTION, c.supported, 4);
        NDbClass c2(caseCalls);
        session.connection = &c2;
        ASSERT_EQ(c2.connect(&session, "", "", "", database.getConnectString()), 1);
        EXPECT_EQ(c2.getConfirmIsolation(), c.confirm) << c.supported;
        EXPECT_EQ(c2.getDefaultIsolation(), c.dflt) << c.supported;
        const std::string trace = caseSettings.trace();
        for (const std::string& line : c.lines) EXPECT_NE(trace.find(line), std::string::npos) << line;
        if (c.lines.empty()) {
            EXPECT_EQ(trace.find("wanted!"), std::string::npos);
        }
        // The connection is left at the default level.
        std::vector<SQLULEN> levels;
        // optionValues() reads the fixture's own call layer, so the options of this case's layer
        // are collected by hand.
        for (const ConnectOption& o : caseCalls.options) {
            if (o.option == SQL_TXN_ISOLATION) levels.push_back(o.value);
        }
        // The whole list is compared: the confirm level is set first, then the default. In the
        // second case that is {2, 2}, so the second setting is expected even when it changes
        // nothing.
        EXPECT_EQ(levels, (std::vector<SQLULEN>{static_cast<SQLULEN>(c.confirm), static_cast<SQLULEN>(c.dflt)}));
        c2.disconnect();
    }
    // c2 was destroyed at the end of its loop pass, so the session must point to a living
    // connection again.
    session.connection = &connection;
}

TEST_F(ProbeTest, NoDefaultIsolationMeansNoIsolationSwitching)
{
    // A default level of 0 still lets the connect succeed but turns isolation switching off: both
    // levels read 0 and the option is not set even once. A zero for SQL_TXN_CAPABLE, in contrast,
    // refuses the connect.
    calls.answerInfo(SQL_DEFAULT_TXN_ISOLATION, 0, 4);
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getConfirmIsolation(), 0);
    EXPECT_EQ(connection.getDefaultIsolation(), 0);
    EXPECT_TRUE(optionValues(SQL_TXN_ISOLATION).empty());
    EXPECT_TRUE(traced("SQLGetInfo(SQL_DEFAULT_TXN_ISOLATION)=0, i.e. no transactions supported!"));
}

TEST_F(ProbeTest, RegistryValuesOverruleTheProbe)
{
    // Each value differs from what the connection would settle on by itself, for example 10
    // against 80 prepared statements or qualifier usage 3 against 0, so the expectations below
    // cannot be met by the probe alone.
    settings.setNumber("Max Prepared Statements", 10);
    settings.setNumber("Described Bind", 0);
    settings.setNumber("Supports Date", 0);
    settings.setNumber("Cursor Library Usage", 1);
    settings.setNumber("Quote Identifiers", 0);
    settings.setNumber("Qualifier Usage", 3);
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getMaxPreparedStmts(), 10);
    EXPECT_EQ(connection.getDescribedBind(), 0);
    EXPECT_EQ(connection.isTypeSupported(NDbClass::TypeDate), 0);
    EXPECT_EQ(connection.getCursorLibUsage(), 1u);
    // Before each connect of the link: SQLite's presetting connects again
    // with the driver's busy timeout.
    EXPECT_EQ(optionValues(SQL_ODBC_CURSORS), (std::vector<SQLULEN>{1, 1}));
    EXPECT_EQ(connection.getIdentifierQuote(), 0);
    EXPECT_EQ(connection.getQualifierUsage(), 3u);
    EXPECT_TRUE(traced("NDbClass::checkInfo: 'Max Prepared Statements' registry setting (10) overrules default (80)."));
    EXPECT_TRUE(traced("NDbClass::doConnect: 'Described Bind' registry setting (0) overrules determined value (1)."));
    EXPECT_TRUE(traced("NDbClass::setOptions: 'Supports Date' registry setting (0) overrules default setting (1)."));
    EXPECT_TRUE(
        traced("NDbClass::setOptions: 'Cursor Library Usage' registry setting (1) overrules default setting (2)."));
    EXPECT_TRUE(
        traced("NDbClass::checkInfo: 'Quote Identifiers' registry setting (0) overrules identifier quote "
               "character (\")."));
    EXPECT_TRUE(traced("NDbClass::checkInfo: 'Qualifier Usage' registry setting (3) overrules determined value (0)."));
}

TEST_F(ProbeTest, ARegistryTextCountsAsTheNumberOfItsBytes)
{
    settings.setText("Quote Identifiers", "0");  // the bytes "0" and its end: 48
    ASSERT_EQ(connect(), 1);
    // 48 is not zero, so quoting stays on and SQLite's own quote character is kept, whereas the
    // number 0 under the same name switches quoting off.
    EXPECT_EQ(connection.getIdentifierQuote(), '"');
}

TEST_F(ProbeTest, ABlankQuoteCharacterMeansIdentifiersAreNotQuoted)
{
    // In ODBC a blank answer means that the driver has no identifier quoting. The registry value 1
    // cannot turn it on, since there is no character to quote with.
    calls.answerInfo(SQL_IDENTIFIER_QUOTE_CHAR, " ");
    settings.setNumber("Quote Identifiers", 1);
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getIdentifierQuote(), 0);
}

TEST_F(ProbeTest, ADriverWithoutTransactionsOrConformanceCannotBeConnected)
{
    for (auto [info, value] : {std::pair<SQLUSMALLINT, std::uint32_t>{SQL_TXN_CAPABLE, 0},
                               std::pair<SQLUSMALLINT, std::uint32_t>{SQL_ODBC_API_CONFORMANCE, 0}}) {
        FaultyCalls caseCalls;
        caseCalls.answerInfo(info, value, 2);
        NDbClass c2(caseCalls);
        // Such a driver is refused by the return value 0 with a queued status and no exception,
        // and the environment handle is already released, so no disconnect follows.
        EXPECT_EQ(c2.connect(&session, "", "", "", database.getConnectString()), 0) << info;
        EXPECT_TRUE(c2.getHenv() == SQL_NULL_HENV);
        EXPECT_EQ(statuses(session).front().key, "Sql Error");
    }
}

TEST_F(ProbeTest, AnOdbcVersionBelowTwoIsRaisedAsDatabaseError)
{
    calls.answerInfo(SQL_ODBC_VER, "01.00");
    // Unlike the refusals that return 0, this one leaves connect() as an exception, yet the handle
    // must be released and the status queued all the same.
    EXPECT_THROW(connect(), NBaException);
    EXPECT_TRUE(connection.getHenv() == SQL_NULL_HENV);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Db Error");
    // rfind from position 0 compares just the beginning, which leaves the line number after it
    // free. The source path is part of the text, so moving the raising code to another file
    // changes this expectation.
    EXPECT_EQ(statuses(session).front().text.rfind("Db-Exception in src/odbc/connection_probe.cpp at line: ", 0), 0u);
}

TEST_F(ProbeTest, AFailingDbmsNameRequestGivesKindZero)
{
    // The planted failure hits the request for the DBMS name, as the trace lines below show. The
    // connect goes on with an empty name, which matches no product.
    calls.fail("getInfo", 1, 1, {{"S1000"}});
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getDbmsKind(), 0);
    EXPECT_EQ(connection.getDriverPreset(), NDbClass::PresetNone);
    EXPECT_TRUE(traced("SQLGetInfo(SQL_DBMS_NAME) does NOT return SQL_SUCCESS. This is IGNORED"));
    EXPECT_TRUE(traced("DBMS <> not recognized, no specific (pre)settings:"));
    EXPECT_TRUE(traced("\tNone."));
}

// The presettings of the recognised products run after the probe and its
// registry values.
TEST_F(ProbeTest, PresettingsByKind)
{
    struct Case {
        const char* dbmsName;
        const char* version;
        std::int32_t kind;
        std::int32_t outerJoin;
        std::vector<std::string> lines;
    };
    // The full stop tells two outcomes apart: "\tNone" belongs to ACCESS, which is recognised but
    // has nothing to trace as preset, and "\tNone." to an unrecognised name. The search adds a
    // line break, so one cannot pass for the other.
    const Case cases[] = {
        {"INFORMIX",
         "",
         1,
         1,
         {"DBMS recognized as <INFORMIX>, specific (pre)settings:", "\tInformix Outer Join Syntax"}},
        {"Microsoft SQL Server",
         "07.00.0623",
         2,
         2,
         {"\tSQL_PRESERVE_CURSORS: SQL_PC_ON", "\tSQL Server Outer Join Syntax"}},
        {"ACCESS", "", 4, 0, {"\tNone"}},
        {"Sybase SQL Anywhere", "", 5, 2, {"\tSQL Anywhere (=SQL Server) Outer Join Syntax"}},
        {"Ingres", "", 0, 0, {"DBMS <Ingres> not recognized, no specific (pre)settings:", "\tNone."}},
    };
    for (const Case& c : cases) {
        TestSettings caseSettings;
        caseSettings.traceToFile();
        FaultyCalls caseCalls;
        caseCalls.answerInfo(SQL_DBMS_NAME, c.dbmsName);
        caseCalls.answerInfo(SQL_DBMS_VER, c.version);
        NDbClass c2(caseCalls);
        session.connection = &c2;
        ASSERT_EQ(c2.connect(&session, "", "", "", database.getConnectString()), 1) << c.dbmsName;
        EXPECT_EQ(c2.getDbmsKind(), c.kind) << c.dbmsName;
        EXPECT_EQ(c2.getOuterJoinType(), c.outerJoin) << c.dbmsName;
        const std::string trace = caseSettings.trace();
        for (const std::string& line : c.lines) EXPECT_NE(trace.find(line + "\n"), std::string::npos) << line;
        // This holds for SQL Server too, because the version planted above is 07.00; the procedure
        // setting belongs to 6.5.
        EXPECT_EQ(trace.find("SQL_USE_PROCEDURE_FOR_PREPARE"), std::string::npos) << c.dbmsName;
        if (c.kind == NDbClass::DbmsSqlServer) {
            EXPECT_EQ(c2.getCursorCommitBehavior(), 2);
            EXPECT_EQ(c2.getCursorRollbackBehavior(), 2);
            bool preserve = false;
            // Option 1204 with value 1 is the call behind the "SQL_PRESERVE_CURSORS: SQL_PC_ON"
            // line, so the test sees the option really set and not just traced.
            for (const ConnectOption& o : caseCalls.options) preserve |= o.option == 1204 && o.value == 1;
            EXPECT_TRUE(preserve);
        }
        if (c.kind == NDbClass::DbmsAccess) {
            EXPECT_EQ(c2.isTypeSupported(NDbClass::TypeDate), 1);
            EXPECT_EQ(c2.isTypeSupported(NDbClass::TypeTime), 1);
            EXPECT_NE(trace.find("MS Access, reconsider SQL_DATE.... Ok, assume SQL_DATE supported"),
                      std::string::npos);
        }
        if (c.kind == NDbClass::DbmsInformix) {
            // SQLite describes a date type, Informix is taken not to have one.
            EXPECT_EQ(c2.isTypeSupported(NDbClass::TypeDate), 0);
        }
        c2.disconnect();
    }
    session.connection = &connection;
}

TEST_F(ProbeTest, SqlServerSixPointFiveSwitchesProceduresForPrepareOff)
{
    // The version counts as 6.5 with or without a leading zero and with or without a build number.
    for (const char* version : {"06.50.0201", "6.50"}) {
        TestSettings caseSettings;
        caseSettings.traceToFile();
        FaultyCalls caseCalls;
        caseCalls.answerInfo(SQL_DBMS_NAME, "Microsoft SQL Server");
        caseCalls.answerInfo(SQL_DBMS_VER, version);
        NDbClass c2(caseCalls);
        ASSERT_EQ(c2.connect(&session, "", "", "", database.getConnectString()), 1);
        EXPECT_NE(caseSettings.trace().find("\tSQL_USE_PROCEDURE_FOR_PREPARE: SQL_UP_OFF\n"), std::string::npos);
        bool set = false;
        for (const ConnectOption& o : caseCalls.options) set |= o.option == 1202 && o.value == 0;
        EXPECT_TRUE(set) << version;
        c2.disconnect();
    }
    FaultyCalls laterCalls;
    laterCalls.answerInfo(SQL_DBMS_NAME, "Microsoft SQL Server");
    // "10.06.50" contains "06.50" but does not begin with it, so a version check that searched
    // anywhere in the text would wrongly set option 1202 here.
    laterCalls.answerInfo(SQL_DBMS_VER, "10.06.50");
    NDbClass later(laterCalls);
    ASSERT_EQ(later.connect(&session, "", "", "", database.getConnectString()), 1);
    for (const ConnectOption& o : laterCalls.options) EXPECT_NE(o.option, 1202);
    later.disconnect();
}

TEST_F(ProbeTest, TheRegistryOuterJoinTypeStandsOnlyWhereNoPresettingSetsIt)
{
    settings.setNumber("Outer Join Type", 1);
    // ACCESS has no outer join presetting and reads 0 without a registry value, so the 1 from the
    // registry stands. Oracle's presetting runs after the registry is read and replaces the same 1
    // with 3.
    calls.answerInfo(SQL_DBMS_NAME, "ACCESS");
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getOuterJoinType(), 1);

    const std::string alter = "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'";
    FaultyCalls oracleCalls;
    oracleCalls.answerInfo(SQL_DBMS_NAME, "Oracle7");
    // The database behind the double is SQLite, which cannot run ALTER SESSION. The call layer has
    // to accept the statement itself, or the connect would fail.
    oracleCalls.acceptStatement(alter);
    NDbClass oracle(oracleCalls);
    ASSERT_EQ(oracle.connect(&session, "", "", "", database.getConnectString()), 1);
    EXPECT_EQ(oracle.getOuterJoinType(), 3);
    EXPECT_NE(std::find(oracleCalls.executed.begin(), oracleCalls.executed.end(), alter), oracleCalls.executed.end());
    EXPECT_TRUE(traced(alter));
    EXPECT_TRUE(traced("\tOracle Outer Join Syntax"));
    oracle.disconnect();
}

TEST_F(ProbeTest, TheOracleDriverSpecialCaseKeepsTheRegistryQualifierUsage)
{
    settings.setNumber("Qualifier Usage", 2);
    calls.answerInfo(SQL_DBMS_NAME, "Oracle7");
    // This driver name leads to the "Assuming no use of qualifiers." line, but the registry's 2
    // still has the last word.
    calls.answerInfo(SQL_DRIVER_NAME, "SQO32_73.DLL");
    calls.acceptStatement("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'");
    ASSERT_EQ(connect(), 1);
    EXPECT_TRUE(traced("Assuming no use of qualifiers."));
    EXPECT_EQ(connection.getQualifierUsage(), 2u);
    // The last value counts: whatever was set during the connect, the connection must end with
    // autocommit off.
    EXPECT_EQ(optionValues(SQL_AUTOCOMMIT).back(), SQL_AUTOCOMMIT_OFF);
}

TEST_F(ProbeTest, TheOracleSessionStatementFailingFailsTheConnect)
{
    // The session statement is deliberately not accepted by the double here, so it fails. That
    // failure refuses the whole connect and releases the handles.
    calls.answerInfo(SQL_DBMS_NAME, "Oracle8");
    EXPECT_EQ(connect(), 0);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    EXPECT_TRUE(connection.getHenv() == SQL_NULL_HENV);
}

}  // namespace
