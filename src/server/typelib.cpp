/*
 * Holds the type library's description as compiled tables: enumerations with their constants,
 * interfaces, and the coclasses that can be created. Macro lists expand into constant arrays at
 * compile time, while the interface and class tables are built on the first call of
 * qyxTypeLibrary. That function joins them into one ordered list of types and returns the same
 * object on each call. The type library loader takes the id and version from it to find the
 * registration, and compares the library text it finds with these tables, so a change here needs
 * the same change in that text.
 */
#include "server/typelib.h"

#include <array>

#include "foundation/message_ids.h"

namespace qyx::server {

namespace {

// clang-format off
#define QYX_TYPELIB_CONSTANT(name, value, help) ConstantInfo{#name, value, help},
// LIST is the name of one of the list macros below; it is called with QYX_TYPELIB_CONSTANT, which
// turns each C(...) into one ConstantInfo. With VxSelectionType and SELECTION_TYPE this makes
// VxSelectionType_constantList, starting with "VxSelectNone", 0, and VxSelectionType_enum, which
// names that list. The constants' names are taken from their spelling, so renaming one here
// changes the described library. A list needs at least one constant, as an array cannot be empty.
#define QYX_TYPELIB_ENUM(Name, LIST)                                                                  \
    constexpr ConstantInfo Name##_constantList[] = {LIST(QYX_TYPELIB_CONSTANT)};                     \
    constexpr EnumerationInfo Name##_enum{#Name, "", Name##_constantList};

#define SELECTION_TYPE(C) C(VxSelectNone, 0, "") C(VxSelectAll, 1, "") C(VxNonStandardSelect, 2, "")
#define ORDER_BY_TYPE(C)                                                                                 \
    C(VxUnOrdered, 0, "") C(VxOrderByKeyAscending, 1, "") C(VxOrderByKeyDescending, 2, "")             \
    C(VxOrderByAttributes, 3, "") C(VxNonStandardOrderBy, 4, "")
// Numbering starts at 1 here and in the next list, so 0 is not a value of either.
#define REFERENCE_TYPE(C) C(VxNormalReference, 1, "") C(VxEmbeddingReference, 2, "")
#define REFERENCE_CARDINALITY(C) C(VxObjectReference, 1, "") C(VxContainerReference, 2, "")
// Several unrelated groups share this enumeration, so a value does not identify a name: -1 has
// four names, and 0 is both VxFirstError and VxDistinctDefault.
#define MISCELLANEOUS_CONSTANTS(C)                                                                       \
    C(VxMaxSize, -1, "") C(VxNoMaster, -1, "") C(VxNoSession, -1, "") C(VxObjectNotInContainer, -1, "") \
    C(VxFirstError, 0, "") C(VxFirstOfLastCall, 1, "") C(VxDistinctDefault, 0, "")                      \
    C(VxDistinctFalse, 1, "") C(VxDistinctTrue, 2, "")
// The failures have the top bit set and need the cast to fit a signed 32-bit value: 0x80000001
// becomes -2147483647. Success and failure can therefore be told apart by sign, as the session's
// transaction members do: 0 and 1 pass, a negative answer fails.
#define ERROR_TYPE(C)                                                                                    \
    C(Vx_Ok, 0, "Everything went fine.") C(Vx_MoreObjects, 1, "Operation yield more objects; first taken.") \
    C(Vx_NotPerformed, static_cast<std::int32_t>(0x80000000u), "Operation NOT performed; get error.")     \
    C(Vx_CannotModifyKey, static_cast<std::int32_t>(0x80000001u),                                        \
      "Modification on key allowed for new objects only.")                                              \
    C(Vx_UnsupportedVariantType, static_cast<std::int32_t>(0x80000002u), "Variant indicates wrong type.")
#define DEBUG_ID(C)                                                                                      \
    C(VxDbgBackChunkAlways, 1000, "") C(VxDbgBackChunkAll, 1001, "") C(VxDbgPurgeOPoolAlways, 1002, "") \
    C(VxDbgPurgeOPoolAll, 1003, "") C(VxDbgLockType, 1004, "") C(VxDbgSessionId, 1005, "")
#define DEBUG_ONLY(C) C(VxNotLockable, 0, "") C(VxLockBySelf, 1, "") C(VxLockByParent, 2, "")
// The first two names share the value 0, so the six names cover five values, 0 to 4.
#define SUBSIDIARY_SUPPORT_TYPE(C)                                                                       \
    C(VxNoSubsidiaries, 0, "") C(VxCompanyOnlySubsidiaries, 0, "") C(VxLeafOnlySubsidiaries, 1, "")     \
    C(VxGroupOnlySubsidiaries, 2, "") C(VxSingleLevelSubsidiaries, 3, "") C(VxMultiLevelSubsidiaries, 4, "")
// Single bits from 16 to 19, which can be combined: VxValid with VxEnabled is 0x00030000. The low
// 16 bits stay clear of them.
#define STATUS_FLAGS(C)                                                                                  \
    C(VxValid, 0x00010000, "") C(VxEnabled, 0x00020000, "") C(VxHifDisabled, 0x00040000, "")            \
    C(VxDisallowed, 0x00080000, "")
#define DATABASE_TYPE(C)                                                                                 \
    C(VxUnknown, 0, "") C(VxInformix, 1, "") C(VxSQLServer, 2, "") C(VxOracle, 3, "") C(VxAccess, 4, "") \
    C(VxAnywhere, 5, "")
#define DELETE_REFERENTIAL_INTEGRITY(C)                                                                  \
    C(VxIgnore, 0, "") C(VxRestrict, 1, "") C(VxCascade, 2, "") C(VxNullify, 3, "") C(VxAskConfirm, 4, "")
#define UPDATE_REFERENTIAL_INTEGRITY(C) C(VxMust, 0, "") C(VxMustOrNull, 1, "") C(VxNoCheck, 2, "")
#define SEVERITY(C) C(VxWarning, 0, "") C(VxError, 1, "") C(VxFatal, 2, "")
// These values are also positions: retrieveStatistics fills its array by them and dumpStatistics
// picks its texts by them. The first four have to stay 0 to 3, because those are counted on
// request rather than read from the core. VxStatisticsLastEntry is no statistic but their number,
// 28 for the values 0 to 27; a new statistic goes before it and raises it, and needs a text at the
// same position.
#define STATISTICS(C)                                                                                    \
    C(VxContainerPoolSize, 0, "") C(VxObjectPoolSize, 1, "") C(VxConfirmListSize, 2, "")                \
    C(VxScratchListSize, 3, "") C(VxTotalObjects, 4, "") C(VxTotalContainers, 5, "")                    \
    C(VxTotalGetAttributes, 6, "") C(VxTotalSetAttributes, 7, "") C(VxTotalChangedObjects, 8, "")       \
    C(VxTotalDeletedObjects, 9, "") C(VxTotalNewObjects, 10, "") C(VxTotalLoggingObjects, 11, "")       \
    C(VxTotalViewObjects, 12, "") C(VxTotalMltfObjects, 13, "") C(VxTotalScratchContainers, 14, "")     \
    C(VxTotalErrors, 15, "") C(VxTotalObjectRefills, 16, "") C(VxTotalContainerRefills, 17, "")         \
    C(VxTotalContainerRefreshes, 18, "") C(VxTotalContainerPoolHits, 19, "")                            \
    C(VxTotalObjectPoolHits, 20, "") C(VxTotalScrollWindowSize, 21, "")                                 \
    C(VxTotalContainerAccesses, 22, "") C(VxTotalContainerObjectFetches, 23, "")                        \
    C(VxTotalObjectSkips, 24, "") C(VxTotalCalls, 25, "") C(VxTotalCursors, 26, "")                     \
    C(VxTotalFixedScrollObjects, 27, "") C(VxStatisticsLastEntry, 28, "")
#define TRANSACTION_MODIFIER(C) C(VxDatabaseDefault, 0, "") C(VxStableScrollWindow, 1, "") C(VxTransactionVolatile, 2, "")
// The unknown domain comes last, at 13, so a zero value means VxPDomChar and not "unknown".
#define PRIMITIVE_DOMAIN(C)                                                                              \
    C(VxPDomChar, 0, "") C(VxPDomInt16, 1, "") C(VxPDomUInt16, 2, "") C(VxPDomInt32, 3, "")             \
    C(VxPDomBCD, 4, "") C(VxPDomDate, 5, "") C(VxPDomTime, 6, "") C(VxPDomTimestamp, 7, "")             \
    C(VxPDomBoolean, 8, "") C(VxPDomAction, 9, "") C(VxPDomDouble, 10, "") C(VxPDomCurrency, 11, "")    \
    C(VxPDomBlob, 12, "") C(VxPDomUNKNOWN, 13, "")
#define LOCK_CHECK(C) C(VxOptimisticLock, 0, "") C(VxWriteLock, 1, "") C(VxReadLock, 2, "")
// The message ids and their help strings, from the one list of them.
constexpr ConstantInfo VxErrorMsg_constantList[] = {
#define QYX_MESSAGE_ID(name, id, helpString) ConstantInfo{#name, id, helpString},
#include "foundation/message_ids.inc"
#undef QYX_MESSAGE_ID
};
// Written out by hand because its constants come from an include and not from a list macro; the
// name follows the macro's pattern.
constexpr EnumerationInfo VxErrorMsg_enum{"VxErrorMsg", "", VxErrorMsg_constantList};
// clang-format on

QYX_TYPELIB_ENUM(VxSelectionType, SELECTION_TYPE)
QYX_TYPELIB_ENUM(VxOrderByType, ORDER_BY_TYPE)
QYX_TYPELIB_ENUM(VxReferenceType, REFERENCE_TYPE)
QYX_TYPELIB_ENUM(VxReferenceCardinality, REFERENCE_CARDINALITY)
QYX_TYPELIB_ENUM(VxMiscellaneousConstants, MISCELLANEOUS_CONSTANTS)
QYX_TYPELIB_ENUM(VxErrorType, ERROR_TYPE)
QYX_TYPELIB_ENUM(VxDebugId, DEBUG_ID)
QYX_TYPELIB_ENUM(VxDebugOnly, DEBUG_ONLY)
QYX_TYPELIB_ENUM(VxSubsidiarySupportType, SUBSIDIARY_SUPPORT_TYPE)
QYX_TYPELIB_ENUM(VxStatusFlags, STATUS_FLAGS)
QYX_TYPELIB_ENUM(VxDatabaseType, DATABASE_TYPE)
QYX_TYPELIB_ENUM(VxDeleteReferentialIntegrity, DELETE_REFERENTIAL_INTEGRITY)
QYX_TYPELIB_ENUM(VxUpdateReferentialIntegrity, UPDATE_REFERENTIAL_INTEGRITY)
QYX_TYPELIB_ENUM(VxSeverity, SEVERITY)
QYX_TYPELIB_ENUM(VxStatistics, STATISTICS)
QYX_TYPELIB_ENUM(VxTransactionModifier, TRANSACTION_MODIFIER)
QYX_TYPELIB_ENUM(VxPrimitiveDomain, PRIMITIVE_DOMAIN)
QYX_TYPELIB_ENUM(VxLockCheck, LOCK_CHECK)

}  // namespace

// IVxApp is described here, with both of its lists empty, while the other interfaces supply their
// own interfaceInfo. The object is static because the VxApp class entry keeps its address.
const InterfaceInfo& vxAppInterfaceInfo()
{
    static const InterfaceInfo info{"IVxApp", &IID_IVxApp, "", typeFlagHidden, {}, {}};
    return info;
}

// The three tables are statics built in the order written, on the first call. That order matters:
// the types are made from the classes, and the library from the types.
const TypeLibraryInfo& qyxTypeLibrary()
{
    // Stores the addresses of the class id and the interface description, so both have to outlive
    // the table; a temporary passed here would leave a dangling pointer.
    auto coclass = [](std::string_view name, const CLSID& clsid, std::string_view help, const InterfaceInfo& i) {
        return ClassInfo{name, &clsid, help, typeFlagCanCreate, &i};
    };
    // The position in this array is used as an index in the type list below: classes[3] is
    // VxSession. A class inserted in the middle shifts the later ones, and the pairs below have to
    // be renumbered with it.
    static const std::array<ClassInfo, 12> classes{
        coclass("VxErrorObject", CLSID_VxErrorObject, "", IVxErrorObjectMembers::interfaceInfo()),
        coclass("VxApp", CLSID_VxApp, "", vxAppInterfaceInfo()),
        coclass("VxObjectList", CLSID_VxObjectList, "", IVxObjectListMembers::interfaceInfo()),
        coclass("VxSession", CLSID_VxSession, "", IVxSession::interfaceInfo()),
        coclass("VxSelection", CLSID_VxSelection, "", IVxSelection::interfaceInfo()),
        coclass("VxOrderBy", CLSID_VxOrderBy, "", IVxOrderBy::interfaceInfo()),
        coclass("VxDataContainer", CLSID_VxDataContainer, "", IVxDataContainer::interfaceInfo()),
        coclass("VxDataDescriptor", CLSID_VxDataDescriptor, "", IVxDataDescriptor::interfaceInfo()),
        coclass("VxReferenceDescriptor", CLSID_VxReferenceDescriptor, "", IVxReferenceDescriptor::interfaceInfo()),
        coclass("VxDataFilter", CLSID_VxDataFilter, "", IVxDataFilter::interfaceInfo()),
        coclass("VxDataObject", CLSID_VxDataObject, "", IVxDataObject::interfaceInfo()),
        coclass("VxBcd", CLSID_VxBcd, "Vx Bcd", IVxBcd::interfaceInfo()),
    };
    // The 43 entries are 19 enumerations followed by 12 pairs, each an interface and then the
    // class that implements it. A new enumeration raises the size by one, a new class with its
    // interface by two. Too small a size does not compile, but too large a one is not reported as
    // an excess.
    static const std::array<TypeEntry, 43> types{
        typeEntry(VxSelectionType_enum),
        typeEntry(VxOrderByType_enum),
        typeEntry(VxReferenceType_enum),
        typeEntry(VxReferenceCardinality_enum),
        typeEntry(VxMiscellaneousConstants_enum),
        typeEntry(VxErrorType_enum),
        typeEntry(VxDebugId_enum),
        typeEntry(VxErrorMsg_enum),
        typeEntry(VxDebugOnly_enum),
        typeEntry(VxSubsidiarySupportType_enum),
        typeEntry(VxStatusFlags_enum),
        typeEntry(VxDatabaseType_enum),
        typeEntry(VxDeleteReferentialIntegrity_enum),
        typeEntry(VxUpdateReferentialIntegrity_enum),
        typeEntry(VxSeverity_enum),
        typeEntry(VxStatistics_enum),
        typeEntry(VxTransactionModifier_enum),
        typeEntry(VxPrimitiveDomain_enum),
        typeEntry(VxLockCheck_enum),
        typeEntry(IVxErrorObjectMembers::interfaceInfo()),
        typeEntry(classes[0]),
        typeEntry(vxAppInterfaceInfo()),
        typeEntry(classes[1]),
        typeEntry(IVxObjectListMembers::interfaceInfo()),
        typeEntry(classes[2]),
        typeEntry(IVxSession::interfaceInfo()),
        typeEntry(classes[3]),
        typeEntry(IVxSelection::interfaceInfo()),
        typeEntry(classes[4]),
        typeEntry(IVxOrderBy::interfaceInfo()),
        typeEntry(classes[5]),
        typeEntry(IVxDataContainer::interfaceInfo()),
        typeEntry(classes[6]),
        typeEntry(IVxDataDescriptor::interfaceInfo()),
        typeEntry(classes[7]),
        typeEntry(IVxReferenceDescriptor::interfaceInfo()),
        typeEntry(classes[8]),
        typeEntry(IVxDataFilter::interfaceInfo()),
        typeEntry(classes[9]),
        typeEntry(IVxDataObject::interfaceInfo()),
        typeEntry(classes[10]),
        typeEntry(IVxBcd::interfaceInfo()),
        typeEntry(classes[11]),
    };
    // Version 1.0, with 0x0409 as the locale id for US English. The major and minor numbers also
    // form part of the registry key the loader opens, so raising them makes it look under another
    // key.
    static const TypeLibraryInfo library{"QYX", &LIBID_QYX, 1, 0, 0x0409, "", types};
    return library;
}

}  // namespace qyx::server
