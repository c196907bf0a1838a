/*
 * Tests attribute values against rules written as token texts, answering 0 for a pass or the code
 * of the status it queues. A text that contains the list separator becomes a list with one
 * property per part; other texts become a single property. Evaluation hands out a kept result when
 * there is one, otherwise runs the test of the token and, for date, integer and decimal tokens
 * with an operator and an operand, an ordering test as well. With an object the operand may come
 * from another attribute; without one it must be a constant. The Boolean result and the returned
 * code are set together and have to agree.
 */
#include "foundation/validation_property.h"

#include <array>
#include <cctype>
#include <compare>

#include "foundation/bcd.h"
#include "foundation/date_text.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/string_list.h"
#include "foundation/text_helpers.h"
#include "foundation/utf8_chars.h"
#include "foundation/wildcard.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdValProp, NBaStdProp, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdValListProp, NBaProperty, 0xFFFF)

namespace {

// The number is the argument count of the token. runTest reads getAt(0) and getAt(1) for the range
// and single-pattern tokens without looking at the count, so it relies on the fixed numbers here.
// Tokens with anyArgumentCount are judged when they are evaluated: N_MATCH_ONE_OF takes each
// argument as a pattern, while the others allow no argument or, for comparisons, an operator and
// an operand.
constexpr std::array<NBaPropToken, 14> validationTokens{{
    {"N_TRUE", 0, NBaStdValProp::alwaysTrue},
    {"N_INT_RANGE", 2, NBaStdValProp::intRange},
    {"N_BCD_RANGE", 2, NBaStdValProp::bcdRange},
    {"N_MATCH_ONE", 1, NBaStdValProp::matchOne},
    {"N_MATCH_ONE_OF", anyArgumentCount, NBaStdValProp::matchOneOf},
    {"N_CHECK_VALUESET", 0, NBaStdValProp::checkValueSet},
    {"N_DATE", anyArgumentCount, NBaStdValProp::date},
    {"N_TIME", anyArgumentCount, NBaStdValProp::time},
    {"N_TIMESTAMP", anyArgumentCount, NBaStdValProp::timestamp},
    {"N_INT16", anyArgumentCount, NBaStdValProp::int16},
    {"N_UINT16", anyArgumentCount, NBaStdValProp::uint16},
    {"N_INT32", anyArgumentCount, NBaStdValProp::int32},
    {"N_BCD", anyArgumentCount, NBaStdValProp::bcd},
    {"N_LENGTH", 0, NBaStdValProp::length},
}};

// As the upper bound of a range this word, in exactly this case, means no upper limit. The lower
// bound has no such word.
const std::string upperBoundMax = "MAX";

// The names that a status gives of the attribute under test.
struct Names {
    std::string className;
    std::string attributeName;
};

Names namesOf(const NBaPropAttribute* attribute)
{
    // Without an attribute both names stay empty, so a failure can still be reported.
    if (attribute == nullptr) return {};
    return {attribute->getClassName(), attribute->getName()};
}

// Queues the status of a failed test (severity 1) and answers its code.
template <class... P>
std::int32_t report(std::int32_t messageId, const P&... params)
{
    return static_cast<std::int32_t>(createStatus(VxError, messageId, params...)->getCode());
}

// value, class name, attribute name: the parameters of most failures.
std::int32_t reportValue(std::int32_t messageId, const std::string& value, const Names& names)
{
    return report(messageId, value, names.className, names.attributeName);
}

// The items "A" and "B" give "A, B"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out;
}

// A comparison operand given as a constant rather than an attribute name.
bool startsLikeNumber(const std::string& text)
{
    // "-5" and "2024-01-31" count as constants, while "+5", ".5" and "Price" do not and are taken
    // as attribute names where an object is at hand. The cast matters because isdigit is undefined
    // for negative char values, which bytes of UTF-8 text can be.
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0 || text[0] == '-');
}

// These tokens accept an operator and an operand as arguments. A token added here also needs its
// own case in compare, whose default branch treats the values as decimals.
bool isComparisonToken(std::int32_t code)
{
    return code == NBaStdValProp::date || code == NBaStdValProp::int16 || code == NBaStdValProp::uint16 ||
           code == NBaStdValProp::int32 || code == NBaStdValProp::bcd;
}

// The text of a property of the attribute evaluated without an object.
std::string textProperty(NBaPropAttribute* attribute, std::int32_t id)
{
    std::string text;
    if (attribute == nullptr) return text;
    SPtr<NBaPropRes> result;
    attribute->getProperty(id, result, std::string());
    // Whether the property exists is judged by the result alone; without one the text stays empty.
    if (result) result->getString(text);
    return text;
}

