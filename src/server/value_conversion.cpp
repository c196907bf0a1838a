/*
 * Carries attribute values between the object model and the VARIANTs of automation clients, in
 * both directions. Outward, the domain type picks the VARIANT type, and the value comes either
 * from the typed accessors or from parsed text. Inward, VARIANT references are followed first,
 * then the VARIANT's own type decides how text or a decimal is made of it, with object arguments
 * read as decimals. Stored numbers are written the English way, while numbers and dates typed by a
 * client follow the user's locale, so the LCID of each conversion matters. Outward results are
 * overwritten without being cleared, so they must own nothing on entry.
 */
#include "server/value_conversion.h"

#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/date.h"
#include "automation/fault_guard.h"
#include "automation/loader.h"
#include "automation/locale.h"
#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"
#include "platform/utf8.h"
#include "server/bcd_object.h"

namespace qyx::server {

namespace {

using qyx::platform::DateTime;

// The neutral English conventions of the in-place conversions.
constexpr LCID neutralLocale = LANG_ENGLISH;
// What the locale lookup answers for a separator longer than its buffer.
constexpr std::int32_t errorInsufficientBuffer = 122;
// Separators are read into buffers of this many characters.
constexpr std::size_t separatorLimit = 4;

// The three domains whose values travel as VT_DATE. Callers of clockText test this first, because
// clockText treats whatever is neither date nor time as a timestamp.
bool isClockDomain(std::int32_t domainType) noexcept
{
    return domainType == domTypeDate || domainType == domTypeTime || domainType == domTypeTimestamp;
}

// Gives the class name for error and trace texts, or an empty name when there is no attribute, so
// that messages can be built without a null test at each place.
const std::string& classNameOf(const NBwAttrInfo* attribute)
{
    // The result is a reference, so the empty name needs static storage; a local string would be
    // gone when the caller reads it.
    static const std::string none;
    return attribute != nullptr ? attribute->getClassName() : none;
}

const std::string& attributeNameOf(const NBwAttrInfo* attribute)
{
    static const std::string none;
    return attribute != nullptr ? attribute->getName() : none;
}

// Takes a new BSTR into the VARIANT.
void putText(VARIANT& result, const std::string& text)
{
    // The string is made before the VARIANT is touched, so when memory runs out the VARIANT keeps
    // its former type and no dangling pointer. A string it already owns is not freed here; callers
    // pass an initialised or cleared VARIANT.
    BSTR made = bstrFromUtf8(text);
    if (made == nullptr) throw std::bad_alloc();
    result.vt = VT_BSTR;
    result.bstrVal = made;
}

// A new VxBcd as VT_DISPATCH, handed over with its one reference.
void putDecimal(VARIANT& result, const G_Bcd& value)
{
    result.vt = VT_DISPATCH;
    // The cast through IVxBcd selects the IDispatch of that interface. The VARIANT takes over the
    // reference the object is born with, so no AddRef follows, and clearing the VARIANT releases
    // it.
    result.pdispVal = static_cast<IDispatch*>(static_cast<IVxBcd*>(new VxBcd(value)));
}

// The value, known valid and not null, as the VARIANT of the domain type.
void putValue(VARIANT& result, NBwData& value, std::int32_t domainType)
{
    // Each case sets the type tag together with the matching union member; a reader goes by the
    // tag alone, so the two must stay in step. The caller has initialised the VARIANT, which is
    // why the default case can leave it as it is.
    switch (domainType) {
    case 1:
    case domTypeText: putText(result, value.getText(1)); break;
    case domTypeInteger:
        result.vt = VT_I4;
        result.lVal = value.getInt32(1);
        break;
    case domTypeDecimal:
        // Only a decimal with an attribute of the floating subtype becomes a plain double. Without
        // an attribute the subtype is unknown, and the value is kept exact as a decimal object.
        if (value.attribute && value.attribute->getDomainSubtype() == domSubtypeFloating) {
            result.vt = VT_R8;
            result.dblVal = value.getBCD(1).toDouble();
        } else {
            putDecimal(result, value.getBCD(1));
        }
        break;
    case domTypeDate:
        result.vt = VT_DATE;
        result.date = value.getDate(1).GetValue();
        break;
    case domTypeTime:
        result.vt = VT_DATE;
        result.date = value.getTime(1).GetValue();
        break;
    case domTypeTimestamp:
        result.vt = VT_DATE;
        result.date = value.getTimestamp(1).GetValue();
        break;
    case domTypeBoolean:
        result.vt = VT_BOOL;
        // Automation's true is -1, all bits set, so a nonzero value is mapped to VARIANT_TRUE and
        // not copied.
        result.boolVal = value.getBoolean(1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case domTypeCurrency:
        result.vt = VT_CY;
        result.cyVal = VxBcdToCurrency(value.getBCD(1));
        break;
    default: break;  // blobs and unknown codes stay VT_EMPTY
    }
}

// Null is tested ahead of the domain type, so a null value gives VT_NULL in every domain, even one
// for which putValue would leave VT_EMPTY.
void putValueOrNull(VARIANT& result, NBwData& value, std::int32_t domainType)
{
    if (value.isNull()) {
        result.vt = VT_NULL;
        return;
    }
    putValue(result, value, domainType);
}

// Converts the VARIANT in place under the LCID; the text stays when that
// fails.
void changeInPlace(VARIANT& value, LCID lcid, VARTYPE vt)
{
    // The conversion goes to a separate VARIANT so that a failure leaves the text in place: "12"
    // to VT_I4 becomes the number 12, while "x" stays the VT_BSTR "x".
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeTypeEx(&converted, &value, lcid, 0, vt))) {
        VariantClear(&value);
        // The plain copy moves ownership of whatever the converted VARIANT holds, so that one must
        // not be cleared afterwards. The old text was freed just before.
        value = converted;
    }
}

// The text of a by-value VARIANT holding a number, a date or a boolean,
// under LCID 9; false when it cannot be written (a NaN, say).
bool neutralText(const VARIANT& value, std::string& text)
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeTypeEx(&converted, &value, neutralLocale, 0, VT_BSTR))) return false;
    // The converted BSTR belongs to this function: its characters are copied to UTF-8 first and
    // the BSTR is freed after that.
    text = utf8FromBstr(converted.bstrVal);
    VariantClear(&converted);
    return true;
}

