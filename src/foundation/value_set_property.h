// The standard class of the "valueset" property: the list of allowed values.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/std_property.h"

class NBaStdValueSetProp : public NBaCachedStdProp<NBaStdValueSetProp> {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdValueSetProp)
public:
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;
    enum Token : std::int32_t {
        constSet = 0,  // "N_CONST_SET#a;b;...": the arguments
    };

    // A kept NBaPropResStringArray over the property's arguments; the result
    // holds the list by a counted reference. Attribute, object and value are
    // not used.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    friend class NBaCachedStdProp<NBaStdValueSetProp>;

    NBaStdValueSetProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);
};
