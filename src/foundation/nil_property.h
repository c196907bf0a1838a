// The standard class of the "nil" property: the nil constant of an attribute
// (its nil text and whether a client may set or read it).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/std_property.h"

class NBaStdNilProp : public NBaCachedStdProp<NBaStdNilProp> {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdNilProp)
public:
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;
    enum Token : std::int32_t {
        getAllowed = 0,     // "N_GET_ALLOWED#v": v, set not allowed, get-set not allowed
        getDefault = 1,     // "N_GET_DEFAULT": the attribute's default text, not allowed, not allowed
        getSetAllowed = 2,  // "N_GET_SET_ALLOWED#v": v, set allowed, get-set allowed
        setNotAllowed = 3,  // "N_SET_NOT_ALLOWED": the nil marker, not allowed, not allowed
        setAllowed = 4,     // "N_SET_ALLOWED#v": v, set allowed, get-set not allowed
    };

    // The nil constant in an NBaPropResNil. The result of "N_GET_DEFAULT"
    // depends on the attribute and is given to the caller only; the others
    // are kept.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    // evaluate with the attribute descriptor of the index.
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    friend class NBaCachedStdProp<NBaStdNilProp>;

    NBaStdNilProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);
};
