// BmMethod: the status record a business-object base keeps, under the name,
// for a button, a menu entry, an action, or any name while the base has no
// current object. Its status has the layout of an attribute's status word.
#pragma once

#include <cstdint>
#include <string>

#include "automation/object.h"
#include "bizlayer/interfaces.h"

namespace qyx::bizlayer {

// The status of anything without a status of its own: valid and enabled.
inline constexpr std::int32_t plainStatus = 0x30000;

class BmMethodClass final : public DualObject<BmMethodClass, BmMethod> {
public:
    BmMethodClass() = default;
    explicit BmMethodClass(std::string name) : methodName(std::move(name)) {}

    HRESULT get_methodName(BSTR* value) override;
    HRESULT put_methodName(BSTR value) override;
    HRESULT get_methodStatus(std::int32_t* value) override;
    HRESULT put_methodStatus(std::int32_t value) override;
    HRESULT get_methodDisableCount(std::int16_t* value) override;
    HRESULT put_methodDisableCount(std::int16_t value) override;
    HRESULT Id(BSTR* result) override;

    std::string methodName;
    std::int32_t methodStatus = plainStatus;
    // Kept for the application; the layer neither reads nor writes it.
    std::int16_t methodDisableCount = 0;
};

}  // namespace qyx::bizlayer
