/*
 * Moves values between automation VARIANTs and an owner's property map. Setting takes a fixed
 * path: the VARIANT becomes domain text, null is settled, the domain validates the text, and only
 * then is the property written.
 */
#include "server/run_time_properties.h"

#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "metadata/attr_info.h"
#include "metadata/data.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

void VxGetRunTimeProperty(NComClass& owner, const std::string& name, VARIANT& result)
{
    const SPtr<NBwData> value = owner.getProperty(name);
    VxVariantFromValue(result, *value);
}

HRESULT VxSetRunTimeProperty(NComClass& owner, const std::string& name, const VARIANT& value,
                             const std::string& className, bool trim)
{
    const SPtr<NBwData> property = owner.getProperty(name);
    const SPtr<NBwAttrInfo>& attribute = property->attribute;
    std::string text;
    bool isNull = false;
    // Zero means that the type could not be converted, and the property has not been touched yet.
    if (VxVariantToDataString(value, text, attribute->getDomainType(), isNull, attribute, trim) == 0)
        return reportStatus(VxMsgBadVariantType, name, className);
    // Null is settled before the validation, so a null value is never put to the domain's check.
    if (meansNull(*attribute, text, isNull)) {
        property->setNull();
        return S_OK;
    }
    // The validation queues its statuses when it refuses the text.
    SPtr<NBaPropRes> validation;
    if (attribute->getProperty(propIdValidation, validation, text) < 0) return failWithNewestStatus();
    property->setText(text);
    return S_OK;
}

}  // namespace qyx::server
