// The frame every member of the layer's classes runs in: the fault guard,
// and the trap of the layer's error path. No C++ exception leaves it: a run-
// time error of a member whose list names it is traced ("Class::member:
// Error " and the number, type 32, while the application object's switch is
// on for its own members and the layer's switch for the others), filed on
// the error stack through the application object's addError, and the
// number addError answers is described for a late-bound caller and
// answered as its HRESULT.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "automation/fault_guard.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/runtime_error.h"

namespace qyx::bizlayer {

// The answer of a member that failed with `number`.
HRESULT memberFailed(const GUID& interfaceId, const char* traceName, std::int32_t number,
                     const std::string& description) noexcept;

// Files a layer error ("BM:", the argument or missing) on the application
// object's error stack, without a business object, and raises the number
// the stack answers.
[[noreturn]] void raiseFiledError(std::int32_t number, const VARIANT& argument);

template <class MemberId, class Body>
HRESULT runMember(MemberId member, Body&& body) noexcept
{
    const GUID& interfaceId = InterfaceOfMember<MemberId>::type::iid;
    const char* traceName = memberUse(member).traceName;
    qyx::automation::FaultGuard guard;
    try {
        body();
        return S_OK;
    } catch (const RuntimeError& e) {
        return memberFailed(interfaceId, traceName, e.number(), e.description());
    } catch (const std::bad_alloc&) {
        return memberFailed(interfaceId, traceName, errOutOfMemory, {});
    } catch (...) {
        return memberFailed(interfaceId, traceName, E_UNEXPECTED, {});
    }
}

}  // namespace qyx::bizlayer
