/*
 * Turns the token of a nil property into a nil constant wrapped in a result. evaluateForObject
 * only finds the attribute descriptor and hands on to evaluate, which gives the cached result when
 * there is one and otherwise builds the constant by token code.
 */
#include "foundation/nil_property.h"

#include <array>

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdNilProp, NBaStdProp, 0xFFFF)

namespace {

// The middle number is the count of arguments the token takes: N_SET_ALLOWED needs its nil text,
// N_GET_DEFAULT needs nothing.
constexpr std::array<NBaPropToken, 5> nilTokens{{
    {"N_GET_ALLOWED", 1, NBaStdNilProp::getAllowed},
    {"N_GET_DEFAULT", 0, NBaStdNilProp::getDefault},
    {"N_GET_SET_ALLOWED", 1, NBaStdNilProp::getSetAllowed},
    {"N_SET_NOT_ALLOWED", 0, NBaStdNilProp::setNotAllowed},
    {"N_SET_ALLOWED", 1, NBaStdNilProp::setAllowed},
}};

}  // namespace

const std::span<const NBaPropToken> NBaStdNilProp::tokens = nilTokens;

NBaStdNilProp::NBaStdNilProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaCachedStdProp(propIdNil, text, code, std::move(args))
{
}

std::int32_t NBaStdNilProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    return guardEvaluation([&]() -> std::int32_t {
        if (getTokenCode() == getDefault) {
            // The nil text is the text of the attribute's default; a default
            // without result (or no attribute) gives the empty text.
            std::string defaultText;
            if (attribute != nullptr) {
                SPtr<NBaPropRes> defaultResult;
                const std::int32_t code = attribute->getProperty(propIdDefault, defaultResult, std::string());
                // Leaves before result is assigned, so a failed default evaluation does not change
                // what the caller holds.
                if (code < 0) return code;
                if (defaultResult) defaultResult->getString(defaultText);
            }
            // Not passed to keepResult: property objects are shared by text, so a kept constant
            // would show one attribute's default for another attribute.
            result = new NBaPropResNil(SPtr<NBwNilConst>(new NBwNilConst(defaultText, 0, 0)));
            return 0;
        }
        SPtr<NBwNilConst> nil;
        switch (getTokenCode()) {
        case getAllowed: nil = new NBwNilConst(firstArgument(), 0, 0); break;
        case getSetAllowed: nil = new NBwNilConst(firstArgument(), 1, 1); break;
        case setNotAllowed: nil = new NBwNilConst(nilMarker, 0, 0); break;
        case setAllowed: nil = new NBwNilConst(firstArgument(), 1, 0); break;
        default: break;
        }
        SPtr<NBaPropRes> made(new NBaPropResNil(std::move(nil)));
        keepResult(made);
        result = std::move(made);
        return 0;
    });
}

std::int32_t NBaStdNilProp::evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                              const std::string& value)
{
    if (giveCachedResult(result)) return 0;
    return guardEvaluation([&]() -> std::int32_t {
        // A null object gives a null attribute, which N_GET_DEFAULT turns into an empty nil text.
        // The lookup sits inside the guard so that an error it raises also becomes a code.
        NBaPropAttribute* attribute = object != nullptr ? object->getAttribute(index) : nullptr;
        return evaluate(result, attribute, value);
    });
}
