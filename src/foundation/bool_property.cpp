/*
 * Turns a boolean token text into a property whose result is a kept NBaPropResBool. The id selects
 * one of two caches for make, and evaluate builds the result only when none is kept yet.
 */
#include "foundation/bool_property.h"

#include <array>

#include "foundation/never_destroyed.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdBoolProp, NBaStdProp, 0xFFFF)

namespace {

constexpr std::array<NBaPropToken, 2> boolTokens{{
    {"N_TRUE", 0, NBaStdBoolProp::isTrue},
    {"N_FALSE", 0, NBaStdBoolProp::isFalse},
}};

// Built on the first call, not at start-up.
NCoStringToPropSPtrMap& mandatoryCache()
{
    static NBaNeverDestroyed<NCoStringToPropSPtrMap> texts(propertyCacheBlockSize);
    return texts.get();
}

NCoStringToPropSPtrMap& trimCache()
{
    static NBaNeverDestroyed<NCoStringToPropSPtrMap> texts(propertyCacheBlockSize);
    return texts.get();
}

}  // namespace

NBaStdBoolProp::NBaStdBoolProp(std::int32_t id, const std::string& text, std::int32_t code,
                               SPtr<NBaPropTextList> args)
    : NBaStdProp(id, text, code, std::move(args))
{
}

NCoStringToPropSPtrMap& NBaStdBoolProp::cache(std::int32_t id)
{
    return id == propIdTrim ? trimCache() : mandatoryCache();
}

// A view of boolTokens, not a copy, so that array must keep static storage.
const std::span<const NBaPropToken> NBaStdBoolProp::tokens = boolTokens;

void NBaStdBoolProp::clearCaches()
{
    mandatoryCache().removeAll();
    trimCache().removeAll();
}

SPtr<NBaProperty> NBaStdBoolProp::make(std::int32_t id, const std::string& text)
{
    // Must precede cache(id), which would give a foreign id the mandatory cache.
    if (id != propIdMandatory && id != propIdTrim) return nullptr;
    return makeCachedProperty(cache(id), text, tokens, [&](std::int32_t code, SPtr<NBaPropTextList> args) {
        // The constructor is private, so the object is created here, inside a member's lambda.
        return SPtr<NBaProperty>(new NBaStdBoolProp(id, text, code, std::move(args)));
    });
}

std::int32_t NBaStdBoolProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute*, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    SPtr<NBaPropRes> made(new NBaPropResBool(getTokenCode() == isTrue ? 1 : 0));
    // Kept before the move below gives made away.
    keepResult(made);
    result = std::move(made);
    return 0;
}

std::int32_t NBaStdBoolProp::evaluateForObject(NBaPropObject*, std::int32_t, SPtr<NBaPropRes>& result,
                                               const std::string& value)
{
    // Null will do, as evaluate ignores its attribute.
    return evaluate(result, nullptr, value);
}
