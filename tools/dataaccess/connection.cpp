// Running statements on an ODBC data source, and writing user data sources.
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include "dataaccess/dataaccess.h"

namespace qyx::dataaccess {

Connection::~Connection()
{
    std::string ignored;
    close(ignored);
}

bool Connection::open(const std::string& connectText, std::string& error)
{
    // A connection still open is dropped first. The clear that follows discards any failure of
    // that close, so the text speaks only of the new attempt.
    close(error);
    error.clear();
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        error = "ODBC environment could not be allocated";
        return false;
    }
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The member owns the handle from here on, so the failure paths below can release it through
    // close().
    env_ = env;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        error = firstDiagnostic(SQL_HANDLE_ENV, env, "ODBC connection could not be allocated");
        std::string ignored;
        close(ignored);
        return false;
    }
    // The cursor library only where the driver needs it.
    SQLSetConnectAttr(dbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_IF_NEEDED), 0);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectText.c_str())),
                                          SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error = firstDiagnostic(SQL_HANDLE_DBC, dbc, "ODBC connection failed");
        // dbc_ is still null, so close() would not free this handle. It goes by hand, after its
        // diagnostic has been read and before the environment it belongs to. The separate text is
        // there because close() clears the one it is given.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        std::string ignored;
        close(ignored);
        return false;
    }
    dbc_ = dbc;
    return true;
}

bool Connection::execute(const std::string& sql, std::string& error)
{
    error.clear();
    if (dbc_ == nullptr) {
        error = "Connection is not open";
        return false;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
        error = firstDiagnostic(SQL_HANDLE_DBC, dbc_, "ODBC statement could not be allocated");
        return false;
    }
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // An UPDATE or DELETE that matches no row returns SQL_NO_DATA, which counts as success here.
    const bool done = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    // The diagnostic belongs to the statement handle and is gone once that is freed.
    if (!done) error = firstDiagnostic(SQL_HANDLE_STMT, stmt, "ODBC statement failed");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return done;
}

// A failed disconnect makes the result false but does not stop the rest: both members end up null,
// so a second call does nothing and returns true.
bool Connection::close(std::string& error)
{
    error.clear();
    bool done = true;
    if (dbc_ != nullptr) {
        if (!SQL_SUCCEEDED(SQLDisconnect(dbc_))) {
            error = firstDiagnostic(SQL_HANDLE_DBC, dbc_, "ODBC disconnect failed");
            done = false;
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = nullptr;
    }
    if (env_ != nullptr) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
    }
    return done;
}

namespace {

std::string installerError(const char* fallback)
{
    DWORD code = 0;
    char text[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    // Asks for the first installer record; any result but SQL_SUCCESS, or an empty text, gives the
    // fallback.
    if (SQLInstallerError(1, &code, text, sizeof text, &length) == SQL_SUCCESS && text[0] != '\0') return text;
    return fallback;
}

}  // namespace

bool writeDataSource(const std::string& name, const std::string& driver,
                     const std::vector<std::pair<std::string, std::string>>& attributes, std::string& error)
{
    error.clear();
    // The driver entry comes first, then the attributes in the caller's order. A failure part way
    // leaves the entries already written in place.
    if (!SQLWriteDSNToIni(name.c_str(), driver.c_str())) {
        error = installerError("SQLWriteDSNToIni failed");
        return false;
    }
    for (const auto& [key, value] : attributes) {
        if (!SQLWritePrivateProfileString(name.c_str(), key.c_str(), value.c_str(), "odbc.ini")) {
            error = installerError("SQLWritePrivateProfileString failed");
            return false;
        }
    }
    return true;
}

}  // namespace qyx::dataaccess