// An integer property of the attribute; false when the attribute has none.
bool intProperty(NBaPropAttribute* attribute, std::int32_t id, std::int32_t& number)
{
    SPtr<NBaPropRes> result;
    attribute->getProperty(id, result, std::string());
    // On false the number is left untouched, so decimalCheck skips the limit concerned.
    if (!result) return false;
    number = result->getInt32();
    return true;
}

// The decimal number of a text; false when the conversion raised (its
// status stays queued) or dropped digits (more than 18 significant ones).
bool readDecimal(const std::string& text, G_Bcd& number)
{
    try {
        // The inexact mark is state shared by all G_Bcd numbers. It is cleared first so that an
        // earlier conversion cannot fail this one, and again afterwards so that this one does not
        // affect the next. When false is returned for dropped digits, number already holds the
        // shortened value and must not be used.
        G_Bcd::clearError();
        number = G_Bcd(text);
        const bool exact = !G_Bcd::wasInexact();
        G_Bcd::clearError();
        return exact;
    } catch (const NBaException&) {
        return false;
    }
}

// A whole number of the decimal form within lower .. upper.
bool isIntegerWithin(const std::string& text, std::int32_t lower, std::int32_t upper)
{
    G_Bcd number;
    if (!readDecimal(text, number)) return false;
    // Both bounds are inclusive and are compared as decimals, before any narrowing: 70000 fails
    // against 65535, whereas a cast to 16 bits would turn it into 4464.
    return number.isInteger() && number >= G_Bcd(lower) && number <= G_Bcd(upper);
}

// The six operators applied to an ordering; any other operator fails.
bool holds(const std::string& op, std::partial_ordering order)
{
    // An unordered result compares as different from 0, so without this line "!=" would hold for
    // values that have no order.
    if (order == std::partial_ordering::unordered) return false;
    if (op == ">=") return order >= 0;
    if (op == ">") return order > 0;
    if (op == "==") return order == 0;
    if (op == "!=") return order != 0;
    if (op == "<=") return order <= 0;
    if (op == "<") return order < 0;
    return false;
}

std::partial_ordering orderOf(const G_Bcd& a, const G_Bcd& b)
{
    // Turns the sign of the decimal comparison into an ordering, so that holds can serve every
    // value type.
    const std::int32_t c = G_Bcd::compare(a, b);
    return c < 0 ? std::partial_ordering::less
                 : (c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
}

}  // namespace

// ---------------------------------------------------------------------------
// NBaStdValProp

const std::span<const NBaPropToken> NBaStdValProp::tokens = validationTokens;

NBaStdValProp::NBaStdValProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaCachedStdProp(propIdValidation, text, code, std::move(args))
{
}

SPtr<NBaProperty> NBaStdValProp::make(const std::string& text)
{
    // The separator is looked for before any token is read, so no argument of a single rule can
    // contain it. The parts that the list makes hold no separator and therefore do not become
    // lists again.
    if (text.find(listSeparator) != std::string::npos) return SPtr<NBaProperty>(new NBaStdValListProp(text));
    return NBaCachedStdProp::make(text);
}

// Replaces the result with false as well as answering the code, because a basicCheck that passed
// earlier may have left it true: a valid time under N_TIME with an argument still ends as a
// failure.
std::int32_t NBaStdValProp::unusableArguments(SPtr<NBaPropRes>& result)
{
    const std::int32_t code = report(VxMsgAfterAssertion);
    result = new NBaPropResBool(0);
    return code;
}

std::int32_t NBaStdValProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value)
{
    // The only result kept in this class is the pass of N_TRUE, so 0 is the matching code. A test
    // that depends on the value must not be kept, or the next value would get its answer.
    if (giveCachedResult(result)) return 0;
    const std::int32_t failed = basicCheck(attribute, nullptr, 0, result, value);
    if (failed != 0) return failed;

    const NBaStringList& args = getArguments();
    const std::int32_t code = getTokenCode();
    if (code == time || code == timestamp) return args.getCount() == 0 ? 0 : unusableArguments(result);
    if (!isComparisonToken(code) || args.getCount() == 0) return 0;
    // Without an object no attribute name can be looked up, so exactly two arguments are needed
    // and the second must be a constant, as in ">=" and "10".
    if (args.getCount() != 2 || !startsLikeNumber(args.getAt(1))) return unusableArguments(result);

    const std::string& operand = args.getAt(1);
    // The operand of a date comparison has to be a valid date in the attribute's own format. The
    // status names the operand rather than the value, and the true result left by basicCheck is
    // replaced.
    if (code == date && isValidDate(operand, textProperty(attribute, propIdDbFormat)) == 0) {
        const Names names = namesOf(attribute);
        const std::int32_t condition = reportValue(VxMsgValDateCondition, operand, names);
        result = new NBaPropResBool(0);
        return condition;
    }
    return compare(attribute, result, args.getAt(0), operand, value);
}

