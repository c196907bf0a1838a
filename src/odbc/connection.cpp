// NDbClass: construction, the connect sequence with the recognition of the
// database product and its presettings, reconnecting, disconnecting, the
// error classification of the drivers and the library hook.
#include "odbc/connection.h"

#include <sys/resource.h>

#include <array>
#include <cstring>

#include "foundation/connection_string.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/domain.h"
#include "odbc/connection_internal.h"
#include "odbc/odbc_settings.h"
#include "odbc/session_link.h"
#include "odbc/sql_error.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbClass, NBaObject, 0xFFFF)

namespace {

constexpr SQLSMALLINT infoTextRoom = 256;
// The completed connection string: room for 512 characters.
constexpr SQLSMALLINT completedRoom = 513;

const char* const oracleDateFormatStatement = "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'";

// Connection options of SQL Server drivers.
constexpr SQLUSMALLINT SQL_PRESERVE_CURSORS_OPTION = 1204;
constexpr SQLULEN SQL_PC_ON_VALUE = 1;
constexpr SQLUSMALLINT SQL_USE_PROCEDURE_FOR_PREPARE_OPTION = 1202;
constexpr SQLULEN SQL_UP_OFF_VALUE = 0;

std::string textOf(const SQLCHAR* buffer, std::size_t room)
{
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, ::strnlen(text, room));
}

}  // namespace

// --- Construction -----------------------------------------------------------

NDbClass::NDbClass(NDbOdbcCalls& calls_) : calls(calls_) {}

NDbClass::~NDbClass()
{
    // The statements of the cached sets are dropped while their handles live.
    statmSets.removeAll();
    blobStatmSet.reset();
    releaseHandles(true);
}

void NDbClass::releaseHandles(bool rollback) noexcept
{
    if (hdbc != SQL_NULL_HDBC) {
        if (linkOpen) {
            if (rollback) calls.transact(henv, hdbc, SQL_ROLLBACK);
            calls.disconnect(hdbc);
        }
        calls.freeConnect(hdbc);
        hdbc = SQL_NULL_HDBC;
    }
    linkOpen = false;
    for (SQLHDBC retired : retiredConnections) {
        calls.disconnect(retired);
        calls.freeConnect(retired);
    }
    retiredConnections.clear();
    if (henv != SQL_NULL_HENV) {
        calls.freeEnv(henv);
        henv = SQL_NULL_HENV;
    }
}

// --- Recognition ------------------------------------------------------------

std::int32_t NDbClass::dbmsKindOf(std::string_view name) noexcept
{
    if (name == "Microsoft SQL Server") return DbmsSqlServer;
    if (name == "Informix" || name == "INFORMIX") return DbmsInformix;
    if (name.substr(0, 6) == "Oracle") return DbmsOracle;
    if (name == "ACCESS") return DbmsAccess;
    if (name == "Sybase SQL Anywhere") return DbmsSqlAnywhere;
    return DbmsNotRecognised;
}

std::int32_t NDbClass::driverPresetOf(std::string_view name) noexcept
{
    if (name == "SQLite") return PresetSQLite;
    if (name == "PostgreSQL") return PresetPostgreSQL;
    return PresetNone;
}

// --- Connect ----------------------------------------------------------------

std::int32_t NDbClass::connect(NDbSessionLink* session_, const std::string& dataSource_, const std::string& user,
                               const std::string& password, const std::string& connectString_)
{
    session = session_;
    // A connect refused because the object is connected already must not
    // give back the handles of that connection.
    const bool connectedBefore = henv != SQL_NULL_HENV;
    try {
        return doConnect(dataSource_, user, password, connectString_);
    } catch (const NDbException& exception) {
        // The report reads the driver's diagnostic through the handles, so
        // they are given back only after it, whether it returns or raises.
        struct Release {
            NDbClass& connection;
            bool keep;
            ~Release()
            {
                if (keep) return;
                connection.statmSets.removeAll();
                connection.releaseHandles(true);
            }
        } release{*this, connectedBefore};
        reportDbException(exception);
        return 0;
    } catch (...) {
        if (!connectedBefore) {
            statmSets.removeAll();
            releaseHandles(true);
        }
        throw;
    }
}

