#include "odbc/sql_error.h"

#include <cstring>

#include "foundation/trace.h"
#include "odbc/odbc_calls.h"

NDbSqlError& NDbSqlError::processReader()
{
    static NDbSqlError reader;
    return reader;
}

std::string maskSecretsIn(std::string text, std::span<const std::string> secrets)
{
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        const std::string stars = maskSecret(secret);
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + stars.size())) {
            text.replace(at, secret.size(), stars);
        }
    }
    return text;
}

std::int32_t NDbSqlError::read(NDbOdbcCalls& odbc, SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, std::string& state,
                               std::string& message, std::int32_t* native, std::span<const std::string> secrets)
{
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
