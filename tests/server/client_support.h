// Helpers of the tests that drive the server's objects as a client does:
// owned VARIANT values, and a client that calls any member of a session,
// data object, container, descriptor or filter by name, either late-bound
// through IDispatch or early-bound through the member's vtable entry.
// Dispatch-only objects (object lists, error objects) are always called
// late-bound.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/object.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "server/interfaces.h"
#include "server/session_support.h"

namespace clienttest {

using namespace qyx::server;
using sessiontest::Binding;

constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }

// A VARIANT that clears itself.
class Value {
public:
    Value() { VariantInit(&v_); }
    Value(std::int32_t number) : Value()
    {
        v_.vt = VT_I4;
        v_.lVal = number;
    }
    Value(const char* text) : Value(std::string(text)) {}
    Value(const std::string& text) : Value()
    {
        v_.vt = VT_BSTR;
        v_.bstrVal = bstrFromUtf8(text);
    }
    // The object with one added reference (null: VT_DISPATCH Nothing).
    Value(IDispatch* object) : Value()
    {
        v_.vt = VT_DISPATCH;
        v_.pdispVal = object;
        if (object != nullptr) object->AddRef();
    }
    Value(const Value& other) : Value() { VariantCopy(&v_, &other.v_); }
    Value& operator=(const Value& other)
    {
        if (this != &other) VariantCopy(&v_, &other.v_);
        return *this;
    }
    ~Value() { VariantClear(&v_); }

    // The optional argument left out.
    static Value missing()
    {
        Value value;
        setMissingArgument(&value.v_);
        return value;
    }
    static Value null()
    {
        Value value;
        value.v_.vt = VT_NULL;
        return value;
    }
    // A one-dimensional array of VARIANTs.
    static Value array(std::initializer_list<Value> elements, std::int32_t lowerBound = 0)
    {
        Value value;
        SAFEARRAY* made =
            SafeArrayCreateVector(VT_VARIANT, lowerBound, static_cast<std::uint32_t>(elements.size()));
        std::int32_t at = lowerBound;
        for (const Value& element : elements) {
            SafeArrayPutElement(made, &at, &element.v_);
            ++at;
        }
        value.v_.vt = VT_ARRAY | VT_VARIANT;
        value.v_.parray = made;
        return value;
    }

    VARIANT& get() { return v_; }
    const VARIANT& get() const { return v_; }
    VARTYPE type() const { return v_.vt; }
    // The value as a number, a text or an object (null when it holds none).
    std::int32_t number() const
    {
        if (v_.vt == VT_BOOL) return v_.boolVal;
        if (v_.vt == VT_I2) return v_.iVal;
        return v_.vt == VT_I4 ? v_.lVal : -999999;
    }
    std::string text() const { return v_.vt == VT_BSTR ? utf8FromBstr(v_.bstrVal) : std::string(); }
    IDispatch* object() const { return v_.vt == VT_DISPATCH ? v_.pdispVal : nullptr; }

private:
    VARIANT v_;
};

// A counted interface pointer owned by the test.
template <class I>
class Ref {
public:
    Ref() = default;
    explicit Ref(I* taken) : p_(taken) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// The object a result holds, with a reference of the test's own.
inline Ref<IDispatch> objectOf(const Value& result)
{
    IDispatch* object = result.object();
    if (object != nullptr) object->AddRef();
    return Ref<IDispatch>(object);
}

// The interface of one of the server's objects, with a reference.
template <class I>
Ref<I> interfaceOf(IUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(I::iid, &found))) return Ref<I>();
    return Ref<I>(static_cast<I*>(found));
}

class Client {
public:
    explicit Client(Binding binding) : binding_(binding) {}

    Binding binding() const { return binding_; }

    // Calls the member (a method or a property's get) with the arguments;
    // the answer is the member's HRESULT in both bindings.
    HRESULT call(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {},
                 Value* result = nullptr)
    {
        std::vector<VARIANT> args;
        for (const Value& argument : arguments) args.push_back(argument.get());
        Value ignored;
        Value& out = result != nullptr ? *result : ignored;
        VariantClear(&out.get());
        if (binding_ == Binding::early) {
            if (const Early* early = findEarly(object, member)) return (*early)(object, args, &out.get());
        }
        return late(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &out.get());
    }
    // The member's answer, which must be S_OK.
    Value value(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        EXPECT_EQ(call(object, member, arguments, &result), S_OK) << member;
        return result;
    }
    // A property's put; early-bound only for the puts of the early table,
    // late-bound for the others.
    HRESULT put(IDispatch* object, const std::string& property, const Value& value)
    {
        std::vector<VARIANT> args{value.get()};
        if (binding_ == Binding::early) {
            if (const Early* early = findEarlyPut(object, property)) return (*early)(object, args, nullptr);
        }
        return late(object, property, DISPATCH_PROPERTYPUT, args, nullptr);
    }

private:
    using Early = std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>;