std::int32_t NBaStdValProp::evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                              const std::string& value)
{
    if (giveCachedResult(result)) return 0;
    // A null object leaves no attribute to find either, so the other form runs with a null
    // attribute and reports carry empty names.
    if (object == nullptr) return evaluate(result, nullptr, value);
    NBaPropAttribute* attribute = object->getAttribute(index);
    const NBaStringList& args = getArguments();
    const std::int32_t code = getTokenCode();

    // For a date the second argument is always looked up as an attribute name, even when it starts
    // with a digit; the other comparison tokens accept a constant here too. Arguments after the
    // second are ignored.
    if (code == date && args.getCount() >= 2) {
        // The operand is the current value of another attribute of the object.
        const std::int32_t other = object->getAttrIndex(args.getAt(1));
        object->ensureLoaded(other);
        const std::string operand = object->getText(other);
        if (isValidDate(operand, textProperty(attribute, propIdDbFormat)) == 0) {
            const std::int32_t condition = reportValue(VxMsgValDateCondition, operand, namesOf(attribute));
            result = new NBaPropResBool(0);
            return condition;
        }
        return compare(attribute, result, args.getAt(0), operand, value);
    }
    // A lone operator has nothing to compare with and is refused before the value is tested.
    if (code == date && args.getCount() == 1) return unusableArguments(result);

    const std::int32_t failed = basicCheck(attribute, object, index, result, value);
    if (failed != 0) return failed;

    // Times and timestamps have no comparison: arguments are refused as in
    // the form without an object.
    if (code == time || code == timestamp) return args.getCount() == 0 ? 0 : unusableArguments(result);
    if (!isComparisonToken(code) || args.getCount() == 0) return 0;
    if (args.getCount() == 1) return unusableArguments(result);

    // A constant is used as it stands, while any other text names an attribute of the same object.
    // The attribute is loaded before its text is read, so the comparison sees its current value.
    std::string operand = args.getAt(1);
    if (!startsLikeNumber(operand)) {
        const std::int32_t other = object->getAttrIndex(operand);
        object->ensureLoaded(other);
        operand = object->getText(other);
    }
    // The operand must pass the same test as the value. For int16 an operand of 70000 fails here,
    // before compare would narrow it to 4464. A failure is reported with the operand in the place
    // of the value.
    const std::int32_t operandFailed = basicCheck(attribute, object, index, result, operand);
    if (operandFailed != 0) return operandFailed;
    return compare(attribute, result, args.getAt(0), operand, value);
}

std::int32_t NBaStdValProp::basicCheck(NBaPropAttribute* attribute, NBaPropObject* object, std::int32_t index,
                                       SPtr<NBaPropRes>& result, const std::string& value)
{
    // N_TRUE looks at neither value nor attribute, which is why its result can be kept and handed
    // out by later evaluations.
    if (getTokenCode() == alwaysTrue) {
        SPtr<NBaPropRes> passed(new NBaPropResBool(1));
        keepResult(passed);
        result = std::move(passed);
        return 0;
    }
    const std::int32_t code = runTest(attribute, object, index, value);
    NBaPropResBool::setOutcome(result, code == 0 ? 1 : 0);
    return code;
}

