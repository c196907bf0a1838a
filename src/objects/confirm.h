// The confirm of a master: the checks of every entry of its confirm list,
// the insert, update and delete statements in one database transaction
// (repeated in a new transaction after a serialization failure), the change
// log, the commit and the reset of the objects after it, or the rollback
// that puts every object back as it was. Cancel throws a master's changes
// away; refill reads one object again.
//
// Results: 0 success, else the code of a status already queued (the message
// id with the top bit set). The counts answer as the connection's entry
// points do (1 success, 0 failure reported).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sptr.h"

class NBaSelInfo;
class NBaSession;
class NBwClass;
class NBwConfirmList;
class NBwKey;

using NBwDeletedObjects = std::vector<SPtr<NBwClass>>;

// What the confirm asks of multilingual texts. The standard answer is that
// of classes without multilingual attributes; the layer that builds them
// puts its own into the session (setConfirmLinks).
class NBwConfirmLink {
public:
    virtual ~NBwConfirmLink() = default;

    // The current and before text of a multilingual attribute from the
    // object's text entry; false when the object has none.
    virtual bool multilingualValues(NBwClass& object, std::int32_t index, std::string& current,
                                    std::string& before, bool& currentNull, bool& beforeNull);

    static NBwConfirmLink& standard();
};

// ---- Counts and existence (aggregates.cpp) ----

// Whether a row fits the selection: with pending changes of the current
// master for its class the database count and the object pool decide, else
// the database alone; with the database-only flag always the database.
std::int32_t existsForSelection(NBaSession& session, NBaSelInfo& selection, std::int32_t& exists,
                                std::int32_t subsidiaryMode, const std::string& groupId,
                                const std::string& subsidiaryId, std::int32_t databaseOnly);
// The rows of the selection in the database plus the object pool's
// adjustment for the current master's pending changes (never below 0); with
// the no-adjustment flag the count is the database's alone.
std::int32_t countForSelection(NBaSession& session, NBaSelInfo& selection, std::int32_t& count,
                               std::int32_t subsidiaryMode, const std::string& groupId,
                               const std::string& subsidiaryId, std::int32_t noAdjustment);
// The rows of the key's class that carry the key.
std::int32_t countByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t& count,
                        std::int32_t noAdjustment);

// ---- Database checks of a confirm entry ----

// The checks and the database action of one entry.
std::uint32_t checkDbAndUpdate(NBwClass& object, std::int32_t action, NBwDeletedObjects& deleted,
                               NBwConfirmList& changeLog);
// 1 written, 4 serialization failure, 0 refused (status queued), or another
// connection result.
std::int32_t insertObj(NBwClass& object);
// The object whose insert found its key stored last (a duplicate key, or a
// row that the key check counted), which is then forgotten; for comparing
// only.
const NBwClass* takeDuplicateInsert() noexcept;
std::int32_t updateRow(NBwClass& object);
std::int32_t deleteRow(NBwClass& object);
// The optimistic count of the object's row: 1 read, 2 no row, 4
// serialization failure, else a failure.
std::int32_t readOptimisticCount(NBwClass& object, std::int32_t& count);
// The count of a row the entry is about to update, as an update sets it:
// the stored count plus 1 (1 without a row), kept in an undo record. The
// read's result (failures leave the count alone); 1 for a class without
// count.
std::int32_t advanceOptimisticCount(NBwClass& object);
// 1 when no other row holds the object's unique values, else 0.
std::int32_t uniqueCheck(NBwClass& object, std::int32_t forInsert);
// The code of the last 10077 queued (the first only, unless reportAll), 0
// when every mandatory attribute has a value.
std::uint32_t checkMandatory(NBwClass& object, std::int32_t reportAll);
std::uint32_t checkMandatoryFields(NBaSession& session, std::int32_t masterId);

// ---- Confirm ----

std::uint32_t confirmObject(NBwClass& object);
std::uint32_t confirm(NBaSession& session, std::int32_t masterId);
// Phase 0 checks an entry before the transaction, phase 1 resets it after
// the commit.
std::uint32_t afterConfirmEntry(NBwClass& object, std::int32_t phase, std::int32_t action);
void rollbackConfirm(NBaSession& session, NBwConfirmList& list);
void runDelayedDeletes(NBaSession& session);
void buildChangeLog(NBaSession& session, NBwConfirmList& list, NBwConfirmList& changeLog);
void writeChangeLog(NBaSession& session, NBwClass& object, std::int32_t action, NBwConfirmList& changeLog);
// The process-wide change-log counter (the log id of the next logging
// confirm) and the remembered log-date format.
std::uint32_t getChangeLogCounter() noexcept;
void resetLogDateFormat();

// ---- A fresh next free key (fresh_keys.cpp) ----

// The confirm's repetition after the insert of the object found the key
// that fillWithNextFreeKey had given it stored by another session, in
// the new transaction: the object takes the next free key again, and the
// objects of the list that hold its key through a reference (in their own
// key too, and so on) take the new value. True when done; false, with
// nothing changed, when it cannot be done soundly: the key was set
// otherwise since, an object that would change its key is stored already,
// is shown by a view or a container, has multilingual texts or is logged,
// or a new key is pooled already, or the next key cannot be read. The
// refusal then stands.
bool takeFreshNextKey(NBaSession& session, NBwConfirmList& list, NBwClass& object);

// ---- Cancel and refill ----

std::uint32_t cancelObject(NBwClass& object);
std::uint32_t cancel(NBaSession& session, std::int32_t masterId);
void resetAfterCancel(NBwClass& object, std::int32_t action);
std::uint32_t refill(NBwClass& object);