std::int32_t NDbClass::makeConnectString(const std::vector<std::pair<std::string, std::string>>& attributes,
                                         std::string& result)
{
    result.clear();
    std::int32_t position = 0;
    for (const auto& [keyword, value] : attributes) {
        ++position;
        // A keyword that is none is not named: it may hold what was meant as
        // a value.
        if (!isPlainConnectionKeyword(keyword)) {
            result.clear();
            createTextStatus("Db Error", "NDbClass::makeConnectString(): The keyword of attribute " +
                                             std::to_string(position) +
                                             " is empty or holds one of the characters '=', ';', '{', '}', a blank "
                                             "or a NUL and cannot be put into a connection string. Nothing was "
                                             "connected.");
            return 0;
        }
        if (value.find('\0') != std::string::npos) {
            result.clear();
            createTextStatus("Db Error", "NDbClass::makeConnectString(): The value of " + keyword +
                                             " holds a NUL character, where the driver manager would end the "
                                             "connection string. Nothing was connected.");
            return 0;
        }
        if (!isPlainConnectionValue(value)) {
            result.clear();
            createTextStatus("Db Error", "NDbClass::makeConnectString(): The value of " + keyword +
                                             " holds one of the characters ';', '{' and '}' and cannot be put into "
                                             "a connection string. Nothing was connected.");
            return 0;
        }
        if (!result.empty()) result += ';';
        result += keyword + "=" + value;
    }
    return 1;
}

std::int32_t NDbClass::doConnect(const std::string& dataSource_, const std::string& user, const std::string& password,
                                 const std::string& connectString_)
{
    // One connection per object: a second connect would lose the handles.
    if (henv != SQL_NULL_HENV) QYX_DB_THROW(NDbException::DatabaseFailure);

    describedBind = 1;
    if (std::optional<std::int32_t> value = readOdbcSetting("Described Bind")) {
        QYX_TRACE(2, "NDbClass::doConnect: 'Described Bind' registry setting ("
                         << *value << ") overrules determined value (" << 1 << ").");
        describedBind = *value != 0 ? 1 : 0;
    }

    bufErrorPending = 0;
    transNumber = 0;
    blobAttrName.clear();
    blobReadAttrName.clear();
    blobStatmSet.reset();

    // With a data source name the login and the password go to SQLConnect
    // as arguments of their own, so that no value can change what a
    // connection string would say. A password is sent only with a login.
    linkDataSource = dataSource_;
    linkUser = user;
    linkPassword = user.empty() ? std::string() : password;
    linkConnectString = connectString_;
    // Driver messages may echo any of them, trimmed or not.
    secrets.clear();
    addSecretForms(password, secrets);
    addSecretForms(user, secrets);
    for (std::string& form : connectionStringSecrets(connectString_)) secrets.push_back(std::move(form));

    {
        DiagScope scope(*this, DiagSource::Connection, nullptr);
        lastRetCode = calls.allocEnv(&henv);
        if (lastRetCode != SQL_SUCCESS) {
            henv = SQL_NULL_HENV;
            QYX_DB_THROW(NDbException::DatabaseFailure);
        }
        lastRetCode = calls.allocConnect(henv, &hdbc);
        if (lastRetCode != SQL_SUCCESS) {
            hdbc = SQL_NULL_HDBC;
            QYX_DB_THROW(NDbException::DatabaseFailure);
        }
    }

    setConnectOptions();
    openLink();

    outerJoinType = 0;
    likeEscapeForm = NBwConnectionLink::LikeEscapeOdbc;
    dbmsKind = DbmsNotRecognised;
    driverPreset = PresetNone;
    tableOwnerUsage = 1;
    columnStandIns.clear();
    dbmsName.clear();
    {
        SQLCHAR name[infoTextRoom] = {};
        SQLSMALLINT length = 0;
        lastRetCode = calls.getInfo(hdbc, SQL_DBMS_NAME, name, infoTextRoom, &length);
        if (lastRetCode != SQL_SUCCESS) {
            QYX_TRACE(2, "SQLGetInfo(SQL_DBMS_NAME) does NOT return SQL_SUCCESS. This is IGNORED");
        } else {
            dbmsName = textOf(name, sizeof name);
            QYX_TRACE(5, "NDbClass::doConnect(): SQLGetInfo(SQL_DBMS_NAME): " << dbmsName);
            dbmsKind = dbmsKindOf(dbmsName);
            driverPreset = driverPresetOf(dbmsName);
        }
    }

    // The probe runs on the link that stays.
    if (driverPreset == PresetSQLite) adoptSqliteBusyTimeout();
    checkInfo();
    setOptions();
    applyPresettings();

    dataSource = dataSource_;
    inTransaction = 0;
    linkLostInTransaction = false;
    stmtCount = 0;
    literalQuote = "'";
    return 1;
}