// Answers 0 for a pass or the code of the status queued last, and leaves the result to basicCheck.
// It can therefore test a comparison operand just as it tests a value.
std::int32_t NBaStdValProp::runTest(NBaPropAttribute* attribute, NBaPropObject* object, std::int32_t index,
                                    const std::string& value)
{
    const Names names = namesOf(attribute);
    const NBaStringList& args = getArguments();

    // The decimal check of "N_BCD", also the first step of "N_BCD_RANGE".
    auto decimalCheck = [&]() -> std::int32_t {
        G_Bcd number;
        bool failed = !readDecimal(value, number);
        // A null attribute gives type 0, which skips the block below that dereferences it.
        const std::int32_t type = attribute != nullptr ? attribute->getDomainType() : 0;
        if (!failed && (type == 4 || type == 10)) {
            std::int32_t limit = 0;
            // Scale and precision are tested independently, so one value can queue both overflow
            // statuses. The general decimal status follows them, and its code is the one returned.
            // With a limit of 2, a number of scale 3 fails.
            if (attribute->getDomainSubtype() != 4 && intProperty(attribute, propIdScale, limit) &&
                limit < number.scale()) {
                reportValue(VxMsgScaleOverflow, value, names);
                failed = true;
            }
            if (intProperty(attribute, propIdPrecision, limit) && limit < number.precision()) {
                reportValue(VxMsgPrecisionOverflow, value, names);
                failed = true;
            }
        }
        return failed ? reportValue(VxMsgValBcd, value, names) : 0;
    };

    switch (getTokenCode()) {
    case intRange: {
        const std::string& lower = args.getAt(0);
        const std::string& upper = args.getAt(1);
        const std::int32_t number = toLong(value);
        // Both bounds are inclusive. With the bounds 10 and MAX, 5 fails at the lower bound and
        // 5000 passes without any upper test.
        const bool passed = toLong(lower) <= number && (upper == upperBoundMax || number <= toLong(upper));
        return passed ? 0 : report(VxMsgValIntRange, lower, upper, value, names.className, names.attributeName);
    }
    case bcdRange: {
        // The scale and precision limits come first, so a value that breaks them is reported as a
        // bad decimal and never reaches the bounds.
        if (const std::int32_t failed = decimalCheck(); failed != 0) return failed;
        const std::string& lower = args.getAt(0);
        const std::string& upper = args.getAt(1);
        G_Bcd number, low, high;
        // The value is read again because decimalCheck keeps its number to itself. A bound that
        // cannot be read exactly fails the test, and each comparison runs only after both of its
        // numbers were read.
        bool passed = readDecimal(value, number) && readDecimal(lower, low) && number >= low;
        if (passed && upper != upperBoundMax) passed = readDecimal(upper, high) && number <= high;
        return passed ? 0 : report(VxMsgValBcdRange, lower, upper, value, names.className, names.attributeName);
    }
    case matchOne: {
        const std::string& pattern = args.getAt(0);
        if (wildcardMatch(value, pattern) != 0) return 0;
        return report(VxMsgValMatchOne, pattern, value, names.className, names.attributeName);
    }
    case matchOneOf: {
        // One matching pattern is enough. Without arguments the loop does not run and every value
        // fails.
        for (const std::string& pattern : args.getArray()) {
            if (wildcardMatch(value, pattern) != 0) return 0;
        }
        return report(VxMsgValMatchOneOf, joined(args.getArray()), value, names.className, names.attributeName);
    }
    case checkValueSet: {
        SPtr<NBaPropRes> set;
        if (attribute != nullptr) {
            if (object != nullptr) {
                // With an object the value set is asked for that object and index, so it can
                // differ from one object to another.
                attribute->getObjectProperty(propIdValueSet, object, index, set, std::string());
            } else {
                attribute->getProperty(propIdValueSet, set, std::string());
            }
        }
        // A value set that yields no list allows no value.
        const NBaStringList* allowed = set ? set->getStringArray() : nullptr;
        std::vector<std::string> entries;
        if (allowed != nullptr) entries = allowed->getArray();
        for (const std::string& entry : entries) {
            // Entries are compared as whole texts, byte for byte; wildcards and differences in
            // case are not considered.
            if (entry == value) return 0;
        }
        return report(VxMsgValCheckValueSet, joined(entries), value, names.className, names.attributeName);
    }
    case date:
        if (isValidDate(value, textProperty(attribute, propIdDbFormat)) != 0) return 0;
        return reportValue(VxMsgValDate, value, names);
    case time:
        if (isValidTime(value, textProperty(attribute, propIdDbFormat)) != 0) return 0;
        return reportValue(VxMsgValTime, value, names);
    case timestamp:
        if (isValidTimestamp(value, textProperty(attribute, propIdDbFormat)) != 0) return 0;
        return reportValue(VxMsgValTimestamp, value, names);
    case int16:
        // The lower bound is -32767.
        return isIntegerWithin(value, -32767, 32767) ? 0 : reportValue(VxMsgValInt16, value, names);
    case uint16: return isIntegerWithin(value, 0, 65535) ? 0 : reportValue(VxMsgValUInt16, value, names);
    case int32: {
        G_Bcd number;
        // Reading the text is only half the test: toLong must also convert the number without
        // raising and without setting the inexact mark, which is cleared on both sides as in
        // readDecimal.
        bool passed = readDecimal(value, number);
        if (passed) {
            try {
                G_Bcd::clearError();
                number.toLong();
                passed = !G_Bcd::wasInexact();
                G_Bcd::clearError();
            } catch (const NBaException&) {
                passed = false;
            }
        }
        return passed ? 0 : reportValue(VxMsgValInt32, value, names);
    }
    case bcd: return decimalCheck();
    case length: {
        // Texts are UTF-8: the length counts characters. Without a known
        // length (negative) there is no limit to check.
        const std::int32_t limit = attribute != nullptr ? attribute->getLength() : -1;
        // The cast keeps the comparison signed. "né" takes three bytes but counts as two
        // characters, so it passes a limit of 2; a limit of 0 admits only the empty text.
        if (limit < 0 || static_cast<long long>(qyx::utf8::length(value)) <= limit) return 0;
        return report(VxMsgLengthViolation, value, names.className, names.attributeName, fromLong(limit));
    }
    default: return 0;
    }
}

