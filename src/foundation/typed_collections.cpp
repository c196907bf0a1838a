/*
 * Defines the run-time class records of the collection instances that the header declares. Each
 * record names the library collection as its base, not the NCo template in between, because those
 * templates declare no record of their own.
 */
#include "foundation/typed_collections.h"

using qyx::platform::RtMapStringToPtr;
using qyx::platform::RtPtrArray;
using qyx::platform::RtPtrList;
using qyx::platform::RtUInt32Array;

// An instance declared in the header with QYX_DECLARE_RUNTIME_CLASS needs its line here, and the
// base must be the library collection that its template derives from.
QYX_IMPLEMENT_RUNTIME_CLASS(NCoUBit32ArrayAttrIdxType, RtUInt32Array, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoUBit32ArrayNCoBool, RtUInt32Array, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBaSelectRestrict, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBwClPoolElt, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBwClass, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBwRefAttr, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBwConfirm, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNBwRef, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNDbObjList, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayNDbSqlCommandInfo, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrArrayvoid, RtPtrArray, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrListNBaIosMethod, RtPtrList, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoPtrListpNBaIosMethod, RtPtrList, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoMapStringToPtrNBwAttrInfoSPtrArray, RtMapStringToPtr, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NCoMapStringToPtrNCoString, RtMapStringToPtr, 0xFFFF)
