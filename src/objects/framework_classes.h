// The framework's own persistent classes: ten classes of the built-in
// dictionary "Defintions" that the object server implements itself. A
// command function registered under each class name builds the class's
// descriptor and a prototype of the own class when a class pool loads the
// class, and keeps the indexes of the attributes the framework code reads
// and writes in process-wide variables of the class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/bw_class.h"
#include "objects/container.h"
#include "platform/datetime.h"

class NBaSession;
class NBaSelInfo;

// The common shape of the own classes: the constructors of a business
// object, createInstance making the own class, and the attribute indexes
// that the installer looks up by the names of Self::attrNames.
template <class Self, std::size_t attrCount>
class NFwClass : public NBwClass {
public:
    NFwClass() = default;
    NFwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) : NBwClass(descriptor, data) {}

    SPtr<NBwClass> createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const override
    {
        return SPtr<NBwClass>(new Self(descriptor, data));
    }

    // The index of an attribute in the class as last loaded by a class pool
    // (-1 before the first load).
    static std::int32_t attrIndex(std::size_t attribute) noexcept { return attrIndexes[attribute]; }

    static inline std::array<std::int32_t, attrCount> attrIndexes = [] {
        std::array<std::int32_t, attrCount> unset{};
        unset.fill(-1);
        return unset;
    }();
};

// The company of a session, a row of fwcompany, and the physical names of
// the logical tables for it.
class NFwCompany : public NFwClass<NFwCompany, 1> {
    QYX_DECLARE_RUNTIME_CLASS(NFwCompany)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { companyid };
    static constexpr std::array<const char*, 1> attrNames{"companyid"};

    // The longest physical table name, in characters.
    static constexpr std::size_t maxPhysNameLength = 128;

    // An id reads the company of that id (traced "Cannot find company "
    // when it is not there: company is then none); an empty id gives a
    // new, unread company object, made while the connection's described
    // bind is off.
    static void find(NBaSession& session, const std::string& companyId, SPtr<NBwClass>& company);
    // The "companyid" text.
    std::string getCompanyId();
    // The physical name of a logical table: a name beginning with "@" is
    // looked up in the company's table map (10132 when the map cannot be
    // read, 10032 without its row); in any other name the first "%" is
    // replaced by the company id. A name that cannot stand between
    // identifier quotes raises 10043 with the name.
    std::string getPhysTableName(const std::string& logicalName);
    // The "%" rule alone, for a company id.
    static std::string replacePercent(const std::string& logicalName, const std::string& companyId);
    // 10043 with the name unless it can stand between the quote characters
    // given (and '"'): no quote, no control character, no NUL, at most
    // maxPhysNameLength characters.
    static void checkPhysTableName(const std::string& name, char identifierQuote);
    // Whether the table map was read for this company object.
    bool hasTableMapRows() const noexcept { return tableMapRows.get() != nullptr; }
    // The process-wide descriptor of the table map class, released.
    static void releaseStatics();

private:
    NBaSession& ownSession() const;

    SPtr<NBwKey> tableMapKey;
    SPtr<NBwCont> tableMapRows;
};

// A lock record, a row of fwlock.
class NFwLock : public NFwClass<NFwLock, 5> {
    QYX_DECLARE_RUNTIME_CLASS(NFwLock)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { objectkey, sessionid, locktime, locktype, lockdetails };
    static constexpr std::array<const char*, 5> attrNames{"objectkey", "sessionid", "locktime", "locktype",
                                                          "lockdetails"};

    // A new, unstored lock record of the session for the key text: lock
    // details longer than the column raise 10027 (details, "NFwLock", the
    // attribute name), and so does a key text longer than its column (key
    // text, "NFwLock", "objectkey"), before any object is made.
    static SPtr<NFwLock> create(NBaSession& session, std::int32_t lockType, const std::string& objectKey,
                                const std::string& lockDetails);
    std::int32_t getSessionId();
    // A private container of the session's lock records: the result of its
    // select.
    static std::int32_t selectForSession(NBaSession& session, SPtr<NBwCont>& container);

    // The clock of lock times: the local time, or the time set (an invalid
    // date-time returns to the local time).
    static qyx::platform::DateTime now();
    static void setClock(const qyx::platform::DateTime& moment);
};

// The row of a session in fwsession.
class NFwSession : public NFwClass<NFwSession, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwSession)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { sessionid, startdate, starttime };
    static constexpr std::array<const char*, 3> attrNames{"sessionid", "startdate", "starttime"};

    // "startdate" from the date part, "starttime" from the time of day.
    void setStartDate(const qyx::platform::DateTime& moment);
    void setStartTime(const qyx::platform::DateTime& moment);
};

