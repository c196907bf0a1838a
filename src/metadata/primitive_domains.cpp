/*
 * Gives the primitive domains their type codes and built-in property sets, and lets new domains be
 * derived from them. There are two ways to construct a kind. The one-argument constructor fills in
 * built-in properties through putBuiltInProperties, while the three-argument one, reached through
 * derive, works from the parent's properties plus replacements and puts no built-ins. Shared
 * helpers write the common run of properties first and the constructors then append what their
 * kind adds. Three kinds also answer isAbstract from their current properties, so replacing one
 * property in a derived domain can make it concrete.
 */
#include "metadata/primitive_domains.h"

#include "foundation/date_text.h"
#include "foundation/property.h"

namespace {

// These strings are built at program start, so a primitive domain must not be constructed from
// another source file's static initialiser, which may run before them.
const std::string emptyText;
const std::string constSet = "N_CONST_SET";
const std::string nilDefault = "N_NIL_DEFAULT";
const std::string falseToken = "N_FALSE";
const std::string trueToken = "N_TRUE";
const std::string forceIdentical = "N_FORCE_IDENTICAL";
const std::string getAllowedZero = "N_GET_ALLOWED#0";
const std::string getDefault = "N_GET_DEFAULT";
const std::string zero = "0";
const std::string one = "1";

// The properties every numeric and clock domain starts with, up to format.
void putValueProperties(NBaPropCont& properties, const std::string& defaultToken, const std::string& validation,
                        const std::string& nil)
{
    // The order of these calls is the order in which the properties are registered. Helpers and
    // constructors append theirs afterwards, so a new common property shifts the kind-specific
    // ones behind it.
    properties.setProperty(propIdValueSet, constSet);
    properties.setProperty(propIdDefault, defaultToken);
    properties.setProperty(propIdValidation, validation);
    properties.setProperty(propIdMandatory, falseToken);
    properties.setProperty(propIdOptimistic, forceIdentical);
    properties.setProperty(propIdNil, nil);
    properties.setProperty(propIdFormat, emptyText);
}

// The properties of the integer domains with their validation.
void putIntegerProperties(NBaPropCont& properties, const std::string& validation)
{
    // The integer kinds share default and nil tokens and differ just in the validation token.
    putValueProperties(properties, nilDefault, validation, getAllowedZero);
}

// The properties of the decimal, floating and currency domains up to format.
void putDecimalProperties(NBaPropCont& properties)
{
    putValueProperties(properties, nilDefault, "N_BCD", getAllowedZero);
}

// The properties of the date, time and timestamp domains.
void putDateTimeProperties(NBaPropCont& properties, const std::string& defaultToken, const std::string& validation,
                           const std::string& dbFormat)
{
    // Unlike the numeric kinds, nil is the get-default token here, so the default token passed in
    // matters for nil as well. The database format is appended after the common run.
    putValueProperties(properties, defaultToken, validation, getDefault);
    properties.setProperty(propIdDbFormat, dbFormat);
}

// A domain is abstract while the property of the kind reads as the integer 0.
bool readsZero(const NBaPropCont& properties, std::int32_t id)
{
    // A property that yields no result counts as zero, so a domain lacking it is abstract rather
    // than usable by accident.
    SPtr<NBaPropRes> result;
    properties.getResult(id, result);
    return !result || result->getInt32() == 0;
}

}  // namespace

// Type and subtype appear here for derived domains and again in the one-argument constructors
// below. Both places must agree, otherwise a derived domain would carry other codes than its
// primitive parent. derive creates the same class, so the isAbstract override stays in force down
// the chain.
#define QYX_DOMAIN_KIND_COMMON(cls, typeCode, subtypeCode)                                                    \
    QYX_IMPLEMENT_RUNTIME_CLASS(cls, NBwDomain, 0xFFFF)                                                      \
    cls::cls(const std::string& domainName, const NBaPropCont& parentProperties, const NBaPropCont& replacements) \
        : NBwDomain(domainName, typeCode, subtypeCode, parentProperties, replacements)                       \
    {                                                                                                         \
    }                                                                                                         \
    SPtr<NBwDomain> cls::derive(const std::string& derivedName, const NBaPropCont& replacements) const        \
    {                                                                                                         \
        return SPtr<NBwDomain>(new cls(derivedName, properties, replacements));                               \
    }

