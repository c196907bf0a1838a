// NDbClass: the indexes of a table as the driver's catalog reports them,
// whether a unique index guarantees a class's key or its UNIQUE attributes,
// and the described bind information of a class, each cached on the
// connection until clearCaches.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/index_info.h"
#include "odbc/session_link.h"
#include "odbc/single_statements.h"
#include "odbc/statement_set.h"

namespace {

// Buffer size for catalog names: up to 128 characters and the terminating zero that ODBC writes.
constexpr std::size_t catalogTextSize = 129;

// The text of a catalog column; a NULL column (SQLite's PK_NAME) is empty.
std::string catalogText(const char* buffer, SQLLEN indicator)
{
    return indicator == SQL_NULL_DATA ? std::string() : std::string(buffer);
}

// Marks a class as being described for the lifetime of the scope.
class Describing {
public:
    // The slot is a reference to the caller's variable. Its former value is saved, so a class
    // described while another is being described gives the mark back to the outer one.
    Describing(const NBwClDesc*& slot_, const NBwClDesc* descriptor) : slot(slot_), saved(slot_) { slot = descriptor; }
    Describing(const Describing&) = delete;
    Describing& operator=(const Describing&) = delete;
    ~Describing() { slot = saved; }

private:
    const NBwClDesc*& slot;
    const NBwClDesc* saved;
};

}  // namespace

// --- Caches ------------------------------------------------------------------------

std::uint32_t NDbIndexInfoCache::bucketOf(std::string_view key) noexcept
{
    // front and back need at least one character.
    if (key.empty()) return 0;
    const auto byte = [](char c) { return static_cast<std::int32_t>(static_cast<signed char>(c)); };
    // Only the first and last characters and the length count, so similar names may share a bucket
    // and find compares whole keys. For "AB" the sum is 65 + 256 * 66 + 16 * 2 = 16993. Characters
    // above 127 count as negative; the cast to unsigned before the modulo keeps the bucket in
    // range.
    const std::int32_t h = byte(key.front()) + 256 * byte(key.back()) + 16 * static_cast<std::int32_t>(key.size());
    return static_cast<std::uint32_t>(h) % bucketCount;
}

std::string NDbIndexInfoCache::probeKey(const std::string& table, const std::string& qualifier,
                                        const std::string& owner)
{
    // The separator keeps the table name apart from what follows: table "AB" with qualifier "C"
    // and table "A" with qualifier "BC" give different keys.
    return table + '\x01' + qualifier + owner;
}

