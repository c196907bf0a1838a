/*
 * Passes ODBC calls on to NDbOdbcCalls while recording them and, on request, failing chosen ones
 * with made-up diagnostics. Most calls go through run, which asks enter for a matching rule and
 * then either makes the real call or stores the rule's records under the handle. The error method
 * later hands those records out one by one, in place of the driver's. Rules count from the moment
 * they are added, so a test sets them up just before the step that is to fail. Calls to freeStmt
 * and freeConnect bypass run and cannot be made to fail.
 */
#include "faulty_calls.h"

#include <algorithm>
#include <cstring>

namespace odbctest {

void FaultyCalls::fail(const std::string& call, int nth, int times, std::vector<Diagnostic> records, SQLRETURN rc,
                       const std::string& textPart)
{
    // After three execDirect calls, nth 1 gives a first call of 4. With times 1 the rule covers
    // call 4 alone, with 2 calls 4 and 5, and a negative value has no end. Calls whose text lacks
    // textPart still use up the numbers.
    rules.push_back({call, count(call) + nth, times, std::move(records), rc, textPart});
}

// Width 0 marks the answer as text for getInfo.
void FaultyCalls::answerInfo(SQLUSMALLINT type, const std::string& text) { answers[type] = {text, 0, 0}; }

void FaultyCalls::answerInfo(SQLUSMALLINT type, std::uint32_t number, int width)
{
    // The width is the number of bytes getInfo writes, 2 or 4. Any other value would be treated as
    // a text answer, which is empty here.
    answers[type] = {"", number, width};
}

int FaultyCalls::count(const std::string& call) const
{
    auto it = counts.find(call);
    // A call not yet made counts as 0, so a rule can be added before the first one.
    return it == counts.end() ? 0 : it->second;
}

void FaultyCalls::failAny(int nth, std::vector<Diagnostic> records)
{
    // Counts across all kinds of call that pass through enter: after ten of them, nth 1 hits the
    // eleventh, whatever it is. There is one such slot, so a second failAny replaces the first.
    anyFailAt = totalCalls + nth;
    anyRule = {"", 0, 1, std::move(records), SQL_ERROR, ""};
    // Stays empty until the failure strikes, which tells a test whether the chosen call was
    // reached at all.
    failedCall.clear();
}

const FaultyCalls::Rule* FaultyCalls::enter(const std::string& call, void* handle, const std::string& text)
{
    const int n = ++counts[call];
    // Diagnostics belong to the latest call on a handle, so records left by an earlier failure
    // must not show up after this one.
    injected.erase(handle);
    // The comparison is for equality, so this failure strikes once, and it goes before the rules.
    if (++totalCalls == anyFailAt) {
        failedCall = text.empty() ? call : call + " " + text;
        return &anyRule;
    }
    // The first rule added that fits wins, even if a later one is more specific.
    for (const Rule& rule : rules) {
        if (rule.call != call || n < rule.first) continue;
        // With first 4 and times 2, calls 4 and 5 pass and call 6 is skipped, as 6 >= 4 + 2.
        if (rule.times >= 0 && n >= rule.first + rule.times) continue;
        if (!rule.textPart.empty() && text.find(rule.textPart) == std::string::npos) continue;
        return &rule;
    }
    return nullptr;
}

template <class Real>
SQLRETURN FaultyCalls::run(const std::string& call, void* handle, Real&& real, const std::string& text)
{
    // Comes before enter, so a rule added by the hook can already apply to this call, and adding
    // it cannot move the rule that enter returns a pointer to.
    if (beforeCall) beforeCall(call, text);
    const Rule* rule = enter(call, handle, text);
    SQLRETURN rc = SQL_SUCCESS;
    if (rule == nullptr) {
        rc = real();
    } else {
        // A warning accompanies work that was done, so the real call is made first. For an
        // injected error the driver is not called, and output arguments stay as the caller left
        // them.
        if (rule->rc == SQL_SUCCESS_WITH_INFO) rc = real();
        if (rule->rc == SQL_SUCCESS_WITH_INFO && rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            // The real call failed: its own diagnostics stand.
        } else {
            // An entry is made even when the rule has no records; error then reports no more data
            // instead of asking the driver.
            injected[handle] = std::deque<Diagnostic>(rule->records.begin(), rule->records.end());
            rc = rule->rc;
        }
    }
    if (afterCall) afterCall(call, text);
    return rc;
}

SQLRETURN FaultyCalls::allocConnect(SQLHENV env, SQLHDBC* dbc)
{
    // There is no connection handle yet, so injected records are kept under the environment, where
    // the caller has to read them.
    const SQLRETURN rc = run("allocConnect", env, [&] { return NDbOdbcCalls::allocConnect(env, dbc); });
    if (SQL_SUCCEEDED(rc)) ++liveConnectionHandles;
    return rc;
}

SQLRETURN FaultyCalls::freeConnect(SQLHDBC dbc)
{
    // Goes straight to the driver, so no rule can keep a handle alive and spoil the count.
    const SQLRETURN rc = NDbOdbcCalls::freeConnect(dbc);
    if (SQL_SUCCEEDED(rc)) --liveConnectionHandles;
    return rc;
}

SQLRETURN FaultyCalls::setConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value)
{
    options.push_back({dbc, option, value});
    return run("setConnectOption", dbc, [&] { return NDbOdbcCalls::setConnectOption(dbc, option, value); });
}

