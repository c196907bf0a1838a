/*
 * Supplies the run-time class records for the five named map instances that the header declares,
 * each registered under its alias name with NBaObject as its base class.
 */
#include "foundation/string_map.h"

QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToBwDomainSPtrMap, "NCoStringToBwDomainSPtrMap", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToPropSPtrMap, "NCoStringToPropSPtrMap", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToBwClassSPtrMap, "NCoStringToBwClassSPtrMap", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToBwContSPtrMap, "NCoStringToBwContSPtrMap", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToStatmSetMap, "NCoStringToStatmSetMap", NBaObject, 0xFFFF)
