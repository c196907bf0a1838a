// The enumerations of the type library QYX that member lists name as
// parameter types. Those the lower layers already declare are taken from
// there; the others are declared here.
#pragma once

#include <cstdint>
#include <string_view>

#include "metadata/cl_desc.h"
#include "metadata/order_by.h"
#include "metadata/ref_desc.h"
#include "metadata/selection.h"
#include "metadata/session_services.h"

// Numbering starts at 1, so a zero-initialised variable names neither kind. The fixed std::int32_t
// base lets a number from a client outside the list be held and compared without undefined
// behaviour.
enum VxReferenceType : std::int32_t {
    VxNormalReference = 1,
    VxEmbeddingReference = 2,
};

// Here too 0 is no enumerator. getReferenceCardinality of IVxReferenceDescriptor answers this
// type, getReferenceType the one above; 1 and 2 are used in both, so a bare number doesn't tell
// which was meant.
enum VxReferenceCardinality : std::int32_t {
    VxObjectReference = 1,
    VxContainerReference = 2,
};

// The type of transactionBehavior on a container. The values are alternatives, not flags: 1 | 2
// gives 3, which is no enumerator.
enum VxTransactionModifier : std::int32_t {
    VxDatabaseDefault = 0,
    VxStableScrollWindow = 1,
    VxTransactionVolatile = 2,
};

// The answer of getPrimitiveDomain. The unknown domain is 13 and not 0, so a zeroed variable reads
// as VxPDomChar rather than as unknown.
enum VxPrimitiveDomain : std::int32_t {
    VxPDomChar = 0,
    VxPDomInt16 = 1,
    VxPDomUInt16 = 2,
    VxPDomInt32 = 3,
    VxPDomBCD = 4,
    VxPDomDate = 5,
    VxPDomTime = 6,
    VxPDomTimestamp = 7,
    VxPDomBoolean = 8,
    VxPDomAction = 9,
    VxPDomDouble = 10,
    VxPDomCurrency = 11,
    VxPDomBlob = 12,
    VxPDomUNKNOWN = 13,
};

// The type of the session's lockPolicy property; a zeroed value reads as VxOptimisticLock.
enum VxLockCheck : std::int32_t {
    VxOptimisticLock = 0,
    VxWriteLock = 1,
    VxReadLock = 2,
};

// Left out of the name list below, as no member list has it as a parameter type: setDebugValue
// takes its Id as a plain Long.
enum VxDebugId : std::int32_t {
    VxDbgBackChunkAlways = 1000,
    VxDbgBackChunkAll = 1001,
    VxDbgPurgeOPoolAlways = 1002,
    VxDbgPurgeOPoolAll = 1003,
    VxDbgLockType = 1004,
    VxDbgSessionId = 1005,
};

// The type names of the parameters (automation::Enumeration).
#define QYX_SERVER_ENUMERATION_NAME(Name) \
    constexpr std::string_view qyxEnumerationName(Name*) { return #Name; }
// The pointer is a tag that picks the overload and is not read, so a null VxLockCheck* gives
// "VxLockCheck". An enumeration that a member list wraps in Enumeration<> needs its line here. A
// constexpr function is implicitly inline, so the header may be included in several sources.
QYX_SERVER_ENUMERATION_NAME(VxSelectionType)
QYX_SERVER_ENUMERATION_NAME(VxOrderByType)
QYX_SERVER_ENUMERATION_NAME(VxReferenceType)
QYX_SERVER_ENUMERATION_NAME(VxReferenceCardinality)
QYX_SERVER_ENUMERATION_NAME(VxSubsidiarySupportType)
QYX_SERVER_ENUMERATION_NAME(VxDatabaseType)
QYX_SERVER_ENUMERATION_NAME(VxDeleteReferentialIntegrity)
QYX_SERVER_ENUMERATION_NAME(VxUpdateReferentialIntegrity)
QYX_SERVER_ENUMERATION_NAME(VxTransactionModifier)
QYX_SERVER_ENUMERATION_NAME(VxPrimitiveDomain)
QYX_SERVER_ENUMERATION_NAME(VxLockCheck)
#undef QYX_SERVER_ENUMERATION_NAME
