#include "platform/runtime_class.h"

#include <cstring>
#include <ostream>
#include <vector>

namespace qyx::platform {

namespace {
// Function-local so that registrars of other translation units can run in
// any order during static initialisation.
std::vector<const RuntimeClass*>& classList()
{
    static std::vector<const RuntimeClass*> list;
    return list;
}
}  // namespace

const RuntimeClass RtObject::classRecord{"RtObject", 0xFFFF, nullptr};
static const RuntimeClassRegistrar rootRegistrar{&RtObject::classRecord};

bool RuntimeClass::isDerivedFrom(const RuntimeClass* other) const noexcept
{
    for (const RuntimeClass* c = this; c != nullptr; c = c->base) {
        if (c == other) return true;
    }
    return false;
}

const RuntimeClass* RuntimeClass::find(std::string_view name) noexcept
{
    for (const RuntimeClass* c : classList()) {
        if (name == c->className) return c;
    }
    return nullptr;
}

RuntimeClassRegistrar::RuntimeClassRegistrar(const RuntimeClass* record) noexcept
{
    try {
        classList().push_back(record);
    } catch (...) {
        // Out of memory while loading: the class stays usable, only unlisted.
    }
}

const RuntimeClass* RtObject::GetRuntimeClass() const noexcept { return &classRecord; }
void RtObject::Serialize(std::ostream&) const {}
void RtObject::AssertValid() const {}
void RtObject::Dump(std::ostream& out) const { out << "a " << GetRuntimeClass()->className; }

}  // namespace qyx::platform
