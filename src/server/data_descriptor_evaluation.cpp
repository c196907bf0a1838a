// VxDataDescriptor: the evaluation of an attribute's dictionary properties,
// with the client's notify object on the current core's call-back stack to
// answer client tokens, and the access checks of the class and a list of
// its attributes.
#include <cstdint>
#include <optional>
#include <string>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/property_result.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/data_descriptor.h"
#include "server/descriptor_support.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataDescriptorMember;
using descriptor_support::arrayOf;
using descriptor_support::ElementAccess;
using descriptor_support::propertyNameOf;
using descriptor_support::shapeOf;

// The position of an array element as the client counts it, in decimal.
std::string positionText(std::int32_t lowerBound, std::uint32_t offset)
{
    return std::to_string(static_cast<std::int64_t>(lowerBound) + offset);
}

}  // namespace

HRESULT VxDataDescriptor::evalProperty(BSTR attrName, BSTR propName, BSTR value, IDispatch* notifyObj,
                                       VARIANT* result)
{
    return framed(Member::evalProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "5");
        const VxCallBackScope notify(notifyObj);
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName);
        VariantInit(result);
        const std::optional<std::string> property = propertyNameOf(*attribute, utf8FromBstr(propName));
        if (!property) {
            result->vt = VT_NULL;
            return S_OK;
        }
        // A decimal or currency value to validate may come in the user's
        // locale.
        std::string text = utf8FromBstr(value);
        const std::int32_t domainType = attribute->getDomainType();
        if (*property == "validation" && (domainType == domTypeDecimal || domainType == domTypeCurrency))
            VxNormalizeNumericText(text);
        SPtr<NBaPropRes> evaluated;
        attribute->getPropertyByName(*property, evaluated, text);
        VxVariantFromData(result, utf8FromBstr(attrName), *property, evaluated);
        return S_OK;
    });
}

// Every name is evaluated with the empty text; the validation, which needs
// a value, is refused by its own name.
HRESULT VxDataDescriptor::evalPropertyArray(VARIANT attr, VARIANT propNameArray, IDispatch* notifyObj,
                                            VARIANT* result)
{
    return framed(Member::evalPropertyArray, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        // A text names the attribute; anything else is its index. The
        // client's VARIANT is left as it is: a copy is coerced.
        const VARIANT* chosen = followVariantReferences(&attr);
        SPtr<NBwAttrInfo> attribute;
        if (chosen != nullptr && chosen->vt == VT_BSTR) {
            attribute = attributeOf(chosen->bstrVal);
        } else {
            VARIANT index;
            VariantInit(&index);
            if (chosen == nullptr || FAILED(VariantChangeType(&index, chosen, 0, VT_I4)))
                return reportStatus(VxMsgBadObject, "1");
            attribute = descriptor_->getAttrInfo(index.lVal);
        }
        SAFEARRAY* names = arrayOf(propNameArray, VT_VARIANT);
        if (names == nullptr) return reportStatus(VxMsgBadObject, "2");
        const descriptor_support::ArrayShape shape = shapeOf(*names);
        VariantInit(result);
        SAFEARRAY* made = SafeArrayCreateVector(VT_VARIANT, shape.lowerBound, shape.count);
        if (made == nullptr) return reportStatus(VxMsgOleAllocationError);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = made;

        VxCallBackScope notify(notifyObj);
        const ElementAccess input(*names);
        const ElementAccess output(*made);
        for (std::uint32_t i = 0; i < shape.count; ++i) {
            const VARIANT& name = input.at<VARIANT>(i);
            if (name.vt != VT_BSTR) {
                notify.pop();
                return reportStatus(VxMsgBadObject, positionText(shape.lowerBound, i));
            }
            const std::string text = utf8FromBstr(name.bstrVal);
            if (text == "validation") {
                notify.pop();
                return reportStatus(VxMsgBadObject, "validation");
            }
            VARIANT& element = output.at<VARIANT>(i);
            const std::optional<std::string> property = propertyNameOf(*attribute, text);
            if (!property) {
                element.vt = VT_NULL;
                continue;
            }
            SPtr<NBaPropRes> evaluated;
            attribute->getPropertyByName(*property, evaluated, std::string());
            VxVariantFromData(&element, attribute->getName(), *property, evaluated);
        }
        return S_OK;
    });
}

// The answers the descriptor's own session core recorded from its access
// explorer; the explorer itself is not asked here.
HRESULT VxDataDescriptor::hasAccess(VARIANT nameArray, VARIANT_BOOL* result)
{
    return framed(Member::hasAccess, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        NBaSession& sessionCore = core();
        if (!sessionCore.hasClassAccess(*descriptor_)) {
            QYX_TRACE(4, "No access for class: " << descriptor_->getName());
            *result = VARIANT_FALSE;
            return S_OK;
        }
        SAFEARRAY* names = arrayOf(nameArray, VT_VARIANT);
        if (names == nullptr) return reportStatus(VxMsgBadObject, "1");
        const descriptor_support::ArrayShape shape = shapeOf(*names);
        const ElementAccess input(*names);
        for (std::uint32_t i = 0; i < shape.count; ++i) {
            const VARIANT& element = input.at<VARIANT>(i);
            SPtr<NBwAttrInfo> attribute;
            std::string shown;
            if (element.vt == VT_I4) {
                attribute = descriptor_->getAttrInfo(element.lVal);
                shown = attribute->getName();
            } else if (element.vt == VT_BSTR) {
                shown = utf8FromBstr(element.bstrVal);
                std::int32_t index = -1;
                attribute = descriptor_->findAttrInfo(shown, index, 1);
            } else {
                return reportStatus(VxMsgBadObject, positionText(shape.lowerBound, i));
            }
            if (sessionCore.hasAttributeAccess(attribute) == 0) {
                QYX_TRACE(4, "No access for attribute: " << shown);
                *result = VARIANT_FALSE;
                return S_OK;
            }
        }
        *result = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace qyx::server