SQLRETURN FaultyCalls::driverConnect(SQLHDBC dbc, const std::string& connectString, SQLCHAR* completed,
                                     SQLSMALLINT completedSize, SQLSMALLINT* completedLength)
{
    // Recorded before the outcome is known, so refused attempts are listed too and a reconnect
    // appears as a further entry.
    connects.push_back({dbc, "", "", "", connectString});
    const SQLRETURN rc = run("driverConnect", dbc, [&] {
        return NDbOdbcCalls::driverConnect(dbc, connectString, completed, completedSize, completedLength);
    });
    if (SQL_SUCCEEDED(rc)) ++openLinks;
    return rc;
}

SQLRETURN FaultyCalls::connect(SQLHDBC dbc, const std::string& dataSource, const std::string& user,
                               const std::string& password)
{
    connects.push_back({dbc, dataSource, user, password, ""});
    const SQLRETURN rc = run("connect", dbc, [&] { return NDbOdbcCalls::connect(dbc, dataSource, user, password); });
    if (SQL_SUCCEEDED(rc)) ++openLinks;
    return rc;
}

SQLRETURN FaultyCalls::disconnect(SQLHDBC dbc)
{
    const SQLRETURN rc = run("disconnect", dbc, [&] { return NDbOdbcCalls::disconnect(dbc); });
    // Lowered only on success: after an injected failure the driver is still connected, and the
    // link still counts as open.
    if (SQL_SUCCEEDED(rc)) --openLinks;
    return rc;
}