    static HRESULT late(IDispatch* object, const std::string& member, std::uint16_t flags,
                        std::span<const VARIANT> arguments, VARIANT* result)
    {
        return sessiontest::lateCall(object, member, flags, arguments, result);
    }

    // The early-bound call of the member on the object's own interface;
    // null for an object or member the table does not know.
    static const Early* findEarly(IDispatch* object, const std::string& member);
    static const Early* findEarlyPut(IDispatch* object, const std::string& property);

    Binding binding_;
};

namespace early_detail {

inline BSTR text(const VARIANT& v) { return v.vt == VT_BSTR ? v.bstrVal : nullptr; }
inline std::int32_t number(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : 0; }
inline IDispatch* object(const VARIANT& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }

template <class I>
void giveObject(VARIANT* result, I* made)
{
    result->vt = VT_DISPATCH;
    result->pdispVal = made;
}
inline void giveNumber(VARIANT* result, std::int32_t value)
{
    result->vt = VT_I4;
    result->lVal = value;
}
inline void giveBool(VARIANT* result, VARIANT_BOOL value)
{
    result->vt = VT_BOOL;
    result->boolVal = value;
}
inline void giveText(VARIANT* result, BSTR value)
{
    result->vt = VT_BSTR;
    result->bstrVal = value;
}

template <class I>
using Table = std::map<std::string, std::function<HRESULT(I*, std::span<VARIANT>, VARIANT*)>>;

// Members answering an object, a number, a flag or nothing.
#define QYX_EARLY_OBJECT(I, R, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         R* made = nullptr; \
         const HRESULT hr = o->name(__VA_ARGS__ __VA_OPT__(, ) & made); \
         giveObject(r, made); \
         return hr; \
     }}
#define QYX_EARLY_NUMBER(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         std::int32_t value = 0; \
         const HRESULT hr = o->name(__VA_ARGS__ __VA_OPT__(, ) & value); \
         if (SUCCEEDED(hr)) giveNumber(r, value); \
         return hr; \
     }}
#define QYX_EARLY_BOOL(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         VARIANT_BOOL value = 0; \
         const HRESULT hr = o->name(__VA_ARGS__ __VA_OPT__(, ) & value); \
         if (SUCCEEDED(hr)) giveBool(r, value); \
         return hr; \
     }}
#define QYX_EARLY_VOID(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT*) { \
         (void)a; \
         return o->name(__VA_ARGS__); \
     }}
#define QYX_EARLY_VARIANT(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         return o->name(__VA_ARGS__ __VA_OPT__(, ) r); \
     }}

// Property gets answering a number of the type, a text or an object, and
// puts of a number of the type, a text or an object.
#define QYX_EARLY_GET_NUMBER(I, name, T) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         T value{}; \
         const HRESULT hr = o->get_##name(&value); \
         if (SUCCEEDED(hr)) giveNumber(r, static_cast<std::int32_t>(value)); \
         return hr; \
     }}
#define QYX_EARLY_GET_TEXT(I, name) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         BSTR value = nullptr; \
         const HRESULT hr = o->get_##name(&value); \
         if (SUCCEEDED(hr)) giveText(r, value); \
         return hr; \
     }}
#define QYX_EARLY_GET_OBJECT(I, name) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         IDispatch* value = nullptr; \
         const HRESULT hr = o->get_##name(&value); \
         giveObject(r, value); \
         return hr; \
     }}
#define QYX_EARLY_PUT_NUMBER(I, name, T) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(static_cast<T>(number(a[0]))); }}
#define QYX_EARLY_PUT_TEXT(I, name) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(text(a[0])); }}
#define QYX_EARLY_PUT_OBJECT(I, name) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(object(a[0])); }}

inline const Table<IVxSession>& sessionPutTable()
{
    using I = IVxSession;
    static const Table<I> table{
        QYX_EARLY_PUT_TEXT(I, userName),
        QYX_EARLY_PUT_NUMBER(I, objectPoolLimit, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, containerPoolLimit, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, totalScrollWindowSize, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, refScrollWindowSize, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, nrOfCursorsOnContainer, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, lockPolicy, VxLockCheck),
        QYX_EARLY_PUT_NUMBER(I, serializationRetryCount, std::int16_t),
        QYX_EARLY_PUT_TEXT(I, context),
        QYX_EARLY_PUT_OBJECT(I, explorer),
        QYX_EARLY_PUT_TEXT(I, productName),
        QYX_EARLY_PUT_TEXT(I, SubsidiaryId),
    };
    return table;
}

