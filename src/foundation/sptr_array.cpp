/*
 * Gives each named pointer array its own run-time class record; the array operations themselves
 * are templates in the header, instantiated per element class.
 */
#include "foundation/sptr_array.h"

QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBwAttrInfoSPtrArray, "NBwAttrInfoSPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBwRefDescSPtrArray, "NBwRefDescSPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBwClassDataSPtrArray, "NBwClassDataSPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBaPropertySPtrArray, "NBaPropertySPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBwDataSPtrArray, "NBwDataSPtrArray", NBaObject, 0xFFFF)
