// The standard class of the "mandatory" and "trim" properties: a boolean.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/std_property.h"

class NBaStdBoolProp : public NBaStdProp {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdBoolProp)
public:
    enum Token : std::int32_t {
        isTrue = 0,   // "N_TRUE": 1
        isFalse = 1,  // "N_FALSE": 0
    };
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;

    // The shared property of the text for id 23 (mandatory) or 54 (trim),
    // each with a cache of its own; null when the text is no boolean token
    // or the id is neither.
    static SPtr<NBaProperty> make(std::int32_t id, const std::string& text);
    // The cache of id 23 or 54 (the mandatory cache for any other id).
    static NCoStringToPropSPtrMap& cache(std::int32_t id);
    // Empties the mandatory cache, then the trim cache.
    static void clearCaches();

    // A kept NBaPropResBool; attribute, object and value are not used.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    NBaStdBoolProp(std::int32_t id, const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);
};
