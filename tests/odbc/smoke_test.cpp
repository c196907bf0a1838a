// Both real databases answer through the driver manager from the first day:
// a fresh SQLite file through the SQLite3 driver and the throwaway
// PostgreSQL server named by QYX_TEST_PG.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string diagnostics(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt)
{
    std::string out;
    // An SQLSTATE has five characters, plus the terminating null.
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    // SQLError removes each record it returns, so the loop ends once the handle has none left. It
    // reads from the innermost handle that is not null: after a failed connect that is the
    // connection, as no statement exists yet.
    while (SQLError(env, dbc, stmt, state, &native, text, sizeof text, &len) == SQL_SUCCESS) {
        out += reinterpret_cast<char*>(state);
        out += ": ";
        out += reinterpret_cast<char*>(text);
        out += "\n";
    }
    return out;
}

// Connects with the ODBC 2 environment, runs SELECT 1, returns the value.
long selectOne(const std::string& connectionString)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                                    SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    // Stays -1 on any failure, so the caller's comparison with 1 fails as well.
    long value = -1;
    if (!SQL_SUCCEEDED(rc)) {
        ADD_FAILURE() << "connect failed: " << diagnostics(env, dbc, stmt);
    } else {
        EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diagnostics(env, dbc, stmt);
        if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
            SQLINTEGER v = 0;
            SQLLEN ind = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &v, 0, &ind)));
            value = v;
        }
        // ODBC requires this order: the statement is dropped, then the connection is closed, and
        // only then can its handle and finally the environment be freed.
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
    }
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return value;
}

}  // namespace

TEST(DatabaseSmoke, SqliteFileAnswersSelectOne)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qyx-sqlite.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path dir = tmpl;
    const std::string file = (dir / "smoke.db").string();
    EXPECT_EQ(selectOne("DRIVER=SQLite3;Database=" + file), 1);
    // Shows that the driver really created the database at this path.
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

TEST(DatabaseSmoke, PostgresAnswersSelectOne)
{
    const char* pg = std::getenv("QYX_TEST_PG");
    // An empty variable counts as unset and skips the test.
    if (pg == nullptr || *pg == '\0') {
        GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
    }
    EXPECT_EQ(selectOne(pg), 1);
}
