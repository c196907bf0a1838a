// psqlODBC reads a whole result when its query runs, unless the connection
// string asks for server cursors: then a result comes in blocks through a
// cursor held across commits, and the driver closes every open cursor at a
// rollback, which the connection's probe reports for the containers.
#include <gtest/gtest.h>

#include <string>

#include "foundation/current_session.h"
#include "odbc/connection.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

constexpr int seriesRows = 5000;
const std::string seriesQuery = "SELECT g FROM generate_series(1, " + std::to_string(seriesRows) + ") g";

class ServerCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!database.available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test";
        database.runScript("sql/fwdummy.sql");
        session.connection = &connection;
    }
    void TearDown() override
    {
        if (series != SQL_NULL_HSTMT) SQLFreeStmt(series, SQL_DROP);
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }

    // The value of the next row of the series, 0 at its end.
    SQLINTEGER nextRow()
    {
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLFetch(series);
        if (rc == SQL_NO_DATA) return 0;
        EXPECT_TRUE(SQL_SUCCEEDED(rc));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(series, 1, SQL_C_SLONG, &value, 0, &indicator)));
        return value;
    }
    // The server cursors of the session that read the series and are held
    // across commits. The pattern is built so that this query's own text
    // does not match it.
    std::string heldSeriesCursors()
    {
        return queryOn(connection.getHdbc(), "SELECT count(*) FROM pg_cursors WHERE is_holdable AND statement LIKE "
                                             "'%generate' || '_series(1, " +
                                                 std::to_string(seriesRows) + ")%'");
    }

    TestSettings settings;
    TestDatabase database{TestDatabase::PostgreSQL};
    TestSession session;
    ScopedCurrentSession current{&session};
    NDbClass connection;
    SQLHSTMT series = SQL_NULL_HSTMT;
};

TEST_F(ServerCursorTest, ResultsReadInBlocksSurviveACommitAndCloseAtARollback)
{
    const struct {
        const char* attributes;  // appended to the test database's string
        const char* heldCursors;
        std::int32_t rollbackBehavior;
        SQLRETURN fetchAfterRollback;
    } cases[] = {
        {"", "0", SQL_CB_PRESERVE, SQL_SUCCESS},
        {";UseDeclareFetch=1;Fetch=1000", "1", SQL_CB_CLOSE, SQL_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(connection.connect(&session, "", "", "", database.getConnectString() + c.attributes), 1);
        EXPECT_EQ(connection.getCursorCommitBehavior(), SQL_CB_PRESERVE);
        EXPECT_EQ(connection.getCursorRollbackBehavior(), c.rollbackBehavior);
        ASSERT_EQ(SQLAllocStmt(connection.getHdbc(), &series), SQL_SUCCESS);
        SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(seriesQuery.c_str()));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(series, text, SQL_NTS)));
        ASSERT_EQ(nextRow(), 1);
        EXPECT_EQ(heldSeriesCursors(), c.heldCursors);
        ASSERT_EQ(SQLTransact(connection.getHenv(), connection.getHdbc(), SQL_ROLLBACK), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(series), c.fetchAfterRollback);
        ASSERT_EQ(SQLFreeStmt(series, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(series, text, SQL_NTS)));
        ASSERT_EQ(nextRow(), 1);
        ASSERT_EQ(SQLTransact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT), SQL_SUCCESS);
        SQLINTEGER expected = 2;
        for (SQLINTEGER value = nextRow(); value != 0; value = nextRow()) {
            ASSERT_EQ(value, expected);
            ++expected;
        }
        EXPECT_EQ(expected, seriesRows + 1);
        ASSERT_EQ(SQLFreeStmt(series, SQL_DROP), SQL_SUCCESS);
        series = SQL_NULL_HSTMT;
        ASSERT_EQ(connection.disconnect(), 1);
    }
}

}  // namespace