// A message text of fwstatusinfo.
class NFwStatusInfo : public NFwClass<NFwStatusInfo, 5> {
    QYX_DECLARE_RUNTIME_CLASS(NFwStatusInfo)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { msgid, severity, title, text, helpid };
    static constexpr std::array<const char*, 5> attrNames{"msgid", "severity", "title", "text", "helpid"};

    // Reads the message of the key: 1 read (or not read during a blob
    // transfer), else 0 with a fallback text. A key longer than the
    // "msgid" column raises 10032.
    static std::int32_t getStatusInfo(NBaSession* session, const std::string& key, std::int32_t& severity,
                                      std::string& title, std::string& text, std::string& helpId);
    // Whether a message is being read now (process-wide).
    static bool isReading() noexcept;
};

class NFwContainerResult : public NFwClass<NFwContainerResult, 9> {
    QYX_DECLARE_RUNTIME_CLASS(NFwContainerResult)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t {
        queryid,
        classname,
        derivetype,
        tablealias,
        fromclause,
        extraattr,
        subsidiaryid,
        subsidiarygroupid,
        datestored
    };
    static constexpr std::array<const char*, 9> attrNames{"queryid",    "classname", "derivetype",
                                                          "tablealias", "fromclause", "extraattr",
                                                          "subsidiaryid", "subsidiarygroupid", "datestored"};
};

class NFwSelection : public NFwClass<NFwSelection, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwSelection)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { queryid, partno, selectionpart };
    static constexpr std::array<const char*, 3> attrNames{"queryid", "partno", "selectionpart"};
};

class NFwOrderBy : public NFwClass<NFwOrderBy, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwOrderBy)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { queryid, partno, orderbypart };
    static constexpr std::array<const char*, 3> attrNames{"queryid", "partno", "orderbypart"};
};

class NFwContentId : public NFwClass<NFwContentId, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwContentId)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { queryid, indexincontainer, contentid };
    static constexpr std::array<const char*, 3> attrNames{"queryid", "indexincontainer", "contentid"};
};

class NFwClassSubsRoot : public NFwClass<NFwClassSubsRoot, 2> {
    QYX_DECLARE_RUNTIME_CLASS(NFwClassSubsRoot)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { classname, rootid };
    static constexpr std::array<const char*, 2> attrNames{"classname", "rootid"};

    // The subsidiary root id of the class; empty without its row; a read
    // that fails raises 10032.
    static std::string getRootId(NBaSession& session, const std::string& className);
};

class NFwSubsRootGroup : public NFwClass<NFwSubsRootGroup, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwSubsRootGroup)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { rootid, subsidiaryid, groupid };
    static constexpr std::array<const char*, 3> attrNames{"rootid", "subsidiaryid", "groupid"};

    // The group id of the root id and subsidiary (empty: the session's);
    // empty without its row; a read that fails raises 10032.
    static std::string getGroupId(NBaSession& session, const std::string& rootId, const std::string& subsidiaryId);
};

// Reads the object of the key by the lookup by key, pooled, and loaded: 1,
// 2 no row, else the failure reported.
std::int32_t readFrameworkObject(NBaSession& session, const SPtr<NBwKey>& key, SPtr<NBwClass>& object);
// Reads the row of the key into data, straight from the connection: its
// answer (1, 2 no row, 0 failure reported).
std::int32_t readFrameworkRow(NBaSession& session, const SPtr<NBwKey>& key, SPtr<NBwClassData>& data);
// The text of the value of the index, empty while it is null.
std::string frameworkText(NBwClassData& data, std::int32_t index);
// Walks the container from its first object: every object it delivers, in
// order. 1, or 0 when a fetch failed (statuses queued).
std::int32_t forEachObject(NBwCont& container, const std::function<void(NBwClass&)>& each);

// The library's load hook: 1 installs the command functions, 0 removes
// them, any other mode does nothing. Always 1.
std::int32_t libfwInitialize(std::int32_t mode);
// Installs the ten command functions in the process-wide registry; when the
// registry fails (no memory) it has traced that and nothing is installed.
void installCommandFunctions();
// Removes them again, tracing the shared usage counter first.
void removeCommandFunctions();
// The usage counter shared by the ten command functions.
std::int32_t commandFunctionsUsage() noexcept;
