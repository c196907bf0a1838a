// Results of property evaluations: a boolean, a 32-bit integer, a text, a
// text list or a nil constant. A result is shared between the property that
// keeps it as its cached result and every caller that received a counted
// copy; only a holder that is its sole owner may change it in place.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/nil_const.h"
#include "foundation/sptr.h"
#include "foundation/string_list.h"

// A text list held by counted pointers: the arguments of a standard property,
// shared with the text-list results made from them, so that a result keeps
// its list alive after the property is gone.
class NBaPropTextList : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropTextList)
public:
    explicit NBaPropTextList(NBaStringList list) : items(std::move(list)) {}
    NBaPropTextList(const NBaPropTextList&) = delete;
    NBaPropTextList& operator=(const NBaPropTextList&) = delete;

    const NBaStringList& getList() const noexcept { return items; }

private:
    const NBaStringList items;
};

class NBaPropRes : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropRes)
public:
    // Result types.
    static constexpr std::int32_t typeBool = 1;
    static constexpr std::int32_t typeInt32 = 2;
    static constexpr std::int32_t typeString = 3;
    static constexpr std::int32_t typeStringArray = 4;
    static constexpr std::int32_t typeNil = 5;

    NBaPropRes(const NBaPropRes&) = delete;
    NBaPropRes& operator=(const NBaPropRes&) = delete;

    std::int32_t getType() const noexcept { return resultType; }

    // Base forms: true (1), 0, the caller's text unchanged, no list, the
    // caller's pointer unchanged.
    virtual std::int32_t getBool() const;
    virtual std::int32_t getInt32() const;
    virtual void getString(std::string& text) const;
    virtual const NBaStringList* getStringArray() const;
    virtual void getNil(SPtr<NBwNilConst>& nil) const;

protected:
    explicit NBaPropRes(std::int32_t type) noexcept : resultType(type) {}

private:
    const std::int32_t resultType;
};

class NBaPropResBool : public NBaPropRes {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropResBool)
public:
    explicit NBaPropResBool(std::int32_t flag) noexcept : NBaPropRes(typeBool), value(flag) {}

    // The flag itself (2 is true as well).
    std::int32_t getBool() const override { return value; }
    // 1 only for the flag 1.
    std::int32_t getInt32() const override { return value == 1 ? 1 : 0; }

    // Overwrites the flag of this result. Only for a result that no one else
    // holds: use setOutcome on a caller's holder.
    void set(std::int32_t flag) noexcept { value = flag; }

    // Sets a boolean outcome in a caller's holder: a boolean result that the
    // holder alone owns is reused; a result that is shared (a property's
    // cached result, or one handed to other holders) is left alone and a new
    // boolean result replaces it in the holder.
    static void setOutcome(SPtr<NBaPropRes>& holder, std::int32_t flag);

private:
    std::int32_t value;
};

class NBaPropResInt32 : public NBaPropRes {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropResInt32)
public:
    explicit NBaPropResInt32(std::int32_t number) noexcept : NBaPropRes(typeInt32), value(number) {}

    std::int32_t getInt32() const override { return value; }
    // The number in decimal.
    void getString(std::string& text) const override;

private:
    const std::int32_t value;
};

class NBaPropResString : public NBaPropRes {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropResString)
public:
    explicit NBaPropResString(std::string text) : NBaPropRes(typeString), value(std::move(text)) {}

    void getString(std::string& text) const override { text = value; }

private:
    const std::string value;
};

class NBaPropResStringArray : public NBaPropRes {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropResStringArray)
public:
    explicit NBaPropResStringArray(SPtr<NBaPropTextList> list) noexcept
        : NBaPropRes(typeStringArray), value(std::move(list))
    {
    }

    const NBaStringList* getStringArray() const override { return value ? &value->getList() : nullptr; }

private:
    const SPtr<NBaPropTextList> value;
};

class NBaPropResNil : public NBaPropRes {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropResNil)
public:
    explicit NBaPropResNil(SPtr<NBwNilConst> nil) noexcept : NBaPropRes(typeNil), value(std::move(nil)) {}

    // A counted copy of the constant (possibly empty).
    void getNil(SPtr<NBwNilConst>& nil) const override { nil = value; }

private:
    const SPtr<NBwNilConst> value;
};