// Each case sets its message before it converts anything, so a conversion that raises is still
// reported under the right one. For int32 with ">=", operand "10" and value "7", the order is
// less, holds answers false and the result turns from true to false.
std::int32_t NBaStdValProp::compare(NBaPropAttribute* attribute, SPtr<NBaPropRes>& result, const std::string& op,
                                    const std::string& operand, const std::string& value)
{
    std::int32_t failure = 0;
    bool passed = false;
    // A conversion that raises fails the comparison; its status stays queued.
    try {
        switch (getTokenCode()) {
        case date: {
            failure = VxMsgValDateCompare;
            const std::string format = textProperty(attribute, propIdDbFormat);
            passed = holds(op, textToDate(value, format) <=> textToDate(operand, format));
            break;
        }
        case int16:
            failure = VxMsgValInt16Condition;
            passed = holds(op, static_cast<std::int16_t>(toLong(value)) <=> static_cast<std::int16_t>(toLong(operand)));
            break;
        case uint16:
            failure = VxMsgValUInt16Condition;
            passed =
                holds(op, static_cast<std::uint16_t>(toLong(value)) <=> static_cast<std::uint16_t>(toLong(operand)));
            break;
        case int32:
            failure = VxMsgValInt32Condition;
            passed = holds(op, toLong(value) <=> toLong(operand));
            break;
        // The callers let only comparison tokens through, so this branch serves N_BCD. It compares
        // as decimals, which keeps fractions that toLong could not.
        default:
            failure = VxMsgValBcdCondition;
            passed = holds(op, orderOf(G_Bcd(value), G_Bcd(operand)));
            break;
        }
    } catch (const NBaException&) {
        passed = false;
    }
    NBaPropResBool::setOutcome(result, passed ? 1 : 0);
    if (passed) return 0;
    const Names names = namesOf(attribute);
    return report(failure, op, operand, value, names.className, names.attributeName);
}

// ---------------------------------------------------------------------------
// NBaStdValListProp

NBaStdValListProp::NBaStdValListProp(const std::string& text) : NBaProperty(propIdValidation, text)
{
    const NBaStringList parts(text, NBaStdValProp::listSeparator);
    // Going down from the last part makes the first store grow the array to its full size; the
    // later ones fill the lower slots. The items keep the order of the text.
    for (std::int32_t i = parts.getCount() - 1; i >= 0; --i) {
        SPtr<NBaProperty> item;
        makeProperty(propIdValidation, parts.getAt(i), item);
        items.setAtGrow(i, item);
    }
}

template <class Evaluate>
std::int32_t NBaStdValListProp::runItems(Evaluate&& evaluateItem)
{
    std::int32_t first = 0;
    for (int i = 0; i < items.getSize(); ++i) {
        const SPtr<NBaProperty> item = items.getAt(i);
        const std::int32_t code = evaluateItem(*item);
        // A negative code ends the run at once and replaces any earlier positive one, while a
        // positive code lets the remaining items run and report too. The codes 0, 5, 7 give 5; the
        // codes 5, -3, 7 give -3 and the third item is not evaluated.
        if (code < 0) return code;
        if (first == 0) first = code;
    }
    return first;
}

std::int32_t NBaStdValListProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute,
                                         const std::string& value)
{
    return runItems([&](NBaProperty& item) { return item.evaluate(result, attribute, value); });
}

std::int32_t NBaStdValListProp::evaluateForObject(NBaPropObject* object, std::int32_t index,
                                                  SPtr<NBaPropRes>& result, const std::string& value)
{
    // The object and index reach each item unchanged, so a comparison in one part can read its
    // operand from another attribute of the same object.
    return runItems([&](NBaProperty& item) { return item.evaluateForObject(object, index, result, value); });
}
