// NDbClass: the options set before connecting, the capability probe with
// the isolation choice, the type probe, and the information query.
#include <cstring>

#include "foundation/trace.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/odbc_settings.h"

namespace {

// Text answers get room enough: a longer answer would come back truncated
// with SUCCESS_WITH_INFO, which the probe counts as a failure.
constexpr SQLSMALLINT infoTextRoom = 256;
// SQLGetConnectOption of a text option: the longest option text and its end.
constexpr std::size_t optionTextRoom = 257;
// SQL_OJ_CAPABILITIES, asked by its ODBC 2 number.
constexpr SQLUSMALLINT ojCapabilitiesInfo = 115;
// Both bits must be present in the driver's answer. With SQL_OJ_LEFT = 1 and SQL_OJ_NESTED = 8 the
// mask is 9, so an answer of 1 (left joins but no nesting) counts as insufficient.
constexpr std::uint32_t requiredOuterJoins = SQL_OJ_LEFT | SQL_OJ_NESTED;
// The largest signed 32-bit value, 2^31 - 1. In this probe it only appears in a trace line and
// limits nothing.
constexpr std::uint32_t maxBlobSize = 2147483647;
// The ODBC 2 isolation level "versioning", which later headers dropped.
constexpr std::uint32_t txnVersioning = 16;

// The number in the first two characters of a version text ("03.52": 3).
std::int32_t majorVersion(const std::string& text)
{
    std::int32_t value = 0;
    // Stops at the first character that is not a digit, so "3.52" gives 3 and "10.0" gives 10.
    // Text without a leading digit, the empty text included, gives 0, which callers then see as a
    // version below 2. Two digits at most also keep the value from overflowing.
    for (std::size_t i = 0; i < text.size() && i < 2 && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// --- Options before connecting ----------------------------------------------

void NDbClass::setConnectOptions()
{
    // With autocommit off, statements gather in a transaction that lasts until an explicit commit
    // or rollback.
    doSQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    cursorLibUsage = SQL_CUR_USE_DRIVER;
    if (std::optional<std::int32_t> value = readOdbcSetting("Cursor Library Usage")) {
        QYX_TRACE(2, "NDbClass::setOptions: 'Cursor Library Usage' registry setting ("
                         << *value << ") overrules default setting (" << cursorLibUsage << ").");
        // A registry value replaces the default unchecked, so any number found there goes to the
        // driver manager as it is.
        cursorLibUsage = static_cast<std::uint32_t>(*value);
    }
    // The driver manager accepts the cursor library choice only while the handle is not yet
    // connected, so this has to run before the connect call.
    doSQLSetConnectOption(hdbc, SQL_ODBC_CURSORS, cursorLibUsage);
}

// --- Capability probe -------------------------------------------------------

void NDbClass::checkInfo()
{
    // Until this method is left, by return or by exception, error retrieval reads the connection's
    // diagnostics, because the calls below use no statement. The steps run in a fixed order:
    // driverOdbcVersion from step 3 decides how steps 5, 6, 7 and 27 behave. Answers the program
    // cannot do without raise an exception; for the others an assumed value is stored and traced.
    // Registry settings are applied after the driver's answer and therefore win.
    DiagScope scope(*this, DiagSource::Connection, nullptr);

    // The three helpers ask one information item each, leave the return code in lastRetCode and
    // report true for plain SQL_SUCCESS alone. They write the answer even on failure, so callers
    // look at the result before using it.
    auto text = [&](SQLUSMALLINT id, std::string& answer) {
        SQLCHAR buffer[infoTextRoom] = {};
        SQLSMALLINT length = 0;
        lastRetCode = calls.getInfo(hdbc, id, buffer, infoTextRoom, &length);
        // The length comes from the terminator, bounded by the buffer, and not from the length the
        // driver reports, which can exceed the room when an answer is cut. The zeroed buffer gives
        // an empty text if the driver writes nothing.
        answer.assign(reinterpret_cast<const char*>(buffer),
                      ::strnlen(reinterpret_cast<const char*>(buffer), sizeof buffer));
        return lastRetCode == SQL_SUCCESS;
    };
    // The width must match the information item: a driver writes a 16-bit item as two bytes and a
    // 32-bit one as four, without regard to the size passed. Asking a 32-bit item through this
    // helper would overwrite memory behind value.
    auto number16 = [&](SQLUSMALLINT id, std::uint16_t& answer) {
        SQLUSMALLINT value = 0;
        SQLSMALLINT length = 0;
        lastRetCode = calls.getInfo(hdbc, id, &value, sizeof value, &length);
        answer = value;
        return lastRetCode == SQL_SUCCESS;
    };
    auto number32 = [&](SQLUSMALLINT id, std::uint32_t& answer) {
        SQLUINTEGER value = 0;
        SQLSMALLINT length = 0;
        lastRetCode = calls.getInfo(hdbc, id, &value, sizeof value, &length);
        answer = value;
        return lastRetCode == SQL_SUCCESS;
    };
    std::string answer;
    // Scratch variables shared by the steps below. Each successful question overwrites them, so a
    // value needed later has to be copied to a member first.
    std::uint16_t short16 = 0;
    std::uint32_t long32 = 0;

    // 1
    SQLUSMALLINT exists = 0;
    lastRetCode = calls.getFunctions(hdbc, SQL_API_SQLGETINFO, &exists);
    if (lastRetCode != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQLGetFunctions(SQL_API_SQLGETINFO): " << exists);

    // 2
    if (!text(SQL_ODBC_VER, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ODBC_VER: " << answer);
    odbcVersion = majorVersion(answer);
    // This is the driver manager's version, and it must be at least 2. "02.10" gives 2 and passes;
    // "01.00" gives 1 and fails, here as DatabaseFailure, unlike the failed calls around it.
    if (odbcVersion < 2) QYX_DB_THROW(NDbException::DatabaseFailure);

    // 3
    if (!text(SQL_DRIVER_ODBC_VER, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_DRIVER_ODBC_VER: " << answer);
    // The driver's own version may be below 2. It is not rejected but steers the later steps to
    // older questions or to fixed assumptions.
    driverOdbcVersion = majorVersion(answer);

    // 4
    if (!text(SQL_DRIVER_NAME, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_DRIVER_NAME: " << answer);
    driverName = answer;

    // 5
    if (driverOdbcVersion < 2) {
        if (text(SQL_DATABASE_NAME, answer)) {
            QYX_TRACE(5, "NDbClass::checkInfo(): SQL_DATABASE_NAME: " << answer);
            qualifier = answer;
        } else {
            qualifier.clear();
            QYX_TRACE(2, "NDbClass::checkInfo(): SQL_DATABASE_NAME not retrieved, no qualifier assumed");
        }
    } else {
        char buffer[optionTextRoom] = {};
        // SQLGetConnectOption takes no buffer size, so the driver cannot be told where to stop.
        // The buffer has to be large enough for the longest text beforehand.
        lastRetCode = calls.getConnectOption(hdbc, SQL_CURRENT_QUALIFIER, buffer);
        if (lastRetCode == SQL_SUCCESS) {
            qualifier.assign(buffer, ::strnlen(buffer, sizeof buffer));
            QYX_TRACE(5, "NDbClass::checkInfo(): SQL_CURRENT_QUALIFIER: " << qualifier);
        } else {
            qualifier.clear();
            QYX_TRACE(2, "NDbClass::checkInfo(): SQL_CURRENT_QUALIFIER not retrieved, no qualifier assumed");
        }
    }

    // 6, 7
    if (driverOdbcVersion >= 2) {
        if (number16(SQL_QUALIFIER_LOCATION, short16)) {
            qualifierLocation = short16;
            QYX_TRACE(5, "NDbClass::checkInfo(): SQL_QUALIFIER_LOCATION: " << qualifierLocation);
        } else {
            qualifierLocation = SQL_QL_START;
            QYX_TRACE(2, "NDbClass::checkInfo(): SQL_QUALIFIER_LOCATION not retrieved, at start assumed");
        }
        if (number32(SQL_QUALIFIER_USAGE, long32)) {
            qualifierUsage = long32;
            QYX_TRACE(5, "NDbClass::checkInfo(): SQL_QUALIFIER_USAGE: " << qualifierUsage);
        } else {
            qualifierUsage = 0;
            QYX_TRACE(2, "NDbClass::checkInfo(): SQL_QUALIFIER_USAGE not retrieved, none assumed");
        }
    } else {
        qualifierLocation = SQL_QL_START;
        qualifierUsage = 0;
    }
    // Placed after both branches, so that the setting also works for drivers below version 2,
    // whose usage would otherwise stay 0.
    if (std::optional<std::int32_t> value = readOdbcSetting("Qualifier Usage")) {
        QYX_TRACE(2, "NDbClass::checkInfo: 'Qualifier Usage' registry setting ("
                         << *value << ") overrules determined value (" << qualifierUsage << ").");
        qualifierUsage = static_cast<std::uint32_t>(*value);
    }

    // 8
    if (text(SQL_QUALIFIER_NAME_SEPARATOR, answer)) {
        qualifierSeparator = answer;
        QYX_TRACE(5, "NDbClass::checkInfo(): SQL_QUALIFIER_NAME_SEPARATOR: " << qualifierSeparator);
    } else {
        qualifierSeparator.clear();
        QYX_TRACE(2, "NDbClass::checkInfo(): SQL_QUALIFIER_NAME_SEPARATOR not retrieved, none assumed");
    }

    // 9
    if (!number16(SQL_ACTIVE_STATEMENTS, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    activeStatements = short16;
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ACTIVE_STATEMENTS: " << activeStatements);
    // Set back to the default on each run, so that a registry value which has since been removed
    // does not survive from an earlier probe. The limit does not depend on activeStatements, where
    // ODBC uses 0 for no limit or an unknown one.
    maxPreparedStmts = defaultMaxPreparedStmts;
    if (std::optional<std::int32_t> value = readOdbcSetting("Max Prepared Statements")) {
        QYX_TRACE(2, "NDbClass::checkInfo: 'Max Prepared Statements' registry setting ("
                         << *value << ") overrules default (80).");
        maxPreparedStmts = *value;
    }

    // 10
    if (!number16(SQL_TXN_CAPABLE, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_TXN_CAPABLE: " << short16);
    // ODBC defines 0 as no transaction support and 1 to 4 as the kinds of support. A source that
    // answers 0 is therefore refused here, before any isolation level is looked at.
    if (short16 < 1 || short16 > 4) QYX_DB_THROW(NDbException::OdbcFailure);

    // 11, 12 and the isolation choice
    std::uint32_t defaultLevel = 0;
    std::uint32_t supportedLevels = 0;
    if (!number32(SQL_DEFAULT_TXN_ISOLATION, defaultLevel)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_DEFAULT_TXN_ISOLATION: " << defaultLevel);
    // A default level of 0 means that the source has no isolation levels. The supported ones are
    // then not asked, and chooseIsolation gets 0 for both.
    if (defaultLevel != 0) {
        if (!number32(SQL_TXN_ISOLATION_OPTION, supportedLevels)) QYX_DB_THROW(NDbException::OdbcFailure);
        QYX_TRACE(5, "NDbClass::checkInfo(): SQL_TXN_ISOLATION_OPTION: " << supportedLevels);
    }
    chooseIsolation(defaultLevel, supportedLevels);

    // 13, 14
    if (!number16(SQL_CURSOR_COMMIT_BEHAVIOR, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_CURSOR_COMMIT_BEHAVIOR: " << short16);
    // ODBC defines 0 (cursors and prepared statements are lost), 1 (cursors are closed, statements
    // stay prepared) and 2 (both are kept). An unknown number such as 3 is taken as 0, the
    // assumption that relies on the least.
    if (short16 <= 2) {
        cursorCommitBehavior = short16;
    } else {
        cursorCommitBehavior = 0;
        QYX_TRACE(2, "SQLGetInfo(SQL_CURSOR_COMMIT_BEHAVIOR) returns unexpected behavior: " << short16
                                                                                            << ". This is IGNORED");
    }
    if (!number16(SQL_CURSOR_ROLLBACK_BEHAVIOR, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_CURSOR_ROLLBACK_BEHAVIOR: " << short16);
    // Judged separately from commit, since a driver may keep cursors over a commit and still lose
    // them on a rollback.
    if (short16 <= 2) {
        cursorRollbackBehavior = short16;
    } else {
        cursorRollbackBehavior = 0;
        QYX_TRACE(2, "SQLGetInfo(SQL_CURSOR_ROLLBACK_BEHAVIOR) returns unexpected behavior: " << short16
                                                                                              << ". This is IGNORED");
    }

    // 15, 16
    if (!number16(SQL_ACTIVE_CONNECTIONS, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ACTIVE_CONNECTIONS: " << short16);
    if (!number32(SQL_FETCH_DIRECTION, long32)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_FETCH_DIRECTION: " << long32);

    // 17
    if (!number16(SQL_ODBC_API_CONFORMANCE, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ODBC_API_CONFORMANCE: " << short16);
    // Level 1 or level 2 of the ODBC API is required. A driver reporting 0, core functions only,
    // is refused.
    if (short16 != 1 && short16 != 2) QYX_DB_THROW(NDbException::OdbcFailure);

    // 18, 19, 20
    if (!number16(SQL_ODBC_SAG_CLI_CONFORMANCE, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ODBC_SAG_CLI_CONFORMANCE: " << short16);
    if (!number16(SQL_ODBC_SQL_CONFORMANCE, short16)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ODBC_SQL_CONFORMANCE: " << short16);
    if (!text(SQL_ROW_UPDATES, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_ROW_UPDATES: " << answer);

    // 21
    if (!text(SQL_IDENTIFIER_QUOTE_CHAR, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_IDENTIFIER_QUOTE_CHAR: " << answer);
    // ODBC drivers answer with one blank when they do not support quoted identifiers. That blank
    // and an empty answer become 0, meaning no quoting; otherwise the first character is kept, so
    // a double quote is stored as itself.
    identifierQuote = answer == " " || answer.empty() ? 0 : answer[0];
    // The setting can only switch quoting off. A value other than 0 changes nothing, since it
    // could not say which character to use.
    if (std::optional<std::int32_t> value = readOdbcSetting("Quote Identifiers"); value && *value == 0) {
        QYX_TRACE(2,
                  "NDbClass::checkInfo: 'Quote Identifiers' registry setting (0) overrules identifier quote "
                  "character ("
                      << (identifierQuote != 0 ? std::string(1, identifierQuote) : std::string()) << ").");
        identifierQuote = 0;
    }

    // 22, 23, 24
    if (!text(SQL_MULTIPLE_ACTIVE_TXN, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_MULTIPLE_ACTIVE_TXN: " << answer);
    if (!number32(SQL_SCROLL_CONCURRENCY, long32)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_SCROLL_CONCURRENCY: " << long32);
    if (!number32(SQL_SCROLL_OPTIONS, long32)) QYX_DB_THROW(NDbException::OdbcFailure);
    scrollOptions = long32;
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_SCROLL_OPTIONS: " << scrollOptions);

    // 25
    if (!text(SQL_NEED_LONG_DATA_LEN, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_NEED_LONG_DATA_LEN: " << answer);
    // Stored with an end mark so that the field can be read as a short text: "Y" becomes 'Y', 0,
    // and an empty answer becomes 0, 0.
    needLongDataLen[0] = answer.empty() ? 0 : answer[0];
    needLongDataLen[1] = 0;
    if (needLongDataLen[0] == 'Y') {
        QYX_TRACE(2, "NDbClass::checkInfo(): Data source returns 'Y' for "
                         << "SQLGetInfo(SQL_NEED_LONG_DATA_LEN), MAX BLOB SIZE = " << maxBlobSize);
    }

    // 26
    if (!text(SQL_OUTER_JOINS, answer)) QYX_DB_THROW(NDbException::OdbcFailure);
    QYX_TRACE(5, "NDbClass::checkInfo(): SQL_OUTER_JOINS: " << answer);

    // 27
    if (!number32(ojCapabilitiesInfo, long32)) {
        QYX_TRACE(2, "SQLGetInfo(SQL_OJ_CAPABILITIES) returns SQL_ERROR. This is IGNORED");
        // A failed question is fatal only for drivers of version 3 and up. With a version 2 driver
        // the probe merely traces the failure and goes on.
        if (driverOdbcVersion > 2) QYX_DB_THROW(NDbException::OdbcFailure);
    } else {
        QYX_TRACE(5, "NDbClass::checkInfo(): SQL_OJ_CAPABILITIES: " << long32);
        // Comparing with the whole mask demands both bits. A test for a nonzero result would
        // already accept one of them.
        if ((long32 & requiredOuterJoins) != requiredOuterJoins) {
            QYX_TRACE(2,
                      "SQLGetInfo(SQL_OJ_CAPABILITIES) reports insufficient outer join capabilities. This is "
                      "IGNORED");
            QYX_TRACE(2, "Reported: " << long32 << ". Required: " << requiredOuterJoins << ".");
        }
    }

    // 28
    if (std::optional<std::int32_t> value = readOdbcSetting("Outer Join Type")) {
        QYX_TRACE(2, "NDbClass::checkInfo: 'Outer Join Type' registry setting ("
                         << *value << ") overrules default setting (" << outerJoinType << ").");
        outerJoinType = *value;
    }
}

// Picks two levels: confirmIsolation, the strictest one supported, and defaultIsolation, the
// loosest. For defaultLevel 2 and supportedLevels 6 (read committed 2, repeatable read 4)
// confirmIsolation becomes 4 and defaultIsolation 2. For supportedLevels 15 they become 8 and 1.
// Both are 0 when no switching between levels is to take place.
void NDbClass::chooseIsolation(std::uint32_t defaultLevel, std::uint32_t supportedLevels)
{
    // Cleared first, because the early return below and the searches that find no level rely on 0
    // as the result.
    defaultIsolation = 0;
    confirmIsolation = 0;
    if (defaultLevel == 0) {
        QYX_TRACE(2, "SQLGetInfo(SQL_DEFAULT_TXN_ISOLATION)=0, i.e. no transactions supported!");
        return;
    }
    // If the source already works with uncommitted read by default, that is the wanted level, and
    // the search in supportedLevels further down is skipped.
    if (defaultLevel & SQL_TXN_READ_UNCOMMITTED) defaultIsolation = SQL_TXN_READ_UNCOMMITTED;

    if (supportedLevels == 0) {
        QYX_TRACE(2, "SQLGetInfo(SQL_TXN_ISOLATION_OPTION)=0, i.e. no transactions supported!");
    } else {
        // Ordered from strictest to loosest, and the first bit found wins. The order is not
        // numeric: versioning (16) comes after serializable (8), so a source offering both gets
        // serializable.
        for (std::uint32_t level :
             {std::uint32_t{SQL_TXN_SERIALIZABLE}, txnVersioning, std::uint32_t{SQL_TXN_REPEATABLE_READ},
              std::uint32_t{SQL_TXN_READ_COMMITTED}, std::uint32_t{SQL_TXN_READ_UNCOMMITTED}}) {
            if (supportedLevels & level) {
                confirmIsolation = static_cast<std::int32_t>(level);
                break;
            }
        }
        // Only levels weaker than wanted are traced. Serializable and versioning pass silently
        // through the default case.
        switch (confirmIsolation) {
        case SQL_TXN_REPEATABLE_READ:
            QYX_TRACE(2, "Highest supported isolation level during confirm is Repeatable Read. Serializable wanted!");
            break;
        case SQL_TXN_READ_COMMITTED:
            QYX_TRACE(2, "Highest supported isolation level during confirm is Committed Read. Serializable wanted!");
            break;
        case SQL_TXN_READ_UNCOMMITTED:
            QYX_TRACE(2,
                      "Highest supported isolation level during confirm is Uncommitted Read. Serializable "
                      "wanted!");
            break;
        default: break;
        }
    }
    if (defaultIsolation == 0) {
        // The reverse search, loosest first. Versioning is last, so it is chosen only if none of
        // the four standard levels is supported.
        for (std::uint32_t level :
             {std::uint32_t{SQL_TXN_READ_UNCOMMITTED}, std::uint32_t{SQL_TXN_READ_COMMITTED},
              std::uint32_t{SQL_TXN_REPEATABLE_READ}, std::uint32_t{SQL_TXN_SERIALIZABLE}, txnVersioning}) {
            if (supportedLevels & level) {
                defaultIsolation = static_cast<std::int32_t>(level);
                break;
            }
        }
        switch (defaultIsolation) {
        // Reached when no known bit was found, for instance when supportedLevels is 0.
        case 0: QYX_TRACE(2, "SQLGetInfo(SQL_TXN_ISOLATION_OPTION)=0, i.e. no transactions supported!"); break;
        case SQL_TXN_READ_COMMITTED:
            QYX_TRACE(2, "Default isolation level is committed Read. Uncommitted Read wanted!");
            break;
        case SQL_TXN_REPEATABLE_READ:
            QYX_TRACE(2, "Default isolation level is Repeatable Read. Uncommitted Read wanted!");
            break;
        case SQL_TXN_SERIALIZABLE:
            QYX_TRACE(2, "Default isolation level is Serializable. Uncommitted Read wanted!");
            break;
        case txnVersioning: QYX_TRACE(2, "Default isolation level is Versioning. Uncommitted Read wanted!"); break;
        default: break;
        }
    }

    // Both levels are tried out on the connection now, so that a refusal shows here and not in the
    // middle of later work. The order matters: the default level is set second, so the connection
    // is left at that level when both calls succeed. If either is refused, both members go back to
    // 0.
    if (doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(confirmIsolation)) != SQL_SUCCESS) {
        defaultIsolation = 0;
        confirmIsolation = 0;
        QYX_TRACE(2, "Failed to set confirm isolation level. No isolation level switches used!");
    } else if (doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(defaultIsolation)) != SQL_SUCCESS) {
        defaultIsolation = 0;
        confirmIsolation = 0;
        QYX_TRACE(2, "Failed to reset to default isolation level. No isolation level switches used!");
    }
}

// --- Type probe -------------------------------------------------------------

void NDbClass::setOptions()
{
    // Finds out which SQL types the source offers by asking for type information on one statement
    // handle, one type after the other. The handle is freed by the destructor if an exception
    // leaves early. dbmsKind must be known before this runs, since it corrects the date and time
    // answers.
    OwnStatement stmt(*this);
    if (stmt.allocate() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    // A reference and not a copy, so that the lambdas below use the current handle even if it is
    // replaced while they work.
    SQLHSTMT& h = stmt.handle();

    // A type counts as supported if its type information has at least one row. An unknown type
    // gives an empty result, the fetch then answers SQL_NO_DATA_FOUND, and the probe returns 0.
    // The cursor stays open, so closeCursor has to follow before the next probe on the same
    // handle.
    auto probe = [&](SQLSMALLINT sqlType) {
        SQLRETURN rc = doSQLGetTypeInfo(h, sqlType);
        if (rc != SQL_ERROR) rc = doSQLFetch(h);
        return rc == SQL_SUCCESS ? 1 : 0;
    };
    auto closeCursor = [&] {
        // SQL_CLOSE discards the result but keeps the handle usable. Without it, the next type
        // question would meet a cursor that is still open.
        if (doSQLFreeStmt(h, SQL_CLOSE) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    };
    auto registry = [&](const char* name, std::int32_t& flag) {
        if (std::optional<std::int32_t> value = readOdbcSetting(name)) {
            QYX_TRACE(2, "NDbClass::setOptions: '" << name << "' registry setting (" << *value
                                                   << ") overrules default setting (" << flag << ").");
            // Reduced to 0 or 1, so a setting of -1 or 5 also means supported.
            flag = *value != 0 ? 1 : 0;
        }
    };

    // Character data is the fallback named for most missing types below, so a source must offer
    // SQL_CHAR or at least SQL_VARCHAR. The first cursor is closed before the second question, and
    // the close after the block serves whichever probe came last.
    if (!probe(SQL_CHAR)) {
        closeCursor();
        if (!probe(SQL_VARCHAR)) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    closeCursor();

    supportsDate = probe(SQL_DATE);
    if (!supportsDate) QYX_TRACE(2, "SQL_DATE not supported, using SQL_CHAR.");
    // Three sources decide in rising priority: the probe, the knowledge about the database
    // product, then the registry. With Informix, for example, a probe result of 1 becomes 0, and a
    // registry value of 1 turns it back into 1.
    if (dbmsKind == DbmsAccess) {
        QYX_TRACE(2, "MS Access, reconsider SQL_DATE.... Ok, assume SQL_DATE supported");
        supportsDate = 1;
    } else if (dbmsKind == DbmsInformix) {
        QYX_TRACE(2, "Informix, reconsider SQL_DATE.... Ok, assume SQL_DATE NOT supported");
        supportsDate = 0;
    }
    registry("Supports Date", supportsDate);
    closeCursor();

    supportsTime = probe(SQL_TIME);
    if (!supportsTime) QYX_TRACE(2, "SQL_TIME not supported, using SQL_CHAR.");
    // Only Access is corrected here. For Informix the probe's answer on SQL_TIME stands, unlike
    // its answer on SQL_DATE.
    if (dbmsKind == DbmsAccess) {
        QYX_TRACE(2, "MS Access, reconsider SQL_TIME.... Ok, assume SQL_TIME supported");
        supportsTime = 1;
    }
    registry("Supports Time", supportsTime);
    closeCursor();

    supportsTimestamp = probe(SQL_TIMESTAMP);
    if (!supportsTimestamp) QYX_TRACE(2, "SQL_TIMESTAMP not supported, using SQL_CHAR.");
    registry("Supports Timestamp", supportsTimestamp);
    closeCursor();

    // From here on the probe alone decides; neither the database product nor the registry changes
    // these flags.
    supportsLongVarBinary = probe(SQL_LONGVARBINARY);
    if (!supportsLongVarBinary) {
        QYX_TRACE(2, "SQL_LONGVARBINARY (i.e. BLOBs) not supported, using SQL_CHAR (this probably won't work).");
    }
    closeCursor();

    // Decimal and numeric are probed independently, as are double and float below, so that the
    // fallback from one to the other can be chosen from the flags later.
    supportsDecimal = probe(SQL_DECIMAL);
    if (!supportsDecimal) QYX_TRACE(2, "SQL_DECIMAL not supported, trying SQL_NUMERIC.");
    closeCursor();

    supportsNumeric = probe(SQL_NUMERIC);
    if (!supportsNumeric) QYX_TRACE(2, "SQL_NUMERIC not supported, using SQL_CHAR.");
    closeCursor();

    supportsDouble = probe(SQL_DOUBLE);
    if (!supportsDouble) QYX_TRACE(2, "SQL_DOUBLE not supported, using SQL_FLOAT.");
    closeCursor();

    supportsFloat = probe(SQL_FLOAT);
    if (!supportsFloat) QYX_TRACE(2, "SQL_FLOAT not supported, using SQL_CHAR.");
    closeCursor();

    supportsInteger = probe(SQL_INTEGER);
    if (!supportsInteger) QYX_TRACE(2, "SQL_INTEGER not supported, using SQL_CHAR.");
    closeCursor();

    // Dropped explicitly because the destructor could not report a failure. The handle is
    // forgotten in either case, so the destructor does not free it a second time.
    if (stmt.drop() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

// Reads the flags that setOptions fills, without asking the driver again, so the answers reflect
// the source only after that probe has run.
std::int32_t NDbClass::isTypeSupported(std::int32_t typeCode)
{
    switch (typeCode) {
    case TypeDecimal: return supportsDecimal;
    case TypeInteger: return supportsInteger;
    case TypeDouble: return supportsDouble;
    case TypeDate: return supportsDate;
    case TypeTime: return supportsTime;
    case TypeTimestamp: return supportsTimestamp;
    case TypeLongVarBinary: return supportsLongVarBinary;
    case TypeFloat: return supportsFloat;
    case TypeNumeric: return supportsNumeric;
    // Codes without a flag of their own count as supported.
    default: return 1;
    }
}

// --- Information query ------------------------------------------------------

SQLRETURN NDbClass::getInfo(SQLUSMALLINT infoType, VARIANT& result, std::string& sqlState)
{
    constexpr SQLSMALLINT room = 1024;
    // The digits serve as markers for telling numbers from texts, since SQLGetInfo does not say
    // which kind it returned. A 2-byte number leaves buffer[2] at '2', while a text of two
    // characters puts its terminator there.
    char buffer[room] = "01234";
    // Releases what the variant held, so the caller must pass an initialized one. If the query
    // fails, it stays empty.
    VariantClear(&result);
    sqlState.clear();
    SQLSMALLINT length = 0;
    const SQLRETURN rc = calls.getInfo(hdbc, infoType, buffer, room, &length);
    if (succeeded(rc)) {
        // Length alone would not do: the answer "02" also has length 2, but its terminator
        // replaces the '2' at index 2, so it is handled as text. The test for four bytes works the
        // same way with the '4' at index 4.
        if (length == 2 && buffer[2] == '2') {
            std::int16_t value = 0;
            // Copied bytewise because the character buffer need not be aligned for an integer.
            std::memcpy(&value, buffer, sizeof value);
            result.vt = VT_I2;
            result.iVal = value;
        } else if (length == 4 && buffer[4] == '4') {
            std::int32_t value = 0;
            std::memcpy(&value, buffer, sizeof value);
            result.vt = VT_I4;
            result.lVal = value;
        } else {
            // The type tag is set only after the string exists. If the conversion throws, the
            // variant is still marked empty and nobody frees an invalid pointer.
            result.bstrVal = bstrFromUtf8(std::string_view(buffer, ::strnlen(buffer, sizeof buffer)));
            result.vt = VT_BSTR;
        }
    }
    // SQL_SUCCESS_WITH_INFO comes here too, so a caller can receive both a value and a state, for
    // instance when a long text was cut to fit the buffer.
    if (rc != SQL_SUCCESS) {
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT messageLength = 0;
        // The null statement handle makes SQLError read the connection's diagnostics. Message and
        // native code are fetched only because the call delivers them; the caller gets the
        // five-character state, or an empty text if nothing was written.
        calls.error(henv, hdbc, SQL_NULL_HSTMT, state, &native, message, sizeof message, &messageLength);
        sqlState.assign(reinterpret_cast<const char*>(state), ::strnlen(reinterpret_cast<const char*>(state), 5));
    }
    return rc;
}
