// Calls into client objects: the stack of notify objects on the session
// core whose "evalProperty" resolves client tokens ("N_VB#..."), and the
// trace sink whose "trace" receives the entry lines. Every call into a
// client object runs with the fault guard suspended (callMember).
#pragma once

#include <string>

#include "automation/interfaces.h"
#include "foundation/sptr.h"
#include "objects/session.h"

class NBaPropRes;

namespace qyx::server {

// A notify object on the call-back stack: its IDispatch (one reference)
// and the DISPID of its own "evalProperty".
class VxCallBackObject final : public NBaCallBackObject {
public:
    VxCallBackObject(IDispatch* object, DISPID evalProperty) noexcept;
    ~VxCallBackObject() override;

    IDispatch* dispatch() const noexcept { return object_; }
    DISPID evalPropertyId() const noexcept { return evalProperty_; }

    // The default of an "N_VB#" attribute: VxEvalDefault with this object.
    std::int32_t evalDefault(const std::string& className, const std::string& attributeName, std::string& text,
                             std::int32_t domainType, bool& isNull) override;

private:
    IDispatch* object_;
    DISPID evalProperty_;
};

// Pushes a notify object on the current core's stack and answers that
// core. Without a current core raises 10091 "pushCallBackObject"; an absent
// object, one without IDispatch or without "evalProperty" raises 10088 "2".
NBaSession& pushCallBackObject(IUnknown* object);
// Removes the top object of the current core's stack (none: nothing).
void popCallBackObject();
// The top notify object of the current core, or null.
VxCallBackObject* topCallBackObject() noexcept;

// A notify object on the current core's stack for the life of the scope:
// pushed at its start (raising as pushCallBackObject), popped at its end
// from the core it was pushed on, whichever is current by then.
class VxCallBackScope {
public:
    explicit VxCallBackScope(IUnknown* object) : core_(&pushCallBackObject(object)) {}
    ~VxCallBackScope() { pop(); }
    VxCallBackScope(const VxCallBackScope&) = delete;
    VxCallBackScope& operator=(const VxCallBackScope&) = delete;

    // Pops before the end of the scope (once).
    void pop() noexcept
    {
        if (core_ == nullptr) return;
        core_->popCallBackObject();
        core_ = nullptr;
    }

private:
    NBaSession* core_;
};

// Calls "evalProperty" of the notify object (may be null: the result stays
// VT_EMPTY) with the three texts; a failing call raises 10088 "2".
void VxCallBack(const VxCallBackObject* notify, const std::string& first, const std::string& second,
                const std::string& third, VARIANT* result);
// A property value as a VARIANT: none VT_EMPTY, boolean VT_BOOL, integer
// VT_I4, a text "N_VB#<token>" the top notify object's answer for the two
// texts and the token, any other text VT_BSTR.
void VxVariantFromData(VARIANT* result, const std::string& first, const std::string& second,
                       const SPtr<NBaPropRes>& value);

// The DISPID of the client object's member of the name, asked under the
// locale with the fault guard suspended.
HRESULT memberIdOf(IDispatch* object, const char* name, LCID locale, DISPID* id) noexcept;

// The trace sink: replaces the process's sink with the object (null clears
// it), releasing the previous one. DISP_E_UNKNOWNNAME and no change when
// the object has no member "trace".
HRESULT setVxTraceSink(IDispatch* sink) noexcept;
IDispatch* vxTraceSink() noexcept;
// Whether a call to the sink's "trace" is under way: entry lines made
// during it go to the trace only.
bool sinkCallUnderWay() noexcept;

}  // namespace qyx::server