// The value as VT_BOOL under LCID 9. An object is read through its default
// member, which is client code and runs outside the fault guard.
bool changedToBoolean(const VARIANT& value, VARIANT& result)
{
    // The suspension sits in an optional so that it starts only for objects, yet lasts until the
    // function returns and so covers the whole conversion.
    std::optional<qyx::automation::FaultGuardSuspension> clientCode;
    // The mask drops the VT_BYREF bit, so a reference to an object counts as an object here too.
    if ((value.vt & VT_TYPEMASK) == VT_DISPATCH) clientCode.emplace();
    return SUCCEEDED(VariantChangeTypeEx(&result, &value, neutralLocale, 0, VT_BOOL));
}

// The VARIANT at the end of the VT_BYREF|VT_VARIANT links, or null for a
// null link or a cycle.
const VARIANT* endOfChain(const VARIANT& source) noexcept { return followVariantReferences(&source); }

// Whether the DATE is a date-time value that has a text: finite, in the
// years 100 to 9999.
bool isWritableDate(DATE date) noexcept { return std::isfinite(date) && dateTimeFromDate(date).IsValid(); }

// Writes the date in the attribute's own format. The date must have passed isWritableDate, and the
// domain must be one of the three clock domains.
std::string clockText(DATE date, std::int32_t domainType, NBwAttrInfo* attribute)
{
    const DateTime value(date);
    switch (domainType) {
    case domTypeDate: return NBwDate::dateToText(value, attribute, 0);
    case domTypeTime: return NBwTime::timeToText(value, attribute, 0);
    default: return NBwTimestamp::timestampToText(value, attribute, 0);
    }
}

