/*
 * Fetches one ODBC diagnostic record and hands it on as plain strings. The reader's member buffers
 * take the driver's output and are reused by each read, on the shared process reader too, so the
 * results are copied out before the call returns. The message is masked before either the caller
 * or the trace sees it.
 */
#include "odbc/sql_error.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/trace.h"
#include "odbc/odbc_calls.h"

NDbSqlError& NDbSqlError::processReader()
{
    static NDbSqlError reader;
    return reader;
}

std::string maskSecretsIn(std::string text, std::span<const std::string> secrets)
{
    // What reached the driver ends at a NUL. The longest secret goes first:
    // a shorter one inside it would otherwise leave the rest in clear.
    std::vector<std::string_view> parts;
    for (const std::string& secret : secrets) {
        const std::string_view part = std::string_view(secret).substr(0, secret.find('\0'));
        if (!part.empty()) parts.push_back(part);
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view secret : parts) {
        const std::string stars = maskSecret(secret);
        // The search goes on behind the stars just written; a secret that itself consists of "*"
        // would otherwise match its own replacement forever.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + stars.size())) {
            text.replace(at, secret.size(), stars);
        }
    }
    return text;
}

std::int32_t NDbSqlError::read(NDbOdbcCalls& odbc, SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, std::string& state,
                               std::string& message, std::int32_t* native, std::span<const std::string> secrets)
{
    // The buffers still hold the previous record, and a driver may leave them untouched when it
    // has none to give, so stale text must go first.
    sqlState[0] = 0;
    errorMessage[0] = 0;
    nativeError = 0;
    messageLength = 0;
    const SQLRETURN rc =
        odbc.error(henv, hdbc, hstmt, sqlState, &nativeError, errorMessage, messageSize, &messageLength);
    state.assign(reinterpret_cast<const char*>(sqlState), ::strnlen(reinterpret_cast<const char*>(sqlState), 6));
    message = maskSecretsIn(std::string(reinterpret_cast<const char*>(errorMessage),
                                        ::strnlen(reinterpret_cast<const char*>(errorMessage), bufferSize)),
                            secrets);
    if (native != nullptr) *native = nativeError;
    QYX_TRACE(2, "SQLError(): retcode: " << rc << ", on cursor: " << static_cast<const void*>(hstmt) << ", szSqlState: "
                                         << state << ", native: " << nativeError << ", message:\n\t" << message);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return 1;
    if (rc == SQL_NO_DATA_FOUND) return 2;
    return 0;
}
