#include "database_bench.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dictionary/manager.h"
#include "metadata/cl_desc.h"
#include "metadata/domain.h"
#include "objects/framework_classes.h"
#include "support/connect_string.h"

namespace qyx::bench {

RawLink::RawLink(const std::string& connectString, bool autocommit)
{
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (ok && !autocommit) SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
}

RawLink::~RawLink()
{
    if (ok) {
        SQLTransact(env, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
    }
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
}

bool RawLink::exec(const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    SQLTransact(env, dbc, SQL_COMMIT);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

void plainBenchItemSelect(benchmark::State& state, const Database& database, const std::string& name)
{
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        long long sum = 0;
        const int rows = readBoundRowsets(link, "SELECT id, name, amount FROM benchitem", true, sum);
        watch.stop();
        benchmark::DoNotOptimize(sum);
        if (rows != benchItemCount) {
            state.SkipWithError("the plain select did not read every row");
            break;
        }
    }
    record(state, name, watch);
}

}  // namespace qyx::bench