SQLRETURN FaultyCalls::transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type)
{
    // The type is passed as text, so a rule with the text part COMMIT fails commits and lets
    // rollbacks through.
    const SQLRETURN rc = run(
        "transact", dbc, [&] { return NDbOdbcCalls::transact(env, dbc, type); },
        type == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
    // An injected failure does not reach the driver, whose transaction is then still open. The
    // rollback plays a database that ends the transaction when its commit fails.
    if (type == SQL_COMMIT && rc == SQL_ERROR && failedCommitEndsTransaction) {
        // Keeps the injected records of the handle for SQLError.
        NDbOdbcCalls::transact(env, dbc, SQL_ROLLBACK);
    }
    return rc;
}

SQLRETURN FaultyCalls::getInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length)
{
    auto answer = answers.find(type);
    if (answer == answers.end()) {
        return run("getInfo", dbc, [&] { return NDbOdbcCalls::getInfo(dbc, type, value, size, length); });
    }
    // Called for its count and to drop old records of the handle; the prepared answer is given
    // whatever the rules say.
    enter("getInfo", dbc);
    const Answer& a = answer->second;
    if (a.width == 2) {
        // Narrowed before copying, because the first two bytes of the 32-bit number would be the
        // wrong half on a big-endian machine.
        const auto v = static_cast<std::uint16_t>(a.number);
        std::memcpy(value, &v, sizeof v);
        if (length) *length = 2;
    } else if (a.width == 4) {
        std::memcpy(value, &a.number, sizeof a.number);
        if (length) *length = 4;
    } else {
        // The size includes the closing NUL: with size 4, "abcdef" is written as "abc", the length
        // is reported as 6 and the result is SQL_SUCCESS_WITH_INFO, as ODBC does for cut text.
        const std::size_t n = std::min(a.text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(value, a.text.data(), n);
        static_cast<char*>(value)[n] = 0;
        if (length) *length = static_cast<SQLSMALLINT>(a.text.size());
        if (n < a.text.size()) return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

SQLRETURN FaultyCalls::error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                             SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length)
{
    // Picks the most specific handle given, which must be the one the failing call was made on,
    // since run stored the records under it.
    void* handle = stmt != SQL_NULL_HSTMT ? stmt : dbc != SQL_NULL_HDBC ? dbc : env;
    auto it = injected.find(handle);
    if (it == injected.end()) return NDbOdbcCalls::error(env, dbc, stmt, state, native, message, size, length);
    if (it->second.empty()) return SQL_NO_DATA_FOUND;  // the driver was not asked: nothing more
    const Diagnostic d = it->second.front();
    // Each read uses up one record, so a caller's loop over the diagnostics comes to an end.
    it->second.pop_front();
    // Six bytes hold the five characters of an SQLSTATE and the NUL.
    std::snprintf(reinterpret_cast<char*>(state), 6, "%s", d.state.c_str());
    if (native) *native = d.native;
    std::snprintf(reinterpret_cast<char*>(message), static_cast<std::size_t>(size), "%s", d.message.c_str());
    if (length) *length = static_cast<SQLSMALLINT>(d.message.size());
    return SQL_SUCCESS;
}

SQLRETURN FaultyCalls::prepare(SQLHSTMT stmt, const std::string& text)
{
    executed.push_back(text);
    // Kept because execute receives no text: rules and hooks for it are given the text last
    // prepared on the same handle.
    preparedTexts[stmt] = text;
    return run(
        "prepare", stmt, [&] { return NDbOdbcCalls::prepare(stmt, text); }, text);
}

SQLRETURN FaultyCalls::execute(SQLHSTMT stmt)
{
    const auto prepared = preparedTexts.find(stmt);
    return run(
        "execute", stmt, [&] { return NDbOdbcCalls::execute(stmt); },
        prepared != preparedTexts.end() ? prepared->second : std::string());
}

SQLRETURN FaultyCalls::execDirect(SQLHSTMT stmt, const std::string& text)
{
    executed.push_back(text);
    // The number of connects so far tells on which connection the text ran: 1 after the first
    // connect, 2 after one reconnect.
    directExecutions.push_back({text, connects.size()});
    // A text on this list, matched as a whole, succeeds without reaching the driver, so the
    // statement has no result to fetch. It is still counted and recorded.
    if (std::find(accepted.begin(), accepted.end(), text) != accepted.end()) {
        enter("execDirect", stmt, text);
        return SQL_SUCCESS;
    }
    return run(
        "execDirect", stmt, [&] { return NDbOdbcCalls::execDirect(stmt, text); }, text);
}

SQLRETURN FaultyCalls::fetch(SQLHSTMT stmt)
{
    // No text is passed here or in the other calls without one, so a rule with a text part does
    // not match them.
    return run("fetch", stmt, [&] { return NDbOdbcCalls::fetch(stmt); });
}

SQLRETURN FaultyCalls::setStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value)
{
    statementOptions.emplace_back(option, value);
    return run("setStmtOption", stmt, [&] { return NDbOdbcCalls::setStmtOption(stmt, option, value); });
}

SQLRETURN FaultyCalls::getData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                               SQLLEN* length)
{
    return run("getData", stmt, [&] { return NDbOdbcCalls::getData(stmt, column, cType, buffer, size, length); });
}