// The separator of the user's locale, "" when it is longer than the lookup
// takes.
std::string separatorOrNone(const std::string& separator)
{
    // The prefix of four characters equals the whole separator only when the separator is no
    // longer than that. The count is in characters, since a separator may take several bytes in
    // UTF-8. The empty string given otherwise switches the replacement of that separator off.
    if (qyx::platform::utf8PrefixChars(separator, separatorLimit) == separator.size()) return separator;
    QYX_TRACE(2, "VxNumericConvert(): Ignoring error on GetLocaleInfo: " << errorInsufficientBuffer);
    return std::string();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text matches at every position, and with an empty replacement the loop below
    // would never advance.
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // The search resumes behind the inserted text, so a replacement that contains the searched
        // text is not replaced again. Removing "." from "1.234.567" gives "1234567".
        at += to.size();
    }
}

// The server's own decimal object behind an argument object, with one
// reference, or null. Asking the object runs client code, so it runs
// outside the fault guard.
VxBcd* ownDecimal(IUnknown* object)
{
    // Held to the end of the function, because the Release of the asked interface may run client
    // code just as QueryInterface does.
    qyx::automation::FaultGuardSuspension clientCode;
    void* asked = nullptr;
    if (FAILED(object->QueryInterface(IID_IVxBcd, &asked))) return nullptr;
    auto* decimal = static_cast<IVxBcd*>(asked);
    VxBcd* own = qyx::automation::ownObject<VxBcd>(decimal);
    // Drops the reference QueryInterface added, whether or not the object proved to be the
    // server's own. The caller is left with just the one that comes with the returned object.
    decimal->Release();
    return own;
}

// The value of a decimal object argument; Nothing is 0. An object that is
// no decimal of this server raises 10088 "1".
void decimalOfObject(IDispatch* object, G_Bcd& result)
{
    // A null object pointer is Nothing and counts as zero; it has to be caught before ownDecimal
    // calls through the pointer.
    if (object == nullptr) {
        result = G_Bcd();
        return;
    }
    VxBcd* own = ownDecimal(object);
    if (own == nullptr) raiseError(VxMsgBadObject, "1");
    result = own->value();
    // Gives back the reference from ownDecimal once the value has been copied out.
    own->Release();
}

// Reads a VT_BYREF argument as a pointer to T, turning a null pointer into an error before it is
// dereferenced. T must fit the type tag, since nothing here compares the two; the case labels of
// VxVariantToBcd keep them paired.
template <class T>
const T* referenced(const VARIANT& value)
{
    const T* at = static_cast<const T*>(value.byref);
    if (at == nullptr) raiseError(VxMsgBadObject, "1");
    return at;
}

}  // namespace

// ---- Value to VARIANT ----

void VxVariantFromAttribute(VARIANT& result, const SPtr<NBwClass>& object, std::int32_t domainType,
                            std::int32_t index, bool lenient)
{
    NBwClDesc& descriptor = *object->getClassDesc();
    // Checked before the result is initialised or any data is loaded, so a refused call changes
    // nothing.
    if (domainType == domTypeAction) {
        raiseError(VxMsgInvalidGetSetNotAllowed, descriptor.getClassName(),
                   descriptor.getAttrInfo(index)->getName());
    }
    VariantInit(&result);
    // Loading comes before getValue, which would otherwise be asked for data the object may not
    // hold yet.
    object->ensureLoaded(index);
    // An object without a session is still read; the access is just not counted.
    if (NBwSessionLink* core = object->getSession()) core->countStatistic(VxTotalGetAttributes);
    // The smart pointer is kept in a local so that the value stays alive while it is being
    // converted.
    const SPtr<NBwData> held = object->getClassData()->getValue(index);
    NBwData& value = *held;
    if (!value.isValid()) {
        // The result was initialised above, so the lenient caller sees VT_EMPTY, which stays
        // distinct from the VT_NULL of a null value.
        if (lenient) return;
        value.validError();
    }
    putValueOrNull(result, value, domainType);
}

void VxVariantFromValue(VARIANT& result, NBwData& value)
{
    VariantInit(&result);
    if (!value.isValid()) value.validError();
    // A value without an attribute has no domain; -1 matches no case of putValue, so a value that
    // is not null then gives VT_EMPTY.
    putValueOrNull(result, value, value.attribute ? value.attribute->getDomainType() : -1);
}