// The three integer kinds have identical codes, so type and subtype alone cannot tell them apart;
// their class and validation property do.
QYX_DOMAIN_KIND_COMMON(NBwDomChar, domTypeText, domSubtypePlain)
QYX_DOMAIN_KIND_COMMON(NBwDomInt16, domTypeInteger, domSubtypeInteger)
QYX_DOMAIN_KIND_COMMON(NBwDomUInt16, domTypeInteger, domSubtypeInteger)
QYX_DOMAIN_KIND_COMMON(NBwDomInt32, domTypeInteger, domSubtypeInteger)
QYX_DOMAIN_KIND_COMMON(NBwDomBCD, domTypeDecimal, domSubtypeDecimal)
QYX_DOMAIN_KIND_COMMON(NBwDomDate, domTypeDate, domSubtypePlain)
QYX_DOMAIN_KIND_COMMON(NBwDomTime, domTypeTime, domSubtypePlain)
QYX_DOMAIN_KIND_COMMON(NBwDomTimestamp, domTypeTimestamp, domSubtypePlain)
QYX_DOMAIN_KIND_COMMON(NBwDomBoolean, domTypeBoolean, domSubtypePlain)
QYX_DOMAIN_KIND_COMMON(NBwDomAction, domTypeAction, domSubtypeAction)
QYX_DOMAIN_KIND_COMMON(NBwDomDouble, domTypeDecimal, domSubtypeFloating)
QYX_DOMAIN_KIND_COMMON(NBwDomCurrency, domTypeCurrency, domSubtypeCurrency)
QYX_DOMAIN_KIND_COMMON(NBwDomBlob, domTypeBlob, domSubtypeBlob)

NBwDomChar::NBwDomChar(const std::string& domainName) : NBwDomain(domainName, domTypeText, domSubtypePlain)
{
    // Follows the property order of putValueProperties, then adds len and trim. With len "0" the
    // primitive domain is abstract; a derived domain that replaces len with 30 reads 30 and is
    // concrete.
    putBuiltInProperties([](NBaPropCont& p) {
        p.setProperty(propIdValueSet, constSet);
        p.setProperty(propIdDefault, nilDefault);
        p.setProperty(propIdValidation, "N_LENGTH");
        p.setProperty(propIdMandatory, falseToken);
        p.setProperty(propIdOptimistic, forceIdentical);
        p.setProperty(propIdNil, "N_GET_ALLOWED#");
        p.setProperty(propIdFormat, emptyText);
        p.setProperty(propIdLen, zero);
        p.setProperty(propIdTrim, trueToken);
    });
}

bool NBwDomChar::isAbstract() const { return readsZero(properties, propIdLen); }

NBwDomInt16::NBwDomInt16(const std::string& domainName) : NBwDomain(domainName, domTypeInteger, domSubtypeInteger)
{
    putBuiltInProperties([](NBaPropCont& p) { putIntegerProperties(p, "N_INT16"); });
}

NBwDomUInt16::NBwDomUInt16(const std::string& domainName)
    : NBwDomain(domainName, domTypeInteger, domSubtypeInteger)
{
    putBuiltInProperties([](NBaPropCont& p) { putIntegerProperties(p, "N_UINT16"); });
}

NBwDomInt32::NBwDomInt32(const std::string& domainName) : NBwDomain(domainName, domTypeInteger, domSubtypeInteger)
{
    putBuiltInProperties([](NBaPropCont& p) { putIntegerProperties(p, "N_INT32"); });
}

NBwDomBCD::NBwDomBCD(const std::string& domainName) : NBwDomain(domainName, domTypeDecimal, domSubtypeDecimal)
{
    // Precision and scale both start at zero, but isAbstract looks at precision alone: replacing
    // just the scale leaves the domain abstract.
    putBuiltInProperties([](NBaPropCont& p) {
        putDecimalProperties(p);
        p.setProperty(propIdPrecision, zero);
        p.setProperty(propIdScale, zero);
    });
}