SQLRETURN FaultyCalls::paramData(SQLHSTMT stmt, SQLPOINTER* value)
{
    return run("paramData", stmt, [&] { return NDbOdbcCalls::paramData(stmt, value); });
}

SQLRETURN FaultyCalls::freeStmt(SQLHSTMT stmt, SQLUSMALLINT option)
{
    freedStatements.push_back({stmt, option});
    // The driver may reuse a dropped handle's value for a new statement, which must not inherit
    // these records.
    injected.erase(stmt);
    return NDbOdbcCalls::freeStmt(stmt, option);
}

SQLRETURN FaultyCalls::extendedFetch(SQLHSTMT stmt, SQLUSMALLINT type, SQLLEN row, SQLULEN* rowsFetched,
                                     SQLUSMALLINT* rowStatus)
{
    // An injected error leaves the row count and the row states unwritten, so callers must look at
    // the return code first.
    return run("extendedFetch", stmt,
               [&] { return NDbOdbcCalls::extendedFetch(stmt, type, row, rowsFetched, rowStatus); });
}

SQLRETURN FaultyCalls::describeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                   SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision,
                                   SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return run("describeCol", stmt, [&] {
        return NDbOdbcCalls::describeCol(stmt, column, name, size, nameLength, sqlType, precision, scale, nullable);
    });
}

SQLRETURN FaultyCalls::putData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length)
{
    return run("putData", stmt, [&] { return NDbOdbcCalls::putData(stmt, data, length); });
}

SQLRETURN FaultyCalls::bindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                               SQLLEN bufferLength, SQLLEN* indicator)
{
    return run("bindCol", stmt,
               [&] { return NDbOdbcCalls::bindCol(stmt, column, cType, buffer, bufferLength, indicator); });
}

SQLRETURN FaultyCalls::bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                     SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                                     SQLLEN bufferLength, SQLLEN* indicator)
{
    // When a rule fails this call, the driver does not learn of the buffer, and an earlier binding
    // of the same number stays in force.
    return run("bindParameter", stmt, [&] {
        return NDbOdbcCalls::bindParameter(stmt, number, ioType, cType, sqlType, precision, scale, buffer,
                                           bufferLength, indicator);
    });
}

SQLRETURN FaultyCalls::rowCount(SQLHSTMT stmt, SQLLEN* rows)
{
    return run("rowCount", stmt, [&] { return NDbOdbcCalls::rowCount(stmt, rows); });
}

SQLRETURN FaultyCalls::numResultCols(SQLHSTMT stmt, SQLSMALLINT* columns)
{
    return run("numResultCols", stmt, [&] { return NDbOdbcCalls::numResultCols(stmt, columns); });
}

SQLRETURN FaultyCalls::cancel(SQLHSTMT stmt)
{
    // Like other calls through run, this drops the statement's injected records, so an error has
    // to be read before cancelling.
    return run("cancel", stmt, [&] { return NDbOdbcCalls::cancel(stmt); });
}

SQLRETURN FaultyCalls::statistics(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                  const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                  SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy)
{
    return run("statistics", stmt, [&] {
        return NDbOdbcCalls::statistics(stmt, qualifier, qualifierLength, owner, ownerLength, table, tableLength,
                                        unique, accuracy);
    });
}

SQLRETURN FaultyCalls::primaryKeys(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                   const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                   SQLSMALLINT tableLength)
{
    return run("primaryKeys", stmt, [&] {
        return NDbOdbcCalls::primaryKeys(stmt, qualifier, qualifierLength, owner, ownerLength, table, tableLength);
    });
}

}  // namespace odbctest