void VxVariantFromImageValue(VARIANT& result, const SPtr<NBwAttrInfo>& attribute, NBwData& value)
{
    if (!value.isValid()) value.validError();
    const std::int32_t domainType = attribute->getDomainType();
    // This return comes before any VariantInit, and so each later branch initialises the result
    // itself. Moving the initialisation to the top would wipe what the caller had put there for
    // actions and blobs.
    if (domainType == domTypeAction || domainType == domTypeBlob) return;
    if (value.isNull()) {
        VariantInit(&result);
        result.vt = VT_NULL;
        return;
    }
    switch (domainType) {
    case domTypeDecimal:
        VariantInit(&result);
        // The subtype is not looked at, so a floating decimal arrives here as an object, while
        // VxVariantFromValue would give VT_R8.
        putDecimal(result, value.getBCD(1));
        break;
    // Going through the text means that a currency that cannot be converted still reaches the
    // client, as VT_BSTR.
    case domTypeCurrency: VxVariantFromText(result, attribute, value.getText(1), false); break;
    default: VxVariantFromValue(result, value); break;
    }
}

void VxVariantFromText(VARIANT& result, const SPtr<NBwAttrInfo>& attribute, const std::string& text, bool isNull)
{
    VariantInit(&result);
    if (isNull) {
        result.vt = VT_NULL;
        return;
    }
    const std::int32_t domainType = attribute->getDomainType();
    switch (domainType) {
    case domTypeInteger:
        putText(result, text);
        // The text is put in first and then converted in place, so a text that is no integer is
        // handed on unchanged. The client can receive VT_BSTR for an integer attribute.
        changeInPlace(result, neutralLocale, VT_I4);
        break;
    case domTypeDecimal:
        if (attribute->getDomainSubtype() == domSubtypeFloating) {
            putText(result, text);
            changeInPlace(result, neutralLocale, VT_R8);
        } else {
            // The text is parsed before the result is touched; unlike the floating subtype, there
            // is no fallback to the text here.
            putDecimal(result, G_Bcd(text));
        }
        break;
    case domTypeDate:
        result.vt = VT_DATE;
        result.date = NBwDate::textToDate(text, attribute.get()).GetValue();
        break;
    case domTypeTime:
        result.vt = VT_DATE;
        result.date = NBwTime::textToTime(text, attribute.get()).GetValue();
        break;
    case domTypeTimestamp:
        result.vt = VT_DATE;
        result.date = NBwTimestamp::textToTimestamp(text, attribute.get()).GetValue();
        break;
    case domTypeBoolean:
        result.vt = VT_BOOL;
        result.boolVal = VxBoolFromData(text, attribute.get());
        break;
    case domTypeCurrency:
        putText(result, text);
        changeInPlace(result, neutralLocale, VT_CY);
        break;
    default: putText(result, text); break;
    }
}

// ---- VARIANT to text ----

