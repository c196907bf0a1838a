// The standard class of the "validation" property: the test a value text
// must pass before it becomes the value of an attribute, and the validation
// list that runs several such tests of one attribute (a "+=" validation
// merged with the inherited one, items separated by the character 1).
//
// A failed test queues a status that names the value, the class and the
// attribute and answers its (negative) code; the outcome also lands in the
// caller's result holder as a boolean (1 passed, 0 failed).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sptr_array.h"
#include "foundation/std_property.h"

class NBaStdValProp : public NBaCachedStdProp<NBaStdValProp> {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdValProp)
public:
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;
    enum Token : std::int32_t {
        alwaysTrue = 0,      // "N_TRUE": always passes (the only kept result)
        intRange = 1,        // "N_INT_RANGE#lower;upper"
        bcdRange = 2,        // "N_BCD_RANGE#lower;upper"
        matchOne = 3,        // "N_MATCH_ONE#pattern"
        matchOneOf = 4,      // "N_MATCH_ONE_OF#pattern;..."
        checkValueSet = 5,   // "N_CHECK_VALUESET": one of the attribute's value set
        date = 7,            // "N_DATE[#operator;value]"
        time = 8,            // "N_TIME"
        timestamp = 9,       // "N_TIMESTAMP"
        int16 = 10,          // "N_INT16[#operator;value]"
        uint16 = 11,         // "N_UINT16[#operator;value]"
        int32 = 12,          // "N_INT32[#operator;value]"
        bcd = 13,            // "N_BCD[#operator;value]"
        length = 14,         // "N_LENGTH": not longer than the attribute's length
    };

    // The separator of the items of a validation list.
    static constexpr char listSeparator = '\x01';

    // A text with the list separator gives a new validation list; any other
    // text the shared property of the text, or null when the text is no
    // validation (unknown token or wrong argument count).
    static SPtr<NBaProperty> make(const std::string& text);

    // Tests value for the attribute. 0 when it passes, else the code of the
    // status that reported the failure.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    // Tests value for the attribute of index of a business object; the
    // comparisons may take their operand from another attribute of it (an
    // unknown attribute name raises 10039).
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    friend class NBaCachedStdProp<NBaStdValProp>;

    NBaStdValProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);

    // The test of the token without its comparison: 0 or the failure's code;
    // the outcome is set in result.
    std::int32_t basicCheck(NBaPropAttribute* attribute, NBaPropObject* object, std::int32_t index,
                            SPtr<NBaPropRes>& result, const std::string& value);
    std::int32_t runTest(NBaPropAttribute* attribute, NBaPropObject* object, std::int32_t index,
                         const std::string& value);
    // The comparison "value operator operand" of the token: 0 when it holds,
    // else the code of its failure status; the outcome is set in result.
    std::int32_t compare(NBaPropAttribute* attribute, SPtr<NBaPropRes>& result, const std::string& op,
                         const std::string& operand, const std::string& value);
    // Reports 10026 and puts a new boolean result 0 into result.
    static std::int32_t unusableArguments(SPtr<NBaPropRes>& result);
};

// Several validations of one attribute, evaluated in the order of the items
// of its text (own value first, then the inherited ones).
class NBaStdValListProp : public NBaProperty {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdValListProp)
public:
    // Splits the text at the list separator; each item is the property the
    // factory makes for a validation of that text (a plain property, which
    // passes every value, for an item that is no validation).
    explicit NBaStdValListProp(const std::string& text);

    // Each item with the same arguments and result holder: a negative code
    // ends the list at once; otherwise the first non-zero code, 0 when all
    // items passed. result ends as the last item evaluated left it.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

    const NBaPropertySPtrArray& getItems() const noexcept { return items; }

private:
    template <class Evaluate>
    std::int32_t runItems(Evaluate&& evaluateItem);

    NBaPropertySPtrArray items;
};