// Returns a pointer to the stored pointer to tell two cases apart: null means the table was never
// probed, a pointer to an empty unique_ptr means it was probed and gave no list.
const std::unique_ptr<NDbIndexInfoList>* NDbIndexInfoCache::find(const std::string& key) const
{
    for (const Entry& entry : buckets[bucketOf(key)]) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

// Does not look for an existing entry: the caller stores only after find has missed. The returned
// list lives on the heap, so it stays where it is when the bucket grows, until clear.
const NDbIndexInfoList* NDbIndexInfoCache::store(const std::string& key, std::unique_ptr<NDbIndexInfoList> answer)
{
    std::vector<Entry>& bucket = buckets[bucketOf(key)];
    bucket.emplace_back(key, std::move(answer));
    return bucket.back().second.get();
}

void NDbIndexInfoCache::clear() noexcept
{
    for (std::vector<Entry>& bucket : buckets) bucket.clear();
}

std::size_t NDbIndexInfoCache::size() const noexcept
{
    std::size_t count = 0;
    for (const std::vector<Entry>& bucket : buckets) count += bucket.size();
    return count;
}

// Entries are keyed by the descriptor's address, and the class name is compared as well, so a
// different class found at the same address counts as a miss. As in the index cache, a found entry
// may hold a null map.
const NDbDynBindInfoCache::Entry* NDbDynBindInfoCache::find(const NBwClDesc& descriptor) const
{
    const auto found = entries.find(&descriptor);
    if (found == entries.end() || found->second.className != descriptor.getName()) return nullptr;
    return &found->second;
}

// Replaces the entry of the same address, if there is one, and frees its map; pointers handed out
// from that map are then no longer valid.
const NDbDynBindInfoMap* NDbDynBindInfoCache::store(const NBwClDesc& descriptor,
                                                    std::unique_ptr<NDbDynBindInfoMap> map)
{
    Entry& entry = entries[&descriptor];
    entry.className = descriptor.getName();
    entry.map = std::move(map);
    return entry.map.get();
}

void NDbDynBindInfoCache::clear() noexcept { entries.clear(); }

// Ends the life of the lists and maps that getIndexInfo and getDynBindInfo have returned; callers
// must not hold such pointers across this call.
void NDbClass::clearCaches()
{
    statmSets.removeAll();
    indexInfoCache.clear();
    dynBindInfoCache.clear();
}

// --- Index probing -------------------------------------------------------------------

const NBwIndexInfoList* NDbClass::getIndexInfo(const std::string& tableName)
{
    const std::string probeQualifier = qualifierUsage != 0 ? qualifier : std::string();
    const std::string owner = session != nullptr ? session->getTableOwner() : std::string();
    const std::string key = NDbIndexInfoCache::probeKey(tableName, probeQualifier, owner);
    // A remembered null is returned as well, so a table without a list is not probed again until
    // clearCaches.
    if (const std::unique_ptr<NDbIndexInfoList>* cached = indexInfoCache.find(key)) return cached->get();
    // If the probe throws, nothing is stored and the next call probes again.
    const NBwIndexInfoList* stored = indexInfoCache.store(key, doGetIndexInfo(probeQualifier, owner, tableName));
    endReadOutsideTransaction();
    return stored;
}

// Reads the catalog in two phases over one statement, first the primary key, then the indexes.
// Both build one entry at a time in current and append it when the name changes or the rows end.
// Null means that no entry was found, that the statement could not be allocated, or that the index
// query was refused with no primary key found.
std::unique_ptr<NDbIndexInfoList> NDbClass::doGetIndexInfo(const std::string& probeQualifier,
                                                            const std::string& owner, const std::string& table)
{
    OwnStatement stmt(*this);
    if (!succeeded(stmt.allocate())) return nullptr;
    SQLHSTMT& h = stmt.handle();
    const char* qualifierArg = qualifierUsage != 0 ? probeQualifier.c_str() : nullptr;
    // In ODBC catalog calls a null schema does not restrict the search, while an empty string asks
    // for tables without a schema; an empty owner is therefore passed as null.
    const char* ownerArg = owner.empty() ? nullptr : owner.c_str();

    std::unique_ptr<NDbIndexInfoList> result;
    // The entry whose columns are still being collected; it reaches result only through
    // appendCurrent.
    std::optional<NDbIndexInfo> current;
    auto startInfo = [&](const std::string& name, bool unique, std::int32_t type, std::int32_t cardinality) {
        current.emplace();
        current->name = name;
        current->table = table;
        current->qualifier = probeQualifier;
        current->owner = owner;
        current->unique = unique;
        current->type = type;
        current->cardinality = cardinality;
    };
    // Needs both result and current to be set: the loops create result before the first entry is
    // started, and the calls after the loops check both.
    auto appendCurrent = [&](const char* found) {
        QYX_TRACE(7, "NDbClass::doGetIndexInfo(): Found " << found << current->name << " for table: " << table);
        result->push_back(std::move(*current));
        current.reset();
    };
    // Any failed column read becomes an exception, so each phase handles it in its own catch
    // block.
    auto read = [&](SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN size, SQLLEN* indicator) {
        const SQLRETURN rc = doSQLGetData(h, column, cType, buffer, size, indicator);
        if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    };

    // Primary key phase: a failure drops the unfinished primary key only.
    if (succeeded(doSQLPrimaryKeys(h, qualifierArg, ownerArg, table.c_str()))) {
        try {
            SQLRETURN rc;
            while (succeeded(rc = doSQLFetch(h))) {
                char column[catalogTextSize] = {};
                char pkName[catalogTextSize] = {};
                SQLSMALLINT keySeq = 0;
                SQLLEN columnLength = 0;
                SQLLEN seqLength = 0;
                SQLLEN nameLength = 0;
                read(4, SQL_C_CHAR, column, sizeof column, &columnLength);
                read(5, SQL_C_SHORT, &keySeq, sizeof keySeq, &seqLength);
                std::string name;
                // Read without the helper because the name is optional: an error here leaves it
                // empty and the column is still recorded, where the helper would give up the whole
                // primary key.
                if (doSQLGetData(h, 6, SQL_C_CHAR, pkName, sizeof pkName, &nameLength) == SQL_ERROR) {
                    QYX_TRACE(7, "NDbClass::doGetIndexInfo(): Ignoring error in retrieval of primary key name.");
                } else {
                    name = catalogText(pkName, nameLength);
                }
                if (!result) result = std::make_unique<NDbIndexInfoList>();
                if (!current) {
                    // SQLPrimaryKeys returns neither an index type nor a cardinality, so both are
                    // -1; a primary key is unique by definition.
                    startInfo(name, true, -1, -1);
                } else if (current->name != name) {
                    appendCurrent("primary key: ");
                    startInfo(name, true, -1, -1);
                }
                current->columns.push_back({catalogText(column, columnLength), static_cast<std::uint16_t>(keySeq), true});
            }
            // The last entry has no following row to push it out, so it is appended here, and only
            // if the rows ended normally; after a fetch error its columns may be incomplete.
            if (rc == SQL_NO_DATA_FOUND && result && current) appendCurrent("primary key: ");
        } catch (const NDbException&) {
            QYX_TRACE(2, "NDbClass::doGetIndexInfo(): Error while retrieving primary key info. Ignored.");
        }
        // Whatever is left unfinished must not run into the index phase, whose first row would
        // otherwise be compared with it.
        current.reset();
    }
    // Closes the cursor of the primary key query; the same handle cannot run the next catalog
    // query while it is open.
    doSQLFreeStmt(h, SQL_CLOSE);

    // Index phase: a failed read loses everything and is passed on.
    if (!succeeded(doSQLStatistics(h, qualifierArg, ownerArg, table.c_str(), SQL_INDEX_ALL, SQL_QUICK))) {
        stmt.drop();
        return result;
    }
    SQLRETURN rc = SQL_SUCCESS;
    try {
        while (succeeded(rc = doSQLFetch(h))) {
            SQLSMALLINT nonUnique = 0;
            char indexName[catalogTextSize] = {};
            SQLSMALLINT type = 0;
            SQLSMALLINT seqInIndex = 0;
            char column[catalogTextSize] = {};
            // Room for one letter, A or D, and the terminating zero.
            char collation[2] = {};
            SQLINTEGER cardinality = 0;
            SQLINTEGER pages = 0;
            SQLLEN lengths[8] = {};
            // The columns are read in ascending order, which many drivers require of SQLGetData.
            read(4, SQL_C_SHORT, &nonUnique, sizeof nonUnique, &lengths[0]);
            read(6, SQL_C_CHAR, indexName, sizeof indexName, &lengths[1]);
            read(7, SQL_C_SHORT, &type, sizeof type, &lengths[2]);
            read(8, SQL_C_SHORT, &seqInIndex, sizeof seqInIndex, &lengths[3]);
            read(9, SQL_C_CHAR, column, sizeof column, &lengths[4]);
            read(10, SQL_C_CHAR, collation, sizeof collation, &lengths[5]);
            read(11, SQL_C_LONG, &cardinality, sizeof cardinality, &lengths[6]);
            read(12, SQL_C_LONG, &pages, sizeof pages, &lengths[7]);
            // Such a row describes the table itself and has no index name or columns; taken as an
            // index, it would end the current entry and start a nameless one.
            if (type == SQL_TABLE_STAT) {
                QYX_TRACE(7, "NDbClass::doGetIndexInfo(): Skipping SQL_TABLE_STAT row.");
                continue;
            }
            if (!result) result = std::make_unique<NDbIndexInfoList>();
            const std::string name = catalogText(indexName, lengths[1]);
            if (!current) {
                startInfo(name, nonUnique == 0, type, cardinality);
            } else if (current->name != name) {
                // Grouping by a change of name relies on the rows of one index being adjacent, as
                // SQLStatistics orders them. Rows IX1/A, IX1/B, IX2/C give IX1 with A and B,
                // appended at the third row, and IX2 with C, appended after the loop.
                appendCurrent("index: ");
                startInfo(name, nonUnique == 0, type, cardinality);
            }
            // A NULL order, which a driver gives when it does not support one, counts as not
            // ascending, like D.
            const bool ascending = lengths[5] != SQL_NULL_DATA && std::string(collation) == "A";
            current->columns.push_back(
                {catalogText(column, lengths[4]), static_cast<std::uint16_t>(seqInIndex), ascending});
        }
        if (rc == SQL_NO_DATA_FOUND && result && current) appendCurrent("index: ");
    } catch (const NDbException&) {
        QYX_TRACE(2, "NDbClass::doGetIndexInfo(): Error while retrieving index info. Ignored.");
        stmt.drop();
        throw;
    }
    stmt.drop();
    // The loop stops at any unsuccessful fetch, but only SQL_NO_DATA_FOUND means that all rows
    // were seen; a shortened list must not be returned and cached as complete.
    if (rc != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
    return result;
}

namespace {

// Whether a unique index of the class's table has only columns of
// attributes that pass the test; `prefix` begins every trace line.
// A probe that fails is reported (the driver's statuses queued) and counts
// as no index: the check then stays with the object server, which is right
// for every table.
template <class Test>
std::int32_t uniqueIndexOn(NDbClass& connection, NBwClDesc& descriptor, const char* prefix, Test&& test)
{
    const NBwIndexInfoList* indexes = nullptr;
    try {
        // The list belongs to the connection's cache and is only read here. It also holds the
        // primary key, which counts as a unique index.
        indexes = connection.getIndexInfo(descriptor.getTable());
    } catch (const NDbException& exception) {
        connection.reportDbException(exception);
    }
    const std::string& className = descriptor.getName();
    if (indexes != nullptr) {
        for (const NDbIndexInfo& index : *indexes) {
            if (!index.unique) {
                QYX_TRACE(6, prefix << className << "> not matched by index: " << index.name << " index NOT UNIQUE");
                continue;
            }
            // Looks for the first column that spoils the index: one that maps to no attribute of
            // the class or whose attribute fails the test. With the key (A, B), a unique index on
            // A alone guarantees the key, since rows equal in A and B would be equal in A; one on
            // (A, C) does not, as C is outside the key.
            const auto failing = std::find_if(index.columns.begin(), index.columns.end(), [&](const NDbIndexColumn& c) {
                const std::int32_t attrIndex = descriptor.getAttrIndexByColumn(c.name, 0);
                return attrIndex < 0 || !test(*descriptor.getAttrInfo(attrIndex));
            });
            if (failing != index.columns.end()) {
                QYX_TRACE(6, prefix << className << "> not matched by index: " << index.name
                                    << " because of: " << failing->name);
                continue;
            }
            QYX_TRACE(2, prefix << className << "> matched by index: " << index.name);
            return 1;
        }
    }
    QYX_TRACE(2, prefix << className << "> not matched by any index.");
    return 0;
}

}  // namespace

// Returns 1 if some unique index consists of key attributes only, which need not be all of them.
std::int32_t NDbClass::uniqueIndexOnKey(NBwClDesc& descriptor)
{
    return uniqueIndexOn(*this, descriptor, "NDbClass::uniqueIndexOnKey(): key for class <",
                         [](const NBwAttrInfo& attribute) { return attribute.isKey(); });
}

// The same test with the UNIQUE attributes in place of the key attributes.
std::int32_t NDbClass::uniqueIndexOnUniques(NBwClDesc& descriptor)
{
    return uniqueIndexOn(*this, descriptor, "NDbClass::uniqueIndexOnUniques(): unique(s) for class <",
                         [](const NBwAttrInfo& attribute) { return attribute.isUnique(); });
}

// --- Binding information -------------------------------------------------------------

std::int32_t NDbClass::getBindType(std::int32_t subtype)
{
    // The type itself if the driver supports it, then one near relative: decimal falls back to
    // numeric, double to float. Everything else is bound as text, for which support is not asked.
    if (isTypeSupported(subtype)) return subtype;
    if (subtype == TypeDecimal && isTypeSupported(TypeNumeric)) return TypeNumeric;
    if (subtype == TypeDouble && isTypeSupported(TypeFloat)) return TypeFloat;
    return TypeText;
}

// Answers from the cache or builds the map in one of three ways: a view copies the records of its
// parent and main class, a derived descriptor copies those of its base by name, and any other
// class is described through the database. The first two call this method again, so the classes
// they draw on are cached too. The map belongs to the cache.
const NDbDynBindInfoMap* NDbClass::getDynBindInfo(const NBwClDesc& descriptor)
{
    // May return null: a class that could not be described is remembered as such until
    // clearCaches.
    if (const NDbDynBindInfoCache::Entry* cached = dynBindInfoCache.find(descriptor)) return cached->map.get();

    std::unique_ptr<NDbDynBindInfoMap> answer;
    // A view class is its own main class and is described as it stands.
    const NBwClDesc* main = descriptor.getViewMainDesc();
    if (main != nullptr && main != &descriptor) {
        // A view: the records of its parent's attributes, then of its main
        // class's own ones, each under the view's attribute of that place.
        const NBwClDesc* parent = descriptor.getParent().get();
        const NDbDynBindInfoMap* parentInfo = parent != nullptr ? getDynBindInfo(*parent) : nullptr;
        // parentInfo stays valid while this call adds entries, because the maps are held by
        // pointer and do not move with the cache.
        const NDbDynBindInfoMap* mainInfo = getDynBindInfo(*main);
        if (parentInfo != nullptr && mainInfo != nullptr) {
            answer = std::make_unique<NDbDynBindInfoMap>();
            // The place in the view's attributes that the next source attribute corresponds to.
            // With a parent of 3 attributes and a main class of 5, 2 of them inherited, the
            // parent's 0 to 2 go to places 0 to 2 and the main class's 2 to 4 go to places 3 to 5.
            std::int32_t running = 0;
            auto copy = [&](const NBwClDesc& owner, const NDbDynBindInfoMap& from, std::int32_t index) {
                const SPtr<NBwAttrInfo> source = owner.getAttrInfo(index);
                const auto found = from.find(source.get());
                // A source without a record is left out, and so is one beyond the view's last
                // attribute.
                if (found != from.end() && found->second && running < descriptor.getAttrCount()) {
                    const SPtr<NBwAttrInfo> target = descriptor.getAttrInfo(running);
                    const NDbDynBindInfo& record = *found->second;
                    (*answer)[target.get()] = std::make_unique<NDbDynBindInfo>(record);
                    QYX_TRACE(7, "NDbClass::getDynBindInfo():) Dyn bind info ("
                                     << running << "): " << owner.getName() << "." << source->getName() << "="
                                     << source->getColumn());
                    QYX_TRACE(7, "\n ODBCsqlType/fSqlType:\t" << NDbODBCData::sqlTypeName(record.sqlType)
                                                            << "\n precision/cbColDef:\t" << record.precision
                                                            << "\n scale/ibScale:\t\t" << record.scale);
                }
                // Advances for a source without a record too; otherwise every later record would
                // land under the wrong attribute of the view.
                ++running;
            };
            for (std::int32_t index = 0; index < parent->getAttrCount(); ++index) copy(*parent, *parentInfo, index);
            // Starts after the inherited attributes, whose places the loop over the parent has
            // already filled.
            for (std::int32_t index = main->getInheritedAttrCount(); index < main->getAttrCount(); ++index)
                copy(*main, *mainInfo, index);
        } else {
            QYX_TRACE(2, "NDbClass::getDynBindInfo(): Failed to set dynamic bind info for: "
                             << descriptor.getName() << " because of view / parent");
        }
    } else if (descriptor.getIsDerived()) {
        // A derived descriptor: its attributes are copies of attributes of
        // the class it was derived from (the key, the attributes that kept
        // references start from), each taking the record of the attribute
        // of the same name.
        const NBwClDesc* base = descriptor.getDerivedBase().get();
        const NDbDynBindInfoMap* baseInfo = base != nullptr ? getDynBindInfo(*base) : nullptr;
        if (baseInfo != nullptr) {
            std::unordered_map<std::string, const NDbDynBindInfo*> byName;
            for (std::int32_t index = 0; index < base->getAttrCount(); ++index) {
                const SPtr<NBwAttrInfo> source = base->getAttrInfo(index);
                const auto found = baseInfo->find(source.get());
                // The map holds plain pointers into baseInfo and lives only within this block.
                // Should a name occur twice, emplace keeps the first.
                if (found != baseInfo->end() && found->second) byName.emplace(source->getName(), found->second.get());
            }
            answer = std::make_unique<NDbDynBindInfoMap>();
            for (std::int32_t index = 0; index < descriptor.getAttrCount(); ++index) {
                const SPtr<NBwAttrInfo> target = descriptor.getAttrInfo(index);
                const auto found = byName.find(target->getName());
                // An attribute without a namesake in the base, or one that is not persistent, gets
                // no record, and findDynBindInfo then returns null for it.
                if (found == byName.end() || !target->isPersistent()) continue;
                const NDbDynBindInfo& record = *found->second;
                (*answer)[target.get()] = std::make_unique<NDbDynBindInfo>(record);
                QYX_TRACE(7, "NDbClass::getDynBindInfo():) Dyn bind info ("
                                 << index << "): " << base->getName() << "." << target->getName() << "="
                                 << target->getColumn());
                QYX_TRACE(7, "\n ODBCsqlType/fSqlType:\t" << NDbODBCData::sqlTypeName(record.sqlType)
                                                        << "\n precision/cbColDef:\t" << record.precision
                                                        << "\n scale/ibScale:\t\t" << record.scale);
            }
        } else {
            QYX_TRACE(2, "NDbClass::getDynBindInfo(): Failed to set dynamic bind info for: "
                             << descriptor.getName() << " because of view / parent");
        }
    } else {
        answer = describeClass(descriptor);
    }
    // A null answer is stored as well, so a failure is not repeated for every attribute that asks.
    return dynBindInfoCache.store(descriptor, std::move(answer));
}

// Has a statement made just for this purpose describe its result columns, and fills the map from
// them. The outcome is the complete map or null; a failure is reported here and does not reach the
// caller as an NDbException.
std::unique_ptr<NDbDynBindInfoMap> NDbClass::describeClass(const NBwClDesc& descriptor)
{
    refuseDuringBlobTransfer();
    const SPtr<NBwClDesc> desc(const_cast<NBwClDesc*>(&descriptor));
    auto map = std::make_unique<NDbDynBindInfoMap>();
    std::int32_t result = 0;
    // The set's current statement and the connection's current set are
    // what they were once the separate statement is gone (also when a
    // report raises).
    struct Restore {
        NDbClass& connection;
        std::string setKey;
        SPtr<NDbStatmSet> set;
        NDbStatm* current = nullptr;
        ~Restore()
        {
            // The set is null if getStatmSet threw; there is then no current statement to put
            // back, only the key.
            if (set) set->setCurrentStatm(current);
            connection.currentStatmSetKey = setKey;
        }
    } restore{*this, currentStatmSetKey, SPtr<NDbStatmSet>(), nullptr};
    try {
        restore.set = getStatmSet(desc);
        restore.current = restore.set->getCurrentStatm();
        // While the mark is set, findDynBindInfo returns null for attributes of this class. A
        // lookup made while the statement is built or described would otherwise start the same
        // description again, without end.
        const Describing guard(describing, &descriptor);
        // Declared after the guard and inside the block, so it is destroyed before the mark is
        // lifted and before restore puts the former statement back.
        NDbStatmGetObjById statm(session, hdbc, desc, restore.set.get());
        try {
            result = statm.describeResult(desc, *map);
        } catch (const NDbException& exception) {
            // Reported while the separate statement is the current one: its
            // cursor is the one closed.
            reportDbException(exception);
            result = 0;
        }
    } catch (const NDbException& exception) {
        reportDbException(exception);
        result = 0;
    }
    endReadOutsideTransaction();
    // A partly filled map is dropped, so the cache does not hold it as a complete answer.
    if (result != 1) return nullptr;
    return map;
}

// Finds the record of one attribute through the class that owns it, and describes that class if
// necessary. Null means that there is no record for now; callers have to manage without it.
const NDbDynBindInfo* NDbClass::findDynBindInfo(const NBwAttrInfo& attribute)
{
    NBwAttrOwner* owner = attribute.getOwner();
    const NBwClDesc* descriptor = owner != nullptr ? owner->getClassDesc() : nullptr;
    // Without an owning class there is no map to look in; the class being described has none yet,
    // and one that is not persistent is not described.
    if (descriptor == nullptr || descriptor == describing || !descriptor->isPersistent()) return nullptr;
    const NDbDynBindInfoMap* map = nullptr;
    if (const NDbDynBindInfoCache::Entry* cached = dynBindInfoCache.find(*descriptor)) {
        // The cache is asked first because it can answer even during a blob transfer or without a
        // connection. Describing needs both a connection and no open transfer, since describeClass
        // refuses to run during one.
        map = cached->map.get();
    } else if (!isBlobTransferOpen() && hdbc != SQL_NULL_HDBC) {
        map = getDynBindInfo(*descriptor);
    }
    if (map == nullptr) return nullptr;
    // The map is keyed by the address of the attribute object, so a copy of an attribute under
    // another descriptor is found only in that descriptor's map.
    const auto found = map->find(&attribute);
    return found == map->end() ? nullptr : found->second.get();
}

// On 0 sqlType is left as the caller set it, so a default put there beforehand survives.
std::int32_t NDbClass::getDynBindInfo(const NBwAttrInfo& attribute, std::int32_t& sqlType)
{
    const NDbDynBindInfo* info = findDynBindInfo(attribute);
    if (info == nullptr) return 0;
    sqlType = info->sqlType;
    return 1;
}