std::int32_t VxVariantToDataString(const VARIANT& source, std::string& result, std::int32_t domainType,
                                   bool& isNull, const SPtr<NBwAttrInfo>& attribute, bool trimBlanks)
{
    // Both outputs are reset before the first return, so a caller that gets 0 for a broken
    // reference does not see old content.
    isNull = false;
    result.clear();
    const VARIANT* at = endOfChain(source);
    if (at == nullptr) return 0;

    // A boolean domain reads whatever converts to VT_BOOL as one.
    VARIANT asBoolean;
    VariantInit(&asBoolean);
    // A text such as "2" becomes true and is written as the attribute's true text. One that does
    // not convert, such as "yes", goes on below as ordinary text. A VT_BOOL owns no memory, so
    // asBoolean needs no clearing.
    if (domainType == domTypeBoolean && changedToBoolean(*at, asBoolean)) at = &asBoolean;
    const VARIANT& value = *at;
    NBwAttrInfo* const attr = attribute.get();

    // The tag is compared whole, so a typed reference such as VT_BYREF with VT_I4 lands in the
    // default case; only references to VARIANTs have been resolved by now.
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        isNull = true;
        QYX_TRACE(4, "... value: NULL");
        return 1;
    case VT_I2: result = std::to_string(value.iVal); break;
    case VT_I4: result = std::to_string(value.lVal); break;
    case VT_UI1: result = std::to_string(value.bVal); break;
    case VT_R4:
    case VT_R8:
    case VT_CY:
        // The English conventions give a "." as decimal separator whatever the user's locale: a
        // currency count of 123456 is written "12.3456".
        if (!neutralText(value, result)) return 0;
        break;
    case VT_DATE:
        // A date is accepted only for a clock domain; for a text or number domain the answer is 0,
        // as for an unsupported type.
        if (!isClockDomain(domainType) || !isWritableDate(value.date)) return 0;
        result = clockText(value.date, domainType, attr);
        break;
    case VT_BSTR: {
        // A text that could not be kept as it was sent is refused: an
        // unpaired surrogate has no form in the system's text, and a NUL
        // ends a text in the database and in SQL (the literal writer's
        // refusal).
        if (!utf8FromBstrExact(value.bstrVal, result)) {
            QYX_TRACE(2, "... value of " << classNameOf(attr) << "." << attributeNameOf(attr)
                                         << " holds an unpaired surrogate");
            raiseError(VxMsgBadConversion);
        }
        if (result.find('\0') != std::string::npos) raiseError(VxMsgQueryNotUnderstood, result);
        // Trimming precedes the numeric and date steps, so those see the text without trailing
        // blanks.
        if (trimBlanks) trimTrailing(result, ' ');
        if (domainType == domTypeDecimal || domainType == domTypeCurrency) {
            const std::string given = result;
            if (FAILED(VxNormalizeNumericText(result))) {
                raiseError(VxMsgValBcd, given, classNameOf(attr), attributeNameOf(attr));
            }
        } else if (isClockDomain(domainType)) {
            VARIANT date;
            VariantInit(&date);
            // The client's text is read by the user's locale and written back in the attribute's
            // format: under German settings "15.03.2023" is first the date 45000. A text that
            // cannot be read so is kept as it was given, with only a trace.
            if (SUCCEEDED(VariantChangeTypeEx(&date, &value, LOCALE_USER_DEFAULT, 0, VT_DATE)) &&
                isWritableDate(date.date)) {
                result = clockText(date.date, domainType, attr);
            } else {
                QYX_TRACE(2, "Failed to convert to a variant date: " << result);
            }
        }
        break;
    }
    case VT_DISPATCH: {
        G_Bcd decimal;
        // For domains other than boolean an object is accepted only as a decimal; what
        // VxVariantToBcd raises for a foreign object passes through to the caller.
        result = VxVariantToBcd(value, decimal).toString();
        break;
    }
    case VT_BOOL: result = booleanToText(value.boolVal == VARIANT_TRUE ? 1 : 0, attr); break;
    default: return 0;
    }
    QYX_TRACE(4, "... value: " << result);
    return 1;
}

// Works without a domain or an attribute, so dates and booleans come out in neutral form and not
// in the attribute's texts, and a text is neither trimmed nor normalised. An empty result with 1
// stands for VT_EMPTY and VT_NULL as well as for an empty text.
std::int32_t VxVariantToString(const VARIANT& source, std::string& result)
{
    result.clear();
    const VARIANT* at = endOfChain(source);
    if (at == nullptr) return 0;
    const VARIANT& value = *at;
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return 1;
    case VT_I2: result = std::to_string(value.iVal); return 1;
    case VT_I4: result = std::to_string(value.lVal); return 1;
    case VT_UI1: result = std::to_string(value.bVal); return 1;
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL: return neutralText(value, result) ? 1 : 0;
    case VT_BSTR: result = utf8FromBstr(value.bstrVal); return 1;
    case VT_DISPATCH: {
        G_Bcd decimal;
        result = VxVariantToBcd(value, decimal).toString();
        return 1;
    }
    default: return 0;
    }
}

HRESULT VxNormalizeNumericText(std::string& text)
{
    // A text without a comma is taken to be in the decimal library's form already. This keeps
    // "1.5" as it is for a German user; the conversion would drop the "." as a thousands separator
    // and make it 15.
    if (text.find(',') == std::string::npos) return S_OK;
    VARIANT value;
    VariantInit(&value);
    putText(value, text);
    const HRESULT hr = VxNumericConvert(value);
    // The text is replaced only on success, while the temporary VARIANT is cleared on both paths.
    if (SUCCEEDED(hr)) text = utf8FromBstr(value.bstrVal);
    VariantClear(&value);
    return hr;
}