bool NBwDomBCD::isAbstract() const { return readsZero(properties, propIdPrecision); }

NBwDomDate::NBwDomDate(const std::string& domainName) : NBwDomain(domainName, domTypeDate, domSubtypePlain)
{
    putBuiltInProperties([](NBaPropCont& p) { putDateTimeProperties(p, "N_SYSTEM_DATE", "N_DATE", DATE_FORMAT); });
}

NBwDomTime::NBwDomTime(const std::string& domainName) : NBwDomain(domainName, domTypeTime, domSubtypePlain)
{
    putBuiltInProperties([](NBaPropCont& p) { putDateTimeProperties(p, "N_SYSTEM_TIME", "N_TIME", TIME_FORMAT); });
}

NBwDomTimestamp::NBwDomTimestamp(const std::string& domainName)
    : NBwDomain(domainName, domTypeTimestamp, domSubtypePlain)
{
    putBuiltInProperties([](NBaPropCont& p) {
        putDateTimeProperties(p, "N_SYSTEM_TIMESTAMP", "N_TIMESTAMP", TIMESTAMP_FORMAT);
    });
}

NBwDomBoolean::NBwDomBoolean(const std::string& domainName)
    : NBwDomain(domainName, domTypeBoolean, domSubtypePlain)
{
    // Written out because default follows nil here instead of coming second, and because booleans
    // are mandatory. The maps store true as "1" and false as "0", which fits the len of one. That
    // len has no part in abstractness, since this kind does not override isAbstract.
    putBuiltInProperties([](NBaPropCont& p) {
        p.setProperty(propIdValueSet, constSet);
        p.setProperty(propIdValidation, trueToken);
        p.setProperty(propIdMandatory, trueToken);
        p.setProperty(propIdOptimistic, forceIdentical);
        p.setProperty(propIdNil, getDefault);
        p.setProperty(propIdDefault, "N_TRUE_MAP");
        p.setProperty(propIdFormat, emptyText);
        p.setProperty(propIdTrueMap, one);
        p.setProperty(propIdFalseMap, zero);
        p.setProperty(propIdLen, one);
    });
}

NBwDomAction::NBwDomAction(const std::string& domainName) : NBwDomain(domainName, domTypeAction, domSubtypeAction)
{
    // An action domain gets no value set, default, nil or format, so code reading those properties
    // must cope with their absence.
    putBuiltInProperties([](NBaPropCont& p) { p.setProperty(propIdMandatory, falseToken); });
}

NBwDomDouble::NBwDomDouble(const std::string& domainName)
    : NBwDomain(domainName, domTypeDecimal, domSubtypeFloating)
{
    // Shares the decimal type code but has no scale property. Precision zero keeps the primitive
    // domain abstract until a derived one sets it.
    putBuiltInProperties([](NBaPropCont& p) {
        putDecimalProperties(p);
        p.setProperty(propIdPrecision, zero);
    });
}

bool NBwDomDouble::isAbstract() const { return readsZero(properties, propIdPrecision); }

NBwDomCurrency::NBwDomCurrency(const std::string& domainName)
    : NBwDomain(domainName, domTypeCurrency, domSubtypeCurrency)
{
    // Precision and scale are fixed from the start, leaving 19 - 4 = 15 digits before the decimal
    // point, so this kind needs no abstract state.
    putBuiltInProperties([](NBaPropCont& p) {
        putDecimalProperties(p);
        p.setProperty(propIdPrecision, "19");
        p.setProperty(propIdScale, "4");
    });
}

NBwDomBlob::NBwDomBlob(const std::string& domainName) : NBwDomain(domainName, domTypeBlob, domSubtypeBlob)
{
    // Has no validation, optimistic or format property, so the common helper does not fit. The
    // chunk size is stored as text like the other numbers.
    putBuiltInProperties([](NBaPropCont& p) {
        p.setProperty(propIdValueSet, constSet);
        p.setProperty(propIdDefault, nilDefault);
        p.setProperty(propIdMandatory, falseToken);
        p.setProperty(propIdNil, getAllowedZero);
        p.setProperty(propIdChunkSize, "2048");
    });
}
