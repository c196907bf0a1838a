// The statement set of one persistent class on one connection: the
// prepared statements of the class, in their order of construction, and the
// result lists opened on it. The set names its current statement, the one
// made or run last, whose diagnostics the connection's error retrieval reads
// and whose cursor its error report closes. A result list is reached through
// a list handle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "odbc/statement.h"

class NBaSelInfo;
class NBwAttrInfo;
class NBwClassData;
class NBwClDesc;
class NBwKey;
class NDbClass;
class NDbObjList;
class NDbObject;
class NDbSessionLink;
class NDbStatmDelete;
class NDbStatmGetBlob;
class NDbStatmGetObjById;
class NDbStatmInsert;
class NDbStatmNextKey;
class NDbStatmSet;
class NDbStatmTransCount;
class NDbStatmUpdate;
class NDbStatmUpdateBlob;

// A container's reference to an open result list: the list's index in its
// set's list array and the set (-1 and none while it holds no list).
class NDbListHandle {
public:
    explicit NDbListHandle(const SPtr<NBwClDesc>& descriptor);
    NDbListHandle(const NDbListHandle&) = delete;
    NDbListHandle& operator=(const NDbListHandle&) = delete;
    virtual ~NDbListHandle();

    std::int32_t listIndex = -1;
    SPtr<NBwClDesc> classDesc;
    SPtr<NDbStatmSet> statmSet;
};

class NDbStatmSet : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmSet)
public:
    // The places of the statements, in their order of construction.
    enum StatmSlot : std::int32_t {
        GetObjById = 0,
        NextKey,
        UpdateBlob,
        GetBlob,
        TransCount,
        Update,
        Insert,
        Delete,
        StatmSlotCount,
    };

    // The set of the class on the connection, with its eight statements.
    // The handles are the connection's and are asked for whenever needed,
    // so that a reconnect that replaces them is followed.
    NDbStatmSet(NDbSessionLink* session, SQLHENV henv, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor,
                NDbClass* connection);
    // A set without a class and without statements.
    NDbStatmSet(NDbSessionLink* session, SQLHENV henv, SQLHDBC hdbc, NDbClass* connection);
    NDbStatmSet(const NDbStatmSet&) = delete;
    NDbStatmSet& operator=(const NDbStatmSet&) = delete;
    // Deletes the lists still in it, then the statements in the reverse
    // order of their construction.
    ~NDbStatmSet() override;

    NDbSessionLink* getSession() const noexcept { return session; }
    SQLHENV getHenv() const noexcept;
    SQLHDBC getHdbc() const noexcept;
    NDbClass* getConnection() const noexcept { return connection; }
    const SPtr<NBwClDesc>& getClassDesc() const noexcept { return classDesc; }

    // The statement made or run last; null when there is none.
    NDbStatm* getCurrentStatm() const noexcept { return currentStatm; }
    void setCurrentStatm(NDbStatm* statm) noexcept { currentStatm = statm; }

    // The statement of a place (null until it is made) and its placing.
    NDbStatm* getStatm(StatmSlot slot) const { return statements.at(static_cast<std::size_t>(slot)).get(); }
    void setStatm(StatmSlot slot, std::unique_ptr<NDbStatm> statm);

    // A statement of the set whose work failed (its preparation, a binding,
    // its execution or a fetch) is in a state nobody knows: it is marked,
    // and the next use of its place puts a new statement of the same kind
    // there, which prepares afresh. The failed one goes with its handle
    // then, once the caller has read the failure's diagnostics. The blob
    // statements, which keep the state of a transfer, and result lists are
    // not marked.
    void markFailed(const NDbStatm* statm);

    // ---- Result lists ----
    // Makes a list on the set (it becomes the current statement), prepares
    // it for the query and enters it at the end of the list array; the
    // handle then holds it. A failing preparation deletes the list and
    // throws on; the handle stays as it was. 1.
    std::int32_t createList(NDbListHandle& handle, NBaSelInfo& query, std::int32_t first, std::int32_t second,
                            std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);
    // Deletes the handle's list and empties its slot; the handle holds no
    // list afterwards. 1.
    std::int32_t destroyList(NDbListHandle& handle);
    std::int32_t getListCount() const noexcept { return static_cast<std::int32_t>(lists.size()); }
    // The list of a slot; null for an emptied slot or an index outside.
    NDbObjList* getList(std::int32_t index) const;

    // The row count, and whether a row exists, of the query, asked by a
    // temporary list on this set, into the holder: 1, or 0 with the failure
    // reported through the connection.
    std::int32_t count(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& result,
                       std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);
    std::int32_t exists(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& result,
                        std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);

    // The blob write statement resets its count of bytes sent.
    void resetBlobBytesSent();

    // ---- The statements of the class (a set made with a class); a place
    // marked failed gets its new statement here ----
    NDbStatmGetObjById& getObjByIdStatm();
    NDbStatmNextKey& nextKeyStatm();
    NDbStatmUpdateBlob& updateBlobStatm() const;
    NDbStatmGetBlob& getBlobStatm() const;
    NDbStatmTransCount& transCountStatm();
    NDbStatmUpdate& updateStatm();
    NDbStatmInsert& insertStatm();
    NDbStatmDelete& deleteStatm();

    // ---- Operations of the connection's entry points; each answers the
    // statement's result and throws what the statement throws ----
    // Reads the row of the key in the select mode into the slot.
    std::int32_t getObjById(NBwKey& key, std::int32_t mode, SPtr<NBwClassData>& data);
    // A record of the set's class whose key values are the key's deletes
    // the rows of the key.
    std::int32_t deleteByKey(NBwKey& key, const std::string& className);
    std::int32_t deleteObject(NDbObject& object, const std::string& className);
    std::int32_t insertObject(NDbObject& object);
    std::int32_t updateObject(NDbObject& object);
    std::int32_t nextKey(NDbObject& object);
    std::int32_t transCount(NBwKey& key, const SPtr<NBwAttrInfo>& countAttribute, std::int32_t& count);
    std::int32_t getBlob(NDbObject& object, std::int32_t attrIndex, void* buffer, std::int32_t& length,
                         std::int32_t& last, std::int32_t& null);
    std::int32_t putBlob(NDbObject& object, std::int32_t attrIndex, const void* piece, std::int32_t length);
    std::int32_t endPutBlob(NDbObject& object, std::int32_t attrIndex);
    std::int32_t isBlobNull(NDbObject& object, std::int32_t attrIndex);
    // Closes the blob read, then cancels the blob write.
    void cancelBlob();

private:
    // A new statement of the place's kind on this set.
    std::unique_ptr<NDbStatm> makeStatm(StatmSlot slot);
    // The statement of the place, made anew first when it is marked failed.
    NDbStatm* usableStatm(StatmSlot slot);

    template <class Ask>
    std::int32_t askTemporaryList(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryFlag,
                                  const std::string& text1, const std::string& text2, Ask&& ask);

    NDbSessionLink* session;  // not counted
    NDbStatm* currentStatm = nullptr;
    SPtr<NBwClDesc> classDesc;
    std::array<std::unique_ptr<NDbStatm>, StatmSlotCount> statements;
    std::array<bool, StatmSlotCount> failed{};
    // Slots are never reused: a destroyed list leaves its slot empty.
    std::vector<NDbObjList*> lists;
    NDbClass* connection;  // the owner of the cache; not counted
};
