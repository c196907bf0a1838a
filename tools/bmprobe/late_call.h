// The browser's late-bound reads of the application object, the session
// and business objects: every call by member name, and every failure an
// answer the caller tests (the browser reports none of them).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "automation/interfaces.h"

namespace qyx::bmprobe {

// A VARIANT that owns what it holds.
class Value {
public:
    Value() noexcept { VariantInit(&v_); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v_); }
    static Value text(std::string_view text);
    static Value number(std::int32_t n);
    static Value shortNumber(std::int16_t n);
    static Value boolean(bool on);
    // One reference added (null gives Nothing).
    static Value object(IDispatch* object);
    Value(Value&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }

    VARIANT& get() noexcept { return v_; }
    const VARIANT& get() const noexcept { return v_; }
    VARIANT* out() noexcept
    {
        VariantClear(&v_);
        return &v_;
    }

private:
    VARIANT v_;
};

// A by-reference argument to the caller's variable.
VARIANT byRef(VARIANT& variable) noexcept;

// Calls `member` of `object` (as a method or property get) with the
// arguments in their natural order; false for Nothing and for any failure,
// whose text (the error's description, else its number) goes to `error`.
bool lateCall(IDispatch* object, std::string_view member, std::initializer_list<VARIANT> arguments,
              Value* result = nullptr, std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET,
              std::string* error = nullptr);
// For Each over a collection: each element its enumerator (DISPID_NEWENUM)
// yields, in turn; false when it gives no enumerator.
bool forEachElement(IDispatch* collection, const std::function<void(const VARIANT&)>& body);
// Sets an object property (putref) to `value` (null: Nothing).
bool lateSetObject(IDispatch* object, std::string_view member, IDispatch* value);

// The value as text (Empty gives ""), nothing when it has no text form.
std::optional<std::string> textOf(const VARIANT& value);
// The value as text the way a text joined with it shows it: Null and Empty
// as nothing; nothing when it has no text form.
std::optional<std::string> joinedText(const VARIANT& value);
std::optional<std::int32_t> longOf(const VARIANT& value);
// The object a value holds, with a reference of its own for the caller;
// null for Nothing and any other value.
IDispatch* objectOf(const VARIANT& value);

}  // namespace qyx::bmprobe

namespace qyx::bmprobe {

// A counted reference: copying adds one, destruction releases it.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    // Takes over the caller's reference.
    static Ref adopt(T* object) noexcept
    {
        Ref made;
        made.object_ = object;
        return made;
    }
    // Adds a reference of its own.
    static Ref share(T* object) noexcept
    {
        if (object != nullptr) object->AddRef();
        return adopt(object);
    }
    Ref(const Ref& other) noexcept : object_(other.object_)
    {
        if (object_ != nullptr) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref other) noexcept
    {
        T* held = object_;
        object_ = other.object_;
        other.object_ = held;
        return *this;
    }
    ~Ref() { reset(); }
    void reset() noexcept
    {
        T* held = object_;
        object_ = nullptr;
        if (held != nullptr) held->Release();
    }
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace qyx::bmprobe