void NDbClass::openLink()
{
    DiagScope scope(*this, DiagSource::Connection, nullptr);
    const char* callName = "SQLDriverConnect";
    if (linkConnectString.empty()) {
        callName = "SQLConnect";
        lastRetCode = calls.connect(hdbc, linkDataSource, linkUser, linkPassword);
        if (succeeded(lastRetCode)) connectString = "DSN=" + linkDataSource;
    } else {
        SQLCHAR completed[completedRoom] = {};
        SQLSMALLINT length = 0;
        lastRetCode = calls.driverConnect(hdbc, linkConnectString, completed, completedRoom, &length);
        if (succeeded(lastRetCode)) connectString = textOf(completed, sizeof completed);
    }
    if (lastRetCode == SQL_SUCCESS) {
        linkOpen = true;
    } else if (lastRetCode == SQL_SUCCESS_WITH_INFO) {
        linkOpen = true;
        drainConnectMessages(callName);
    } else {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
}

void NDbClass::drainConnectMessages(const char* callName)
{
    std::string state;
    std::string message;
    while (doGetBufSqlError(state, message) == 1) {
        QYX_TRACE(2, "NDbClass::doConnect: " << callName << " returned SUCCESS_WITH_INFO. Ignoring message:"
                                             << "\n"
                                             << message);
        bufErrorPending = 0;
    }
    bufErrorPending = 0;
}

// --- Presettings ------------------------------------------------------------

void NDbClass::applyPresettings()
{
    if (dbmsKind != DbmsNotRecognised || driverPreset != PresetNone) {
        QYX_TRACE(2, "DBMS recognized as <" << dbmsName << ">, specific (pre)settings:");
    } else {
        QYX_TRACE(2, "DBMS <" << dbmsName << "> not recognized, no specific (pre)settings:");
    }

    switch (dbmsKind) {
    case DbmsInformix:
        QYX_TRACE(2, "\tInformix Outer Join Syntax");
        outerJoinType = 1;
        likeEscapeForm = NBwConnectionLink::LikeEscapeSql;
        break;
    case DbmsSqlServer:
        QYX_TRACE(2, "\tSQL_PRESERVE_CURSORS: SQL_PC_ON");
        doSQLSetConnectOption(hdbc, SQL_PRESERVE_CURSORS_OPTION, SQL_PC_ON_VALUE);
        cursorCommitBehavior = SQL_CB_PRESERVE;
        cursorRollbackBehavior = SQL_CB_PRESERVE;
        QYX_TRACE(2, "\tSQL Server Outer Join Syntax");
        outerJoinType = 2;
        applySqlServerVersionCheck();
        break;
    case DbmsOracle:
        applyOraclePresetting();
        likeEscapeForm = NBwConnectionLink::LikeEscapeSql;
        break;
    case DbmsAccess: QYX_TRACE(2, "\tNone"); break;
    case DbmsSqlAnywhere:
        QYX_TRACE(2, "\tSQL Anywhere (=SQL Server) Outer Join Syntax");
        outerJoinType = 2;
        likeEscapeForm = NBwConnectionLink::LikeEscapeSql;
        break;
    default:
        switch (driverPreset) {
        case PresetSQLite: applySqlitePresetting(); break;
        case PresetPostgreSQL: applyPostgreSqlPresetting(); break;
        default: QYX_TRACE(2, "\tNone."); break;
        }
        break;
    }
}

void NDbClass::applySqlServerVersionCheck()
{
    SQLCHAR version[infoTextRoom] = {};
    SQLSMALLINT length = 0;
    lastRetCode = calls.getInfo(hdbc, SQL_DBMS_VER, version, infoTextRoom, &length);
    if (lastRetCode != SQL_SUCCESS) {
        QYX_TRACE(2, "SQLGetInfo(SQL_DBMS_VER) does NOT return SQL_SUCCESS. This is IGNORED");
        return;
    }
    const std::string text = textOf(version, sizeof version);
    QYX_TRACE(5, "NDbClass::doConnect(): SQLGetInfo(SQL_DBMS_VER): " << text);
    const std::size_t at = text.find("6.5");
    if (at == 0 || at == 1) {
        QYX_TRACE(2, "\tSQL_USE_PROCEDURE_FOR_PREPARE: SQL_UP_OFF");
        doSQLSetConnectOption(hdbc, SQL_USE_PROCEDURE_FOR_PREPARE_OPTION, SQL_UP_OFF_VALUE);
    }
}

void NDbClass::runPresettingStatement(const std::string& text, std::string* answer)
{
    OwnStatement stmt(*this);
    if (stmt.allocate() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    lastRetCode = calls.execDirect(stmt.handle(), text);
    if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
    if (answer != nullptr) {
        answer->clear();
        lastRetCode = calls.fetch(stmt.handle());
        if (lastRetCode == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
        if (succeeded(lastRetCode)) {
            SQLCHAR value[infoTextRoom] = {};
            SQLLEN indicator = 0;
            lastRetCode = calls.getData(stmt.handle(), 1, SQL_C_CHAR, value, infoTextRoom, &indicator);
            if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
            if (indicator != SQL_NULL_DATA) *answer = textOf(value, sizeof value);
        }
    }
    if (stmt.drop() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

template <class Statements>
void NDbClass::runCommitted(Statements&& statements)
{
    if (!succeeded(doSQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON))) {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
    statements();
    if (!succeeded(doSQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF))) {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
}

void NDbClass::applyOraclePresetting()
{
    QYX_TRACE(2, oracleDateFormatStatement);
    runPresettingStatement(oracleDateFormatStatement);
    if (driverName == "SQO32_73.DLL") {
        doSQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
        if (supportsInteger == 0) {
            QYX_TRACE(2, "Assuming SQL_INTEGER is a supported type");
            supportsInteger = 1;
        }
        if (qualifierUsage != 0) {
            QYX_TRACE(2, "Assuming no use of qualifiers.");
            qualifierUsage = 0;
            if (std::optional<std::int32_t> value = readOdbcSetting("Qualifier Usage")) {
                QYX_TRACE(2, "NDbClass::checkInfo: 'Qualifier Usage' registry setting ("
                                 << *value << ") overrules determined value (" << 0 << ").");
                qualifierUsage = static_cast<std::uint32_t>(*value);
            }
        }
    }
    QYX_TRACE(2, "\tOracle Outer Join Syntax");
    outerJoinType = 3;
}

void NDbClass::applySqlitePresetting()
{
    // The driver repeats a statement that meets a lock for its Timeout (the
    // connection's busy timeout, see adoptSqliteBusyTimeout); SQLite's own
    // busy handler would wait before each try as well.
    QYX_TRACE(2, "\tBusy timeout: the driver's Timeout");
    QYX_TRACE(2, "\tPRAGMA busy_timeout = 0");
    QYX_TRACE(2, "\tPRAGMA journal_mode = WAL");
    // LIKE tells capitals from small letters, as on the other databases
    // and as "=" does, so that a wildcard selection finds the same objects
    // everywhere.
    QYX_TRACE(2, "\tPRAGMA case_sensitive_like = ON");
    runCommitted([&] {
        runPresettingStatement("PRAGMA busy_timeout = 0");
        runPresettingStatement("PRAGMA journal_mode = WAL");
        runPresettingStatement("PRAGMA case_sensitive_like = ON");
    });
    QYX_TRACE(2, "\tWrite lock at the start of a transaction");
    QYX_TRACE(2, "\tNo table owner");
    tableOwnerUsage = 0;
    QYX_TRACE(2, "\tDuplicate key: native error 19");
    QYX_TRACE(2, "\tSerialization failure: native error 5 or 6");
    // The driver refuses the ODBC escape clause " {escape '\\'}".
    QYX_TRACE(2, "\tLIKE escape clause: ESCAPE");
    likeEscapeForm = NBwConnectionLink::LikeEscapeSql;
    // SQLite stores a value as the text the driver makes of it: bound as
    // its column describes, a timestamp gets a fraction ("14:05:09.000")
    // that neither the rows written by domain nor a literal of the value
    // compare equal with. The binders bind by domain unless the registry
    // value says otherwise.
    if (!readOdbcSetting("Described Bind")) {
        QYX_TRACE(2, "\tDescribed bind: 0");
        describedBind = 0;
    }
    // The driver describes a column by its declared type, while SQLite keeps
    // the text that was bound: dates, times and timestamps are text in
    // columns declared DATE, TIME or TIMESTAMP, and decimals are text
    // columns of precision + 2 characters.
    QYX_TRACE(2, "\tColumn check: SQL_DATE, SQL_TIME, SQL_TIMESTAMP stand for dates, times, timestamps");
    QYX_TRACE(2, "\tColumn check: SQL_CHAR, SQL_VARCHAR stand for decimals, their scale in the text");
    columnStandIns = {{domTypeDate, SQL_DATE},         {domTypeTime, SQL_TIME},       {domTypeTimestamp, SQL_TIMESTAMP},
                      {domTypeDecimal, SQL_CHAR},      {domTypeDecimal, SQL_VARCHAR}, {domTypeCurrency, SQL_CHAR},
                      {domTypeCurrency, SQL_VARCHAR}};
}

void NDbClass::adoptSqliteBusyTimeout()
{
    // The driver waits for a lock itself, in steps of 10 ms, for as long as
    // its connect attribute "Timeout" says, 100 s when none is given; no
    // connection option changes it once connected. The connection string
    // the driver completed shows what it took (nothing for its default): a
    // string that gave it keeps it.
    const std::string wanted = std::to_string(sqliteBusyTimeoutMs);
    std::string text;
    if (!linkConnectString.empty()) {
        for (const NBaConnectionAttribute& attribute : parseConnectionString(connectString)) {
            if (attribute.keyword != "Timeout") continue;
            const std::string& given = attribute.value;
            if (!given.empty() && given.find_first_not_of("0123456789") == std::string::npos && given != "0" &&
                given.size() < 10) {
                QYX_TRACE(2, "NDbClass::doConnect(): Busy timeout: " << given << " ms, the connection's Timeout");
                return;
            }
        }
        // In front: the first of two attributes counts, and the end of the
        // string may be an open braced value.
        text = "Timeout=" + wanted + ";" + linkConnectString;
    } else if (linkUser.empty() && isPlainConnectionValue(linkDataSource)) {
        text = "DSN=" + linkDataSource + ";Timeout=" + wanted;
    } else {
        // The login goes to SQLConnect apart from any connection string.
        QYX_TRACE(2, "NDbClass::doConnect(): Busy timeout: the data source's Timeout");
        return;
    }
    QYX_TRACE(2, "NDbClass::doConnect(): Busy timeout: " << wanted << " ms, connecting again with it");
    reopenLink(text);
}

void NDbClass::reopenLink(const std::string& text)
{
    {
        DiagScope scope(*this, DiagSource::Connection, nullptr);
        lastRetCode = calls.transact(henv, hdbc, SQL_ROLLBACK);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        lastRetCode = calls.disconnect(hdbc);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    linkOpen = false;
    linkConnectString = text;
    secrets.push_back(text);
    setConnectOptions();
    openLink();
}

void NDbClass::applyPostgreSqlPresetting()
{
    // Qualified names (db."t") read as schema.table there and fail.
    QYX_TRACE(2, "\tSQL_QUALIFIER_USAGE: 0");
    qualifierUsage = 0;
    // The literal writer only doubles quotes: with the setting off a
    // backslash would escape the closing quote and shift the quoting of
    // every value after it. A server default does not decide it.
    QYX_TRACE(2, "\tSET standard_conforming_strings = on");
    runCommitted([&] {
        runPresettingStatement("SET standard_conforming_strings = on");
        std::string setting;
        runPresettingStatement("SHOW standard_conforming_strings", &setting);
        if (setting != "on") {
            QYX_TRACE(2, "NDbClass::doConnect(): standard_conforming_strings is " << setting << ", not on");
            QYX_DB_THROW(NDbException::DatabaseFailure);
        }
    });
    QYX_TRACE(2, "\tDuplicate key: SQLSTATE 23505");
    QYX_TRACE(2, "\tSerialization failure: SQLSTATE 40001 or 40P01");
    QYX_TRACE(2, "\tLost link: SQLSTATE class 08, 57P01 to 57P03, S1000 \"The connection has been lost\", or a "
                 "failure on a connection the driver reports dead");
    // The driver takes both forms; the SQL clause needs no translation.
    QYX_TRACE(2, "\tLIKE escape clause: ESCAPE");
    likeEscapeForm = NBwConnectionLink::LikeEscapeSql;
    // Dates, times and timestamps, bound as text, live in columns of the
    // server's own types, and it describes DECIMAL columns as NUMERIC.
    QYX_TRACE(2, "\tColumn check: SQL_DATE, SQL_TIME, SQL_TIMESTAMP stand for dates, times, timestamps");
    QYX_TRACE(2, "\tColumn check: SQL_NUMERIC stands for decimals");
    columnStandIns = {{domTypeDate, SQL_DATE},
                      {domTypeTime, SQL_TIME},
                      {domTypeTimestamp, SQL_TIMESTAMP},
                      {domTypeDecimal, SQL_NUMERIC},
                      {domTypeCurrency, SQL_NUMERIC}};
}

bool NDbClass::columnStandsFor(SQLSMALLINT columnType, const NBwAttrInfo& attribute) const noexcept
{
    const std::int32_t type = attribute.getDomainType();
    if (type == domTypeDecimal && attribute.getDomainSubtype() == domSubtypeFloating) return false;
    for (const ColumnStandIn& standIn : columnStandIns) {
        if (standIn.domainType == type && standIn.columnType == columnType) return true;
    }
    return false;
}

// --- Error classification of the databases ----------------------------------

bool NDbClass::isDuplicateKeyError(const std::string& state, std::int32_t native, const std::string& message) const
{
    if (driverPreset == PresetPostgreSQL) return state == "23505";
    if (state != "23000" && state != "S1000") return false;
    switch (dbmsKind) {
    case DbmsInformix: return native == -100 || native == -268;
    case DbmsSqlServer: return native == 2601 || native == 2627;
    case DbmsOracle: return native == 1;
    case DbmsAccess: return native == -1605;
    case DbmsSqlAnywhere: return native == -193 || native == -196;
    default: break;
    }
    // SQLite gives every constraint failure the native code 19; only the
    // unique ones (primary keys included) are duplicate keys.
    return driverPreset == PresetSQLite && native == 19 &&
           message.find("UNIQUE constraint failed") != std::string::npos;
}

bool NDbClass::isLostLink(const std::string& state, const std::string& message) const
{
    if (state == "08S01") return true;
    if (driverPreset != PresetPostgreSQL) return false;
    // The session ended by the server: 57P01 for a direct execution, S1000
    // with this text for a prepared one.
    return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03" ||
           (state == "S1000" && message.find("The connection has been lost") != std::string::npos);
}

bool NDbClass::isConnectionDead()
{
    if (driverPreset != PresetPostgreSQL || hdbc == SQL_NULL_HDBC) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    return calls.getConnectOption(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead) == SQL_SUCCESS && dead == SQL_CD_TRUE;
}

bool NDbClass::isSerializationFailure(const std::string& state, std::int32_t native) const
{
    if (state == "40001") return true;
    if (driverPreset == PresetPostgreSQL) return state == "40P01";
    if (driverPreset == PresetSQLite) return state == "S1000" && (native == 5 || native == 6);
    return false;
}

// --- Reconnect --------------------------------------------------------------

bool NDbClass::reconnect(SQLHSTMT* renewable)
{
    if (reconnecting || henv == SQL_NULL_HENV) return false;

    // The failed call's return code and its buffered record stay what the
    // caller sees, whatever the calls made here leave behind.
    struct Saved {
        NDbClass& c;
        SQLRETURN retCode;
        std::string state;
        std::string message;
        std::int32_t native;
        std::int32_t pending;
        ~Saved()
        {
            c.lastRetCode = retCode;
            c.bufSqlState = state;
            c.bufSqlMessage = message;
            c.bufNativeError = native;
            c.bufErrorPending = pending;
            c.reconnecting = false;
        }
    } saved{*this, lastRetCode, bufSqlState, bufSqlMessage, bufNativeError, bufErrorPending};
    reconnecting = true;

    // The handles of the cached statements died with the old connection.
    statmSets.removeAll();

    const SQLHDBC old = hdbc;
    const bool oldOpen = linkOpen;
    SQLHDBC fresh = SQL_NULL_HDBC;
    if (calls.allocConnect(henv, &fresh) != SQL_SUCCESS) {
        QYX_TRACE(2, "NDbClass::evalRetry(): Reconnect failed");
        return false;
    }
    hdbc = fresh;
    linkOpen = false;
    auto giveBack = [&] {
        if (linkOpen) calls.disconnect(fresh);
        calls.freeConnect(fresh);
        hdbc = old;
        linkOpen = oldOpen;
    };
    try {
        setConnectOptions();
        openLink();
        if (defaultIsolation != 0 &&
            doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(defaultIsolation)) != SQL_SUCCESS) {
            QYX_DB_THROW(NDbException::OdbcFailure);
        }
        applyPresettings();
    } catch (const NDbException&) {
        std::string state;
        std::string message;
        NDbSqlError::processReader().read(calls, henv, fresh, SQL_NULL_HSTMT, state, message, nullptr, secrets);
        QYX_TRACE(2, "NDbClass::evalRetry(): Reconnect failed");
        giveBack();
        return false;
    } catch (...) {
        giveBack();
        throw;
    }
    // Nothing of ours is open on the old connection (no transaction is):
    // what it may still hold is rolled back, and it is disconnected and
    // freed, so that lost links do not pile up sessions on the server. The
    // connection's own statements on it go first (an open cursor keeps the
    // SQLite driver from disconnecting); statements held elsewhere know
    // their link by its number.
    if (renewable != nullptr && *renewable != SQL_NULL_HSTMT) {
        calls.freeStmt(*renewable, SQL_DROP);
        *renewable = SQL_NULL_HSTMT;
    }
    for (OwnStatement* own : ownStatements) own->freeWithLink();
    ++linkNumber;
    stmtCount = 0;
    linkLostInTransaction = false;
    if (oldOpen) {
        calls.transact(henv, old, SQL_ROLLBACK);
        if (!succeeded(calls.disconnect(old))) {
            QYX_TRACE(2, "NDbClass::evalRetry(): The lost connection could not be disconnected");
            retiredConnections.push_back(old);
            return true;
        }
    }
    if (!succeeded(calls.freeConnect(old))) retiredConnections.push_back(old);
    return true;
}

// --- Disconnect -------------------------------------------------------------

std::int32_t NDbClass::disconnect()
{
    try {
        clearCaches();
        if (inTransaction) QYX_DB_THROW(NDbException::DatabaseFailure);
        if (henv == SQL_NULL_HENV) return 1;  // never connected, or disconnected already
        DiagScope scope(*this, DiagSource::Connection, nullptr);
        lastRetCode = calls.transact(henv, hdbc, SQL_COMMIT);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        lastRetCode = calls.disconnect(hdbc);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        linkOpen = false;
        lastRetCode = calls.freeConnect(hdbc);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        hdbc = SQL_NULL_HDBC;
        for (SQLHDBC retired : retiredConnections) {
            calls.disconnect(retired);
            calls.freeConnect(retired);
        }
        retiredConnections.clear();
        lastRetCode = calls.freeEnv(henv);
        if (!succeeded(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        henv = SQL_NULL_HENV;
        dataSource.clear();
        return 1;
    } catch (const NDbException&) {
        QYX_TRACE(2, "NDbClass::disconnect(): Disconnect failed");
        throw;
    }
}

// --- Blob refusal, raising --------------------------------------------------

void NDbClass::refuseDuringBlobTransfer() const
{
    if (isBlobTransferOpen()) raiseError(VxMsgBlobOperationInProgress, "", "");
}

void NDbClass::raiseNewestStatus()
{
    if (session != nullptr) session->raiseLastStatus();
    throwException(VxMsgAlien);
}

// --- Library hook -----------------------------------------------------------

std::int32_t dbLibMain(std::int32_t reason)
{
    if (reason == 1) {
        constexpr rlim_t wanted = 255;
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            if (limit.rlim_cur < wanted) {
                rlimit raised = limit;
                raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
                if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
            }
            QYX_TRACE(2, "Available file handles: " << static_cast<unsigned long long>(limit.rlim_cur));
        } else {
            QYX_TRACE(2, "Available file handles: " << 0);
        }
    }
    return 1;
}
