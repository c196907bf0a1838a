// Nil constants: what a null attribute shows in place of a value. The nil
// property of a domain or attribute evaluates to one; the attribute caches
// its text and flags, and the object data turns the text into a typed value
// when a null attribute is read.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"

// The nil text of an attribute that has no nil value: the one character of
// code 1. Null may not be set through the automation interface for such an
// attribute. It is only ever compared, never stored.
inline const std::string nilMarker(1, '\x01');

class NBwNil : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwNil)
public:
    // Whether the constant has a nil text of its own.
    virtual std::int32_t hasValue() const = 0;
    // Whether a client may set the nil text as a value.
    virtual std::int32_t setAllowed() const = 0;
    virtual std::int32_t getSetAllowed() const = 0;
    // Writes the nil text into text.
    virtual void getText(std::string& text) const = 0;
};

class NBwNilConst : public NBwNil {
    QYX_DECLARE_RUNTIME_CLASS(NBwNilConst)
public:
    // No text of its own, both flags off.
    NBwNilConst() = default;
    NBwNilConst(const std::string& nilText, std::int32_t setAllowed, std::int32_t getSetAllowed);

    std::int32_t hasValue() const override { return hasText; }
    std::int32_t setAllowed() const override { return setAllowedFlag; }
    std::int32_t getSetAllowed() const override { return getSetAllowedFlag; }
    // The nil text, or the empty text when the constant has none.
    void getText(std::string& out) const override;

private:
    std::int32_t hasText = 0;
    std::int32_t setAllowedFlag = 0;
    std::int32_t getSetAllowedFlag = 0;
    std::string text;
};
