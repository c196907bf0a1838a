/*
 * Makes property objects from an id and a text, evaluates the plain ones and finds token-like
 * texts that no standard class took. makeProperty asks the standard class of the id first and
 * falls back to a plain NBaProperty, whose result is built from the text on first use and then
 * shared. The unread-token functions rely on the fallback flag set there.
 */
#include "foundation/property.h"

#include "foundation/bool_property.h"
#include "foundation/default_property.h"
#include "foundation/nil_property.h"
#include "foundation/opt_check_property.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/validation_property.h"
#include "foundation/value_set_property.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaProperty, NBaRefCount, 0xFFFF)

std::int32_t NBaProperty::evaluateForObject(NBaPropObject*, std::int32_t, SPtr<NBaPropRes>& result,
                                            const std::string&)
{
    return getResult(result);
}

std::int32_t NBaProperty::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute*, const std::string&)
{
    return getResult(result);
}

std::int32_t NBaProperty::getResult(SPtr<NBaPropRes>& result)
{
    // The result is built once, so later callers share the same result object and the text is not
    // converted again.
    if (!cachedResult) cachedResult = makePlainResult();
    result = cachedResult;
    return 0;
}

SPtr<NBaPropRes> NBaProperty::makePlainResult() const
{
    switch (propertyId) {
    case propIdLen:
    case propIdPrecision:
    case propIdScale:
    case propIdChunkSize: return SPtr<NBaPropRes>(new NBaPropResInt32(toLong(text)));
    // Any number but zero counts as true: a text of 2 gives 1, a text of 0 gives 0.
    case propIdKey: return SPtr<NBaPropRes>(new NBaPropResBool(toLong(text) != 0 ? 1 : 0));
    default: return SPtr<NBaPropRes>(new NBaPropResString(text));
    }
}

bool NBaProperty::giveCachedResult(SPtr<NBaPropRes>& result) const
{
    if (!cachedResult) return false;
    result = cachedResult;
    return true;
}

void NBaProperty::keepResult(const SPtr<NBaPropRes>& result)
{
    // The first result stays, so what giveCachedResult hands out does not change during the life
    // of the property.
    if (!cachedResult) cachedResult = result;
}

void makeProperty(std::int32_t id, const std::string& text, SPtr<NBaProperty>& property)
{
    SPtr<NBaProperty> made;
    switch (id) {
    case propIdDefault: made = NBaStdDefProp::make(text); break;
    case propIdValueSet: made = NBaStdValueSetProp::make(text); break;
    case propIdValidation: made = NBaStdValProp::make(text); break;
    case propIdOptimistic: made = NBaStdOptCheckProp::make(text); break;
    case propIdNil: made = NBaStdNilProp::make(text); break;
    case propIdMandatory:
    case propIdTrim: made = NBaStdBoolProp::make(id, text); break;
    default: break;
    }
    // Tells a refused text from an id that has no standard class here: an unknown token under
    // propIdDefault is a fallback, while a propIdLen text is plain by design.
    const bool standard = id == propIdDefault || id == propIdValueSet || id == propIdValidation ||
                          id == propIdOptimistic || id == propIdNil || id == propIdMandatory || id == propIdTrim;
    if (!made) {
        made = new NBaProperty;
        made->fallback = standard;
    }
    // A plain property starts with id 0 and an empty text and gets its real ones only here.
    made->propertyId = id;
    made->text = text;
    property = std::move(made);
}

namespace {

bool readsAsToken(const std::string& text)
{
    // N_FOO reads as a token; 10 and N_ATTR#x do not.
    return text.starts_with("N_") && !text.starts_with("N_ATTR#") && !text.starts_with("N_VB#");
}

void addUnreadTokens(const NBaProperty& property, std::vector<std::string>& texts)
{
    // A validation list is judged by its items, not by its own text. The walk is recursive, so
    // lists inside lists are covered, and null items are skipped.
    if (const auto* list = dynamic_cast<const NBaStdValListProp*>(&property)) {
        const NBaPropertySPtrArray& items = list->getItems();
        for (int i = 0; i < items.getSize(); ++i) {
            if (const SPtr<NBaProperty> item = items.getAt(i)) addUnreadTokens(*item, texts);
        }
        return;
    }
    if (property.isFallback() && readsAsToken(property.getText())) texts.push_back(property.getText());
}

}  // namespace

std::vector<std::string> unreadTokenTexts(const NBaProperty& property)
{
    std::vector<std::string> texts;
    // Any other id gives an empty list, even when its property is a fallback.
    if (property.getId() == propIdDefault || property.getId() == propIdValidation) addUnreadTokens(property, texts);
    return texts;
}

std::vector<std::string> unreadTokenTexts(std::int32_t id, const std::string& text)
{
    SPtr<NBaProperty> property;
    makeProperty(id, text, property);
    return unreadTokenTexts(*property);
}

std::string unreadTokenWarning(std::int32_t id, const std::string& text)
{
    // Each id other than propIdValidation gets the wording for a default, so this suits only the
    // two ids that unreadTokenTexts reports on.
    if (id == propIdValidation) return "validation '" + text + "' names no known token; every value passes unchecked";
    return "default '" + text + "' names no known token; the default value is that text";
}

std::vector<std::string> propertyTokenNames(std::int32_t id)
{
    // Stays empty for an id without a token table, and the loop below then yields no names.
    std::span<const NBaPropToken> table;
    switch (id) {
    case propIdDefault: table = NBaStdDefProp::tokens; break;
    case propIdValueSet: table = NBaStdValueSetProp::tokens; break;
    case propIdValidation: table = NBaStdValProp::tokens; break;
    case propIdOptimistic: table = NBaStdOptCheckProp::tokens; break;
    case propIdNil: table = NBaStdNilProp::tokens; break;
    case propIdMandatory:
    case propIdTrim: table = NBaStdBoolProp::tokens; break;
    default: break;
    }
    std::vector<std::string> names;
    for (const NBaPropToken& token : table) names.emplace_back(token.name);
    return names;
}

void cleanupStdProperties()
{
    // Afterwards the same text can have two property objects: one still held from before and one
    // that makeProperty makes anew.
    NBaStdValProp::clearCache();
    NBaStdDefProp::clearCache();
    NBaStdValueSetProp::clearCache();
    NBaStdOptCheckProp::clearCache();
    NBaStdBoolProp::clearCaches();
    NBaStdNilProp::clearCache();
}

std::int32_t evaluationCode(const NBaException& raised) noexcept
{
    // The severity bit makes the answer negative, which callers test with code < 0. It is joined
    // in unsigned arithmetic and only then cast to the signed answer.
    return static_cast<std::int32_t>(statusSeverityBit | static_cast<std::uint32_t>(raised.statusCode));
}