HRESULT VxNumericConvert(VARIANT& value)
{
    // Source and destination are the same VARIANT. The user's locale applies, so the number 1234.5
    // becomes "1234,5" under German settings and the steps below turn it back into "1234.5".
    HRESULT hr = VariantChangeType(&value, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    std::string text = utf8FromBstr(value.bstrVal);

    LocaleConventions conventions;
    std::string decimal;
    std::string thousands;
    const HRESULT found = localeConventions(LOCALE_USER_DEFAULT, conventions);
    if (FAILED(found)) {
        // Neither separator could be read.
        for (int separator = 0; separator < 2; ++separator) {
            QYX_TRACE(2, "VxNumericConvert(): Ignoring error on GetLocaleInfo: " << found);
        }
    } else {
        decimal = separatorOrNone(conventions.decimalSeparator);
        thousands = separatorOrNone(conventions.thousandsSeparator);
    }

    // Thousands separators must go before the decimal separator becomes ".". In German "1.234,5"
    // this gives "1234,5" and then "1234.5"; in the other order the new "." would be removed too,
    // leaving 12345.
    replaceAll(text, thousands, std::string());
    if (!decimal.empty() && decimal != ".") {
        // Only the first decimal separator is changed, so "1,2,3" becomes "1.2,3" and is not
        // turned into a different valid number.
        const std::size_t at = text.find(decimal);
        if (at != std::string::npos) text.replace(at, decimal.size(), ".");
    }

    // The old string is freed first, because putText overwrites the pointer without looking at it.
    VariantClear(&value);
    putText(value, text);
    hr = VariantChangeTypeEx(&value, &value, neutralLocale, 0, VT_BSTR);
    return hr;
}

// ---- Numbers ----

G_Bcd& VxVariantToBcd(const VARIANT& source, G_Bcd& result)
{
    // Only references to VARIANTs are followed here; references to plain numbers and objects keep
    // their VT_BYREF tag and have cases of their own below.
    const VARIANT* at = endOfChain(source);
    if (at == nullptr) raiseError(VxMsgBadObject, "1");
    const VARIANT& value = *at;
    // A fresh 0 clears an inexact state left by earlier operations, so that
    // only digits this conversion drops are reported.
    result = G_Bcd();
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: result = G_Bcd(value.iVal); break;
    case VT_BYREF | VT_I2: result = G_Bcd(*referenced<std::int16_t>(value)); break;
    case VT_I4: result = G_Bcd(static_cast<int>(value.lVal)); break;
    case VT_BYREF | VT_I4: result = G_Bcd(static_cast<int>(*referenced<std::int32_t>(value))); break;
    case VT_UI1: result = G_Bcd(static_cast<int>(value.bVal)); break;
    case VT_BYREF | VT_UI1: result = G_Bcd(static_cast<int>(*referenced<std::uint8_t>(value))); break;
    case VT_R4: result = G_Bcd(static_cast<double>(value.fltVal)); break;
    case VT_BYREF | VT_R4: result = G_Bcd(static_cast<double>(*referenced<float>(value))); break;
    case VT_R8: result = G_Bcd(value.dblVal); break;
    case VT_BYREF | VT_R8: result = G_Bcd(*referenced<double>(value)); break;
    case VT_CY: result = VxBcdFromCurrency(value.cyVal); break;
    case VT_BYREF | VT_CY: result = VxBcdFromCurrency(*referenced<CY>(value)); break;
    case VT_BSTR: result = G_Bcd(utf8FromBstr(value.bstrVal)); break;
    case VT_DISPATCH: decimalOfObject(value.pdispVal, result); break;
    case VT_BYREF | VT_DISPATCH: decimalOfObject(*referenced<IDispatch*>(value), result); break;
    // VT_BOOL and VT_DATE end here as well: neither is taken as a number.
    default: raiseError(VxMsgBadObject, "1");
    }
    // The inexact state is shared by all decimals and not kept per value, so it is asked right
    // after the conversion. The rounded value is still returned.
    if (G_Bcd::wasInexact()) createStatus(VxWarning, VxMsgPrecisionLoss);
    return result;
}

