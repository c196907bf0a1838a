/*
 * Runs one database session from connect to destruction and gives the lower layers one place to
 * ask for pools, table names, statuses and counters. connect opens the connection, finds the
 * company and writes a session record; reset replaces that record, and the destructor deletes it
 * unless locks remain. Work on objects goes through the NBaSessionObjects given to the
 * constructor, while containers, references, locks, views and mltf entries are reached through
 * exchangeable link pointers. Many methods test the connection pointer first, because it is null
 * before connect, after a failed open and late in destruction. masterId, sessionRecord and company
 * are shared state that these steps set in a fixed order.
 */
#include "objects/session.h"

#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/mltf.h"
#include "objects/object_locks.h"
#include "objects/references.h"
#include "objects/start_up.h"
#include "objects/view.h"
#include "odbc/binders.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaSession, NBaObject, 0xFFFF)

namespace {

const std::string sessionClass = "NFwSession";
const std::string dummyClass = "NFwDummy";
// Keys of the statuses that failed insert attempts leave behind. writeSessionAttempts removes what
// is queued under both once a later attempt has succeeded.
const std::string sqlErrorKey = "Sql Error";
const std::string takenIdKey = "FW:10040";

// The ranges are spelled out instead of calling std::isalnum, whose answer depends on the locale
// and which is undefined for negative char values.
bool isAsciiAlnum(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An empty text passes, since no character is there to refuse it. The callers decide what empty
// means.
bool onlyOf(const std::string& text, const char* extra)
{
    for (const char c : text) {
        if (!isAsciiAlnum(c) && std::string_view(extra).find(c) == std::string_view::npos) return false;
    }
    return true;
}

// The position of a statistic entry among the counters; -1 for an entry
// the session does not count (0 to 3 and 21).
int counterIndex(VxStatistics counter) noexcept
{
    // The two counted ranges are packed into one array without a gap: the first starts at 0, and
    // the second continues at the size of the first. If the first range had 5 entries,
    // VxTotalContainerAccesses would get index 5.
    if (counter >= VxTotalObjects && counter <= VxTotalObjectPoolHits) return counter - VxTotalObjects;
    if (counter >= VxTotalContainerAccesses && counter <= VxTotalFixedScrollObjects)
        return counter - VxTotalContainerAccesses + (VxTotalObjectPoolHits - VxTotalObjects + 1);
    return -1;
}

}  // namespace

// "dbo_1" passes and "a.b" does not, because of the dot. An empty owner is accepted too;
// getTableName then leaves the owner prefix out.
bool isProperTableOwner(const std::string& owner) { return onlyOf(owner, "_$"); }

bool isProperCompanyId(const std::string& companyId) { return onlyOf(companyId, "_"); }

// A null objects_ selects the standard services. The pools receive this while the session is still
// being built, so their constructors must not rely on members initialised later. containerPoolLink
// copies the raw pointer out of sessionContainers, which therefore has to be declared before it in
// the class.
NBaSession::NBaSession(NBaAccess** accessHolder_, NBaSessionObjects* objects_)
    : objects(objects_ != nullptr ? objects_ : &NBaSessionObjects::standard()),
      odbcCalls(&NDbOdbcCalls::driverManager()), classPool(std::make_unique<NBwClPool>(this)),
      objectPool(std::make_unique<NBwOPool>(this)), sessionContainers(std::make_unique<NBwCPool>(this)),
      containerPoolLink(sessionContainers.get()), referenceLink(&NBwReferences::instance()),
      lockLink(&NBwObjectLocks::instance()), viewLink(&NBwViews::instance()),
      mltfLink(&NBwMltfEntries::instance()),
      accessHolder(accessHolder_)
{
    lookupLink = &NBwContainerLookups::instance();
}

NBaSession::~NBaSession()
{
    // Call-back objects are released first, newest first, while the connection and the pools still
    // exist.
    while (!callBackStack.empty()) {
        QYX_TRACE(5, "NBaSession::popCallBackObject(): Popping: " << callBackStack.front().get());
        QYX_TRACE(2, "\t" << callBackStack.front().get());
        callBackStack.pop_front();
    }
    // The pools purge it with the rest.
    failingConfirm = nullptr;
    // Nothing may leave a destructor: what fails is queued and traced.
    if (connection) {
        try {
            connection->abortPending();
            // With locks remaining, the row stays in the database and just the pointer is dropped
            // further down. The master -2 keeps this deletion apart from the -1 that stands for no
            // current master.
            if (sessionRecord && !objects->hasLocks(*this)) {
                deleteSessionRecord(-2);
            } else if (sessionRecord) {
                QYX_TRACE(2, "NBaSession::destroy(): session has remaining locks, session record kept!");
            }
        } catch (...) {
            rollbackOpen();
        }
        // This has a try block of its own, so a failure to delete the session record does not keep
        // the pools from being purged.
        try {
            objects->purgePools(*this);
            QYX_TRACE(2, "Cleanup transaction pools");
            objects->cleanupTransactionPools(*this);
        } catch (...) {
        }
        company = nullptr;
    }
    // Containers close their cursors on the connection that is still there.
    containerPoolLink = &NBwContainerPoolLink::standard();
    // The link was pointed at the standard one just before, so a call through containerPoolLink
    // during this teardown does not reach the pool being destroyed.
    sessionContainers.reset();
    sessionRecord = nullptr;
    objectPool.reset();
    // Disconnecting waits until containers, session record and object pool are gone, as their
    // release may still need the connection. A failing disconnect still lets the connection object
    // be destroyed.
    if (connection) {
        try {
            connection->disconnect();
        } catch (...) {
        }
        connection.reset();
    }
    // The objects still filed under masters go before their class pool; node
    // by node, so that a long list does not recurse.
    while (masterList) masterList = std::move(masterList->next);
    undoList.clear();
    delayedList.clear();
    subsidiaryCache.clear();
    classPool.reset();
    // The process-wide pointer must not outlive the session.
    if (currentSession == this) currentSession = nullptr;
}

// --- Connection --------------------------------------------------------------------

void NBaSession::connect(const std::string& companyId, const std::string& subsidiary, const std::string& dataSource,
                         const std::string& owner, const std::string& login, const std::string& password,
                         const std::string& connectString)
{
    checkStartUp(*this, "NBaSession::connect");
    // Both texts reach SQL as names: they are checked before anything
    // connects.
    if (!isProperTableOwner(owner)) raiseError(VxMsgImproperName, owner);
    if (!isProperCompanyId(companyId)) raiseError(VxMsgImproperCompanyId, companyId);

    // Taken before the connection is opened, so the session record carries the time at which
    // connecting began.
    const qyx::platform::DateTime start = qyx::platform::DateTime::GetCurrentTime();
    tableOwner = owner;
    subsidiaryId = subsidiary;

    connection = std::make_unique<NDbClass>(*odbcCalls);
    if (connection->connect(this, dataSource, login, password, connectString) != 1) {
        QYX_TRACE(2, "Can't connect to database");
        // Dropping the object makes the session count as unconnected again, as the other methods
        // test this pointer.
        connection.reset();
        raiseError(VxMsgCannotConnect, dataSource);
    }

    // The company found here is already current while the second lookup runs, so a table name
    // built through getTableName in that time is resolved with it. The second result goes to a
    // local first, so a failed lookup does not overwrite company with null.
    company = objects->findCompany(*this, std::string());
    SPtr<NBwClass> found = objects->findCompany(*this, companyId);
    if (!found) raiseError(VxMsgImproperCompanyId, companyId);
    company = found;

    // -1 says that no session id has to be avoided; reset passes the old id instead.
    writeSessionRecord(start, -1);
    masterId = -1;

    dummyTable = classPool->getClassDescriptor(dummyClass)->getTable();
    // Exactly one row: a second would double every answer of the queries
    // over the one-row table.
    if (connection->checkSingleRowTable(dummyTable) != 1) raiseError(VxMsgAlien, "Check on NFwDummy table failed.");
}

void NBaSession::reset()
{
    const qyx::platform::DateTime start = qyx::platform::DateTime::GetCurrentTime();
    if (!connection) raiseError(VxMsgCannotConnect, std::string());
    // Pending work ends as at destruction, the transaction pools with it.
    connection->abortPending();
    objects->cleanupTransactionPools(*this);

    // Stays -1 when there is no record, which switches off the id check in writeSessionAttempts.
    std::int32_t oldId = -1;
    if (sessionRecord) oldId = sessionIdOf(*sessionRecord);
    try {
        if (sessionRecord && !objects->hasLocks(*this)) {
            // The old record goes under a master of its own, as at
            // destruction: the current master may be none. The session's
            // master is the current one again afterwards.
            const std::int32_t current = masterId;
            try {
                deleteSessionRecord(-2);
            } catch (...) {
                // deleteSessionRecord has already changed masterId when it throws, so the caller's
                // master is put back on this path as well.
                masterId = current;
                throw;
            }
            masterId = current;
        }
        // If locks remained, the old row is still in the database and is merely no longer held
        // here. The record is also let go before the class pool that described it is replaced.
        sessionRecord = nullptr;

        connection->clearCaches();
        // The new pool has to be in place before writeSessionRecord, which creates its record from
        // a class descriptor.
        classPool = std::make_unique<NBwClPool>(this);

        writeSessionRecord(start, oldId);
    } catch (...) {
        // Covers a failure while the old record is deleted. If writeSessionRecord threw, it has
        // rolled back already, and this call finds no open transaction and does nothing.
        rollbackOpen();
        throw;
    }
}

// Leaves no transaction open when an attempt throws halfway, for instance between startTrans and
// the insert, and passes the exception on unchanged.
void NBaSession::writeSessionRecord(const qyx::platform::DateTime& start, std::int32_t skippedId)
{
    // Two cores connecting at once compute the same next id: the insert
    // that meets the other's row is repeated with a new next key, each
    // attempt in a transaction of its own (a repeat inside the same
    // serializable transaction would read the same greatest id again).
    try {
        writeSessionAttempts(start, skippedId);
    } catch (...) {
        rollbackOpen();
        throw;
    }
}

void NBaSession::writeSessionAttempts(const qyx::platform::DateTime& start, std::int32_t skippedId)
{
    bool madeGood = false;
    for (std::int32_t attempt = 1;; ++attempt) {
        // Each attempt starts with a fresh object, so no key or state of a refused one is carried
        // over.
        SPtr<NBwClass> record = objects->createInstance(*this, sessionClass);
        if (connection->startTrans() != 1) raiseLastStatus();
        if (objects->fillWithNextFreeKey(*this, *record) != 1) {
            connection->rollbackTrans();
            raiseError(VxMsgAlien, "Couldn't get a next free sessionId.");
        }
        NBwClassData& data = *record->getClassData();
        const SPtr<NBwClDesc>& desc = record->getClassDesc();
        // Once the old row is deleted, the next free key can be the old id again. With skippedId 7
        // and a computed key of 7, the record gets 8; a computed key of 9 stays as it is.
        const std::int32_t idIndex = desc->getAttrIndex("sessionid");
        // A reset gives the session a new id.
        if (skippedId >= 0 && data.getInt32(idIndex) == skippedId) data.setInt32(idIndex, skippedId + 1);
        // The class may also come as a plain NBwClass without the typed setters; the same two
        // values are then set through their attribute names.
        if (auto* row = dynamic_cast<NFwSession*>(record.get())) {
            row->setStartDate(start);
            row->setStartTime(start);
        } else {
            data.setDate(desc->getAttrIndex("startdate"), start);
            data.setTime(desc->getAttrIndex("starttime"), start);
        }

        // The commit is tried only after a successful insert, and a failed commit counts as a
        // failed attempt. sessionRecord is set after both, so it does not point to a row that was
        // rolled back.
        if (objects->insertObj(*this, *record) == 1 && connection->commitTrans() == 1) {
            // The failures of the attempts made good are no failures.
            if (madeGood) {
                statusQueue().removeByKey(sqlErrorKey, true);
                statusQueue().removeByKey(takenIdKey, true);
            }
            sessionRecord = record;
            return;
        }
        // State, native code and message are copied before the rollback below, which is a further
        // call on the same connection and could replace them.
        const std::string state = connection->getReportedSqlState();
        const std::int32_t native = connection->getBufNativeError();
        const std::string message = connection->getReportedSqlMessage();
        // The key count finds an id that another core committed meanwhile
        // (10040); the database refuses one it writes at the same time.
        const bool race = (statusQueue().newestCode() & 0x7FFFFFFFu) == VxMsgObjAlreadyAvailable ||
                          connection->isDuplicateKeyError(state, native, message) ||
                          connection->isSerializationFailure(state, native);
        // The database may have ended the transaction itself when it refused the insert or the
        // commit, hence the test.
        if (connection->isInTransaction()) connection->rollbackTrans();
        // Errors other than a taken id are not repeated. attempt starts at 1, so a limit of 3
        // would allow two repeats and raise on the third failure.
        if (!race || attempt >= sessionIdAttempts) raiseError(VxMsgAlien, "Couldn't insert session 'record'.");
        QYX_TRACE(2, "NBaSession::connect(): session id taken, attempt " << attempt + 1);
        madeGood = true;
    }
}

// Needs a non-null sessionRecord; both callers test it. The record is filed under the given
// master, marked deleted and written by confirm, so the order matters. On success masterId stays
// at that master, and a caller that goes on working must restore it. If confirm fails, the newest
// status is raised and sessionRecord is kept.
void NBaSession::deleteSessionRecord(std::int32_t master)
{
    masterId = master;
    objects->setMaster(*this, *sessionRecord, master);
    objects->deleteObject(*this, *sessionRecord);
    if (objects->confirm(*this, master) != 0) raiseLastStatus();
    sessionRecord = nullptr;
}

// Does nothing without a connection or an open transaction, so error paths may call it more than
// once.
void NBaSession::rollbackOpen()
{
    if (connection && connection->isInTransaction()) connection->rollbackTrans();
}

std::int32_t NBaSession::sessionIdOf(NBwClass& record)
{
    return record.getClassData()->getInt32(record.getClassDesc()->getAttrIndex("sessionid"));
}

// --- Tables and SQL texts ------------------------------------------------------------

std::string NBaSession::getTableName(const std::string& logicalName, std::int32_t mode)
{
    // Mode 0 gives the bare physical name, mode 1 the full name for SQL text, and other values an
    // empty string.
    if (mode != 0 && mode != 1) return std::string();
    const std::string physical = objects->getPhysTableName(*this, company.get(), logicalName);
    if (mode == 0) return physical;

    std::string name;
    name.reserve(200);
    // A quote of 0 means that names are written without quotes, which is also the case without a
    // connection.
    const char quote = connection ? connection->getIdentifierQuote() : 0;
    auto quoted = [quote](const std::string& text) {
        return quote != 0 ? std::string(1, quote) + text + std::string(1, quote) : text;
    };
    std::string qualifier;
    std::string separator;
    std::uint16_t location = 0;
    // Usage, qualifier and separator must all be present; otherwise location stays 0 and no
    // qualifier is written.
    if (connection && connection->getQualifierUsage() != 0 && !connection->getQualifier().empty() &&
        !connection->getQualifierSeparator().empty()) {
        qualifier = connection->getQualifier();
        separator = connection->getQualifierSeparator();
        location = connection->getQualifierLocation();
    }
    // Location 1 puts the qualifier in front, 2 behind. With qualifier db, owner dbo, table T and
    // double quotes, location 1 and separator "." give db."dbo"."T", while location 2 and
    // separator "@" give "dbo"."T"@db. The qualifier itself is not quoted.
    if (location == 1) name += qualifier + separator;
    // A database without table owners (SQLite) never gets one.
    if (!tableOwner.empty() && (!connection || connection->getTableOwnerUsage() != 0))
        name += quoted(tableOwner) + ".";
    name += quoted(physical);
    if (location == 2) name += separator + qualifier;
    return name;
}

std::string NBaSession::getLiteralQuote() { return connection ? connection->getLiteralQuote() : std::string(); }

// An empty result also stands for a missing connection, a null value or a value without an
// attribute, so callers cannot tell these from an empty text.
std::string NBaSession::valueAsQueryText(const SPtr<NBwData>& value)
{
    if (!connection || !value || !value->attribute) return std::string();
    std::string text;
    NDbODBCData::make(*connection, text, *value->attribute, *value);
    return text;
}

std::string NBaSession::valueAsSqlText(const SPtr<NBwData>& value)
{
    if (!connection || !value || !value->attribute) return std::string();
    const std::string text = valueAsQueryText(value);
    // The kind of literal depends on the attribute and on the text itself, so the text has to be
    // built first.
    std::string literal;
    NBaSelInfo::writeLiteral(literal, text, NBaSelInfo::literalKindOf(*value->attribute, text),
                             connection->getLiteralQuote());
    return literal;
}

std::int32_t NBaSession::getDatabaseType() const { return connection ? connection->getDbmsKind() : 0; }

SQLRETURN NBaSession::sqlGetInfo(SQLUSMALLINT infoType, VARIANT& value, std::string& sqlState)
{
    if (!connection) raiseError(VxMsgCannotConnect, std::string());
    return connection->getInfo(infoType, value, sqlState);
}

// --- Statuses and messages ---------------------------------------------------------

std::uint32_t NBaSession::takeStatus(std::uint32_t callNumber, std::string& key, std::int32_t& severity,
                                     std::string& title, std::string& text, std::string& helpId, std::uint32_t& code,
                                     std::vector<std::string>& parameters)
{
    return statusQueue().takeOldest(callNumber, key, severity, title, text, helpId, code, parameters);
}

// The top bit is masked off to get the plain message number: 0x80002738 becomes 0x2738, which is
// 10040. writeSessionAttempts compares codes in the same way.
void NBaSession::raiseLastStatus() { throwException(static_cast<int>(statusQueue().newestCode() & 0x7FFFFFFFu)); }

std::int32_t NBaSession::getMessage(const std::string& keyPrefix, std::int32_t severity, std::int32_t messageId,
                                    const std::array<std::string, 5>& parameters, std::string& key,
                                    std::int32_t& outSeverity, std::string& title, std::string& text,
                                    std::string& helpId, std::uint32_t& code)
{
    const SPtr<NBaStatus> status(new NBaStatus(keyPrefix, severity, messageId, parameters[0], parameters[1],
                                               parameters[2], parameters[3], parameters[4]));
    // The given severity is the starting value, which resolveQuietly receives by way of
    // outSeverity.
    outSeverity = severity;
    return statusQueue().resolveQuietly(status, key, outSeverity, title, text, helpId, code);
}

void NBaSession::ignoreStatus(const std::string& key) { statusQueue().removeByKey(key, true); }

std::int32_t NBaSession::getStatusInfo(const std::string& key, std::int32_t& severity, std::string& title,
                                       std::string& text, std::string& helpId)
{
    return NFwStatusInfo::getStatusInfo(this, key, severity, title, text, helpId);
}

// --- Session ids and the business-layer session -------------------------------------

std::int32_t NBaSession::getSessionId() const { return sessionRecord ? sessionIdOf(*sessionRecord) : 0; }

// Ignored while there is no session record. getSessionId reads the same attribute, so it returns
// the new value afterwards.
void NBaSession::setSessionId(std::int32_t value)
{
    if (!sessionRecord) return;
    sessionRecord->getClassData()->setInt32(sessionRecord->getClassDesc()->getAttrIndex("sessionid"), value);
}

void NBaSession::startBwSession(std::int32_t master, std::int32_t sessionId)
{
    masterId = master;
    bwSessionId = sessionId;
}

// A negative bwSessionId means that no business-layer session runs. The first call after a start
// with id 12 returns 1 and clears both ids; a second call returns 0 and leaves masterId alone.
std::int32_t NBaSession::stopBwSession()
{
    if (bwSessionId < 0) return 0;
    masterId = -1;
    bwSessionId = -1;
    return 1;
}

// --- Call-back objects ---------------------------------------------------------------

void NBaSession::pushCallBackObject(const SPtr<NBaCallBackObject>& object)
{
    QYX_TRACE(5, "NBaSession::pushCallBackObject(): Pushing: " << object.get());
    // The front is the newest entry; callVbHook asks that one, and popCallBackObject removes it.
    callBackStack.push_front(object);
}

void NBaSession::popCallBackObject()
{
    // A pop without a matching push is traced and otherwise ignored.
    if (callBackStack.empty()) {
        QYX_TRACE(5, "NBaSession::popCallBackObject(): Popping: 0");
        return;
    }
    QYX_TRACE(5, "NBaSession::popCallBackObject(): Popping: " << callBackStack.front().get());
    callBackStack.pop_front();
}

std::int32_t NBaSession::callVbHook(const std::string& attributeName, std::string& text, std::int32_t domainType,
                                    bool& failed)
{
    return callVbHook(std::string(), attributeName, text, domainType, failed);
}

std::int32_t NBaSession::callVbHook(const std::string& className, const std::string& attributeName, std::string& text,
                                    std::int32_t domainType, bool& failed)
{
    // Without a call-back object the answer is 0, and text and failed keep the values the caller
    // gave them.
    if (callBackStack.empty()) return 0;
    // The newest object answers; it stays held while it does.
    const SPtr<NBaCallBackObject> newest = callBackStack.front();
    return newest->evalDefault(className, attributeName, text, domainType, failed);
}

// --- Undo and delayed actions ---------------------------------------------------------

void NBaSession::addUndoRecord(std::int32_t kind, const SPtr<NBwClass>& object)
{
    // Newest first, so a walk from the front meets the changes in the reverse of the order in
    // which they were recorded.
    undoList.push_front(std::make_unique<NBaUndoRecord>(kind, object));
}

void NBaSession::addUndoRecord(std::int32_t kind, const SPtr<NBwClass>& object, std::int32_t attrIndex,
                               const SPtr<NBwData>& oldValue)
{
    undoList.push_front(std::make_unique<NBaUndoRecord>(kind, object, attrIndex, oldValue));
}

void NBaSession::addDelayedAction(std::int32_t kind, const SPtr<NBwClass>& object)
{
    // Delayed actions use the undo record type but have a list of their own; this one is newest
    // first as well.
    delayedList.push_front(std::make_unique<NBaUndoRecord>(kind, object));
}

// --- Object pool, refresh and the services of later layers ------------------------------

void NBaSession::refresh()
{
    objectPool->refreshAll();
    containerPoolLink->resetAll();
}

// Null brings back the session's own pool. The link is held as a raw pointer and not deleted by
// the session, so it must stay valid until it is replaced or the session ends.
void NBaSession::setContainerPool(NBwContainerPoolLink* link) noexcept
{
    containerPoolLink = link != nullptr ? link : sessionContainers.get();
}

// Null selects the standard link here, not the NBwReferences instance the constructor installed.
// setLocks, setViews and setMltfEntries treat null in the same way.
void NBaSession::setReferences(NBwReferenceLink* link) noexcept
{
    referenceLink = link != nullptr ? link : &NBwReferenceLink::standard();
}

void NBaSession::setLocks(NBwLockLink* link) noexcept { lockLink = link != nullptr ? link : &NBwLockLink::standard(); }

void NBaSession::setViews(NBwViewLink* link) noexcept { viewLink = link != nullptr ? link : &NBwViewLink::standard(); }

void NBaSession::setMltfEntries(NBwMltfLink* link) noexcept
{
    mltfLink = link != nullptr ? link : &NBwMltfLink::standard();
}

// --- Debugging -------------------------------------------------------------------------

SQLRETURN NBaSession::setDebugMaxRows()
{
    if (!connection) raiseError(VxMsgCannotConnect, std::string());
    // The wrapper keeps the return code as the connection's last one.
    const SQLRETURN rc = connection->doSQLSetConnectOption(connection->getHdbc(), SQL_MAX_ROWS, 15);
    connection->setDebugRowLimit(15);
    debugRowLimit = 1;
    return rc;
}

// --- Services of the lower layers --------------------------------------------------------

void NBaSession::countStatistic(VxStatistics counter)
{
    const int index = counterIndex(counter);
    if (index >= 0) ++counters[static_cast<std::size_t>(index)];
}

void NBaSession::addToStatistic(VxStatistics counter, std::int32_t delta)
{
    const int index = counterIndex(counter);
    // A negative delta works through unsigned wrap-around: with a counter of 10 and a delta of -3,
    // adding 4294967293 gives 7.
    if (index >= 0) counters[static_cast<std::size_t>(index)] += static_cast<std::uint32_t>(delta);
}

void NBaSession::addScrollWindowSize(std::int32_t delta)
{
    usedScrollWindowSize += delta;
    // The limit counts as reached when both are equal: a total of 1000 with 900 used and a delta
    // of 100 releases windows. Compared as unsigned, a total of -1 becomes 4294967295 and so
    // hardly ever triggers. The pool is tested because unique_ptr::reset clears the pointer before
    // deleting, so a size reported during that deletion finds null here.
    if (static_cast<std::uint32_t>(totalScrollWindowSize) <= static_cast<std::uint32_t>(usedScrollWindowSize) &&
        sessionContainers)
        sessionContainers->releaseWindows();
}

std::int32_t NBaSession::getContainerById(const std::string& id, SPtr<NBwCont>& out)
{
    // Searches the session's own pool, even when setContainerPool has installed another link.
    return sessionContainers->findById(id, out);
}

// A null link and a link without a session core end in the same error, so callers can use the
// reference without a test.
NBaSession& NBaSession::of(NBwSessionLink* link)
{
    NBaSession* core = link != nullptr ? link->getSessionCore() : nullptr;
    if (core == nullptr) raiseError(VxMsgAlien, "No session core.");
    return *core;
}

std::uint32_t NBaSession::getStatistic(VxStatistics counter) const
{
    // The scroll window size is a running total kept outside the counters, so it is answered
    // before the index lookup. Entries that are not counted give 0.
    if (counter == VxTotalScrollWindowSize) return static_cast<std::uint32_t>(usedScrollWindowSize);
    const int index = counterIndex(counter);
    return index >= 0 ? counters[static_cast<std::size_t>(index)] : 0;
}

void NBaSession::newPlainObject(NBwClDesc& descriptor, SPtr<NBwClass>& object, std::int32_t)
{
    // The object starts with a descriptor but a null class data pointer.
    object = new NBwClass(SPtr<NBwClDesc>(&descriptor), SPtr<NBwClassData>());
}

void NBaSession::setLanguages(const std::vector<std::string>& ids)
{
    // The generation moves on with each call, even when the ids are unchanged. From -2 it would
    // step to -1 and is set to 0 at once.
    languages = ids;
    // A value never linked to a text carries -1: the generation skips it.
    if (++languageGeneration == -1) languageGeneration = 0;
}

std::string NBaSession::getOneRowTableName()
{
    // connect normally fills the name. A call that comes before that, for example while the
    // session record is still being written, fetches it here, without the single-row check that
    // connect makes.
    if (dummyTable.empty()) dummyTable = classPool->getClassDescriptor(dummyClass)->getTable();
    return dummyTable;
}
