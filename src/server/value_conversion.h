// Attribute values across the automation boundary. A value becomes the
// VARIANT of its domain (text VT_BSTR, integer VT_I4, decimal a VxBcd object
// or VT_R8 for the floating subtype, date, time and timestamp VT_DATE,
// boolean VT_BOOL -1/0, currency VT_CY, null VT_NULL), and a VARIANT
// becomes the text in which the object model takes a value, with decimal
// texts of the user's locale normalised.
//
// Domain type codes: 0 action, 1 and 2 text, 3 integer, 4 decimal (subtype
// 4 floating), 5 date, 6 time, 7 timestamp, 8 blob, 9 boolean, 10 currency.
#pragma once

#include <cstdint>
#include <string>

#include "automation/interfaces.h"
#include "automation/variant.h"
#include "foundation/bcd.h"
#include "foundation/sptr.h"
#include "metadata/attr_info.h"
#include "metadata/data.h"
#include "objects/bw_class.h"

namespace qyx::server {

// ---- Value to VARIANT ----

// The object's current value of the attribute at the index, by the domain
// type given. An action attribute raises 10070 with class and attribute
// name. The data is loaded first and the session core counts
// VxTotalGetAttributes. A value not marked valid gives VT_EMPTY when
// lenient, else raises 10070.
void VxVariantFromAttribute(VARIANT& result, const SPtr<NBwClass>& object, std::int32_t domainType,
                            std::int32_t index, bool lenient);
// One value (a before image's, say) by the domain of its attribute; a value
// not marked valid raises 10070.
void VxVariantFromValue(VARIANT& result, NBwData& value);
// A value of one of the object's images (its before image, its latest
// database version) as the image members give it: null VT_NULL, a decimal of
// every subtype a VxBcd, a currency its text changed to VT_CY under LCID 9
// (the text when that fails), any other value as VxVariantFromValue. An
// action or blob value leaves the result as it is. A value not marked valid
// raises 10070.
void VxVariantFromImageValue(VARIANT& result, const SPtr<NBwAttrInfo>& attribute, NBwData& value);
// The VARIANT of the attribute's domain for a text: VT_NULL with the null
// flag; integers, floating decimals and currencies converted under LCID 9,
// keeping the text when that fails; other decimals a VxBcd of the parsed
// text; dates, times and timestamps parsed by the attribute's format;
// booleans by its true and false texts; anything else the text.
void VxVariantFromText(VARIANT& result, const SPtr<NBwAttrInfo>& attribute, const std::string& text, bool isNull);

// ---- VARIANT to text ----

// The text form of the source for the domain type: 1, or 0 for a type that
// is not supported (the caller reports 10096 with attribute and class). A
// VT_EMPTY or VT_NULL sets the null flag and gives no text. `attribute` may
// be empty; it gives the boolean texts, the date formats and the names of
// 10021, which a decimal or currency text that cannot be normalised raises.
std::int32_t VxVariantToDataString(const VARIANT& source, std::string& result, std::int32_t domainType,
                                   bool& isNull, const SPtr<NBwAttrInfo>& attribute, bool trimBlanks);
// The text of a selection value: "" for VT_EMPTY and VT_NULL, numbers,
// dates and booleans under LCID 9, texts as they are, a decimal object's
// text; 1, or 0 for a type that is not supported.
std::int32_t VxVariantToString(const VARIANT& source, std::string& result);
// A decimal text of the user's locale in the form the decimal library
// reads; a text without a comma is left alone. 0 on success, else the
// failing HRESULT (the text is then unchanged).
HRESULT VxNormalizeNumericText(std::string& text);
// The VARIANT as text, without the user locale's thousands separators and
// with its first decimal separator made ".", stored back as VT_BSTR.
HRESULT VxNumericConvert(VARIANT& value);

// ---- Numbers ----

// The decimal of a VARIANT argument: the integer, floating and currency
// types and their references, a text parsed by the decimal library (10118,
// 10116, 10117), Nothing as 0, another VxBcd of this server. Anything else
// raises 10088 "1". When digits were dropped, 10120 is queued as a warning.
G_Bcd& VxVariantToBcd(const VARIANT& source, G_Bcd& result);
// A currency (ten-thousandths) as a decimal, and back with the digits
// beyond the fourth decimal dropped (10116 beyond 64 bits).
G_Bcd VxBcdFromCurrency(CY value);
CY VxBcdToCurrency(const G_Bcd& value);
// VARIANT_TRUE when the text is true by the attribute's domain.
VARIANT_BOOL VxBoolFromData(const std::string& text, NBwAttrInfo* attribute);

// ---- Blob contents ----

// The bytes of a VT_BSTR or a VT_ARRAY|VT_UI1 (first dimension); any other
// type raises 10104 with its type number.
std::uint32_t VxBlobVariantLength(const VARIANT& value);
const std::uint8_t* VxBlobVariantData(const VARIANT& value);

// ---- Client defaults ----

// Asks the client's notify object for the default of an attribute whose
// default is the client token `text`: "evalProperty" (member `member`) with
// the attribute name, "default" and the token. The answer, converted for the
// domain with trailing blanks dropped, replaces the token; VT_EMPTY and
// VT_NULL set the null flag. 1 when a call was made, 0 without a notify
// object. A failing call raises 10088 "2"; an answer of a type that is not
// supported raises 10096 with attribute and class name.
std::int32_t VxEvalDefault(IDispatch* notify, DISPID member, const std::string& attributeName,
                           const std::string& className, std::string& text, std::int32_t domainType, bool& isNull);

}  // namespace qyx::server
