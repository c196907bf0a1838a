/*
 * Default texts for the root class, and the release that deletes a shared object with its last
 * reference.
 */
#include "foundation/base_object.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaObject, qyx::platform::RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaRefCount, NBaObject, 0xFFFF)

std::string NBaObject::stateText() const { return {}; }
std::string NBaObject::infoText() const { return {}; }
std::string NBaObject::traceInfo(int /*infoMask*/) const { return "ok"; }

std::string NBaRefCount::stateText() const { return "ok"; }

void NBaRefCount::release() noexcept
{
    if (--count == 0) {
        delete this;
    } else if (count == 1 && soleWatch) {
        // Cleared before the call, so that soleReferenceLeft can ask for the watch again.
        soleWatch = false;
        soleReferenceLeft();
    }
}