G_Bcd VxBcdFromCurrency(CY value)
{
    G_Bcd result(static_cast<long long>(value.int64));
    // A currency is a whole count of ten-thousandths, so 123456 becomes 12.3456. The integer is
    // turned into a decimal before dividing, which keeps the fraction.
    result /= G_Bcd(10000);
    return result;
}

CY VxBcdToCurrency(const G_Bcd& value)
{
    const G_Bcd scaled = value * G_Bcd(10000);
    // Scaling comes before the cut to an integer: 12.34567 becomes 123456.7 and then the count
    // 123456.
    return CY{scaled.toInt64()};
}

VARIANT_BOOL VxBoolFromData(const std::string& text, NBwAttrInfo* attribute)
{
    return textToBoolean(text, attribute) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

// ---- Blob contents ----

std::uint32_t VxBlobVariantLength(const VARIANT& value)
{
    // The length of a BSTR is taken in bytes, not in characters, to match the byte pointer from
    // VxBlobVariantData.
    if (value.vt == VT_BSTR) return SysStringByteLen(value.bstrVal);
    // Elements of a VT_UI1 array are one byte each, so their count is the length. A null array has
    // length 0, matching the null pointer given for its data.
    if (value.vt == (VT_ARRAY | VT_UI1)) return value.parray != nullptr ? value.parray->rgsabound[0].cElements : 0;
    raiseError(VxMsgBlobInvalidType, std::to_string(value.vt));
}

// The pointer leads into the VARIANT's own memory and is good only until that VARIANT is cleared
// or changed. Its extent is what VxBlobVariantLength says for the same VARIANT.
const std::uint8_t* VxBlobVariantData(const VARIANT& value)
{
    if (value.vt == VT_BSTR) return reinterpret_cast<const std::uint8_t*>(value.bstrVal);
    if (value.vt == (VT_ARRAY | VT_UI1)) {
        return value.parray != nullptr ? static_cast<const std::uint8_t*>(value.parray->pvData) : nullptr;
    }
    raiseError(VxMsgBlobInvalidType, std::to_string(value.vt));
}

// ---- Client defaults ----

std::int32_t VxEvalDefault(IDispatch* notify, DISPID member, const std::string& attributeName,
                           const std::string& className, std::string& text, std::int32_t domainType, bool& isNull)
{
    if (notify == nullptr) return 0;
    QYX_TRACE(2, "Doing the call back.");
    VARIANT arguments[3];
    VARIANT answer;
    VariantInit(&answer);
    // All VARIANTs are initialised before the guards below exist, since the guards clear every one
    // of them even if making the first argument fails.
    for (VARIANT& argument : arguments) VariantInit(&argument);
    // Whatever the call and the conversion leave is freed on every path.
    struct Cleared {
        std::span<VARIANT> values;
        ~Cleared()
        {
            for (VARIANT& value : values) VariantClear(&value);
        }
    } clearArguments{arguments}, clearAnswer{{&answer, 1}};
    putText(arguments[0], attributeName);
    putText(arguments[1], "default");
    putText(arguments[2], text);
    const HRESULT hr = qyx::automation::callMember(notify, member, DISPATCH_METHOD, arguments, &answer);
    if (FAILED(hr)) raiseError(VxMsgBadObject, "2");

    std::string converted;
    // The answer is converted into a separate string, so the token in `text` survives when the
    // conversion raises or answers 0. No attribute is passed, so clock and boolean answers are
    // written without an attribute's formats.
    if (VxVariantToDataString(answer, converted, domainType, isNull, SPtr<NBwAttrInfo>(), true) == 0) {
        raiseError(VxMsgBadVariantType, attributeName, className);
    }
    // For a null answer the converted text is empty, so the token is gone and the null flag alone
    // tells null from an empty default.
    text = converted;
    return 1;
}

}  // namespace qyx::server
