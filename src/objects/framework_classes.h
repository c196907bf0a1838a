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

#include "objects/bw_class.h"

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

class NFwCompany : public NFwClass<NFwCompany, 1> {
    QYX_DECLARE_RUNTIME_CLASS(NFwCompany)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { companyid };
    static constexpr std::array<const char*, 1> attrNames{"companyid"};
};

class NFwLock : public NFwClass<NFwLock, 5> {
    QYX_DECLARE_RUNTIME_CLASS(NFwLock)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { objectkey, sessionid, locktime, locktype, lockdetails };
    static constexpr std::array<const char*, 5> attrNames{"objectkey", "sessionid", "locktime", "locktype",
                                                          "lockdetails"};
};

class NFwSession : public NFwClass<NFwSession, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwSession)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { sessionid, startdate, starttime };
    static constexpr std::array<const char*, 3> attrNames{"sessionid", "startdate", "starttime"};
};

class NFwStatusInfo : public NFwClass<NFwStatusInfo, 5> {
    QYX_DECLARE_RUNTIME_CLASS(NFwStatusInfo)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { msgid, severity, title, text, helpid };
    static constexpr std::array<const char*, 5> attrNames{"msgid", "severity", "title", "text", "helpid"};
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
};

class NFwSubsRootGroup : public NFwClass<NFwSubsRootGroup, 3> {
    QYX_DECLARE_RUNTIME_CLASS(NFwSubsRootGroup)
public:
    using NFwClass::NFwClass;
    enum Attr : std::size_t { rootid, subsidiaryid, groupid };
    static constexpr std::array<const char*, 3> attrNames{"rootid", "subsidiaryid", "groupid"};
};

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
