// Owned automation values for the layer's code: a VARIANT that clears
// itself, a counted object reference, and the conversions the layer makes
// the way its run time does (a failure raises the run-time error: 13 type
// mismatch, 6 overflow, 94 invalid use of Null).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "automation/interfaces.h"
#include "bizlayer/runtime_error.h"

namespace qyx::bizlayer {

// A counted reference: copying adds one, destruction releases it.
template <class T>
class ObjectRef {
public:
    ObjectRef() noexcept = default;
    // Takes over the reference the caller holds.
    static ObjectRef adopt(T* object) noexcept
    {
        ObjectRef made;
        made.object_ = object;
        return made;
    }
    // Adds a reference of its own.
    static ObjectRef share(T* object) noexcept
    {
        if (object != nullptr) object->AddRef();
        return adopt(object);
    }
    ObjectRef(const ObjectRef& other) noexcept : object_(other.object_)
    {
        if (object_ != nullptr) object_->AddRef();
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() { reset(); }

    void reset() noexcept
    {
        if (T* held = std::exchange(object_, nullptr)) held->Release();
    }
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // The reference, handed to the caller.
    T* detach() noexcept { return std::exchange(object_, nullptr); }
    // For an out parameter: released first.
    T** out() noexcept
    {
        reset();
        return &object_;
    }
    void** outVoid() noexcept { return reinterpret_cast<void**>(out()); }

private:
    T* object_ = nullptr;
};

// `object` asked for interface I; an empty reference when it has none.
template <class I>
ObjectRef<I> queryObject(IUnknown* object) noexcept
{
    ObjectRef<I> found;
    if (object != nullptr && FAILED(object->QueryInterface(I::iid, found.outVoid()))) found.reset();
    return found;
}

// A VARIANT that owns what it holds.
class VariantValue {
public:
    VariantValue() noexcept { VariantInit(&value_); }
    // A copy of what `value` holds (a reference followed); 7 when no copy
    // can be made.
    explicit VariantValue(const VARIANT& value);
    VariantValue(const VariantValue& other);
    VariantValue(VariantValue&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
    VariantValue& operator=(VariantValue other) noexcept
    {
        std::swap(value_, other.value_);
        return *this;
    }
    ~VariantValue() { VariantClear(&value_); }

    static VariantValue text(std::string_view text);
    static VariantValue number(std::int32_t number) noexcept;
    static VariantValue shortNumber(std::int16_t number) noexcept;
    static VariantValue boolean(bool truth) noexcept;
    // One reference added to the object (null gives Nothing).
    static VariantValue object(IDispatch* object) noexcept;
    static VariantValue null() noexcept;
    static VariantValue missing() noexcept;
    // Takes over what `value` holds; `value` becomes empty.
    static VariantValue take(VARIANT& value) noexcept;

    const VARIANT& get() const noexcept { return value_; }
    VARIANT& get() noexcept { return value_; }
    VARTYPE type() const noexcept { return value_.vt; }
    // For an out parameter: cleared first.
    VARIANT* out() noexcept
    {
        VariantClear(&value_);
        return &value_;
    }
    // What it holds, handed to the caller; it becomes empty.
    VARIANT release() noexcept
    {
        VARIANT out = value_;
        VariantInit(&value_);
        return out;
    }

private:
    VARIANT value_;
};

// The value behind a reference (VT_BYREF), or the value itself.
VARIANT valueBehind(const VARIANT& value);
bool isMissing(const VARIANT& value) noexcept;
bool isNull(const VARIANT& value) noexcept;
bool isObject(const VARIANT& value) noexcept;

// A new array of `count` Empty Variants from index 0; 7 when it cannot be
// made.
VariantValue variantArray(std::int32_t count);
// The array a value holds (through references), or null for any other
// value.
SAFEARRAY* arrayOf(const VARIANT& value) noexcept;
// The element of a one-dimensional array at the index, as a VARIANT of the
// array's element type (a VARIANT element as it is held); 9 outside its
// bounds.
VariantValue arrayElement(SAFEARRAY* array, std::int32_t index);

// Conversions of the layer's run time. An object is read through its
// default member first.
std::string textOf(const VARIANT& value);
std::int16_t shortOf(const VARIANT& value);
std::int32_t longOf(const VARIANT& value);
bool booleanOf(const VARIANT& value);
// The object a value holds (Nothing for an empty reference); 13 for any
// other value.
ObjectRef<IDispatch> objectOf(const VARIANT& value);

// A new BSTR of the text; 7 when it cannot be made.
BSTR newText(std::string_view text);
// A BSTR argument for one call; address() for a member that takes it by
// reference.
class TextArgument {
public:
    explicit TextArgument(std::string_view text) : text_(newText(text)) {}
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    ~TextArgument() { SysFreeString(text_); }
    operator BSTR() const noexcept { return text_; }
    BSTR* address() noexcept { return &text_; }

private:
    BSTR text_;
};

// The text of a BSTR argument (empty for null).
inline std::string textOf(BSTR text) { return utf8FromBstr(text); }

}  // namespace qyx::bizlayer
