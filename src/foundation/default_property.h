// The standard class of the "default" property: the value an attribute
// receives when it has none.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/std_property.h"

class NBaStdDefProp : public NBaCachedStdProp<NBaStdDefProp> {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdDefProp)
public:
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;
    enum Token : std::int32_t {
        nilDefault = 0,       // "N_NIL_DEFAULT": no result
        constDefault = 1,     // "N_CONST_DEFAULT#v": the text v (kept)
        systemDate = 2,       // "N_SYSTEM_DATE": today in the attribute's format
        systemTime = 3,       // "N_SYSTEM_TIME": the time of day in the attribute's format
        systemTimestamp = 4,  // "N_SYSTEM_TIMESTAMP": now in the attribute's format
        trueMap = 5,          // "N_TRUE_MAP": the attribute's "truemap" property
        falseMap = 6,         // "N_FALSE_MAP": the attribute's "falsemap" property
    };

    // Only "N_CONST_DEFAULT" keeps its result; the clock and the maps are
    // read on every evaluation. Without an attribute the date and time texts
    // take the standard formats and the maps give no result. value is not
    // used.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    // evaluate with the attribute descriptor of the index.
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    friend class NBaCachedStdProp<NBaStdDefProp>;

    NBaStdDefProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);
};
