/*
 * Evaluates the default value of an attribute according to the token of the property: nothing, a
 * constant, the current date or time, or the attribute's own true or false mapping. Evaluation for
 * an object finds the attribute first and then takes the same path as evaluation for an attribute.
 * Just the constant is kept for later calls, since the other results depend on the clock or on the
 * attribute.
 */
#include "foundation/default_property.h"

#include <array>

#include "foundation/date_text.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdDefProp, NBaStdProp, 0xFFFF)

namespace {

// A code added here also needs a case in evaluate; without one the evaluation answers 0 and leaves
// result untouched.
constexpr std::array<NBaPropToken, 7> defaultTokens{{
    {"N_NIL_DEFAULT", 0, NBaStdDefProp::nilDefault},
    {"N_CONST_DEFAULT", 1, NBaStdDefProp::constDefault},
    {"N_TRUE_MAP", 0, NBaStdDefProp::trueMap},
    {"N_FALSE_MAP", 0, NBaStdDefProp::falseMap},
    {"N_SYSTEM_DATE", 0, NBaStdDefProp::systemDate},
    {"N_SYSTEM_TIME", 0, NBaStdDefProp::systemTime},
    {"N_SYSTEM_TIMESTAMP", 0, NBaStdDefProp::systemTimestamp},
}};

constexpr std::int32_t dateType = 5;
constexpr std::int32_t timeType = 6;
constexpr std::int32_t timestampType = 7;

// Now as the value text of a date, time or timestamp of the attribute.
std::string clockText(std::int32_t token, NBaPropAttribute* attribute)
{
    using qyx::platform::DateTime;
    const DateTime now = DateTime::GetCurrentTime();
    const std::int32_t typeCode = token == NBaStdDefProp::systemDate   ? dateType
                                  : token == NBaStdDefProp::systemTime ? timeType
                                                                       : timestampType;
    // With an attribute its own formatting decides the text; without one the empty format selects
    // the standard format of the kind.
    if (attribute != nullptr) return attribute->formatDateTime(typeCode, now);
    switch (typeCode) {
    case dateType: return dateToText(now, std::string());
    case timeType: return timeToText(now, std::string());
    default: return timestampToText(now, std::string());
    }
}

}  // namespace

const std::span<const NBaPropToken> NBaStdDefProp::tokens = defaultTokens;

NBaStdDefProp::NBaStdDefProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaCachedStdProp(propIdDefault, text, code, std::move(args))
{
}

std::int32_t NBaStdDefProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    return guardEvaluation([&]() -> std::int32_t {
        switch (getTokenCode()) {
        // Success with a null result: the caller must test the result and not just the return
        // code.
        case nilDefault: result.reset(); return 0;
        case constDefault: {
            SPtr<NBaPropRes> made(new NBaPropResString(firstArgument()));
            // Kept before the move below, which leaves made empty.
            keepResult(made);
            result = std::move(made);
            return 0;
        }
        case systemDate:
        case systemTime:
        // Not kept: a stored result would repeat the moment of the first evaluation.
        case systemTimestamp: result = new NBaPropResString(clockText(getTokenCode(), attribute)); return 0;
        case trueMap:
        case falseMap:
            // The mapping belongs to the attribute, so without one there is no value, and that
            // counts as success.
            if (attribute == nullptr) {
                result.reset();
                return 0;
            }
            return attribute->getProperty(getTokenCode() == trueMap ? propIdTrueMap : propIdFalseMap, result,
                                          std::string());
        default: return 0;
        }
    });
}

std::int32_t NBaStdDefProp::evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                              const std::string& value)
{
    // Asked before the attribute is looked up, so a kept constant needs no object.
    if (giveCachedResult(result)) return 0;
    return guardEvaluation([&]() -> std::int32_t {
        NBaPropAttribute* attribute = object != nullptr ? object->getAttribute(index) : nullptr;
        // A null object leads here with a null attribute, which evaluate handles; it does not use
        // the value passed on.
        return evaluate(result, attribute, value);
    });
}