inline const Table<IVxSession>& sessionTable()
{
    using I = IVxSession;
    static const Table<I> table{
        QYX_EARLY_OBJECT(I, IVxDataObject, getObject, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getDefaultObject, text(a[0]), object(a[1])),
        QYX_EARLY_OBJECT(I, IVxDataFilter, getFilter, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainer, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataDescriptor, getDescriptor, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getFailingConfirmObject),
        QYX_EARLY_OBJECT(I, IDispatch, getScratchList),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByDataArray, text(a[0]), a[1], a[2]),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainerByDataArray, text(a[0]), a[1], a[2]),
        QYX_EARLY_VOID(I, describeCheck, text(a[0])),
        QYX_EARLY_VOID(I, startBwSession, number(a[0]), number(a[1])),
        QYX_EARLY_VOID(I, stopBwSession),
        QYX_EARLY_NUMBER(I, getBwMaster),
        QYX_EARLY_NUMBER(I, getBwSessionId),
        QYX_EARLY_BOOL(I, confirm, number(a[0])),
        QYX_EARLY_VOID(I, cancel, number(a[0])),
        QYX_EARLY_VOID(I, checkMandatoryFields, number(a[0])),
        QYX_EARLY_VOID(I, refresh),
        QYX_EARLY_VOID(I, purge),
        QYX_EARLY_VOID(I, startLogging),
        QYX_EARLY_VOID(I, stopLogging),
        QYX_EARLY_VOID(I, startVxTrace, object(a[0])),
        QYX_EARLY_VOID(I, stopVxTrace),
        QYX_EARLY_VOID(I, traceOut, text(a[0])),
        QYX_EARLY_VOID(I, reScanTracing),
        QYX_EARLY_NUMBER(I, getQyxRefCount, object(a[0])),
        QYX_EARLY_VOID(I, connectToDatabase),
        QYX_EARLY_VOID(I, addDictionary, text(a[0])),
        QYX_EARLY_GET_NUMBER(I, Id, std::int32_t),
        QYX_EARLY_GET_TEXT(I, userName),
        QYX_EARLY_GET_NUMBER(I, fwSessionId, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, objectPoolLimit, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, containerPoolLimit, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, totalScrollWindowSize, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, refScrollWindowSize, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, nrOfCursorsOnContainer, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, lockPolicy, VxLockCheck),
        QYX_EARLY_GET_NUMBER(I, serializationRetryCount, std::int16_t),
        QYX_EARLY_GET_TEXT(I, context),
        QYX_EARLY_GET_OBJECT(I, explorer),
        QYX_EARLY_GET_TEXT(I, productName),
        QYX_EARLY_GET_TEXT(I, SubsidiaryId),
        QYX_EARLY_OBJECT(I, IVxSession, getSession, number(a[0])),
        QYX_EARLY_VOID(I, resetExplorer),
    };
    return table;
}

inline const Table<IVxDataObject>& dataObjectTable()
{
    using I = IVxDataObject;
    static const Table<I> table{
        QYX_EARLY_BOOL(I, setAttribute, text(a[0]), a[1]),
        QYX_EARLY_VARIANT(I, getAttribute, text(a[0])),
        QYX_EARLY_VARIANT(I, getAttributeBeforeImage, text(a[0])),
        QYX_EARLY_VOID(I, insert),
        QYX_EARLY_BOOL(I, isNew),
        QYX_EARLY_BOOL(I, isModified),
        QYX_EARLY_BOOL(I, isDeleted),
        QYX_EARLY_BOOL(I, isLocked),
        QYX_EARLY_BOOL(I, isLockedByOther),
        {"toBeRefreshed",
         [](I* o, std::span<VARIANT>, VARIANT* r) {
             VARIANT_BOOL value = 0;
             const HRESULT hr = o->get_toBeRefreshed(&value);
             if (SUCCEEDED(hr)) giveBool(r, value);
             return hr;
         }},
        {"extRefCount",
         [](I* o, std::span<VARIANT>, VARIANT* r) {
             std::int32_t value = 0;
             const HRESULT hr = o->get_extRefCount(&value);
             if (SUCCEEDED(hr)) giveNumber(r, value);
             return hr;
         }},
        QYX_EARLY_VOID(I, Delete),
        QYX_EARLY_VOID(I, undelete),
        QYX_EARLY_NUMBER(I, getMaster),
        QYX_EARLY_VOID(I, setMaster),
        QYX_EARLY_VOID(I, clearMaster),
        QYX_EARLY_VOID(I, confirm),
        QYX_EARLY_VOID(I, cancel),
        QYX_EARLY_NUMBER(I, lockObject, text(a[0])),
        QYX_EARLY_NUMBER(I, unlockObject),
        QYX_EARLY_GET_TEXT(I, Id),
        QYX_EARLY_VOID(I, fillWithNextFreeKey),
        QYX_EARLY_VOID(I, setValid, text(a[0])),
        QYX_EARLY_VOID(I, setInvalid, text(a[0])),
        QYX_EARLY_BOOL(I, isValid, text(a[0])),
        QYX_EARLY_BOOL(I, enable, text(a[0])),
        QYX_EARLY_BOOL(I, disable, text(a[0])),
        QYX_EARLY_BOOL(I, isEnabled, text(a[0])),
        QYX_EARLY_VOID(I, addHifDisable, text(a[0])),
        QYX_EARLY_VOID(I, subHifDisable, text(a[0])),
        QYX_EARLY_BOOL(I, isHifEnabled, text(a[0])),
        QYX_EARLY_VOID(I, setBwStatus, text(a[0]), number(a[1])),
        QYX_EARLY_NUMBER(I, getBwStatus, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataDescriptor, getDescriptor),
        QYX_EARLY_BOOL(I, hasProperty, text(a[0]), text(a[1])),
        QYX_EARLY_VOID(I, refill),
        QYX_EARLY_VOID(I, refillRefPathAttributes),
    };
    return table;
}

