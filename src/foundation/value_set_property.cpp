/*
 * Answers a value set query with the property's own argument list. The first evaluation builds the
 * result and keeps it; later ones get the kept one, which works because the list depends on
 * neither attribute, object nor value.
 */
#include "foundation/value_set_property.h"

#include <array>

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdValueSetProp, NBaStdProp, 0xFFFF)

namespace {

constexpr std::array<NBaPropToken, 1> valueSetTokens{{
    {"N_CONST_SET", anyArgumentCount, NBaStdValueSetProp::constSet},
}};

}  // namespace

const std::span<const NBaPropToken> NBaStdValueSetProp::tokens = valueSetTokens;

NBaStdValueSetProp::NBaStdValueSetProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaCachedStdProp(propIdValueSet, text, code, std::move(args))
{
}

std::int32_t NBaStdValueSetProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute*, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    SPtr<NBaPropRes> made(new NBaPropResStringArray(argumentList()));
    // Kept before the move below, which leaves made empty.
    keepResult(made);
    result = std::move(made);
    return 0;
}

std::int32_t NBaStdValueSetProp::evaluateForObject(NBaPropObject*, std::int32_t, SPtr<NBaPropRes>& result,
                                                   const std::string& value)
{
    // The null attribute is harmless here, since evaluate ignores it.
    return evaluate(result, nullptr, value);
}
