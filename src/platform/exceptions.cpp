/*
 * Supplies the runtime class definitions that the two exception classes declare.
 */
#include "platform/exceptions.h"

namespace qyx::platform {

QYX_IMPLEMENT_RUNTIME_CLASS(Exception, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(DispatchException, Exception, 0xFFFF)

}  // namespace qyx::platform
