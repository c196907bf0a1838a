// A double of the ODBC calls for fault injection: every call goes to the
// driver manager unless a rule makes a chosen call fail (or warn) the n-th
// time; the injected diagnostic records are what SQLError then reads for
// that handle. It also counts the calls, keeps the arguments of the
// connect calls and of the connection options, and can answer chosen
// SQLGetInfo requests itself (to stand for another database product).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "odbc/odbc_calls.h"

namespace odbctest {

struct Diagnostic {
    std::string state;
    std::int32_t native = 0;
    std::string message = "injected failure";
};

struct ConnectCall {
    SQLHDBC dbc;
    std::string dataSource;  // SQLConnect
    std::string user;
    std::string password;
    std::string connectString;  // SQLDriverConnect
};

struct ConnectOption {
    SQLHDBC dbc;
    SQLUSMALLINT option;
    SQLULEN value;
};

class FaultyCalls : public NDbOdbcCalls {
public:
    // From the nth call of `call` on (1-based, counted from now), `times`
    // calls (-1: every one) answer `rc` with the records. A warning rule
    // (SQL_SUCCESS_WITH_INFO) makes the real call first. Calls are named as
    // the members ("execDirect"). `textPart`, when given, limits the rule to
    // statements whose text holds it.
    void fail(const std::string& call, int nth, int times, std::vector<Diagnostic> records, SQLRETURN rc = SQL_ERROR,
              const std::string& textPart = "");
    // The answer of SQLGetInfo for the type: a text, or a number of the
    // given byte width (2 or 4).
    void answerInfo(SQLUSMALLINT type, const std::string& text);
    void answerInfo(SQLUSMALLINT type, std::uint32_t number, int width);
    // Statement texts for which execDirect answers SQL_SUCCESS without the
    // driver (a statement of another database product).
    void acceptStatement(const std::string& text) { accepted.push_back(text); }

    int count(const std::string& call) const;
    // The nth of all calls from now on (whatever their name) answers
    // SQL_ERROR with the records, once; failedCall then names it (with the
    // statement's text, if any).
    void failAny(int nth, std::vector<Diagnostic> records);
    // A COMMIT made to fail rolls the real transaction back, as PostgreSQL
    // ends a transaction whose COMMIT fails (SQLite keeps it open).
    bool failedCommitEndsTransaction = false;
    // The calls made so far, of every name.
    int total() const { return totalCalls; }
    std::string failedCall;
    // Run before and after every call that can fail, with the call's name
    // and the statement text (the prepared one for execute; "COMMIT" or
    // "ROLLBACK" for transact); a hook may make calls of its own elsewhere.
    std::function<void(const std::string& call, const std::string& text)> beforeCall;
    std::function<void(const std::string& call, const std::string& text)> afterCall;
    std::vector<ConnectCall> connects;
    std::vector<ConnectOption> options;
    std::vector<std::pair<SQLUSMALLINT, SQLULEN>> statementOptions;  // in their order
    std::vector<std::string> executed;  // texts of execDirect and prepare
    // Each execDirect with the number of connect calls made before it.
    struct DirectExecution {
        std::string text;
        std::size_t connectsBefore;
    };
    std::vector<DirectExecution> directExecutions;
    // Each freeStmt with its handle and option.
    struct FreedStatement {
        SQLHSTMT stmt;
        SQLUSMALLINT option;
    };
    std::vector<FreedStatement> freedStatements;
    // Connection handles allocated and not yet freed, and connections made
    // and not yet disconnected, through this object.
    int liveConnectionHandles = 0;
    int openLinks = 0;

    SQLRETURN allocConnect(SQLHENV env, SQLHDBC* dbc) override;
    SQLRETURN freeConnect(SQLHDBC dbc) override;
    SQLRETURN setConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) override;
    SQLRETURN driverConnect(SQLHDBC dbc, const std::string& connectString, SQLCHAR* completed,
                            SQLSMALLINT completedSize, SQLSMALLINT* completedLength) override;
    SQLRETURN connect(SQLHDBC dbc, const std::string& dataSource, const std::string& user,
                      const std::string& password) override;
    SQLRETURN disconnect(SQLHDBC dbc) override;
    SQLRETURN transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type) override;
    SQLRETURN getInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length) override;
    SQLRETURN error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                    SQLSMALLINT size, SQLSMALLINT* length) override;
    SQLRETURN prepare(SQLHSTMT stmt, const std::string& text) override;
    SQLRETURN execute(SQLHSTMT stmt) override;
    SQLRETURN execDirect(SQLHSTMT stmt, const std::string& text) override;
    SQLRETURN fetch(SQLHSTMT stmt) override;
    SQLRETURN setStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value) override;
    SQLRETURN getData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                      SQLLEN* length) override;
    SQLRETURN paramData(SQLHSTMT stmt, SQLPOINTER* value) override;
    SQLRETURN freeStmt(SQLHSTMT stmt, SQLUSMALLINT option) override;
    SQLRETURN extendedFetch(SQLHSTMT stmt, SQLUSMALLINT type, SQLLEN row, SQLULEN* rowsFetched,
                            SQLUSMALLINT* rowStatus) override;
    SQLRETURN describeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                          SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision, SQLSMALLINT* scale,
                          SQLSMALLINT* nullable) override;
    SQLRETURN putData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) override;
    SQLRETURN bindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                      SQLLEN* indicator) override;
    SQLRETURN bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                            SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                            SQLLEN bufferLength, SQLLEN* indicator) override;
    SQLRETURN rowCount(SQLHSTMT stmt, SQLLEN* rows) override;
    SQLRETURN numResultCols(SQLHSTMT stmt, SQLSMALLINT* columns) override;
    SQLRETURN cancel(SQLHSTMT stmt) override;
    SQLRETURN statistics(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength, const SQLCHAR* owner,
                         SQLSMALLINT ownerLength, const SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT unique,
                         SQLUSMALLINT accuracy) override;
    SQLRETURN primaryKeys(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength, const SQLCHAR* owner,
                          SQLSMALLINT ownerLength, const SQLCHAR* table, SQLSMALLINT tableLength) override;

private:
    struct Rule {
        std::string call;
        int first;
        int times;
        std::vector<Diagnostic> records;
        SQLRETURN rc;
        std::string textPart;
    };
    struct Answer {
        std::string text;
        std::uint32_t number = 0;
        int width = 0;  // 0: text
    };

    // Counts the call, forgets the injected records of the handle (every
    // call starts with fresh diagnostics) and gives the rule that fires.
    const Rule* enter(const std::string& call, void* handle, const std::string& text = "");
    template <class Real>
    SQLRETURN run(const std::string& call, void* handle, Real&& real, const std::string& text = "");

    std::vector<Rule> rules;
    int totalCalls = 0;
    int anyFailAt = 0;  // 0: none
    Rule anyRule;
    std::map<void*, std::string> preparedTexts;
    std::map<std::string, int> counts;
    std::map<void*, std::deque<Diagnostic>> injected;
    std::map<SQLUSMALLINT, Answer> answers;
    std::vector<std::string> accepted;
};

}  // namespace odbctest