#undef QYX_EARLY_PUT_OBJECT
#undef QYX_EARLY_PUT_TEXT
#undef QYX_EARLY_PUT_NUMBER
#undef QYX_EARLY_GET_OBJECT
#undef QYX_EARLY_GET_TEXT
#undef QYX_EARLY_GET_NUMBER
#undef QYX_EARLY_OBJECT
#undef QYX_EARLY_NUMBER
#undef QYX_EARLY_BOOL
#undef QYX_EARLY_VOID
#undef QYX_EARLY_VARIANT

template <class I>
const std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>* lookUp(IDispatch* object,
                                                                                 const Table<I>& table,
                                                                                 const std::string& member,
                                                                                 const char* kind = "")
{
    const auto found = table.find(member);
    if (found == table.end()) return nullptr;
    if (!interfaceOf<I>(object)) return nullptr;
    // The wrapper keeps the table's entry and casts at the call.
    static std::map<std::string, std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>> adapted;
    auto [at, made] = adapted.try_emplace(std::string(kind) + std::string(I::interfaceName) + "::" + member);
    if (made) {
        const auto& call = found->second;
        at->second = [&call](IDispatch* target, std::span<VARIANT> args, VARIANT* result) {
            Ref<I> typed = interfaceOf<I>(target);
            return call(typed.get(), args, result);
        };
    }
    return &at->second;
}

}  // namespace early_detail

inline const Client::Early* Client::findEarly(IDispatch* object, const std::string& member)
{
    if (const Early* found = early_detail::lookUp(object, early_detail::sessionTable(), member)) return found;
    return early_detail::lookUp(object, early_detail::dataObjectTable(), member);
}

inline const Client::Early* Client::findEarlyPut(IDispatch* object, const std::string& property)
{
    return early_detail::lookUp(object, early_detail::sessionPutTable(), property, "put ");
}

}  // namespace clienttest

namespace clienttest {

// An object of the client with the named members; each call is recorded
// with its text arguments, runs `onCall` when set, and is answered by
// `answer` (VT_EMPTY by default), or fails with `failure` when that is set.
class Callee final : public qyx::automation::Object<Callee, IDispatch> {
public:
    explicit Callee(std::vector<std::string> members) : members_(std::move(members)) {}

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t, LCID, DISPID* ids) override
    {
        const std::string name = utf8FromBstr(names[0]);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i] != name) continue;
            *ids = static_cast<DISPID>(i + 1);
            return S_OK;
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        std::string texts;
        for (std::uint32_t i = params->cArgs; i-- > 0;)
            if (params->rgvarg[i].vt == VT_BSTR) texts += utf8FromBstr(params->rgvarg[i].bstrVal) + "|";
        calls.push_back(texts);
        if (onCall) onCall();
        if (FAILED(failure)) return failure;
        if (result != nullptr) VariantCopy(result, &answer.get());
        return S_OK;
    }

    // The references held on the object.
    ULONG references()
    {
        AddRef();
        return Release();
    }

    std::vector<std::string> calls;
    Value answer;
    HRESULT failure = S_OK;
    std::function<void()> onCall;

private:
    ~Callee() override = default;
    std::vector<std::string> members_;
};

}  // namespace clienttest
