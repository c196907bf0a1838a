// VxErrorObject: one resolved status (or message) as a client reads it,
// read-only and independent of the queue once made. Only the server makes
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/object.h"
#include "server/interfaces.h"

namespace qyx::server {

class VxErrorObject final : public DispatchObject<VxErrorObject, IVxErrorObjectMembers, IDispatch>,
                            public IVxErrorObjectMembers {
public:
    // Result: the status code, the id with bit 31 set for a severity other
    // than 0.
    VxErrorObject(std::string name, std::int32_t severity, std::string title, std::string text, std::string helpId,
                  std::uint32_t result, std::vector<std::string> parameters);

    HRESULT get_ErrorId(BSTR* value) override;
    HRESULT get_errorTitle(BSTR* value) override;
    HRESULT get_errorText(BSTR* value) override;
    HRESULT get_errorHelpId(BSTR* value) override;
    HRESULT get_errorResult(std::int32_t* value) override;
    HRESULT get_errorSeverity(std::int32_t* value) override;
    HRESULT get_ObjectType(BSTR* value) override;
    HRESULT get_Id(BSTR* value) override;
    HRESULT get__Id(BSTR* value) override;
    HRESULT get_errorParameterCount(std::int32_t* value) override;
    HRESULT getError(std::int32_t* result) override;
    HRESULT getErrorParameter(std::int32_t index, BSTR* result) override;
    HRESULT getErrorParameters(VARIANT* result) override;

private:
    ~VxErrorObject() override = default;

    // A member that runs the entry hook only: its failures reach the
    // dispatch layer.
    template <class Body>
    HRESULT entered(IVxErrorObjectMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxErrorObjectMembers>(member), this, nullptr, std::forward<Body>(body));
    }
    HRESULT text(IVxErrorObjectMember member, const std::string& field, BSTR* value);

    std::string name_;
    std::int32_t severity_;
    std::string title_;
    std::string text_;
    std::string helpId_;
    std::uint32_t result_;
    std::vector<std::string> parameters_;
};

// Makes result a VT_ARRAY|VT_BSTR vector from 0 holding the texts; raises
// 10099 when it cannot be made.
void VxTextArray(VARIANT& result, const std::vector<std::string>& texts);

}  // namespace qyx::server
