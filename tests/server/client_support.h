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

// Carries a test's call to a server object and its answer back. Client::call collects the
// arguments from Value objects; when bound early it looks the member up by name in one table per
// interface, whose entries unpack the VARIANTs, call the vtable member and pack its output into
// the result, and otherwise it goes through IDispatch. Value and Ref own what comes back. Callee
// works the other way round, as an object the server calls. Expected failures are built from
// message numbers: 10088 is 0x2768, so answerOf gives 0x80002768, a failing HRESULT.
constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }

// A VARIANT that clears itself.
class Value {
public:
    // The other constructors delegate to this one, so the VARIANT is valid before they fill it and
    // the destructor can clear it whatever happens later.
    Value() { VariantInit(&v_); }
    // Not explicit, so that an argument list such as {"Ticket", 7} turns into Values by itself. A
    // C++ bool also lands here and becomes VT_I4, not VT_BOOL.
    Value(std::int32_t number) : Value()
    {
        v_.vt = VT_I4;
        v_.lVal = number;
    }
    // Needed for literals in argument lists, which could not go through std::string to Value in
    // two implicit steps. The pointer must not be null.
    Value(const char* text) : Value(std::string(text)) {}
    Value(const std::string& text) : Value()
    {
        v_.vt = VT_BSTR;
        // The VARIANT owns this new BSTR, and VariantClear frees it.
        v_.bstrVal = bstrFromUtf8(text);
    }
    // The object with one added reference (null: VT_DISPATCH Nothing).
    Value(IDispatch* object) : Value()
    {
        // The type is set for a null object too, so that Nothing differs from an empty value.
        v_.vt = VT_DISPATCH;
        v_.pdispVal = object;
        if (object != nullptr) object->AddRef();
    }
    // VariantCopy clears its destination first, so v_ has to be initialised before the copy. Texts
    // and arrays are duplicated and objects get a reference, so both Values can be destroyed
    // independently.
    Value(const Value& other) : Value() { VariantCopy(&v_, &other.v_); }
    Value& operator=(const Value& other)
    {
        if (this != &other) VariantCopy(&v_, &other.v_);
        return *this;
    }
    // For a by-reference value this drops only the address; what it points at stays with the
    // caller.
    ~Value() { VariantClear(&v_); }

    // The optional argument left out.
    static Value missing()
    {
        Value value;
        setMissingArgument(&value.v_);
        return value;
    }
    // An in/out object argument: the caller's place, whose object the
    // member may release and replace.
    static Value byReference(IDispatch** place)
    {
        Value value;
        // Only the address is kept, so the place must outlive the call. The object in it is
        // neither counted nor released by this Value; the test releases what it finds there
        // afterwards.
        value.v_.vt = VT_BYREF | VT_DISPATCH;
        value.v_.ppdispVal = place;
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
        // The array is created at its full size, and the loop then fills each place.
        SAFEARRAY* made =
            SafeArrayCreateVector(VT_VARIANT, lowerBound, static_cast<std::uint32_t>(elements.size()));
        // Starts at the lower bound and not at 0: two elements with lower bound 1 go to the
        // indexes 1 and 2.
        std::int32_t at = lowerBound;
        for (const Value& element : elements) {
            // The array stores a copy of the element, so the Values in the list still clear their
            // own.
            SafeArrayPutElement(made, &at, &element.v_);
            ++at;
        }
        // From here on the Value owns the array and destroys it with its elements.
        value.v_.vt = VT_ARRAY | VT_VARIANT;
        value.v_.parray = made;
        return value;
    }

    // Gives direct access for output arguments and for types without a constructor. Whoever writes
    // through it must keep the type and the content in step, as the destructor clears by the type.
    VARIANT& get() { return v_; }
    const VARIANT& get() const { return v_; }
    VARTYPE type() const { return v_.vt; }
    // The value as a number, a text or an object (null when it holds none).
    std::int32_t number() const
    {
        // A flag keeps its automation value, so true reads as -1 and tests compare with 0.
        if (v_.vt == VT_BOOL) return v_.boolVal;
        if (v_.vt == VT_I2) return v_.iVal;
        // A type that holds no number gives -999999, which fails a comparison with an expected
        // count instead of passing as 0.
        return v_.vt == VT_I4 ? v_.lVal : -999999;
    }
    // Another type gives an empty text as well, so a test that must tell the two apart checks
    // type() first.
    std::string text() const { return v_.vt == VT_BSTR ? utf8FromBstr(v_.bstrVal) : std::string(); }
    // The pointer is borrowed and lasts only while this Value holds the object; objectOf below
    // adds a reference for longer use.
    IDispatch* object() const { return v_.vt == VT_DISPATCH ? v_.pdispVal : nullptr; }

private:
    VARIANT v_;
};

// A counted interface pointer owned by the test.
template <class I>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already has, without an AddRef. It is explicit so that a
    // borrowed pointer does not become an owned one unnoticed.
    explicit Ref(I* taken) : p_(taken) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Leaves the source null, so that one reference is released once.
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            // Releases the reference held so far before taking the other one; the check above
            // keeps a move onto itself from losing the object.
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        // The pointer is set to null after the release, so a second reset() or the destructor does
        // nothing more.
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    // Lets ASSERT_TRUE test a Ref directly, while being explicit keeps it out of arithmetic and
    // comparisons.
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// The object a result holds, with a reference of the test's own.
inline Ref<IDispatch> objectOf(const Value& result)
{
    IDispatch* object = result.object();
    // The reference is added while result still holds its own, so the object survives a temporary
    // Value that ends with the caller's statement.
    if (object != nullptr) object->AddRef();
    return Ref<IDispatch>(object);
}

// The interface of one of the server's objects, with a reference.
template <class I>
Ref<I> interfaceOf(IUnknown* object)
{
    void* found = nullptr;
    // A null object and an interface the object does not have both give an empty Ref, so callers
    // test one condition.
    if (object == nullptr || FAILED(object->QueryInterface(I::iid, &found))) return Ref<I>();
    // QueryInterface has already counted the reference, so it is taken over without another
    // AddRef.
    return Ref<I>(static_cast<I*>(found));
}

// Keeps one binding for its whole life and leaves the choice of path to call and assign, so that
// test bodies need not know it.
class Client {
public:
    explicit Client(Binding binding) : binding_(binding) {}

    // For tests that make a call themselves and have to follow the same binding, as sqlGetInfo in
    // the class information tests does.
    Binding binding() const { return binding_; }

    // Calls the member (a method or a property's get) with the arguments;
    // the answer is the member's HRESULT in both bindings.
    HRESULT call(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {},
                 Value* result = nullptr)
    {
        std::vector<VARIANT> args;
        // These are plain copies of the structs that share texts, arrays and objects with the
        // Values in the list. Those live until the call is over, and the vector must not clear its
        // elements, or they would be freed twice.
        for (const Value& argument : arguments) args.push_back(argument.get());
        // Takes the result nobody asked for, so that members can write one in every case and it is
        // still freed.
        Value ignored;
        Value& out = result != nullptr ? *result : ignored;
        // Tests reuse one Value for several calls, and the helpers that store a result write over
        // it without freeing, so the old content has to go first. It also leaves VT_EMPTY when a
        // member writes nothing.
        VariantClear(&out.get());
        if (binding_ == Binding::early) {
            // A name without an entry falls through to the late-bound call below even in an
            // early-bound run, so a new member is tested through its vtable only once a table
            // lists it.
            if (const Early* early = findEarly(object, member)) return (*early)(object, args, &out.get());
        }
        // Both flags together let one call reach methods and property gets, so the test does not
        // say which it means.
        return late(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &out.get());
    }
    // The member's answer, which must be S_OK.
    Value value(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        // Records a failure but does not stop the test, so the returned Value may be empty and
        // callers check it before relying on it.
        EXPECT_EQ(call(object, member, arguments, &result), S_OK) << member;
        return result;
    }
    // A property's put and putref; late-bound for a property the early
    // tables do not know.
    HRESULT put(IDispatch* object, const std::string& property, const Value& value)
    {
        return assign(object, property, DISPATCH_PROPERTYPUT, value);
    }
    HRESULT putRef(IDispatch* object, const std::string& property, const Value& value)
    {
        return assign(object, property, DISPATCH_PROPERTYPUTREF, value);
    }

private:
    using Early = std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>;

    static HRESULT late(IDispatch* object, const std::string& member, std::uint16_t flags,
                        std::span<const VARIANT> arguments, VARIANT* result)
    {
        // The arguments go on in the order the test wrote them, the same order the table entries
        // index.
        return sessiontest::lateCall(object, member, flags, arguments, result);
    }

    HRESULT assign(IDispatch* object, const std::string& property, std::uint16_t flags, const Value& value)
    {
        // A plain copy that shares its content with value, which stays the owner.
        std::vector<VARIANT> args{value.get()};
        if (binding_ == Binding::early) {
            // Builds the key under which the tables file the property: putRef of orderBy looks for
            // "putref orderBy" and put for "put orderBy".
            const std::string entry = (flags == DISPATCH_PROPERTYPUTREF ? "putref " : "put ") + property;
            // A put has no result, so null is passed and the put entries ignore that parameter.
            if (const Early* early = findEarly(object, entry)) return (*early)(object, args, nullptr);
        }
        // Here the flag tells the object which kind of assignment is meant, since the name alone
        // does not carry it.
        return late(object, property, flags, args, nullptr);
    }

    // The early-bound call of the member on the object's own interface
    // ("put <name>" and "putref <name>" for a property's put and putref);
    // null for an object or member the table does not know.
    static const Early* findEarly(IDispatch* object, const std::string& member);

    Binding binding_;
};

namespace early_detail {

// This and the two helpers below turn an argument of another type into null or 0 and report no
// error, so only arguments of the right type test what they seem to. The text stays owned by the
// argument.
inline BSTR text(const VARIANT& v) { return v.vt == VT_BSTR ? v.bstrVal : nullptr; }
// Reads VT_I4 alone: a VT_BOOL or VT_I2 argument arrives as 0.
inline std::int32_t number(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : 0; }
// The pointer is borrowed and no reference is added for the member.
inline IDispatch* object(const VARIANT& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
// An object argument as the interface the member takes, held for the call;
// empty (Nothing) for an object without it.
template <class I>
Ref<I> as(const VARIANT& v)
{
    // Used as a temporary inside a call's argument list, the Ref lives until that call has
    // returned, which is why entries may pass its get() straight on.
    return interfaceOf<I>(object(v));
}
// An in/out object argument (VT_BYREF | VT_DISPATCH): the caller's place,
// handed on as the dispatch layer hands it on.
template <class I>
I** place(const VARIANT& v)
{
    // No QueryInterface happens here; the pointer in the place is simply read as an I, so the test
    // must have put such an object there, or null. A VARIANT of another type hands the member a
    // null place.
    return v.vt == (VT_BYREF | VT_DISPATCH) ? reinterpret_cast<I**>(v.ppdispVal) : nullptr;
}

template <class I>
void giveObject(VARIANT* result, I* made)
{
    // Takes over the reference the member gave out. Like the other give helpers it writes without
    // clearing, counting on the VariantClear in Client::call.
    result->vt = VT_DISPATCH;
    result->pdispVal = made;
}
inline void giveNumber(VARIANT* result, std::int32_t value)
{
    // Every count, id and enumeration answer becomes VT_I4, whatever width the member uses.
    result->vt = VT_I4;
    result->lVal = value;
}
inline void giveBool(VARIANT* result, VARIANT_BOOL value)
{
    // Keeps VARIANT_TRUE as -1 and does not turn it into 1.
    result->vt = VT_BOOL;
    result->boolVal = value;
}
// Takes the text over.
inline void giveText(VARIANT* result, BSTR value)
{
    result->vt = VT_BSTR;
    result->bstrVal = value;
}

// Maps a member's name to a call on the typed interface; a put or putref has its prefix in the
// key. lookUp wraps an entry so that Client can call it with an IDispatch.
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
// Writes the result only on success, so after a failure it stays VT_EMPTY, whereas the object
// macro above stores VT_DISPATCH in both cases. __VA_OPT__ adds the comma only when there are
// arguments: getMaster becomes o->getMaster(&value) and unlockObject likewise, but lockObject
// becomes o->lockObject(text(a[0]), &value).
#define QYX_EARLY_NUMBER(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         std::int32_t value = 0; \
         const HRESULT hr = o->name(__VA_ARGS__ __VA_OPT__(, ) & value); \
         if (SUCCEEDED(hr)) giveNumber(r, value); \
         return hr; \
     }}
// The same as for numbers, with the answer kept as VT_BOOL so that tests can check its type.
#define QYX_EARLY_BOOL(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         VARIANT_BOOL value = 0; \
         const HRESULT hr = o->name(__VA_ARGS__ __VA_OPT__(, ) & value); \
         if (SUCCEEDED(hr)) giveBool(r, value); \
         return hr; \
     }}
// Leaves the result alone, so a test sees VT_EMPTY from such a member.
#define QYX_EARLY_VOID(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT*) { \
         (void)a; \
         return o->name(__VA_ARGS__); \
     }}
// The member writes into the result itself, so its type reaches the test unconverted, VT_NULL
// included.
#define QYX_EARLY_VARIANT(I, name, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         return o->name(__VA_ARGS__ __VA_OPT__(, ) r); \
     }}
// A member or property get (get_<name>) answering a value of the type,
// handed on by give.
#define QYX_EARLY_AS(I, name, member, Type, give, ...) \
    {#name, [](I* o, std::span<VARIANT> a, VARIANT* r) { \
         (void)a; \
         Type value{}; \
         const HRESULT hr = o->member(__VA_ARGS__ __VA_OPT__(, ) & value); \
         if (SUCCEEDED(hr)) give(r, value); \
         return hr; \
     }}
// Files the property under its plain name and calls the getter with the prefix: Id is found as
// "Id" and calls get_Id.
#define QYX_EARLY_GET(I, name, Type, give) QYX_EARLY_AS(I, name, get_##name, Type, give)
// A member whose arguments are converted first: the body (the last
// macro argument) calls it with the object `o`, the arguments `a` and the
// result `r`.
#define QYX_EARLY_CALL(I, entry, ...) \
    {entry, [](I* o, std::span<VARIANT> a, VARIANT* r) -> HRESULT { \
         (void)a; \
         (void)r; \
         __VA_ARGS__ \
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
// The BSTR passes to the result, whose Value frees it; on failure nothing is stored.
#define QYX_EARLY_GET_TEXT(I, name) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         BSTR value = nullptr; \
         const HRESULT hr = o->get_##name(&value); \
         if (SUCCEEDED(hr)) giveText(r, value); \
         return hr; \
     }}
// Stores VT_DISPATCH on failure as well, then normally with null, so the HRESULT is what tells a
// failure from Nothing.
#define QYX_EARLY_GET_OBJECT(I, name) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         IDispatch* value = nullptr; \
         const HRESULT hr = o->get_##name(&value); \
         giveObject(r, value); \
         return hr; \
     }}
// The literal "put " joins the name into the key Client::assign looks for, "put scrollSize" for
// scrollSize. The number is cast to the property's own type, so a value too wide for it is cut.
#define QYX_EARLY_PUT_NUMBER(I, name, T) \
    {"put " #name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(static_cast<T>(number(a[0]))); }}
// The property gets the argument's own BSTR, which the argument still frees after the call.
#define QYX_EARLY_PUT_TEXT(I, name) \
    {"put " #name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(text(a[0])); }}
// The property gets a borrowed pointer and has to add a reference if it keeps the object.
#define QYX_EARLY_PUT_OBJECT(I, name) \
    {"put " #name, [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_##name(object(a[0])); }}

// Holds the session's puts apart from its other members; findEarly searches both tables. There is
// no putref entry here, so putRef on a session goes late-bound.
inline const Table<IVxSession>& sessionPutTable()
{
    using I = IVxSession;
    // Built at the first use and kept to the end of the program. The wrappers in lookUp refer to
    // entries of these tables, so none of the tables may become a local that goes away.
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

// Covers the session's methods and property gets. Entries answering IDispatch, such as
// getObjectPoolList, give back objects that are then called late-bound, as no table fits them.
inline const Table<IVxSession>& sessionTable()
{
    using I = IVxSession;
    // Entries index their arguments without checking the count, so a test must pass every argument
    // an entry names, with Value::missing() for an optional one. setDebugValue is the exception
    // here: it looks at a.size() and fills in the last argument itself.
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
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectById, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainerById, text(a[0])),
        QYX_EARLY_OBJECT(I, IDispatch, getObjectPoolList),
        QYX_EARLY_OBJECT(I, IDispatch, getContainerPoolList),
        QYX_EARLY_OBJECT(I, IDispatch, getConfirmList, number(a[0])),
        QYX_EARLY_OBJECT(I, IDispatch, getNewObjectList, number(a[0])),
        QYX_EARLY_NUMBER(I, getRefCount, object(a[0])),
        QYX_EARLY_AS(I, getNewKey, getNewKey, BSTR, giveText),
        QYX_EARLY_OBJECT(I, IVxDataContainer, retrieveContainerByQuery, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, retrieveContainerByContentIds, text(a[0])),
        QYX_EARLY_VOID(I, deleteQuery, text(a[0])),
        QYX_EARLY_VOID(I, reset),
        QYX_EARLY_VARIANT(I, callBack, object(a[0]), text(a[1]), a[2]),
        // The optional obj left out is a missing one.
        QYX_EARLY_CALL(I, "setDebugValue", {
            VARIANT missing;
            setMissingArgument(&missing);
            return o->setDebugValue(number(a[0]), a[1], a.size() > 2 ? a[2] : missing);
        }),
        QYX_EARLY_VARIANT(I, retrieveStatistics),
        QYX_EARLY_VOID(I, dumpStatistics, number(a[0])),
        QYX_EARLY_VARIANT(I, getAllClasses),
        QYX_EARLY_VARIANT(I, getDerivedClasses, text(a[0])),
        QYX_EARLY_VARIANT(I, getParentClass, text(a[0])),
        // The SQLSTATE is the caller's VT_BYREF|VT_BSTR.
        QYX_EARLY_CALL(I, "sqlGetInfo", {
            return o->sqlGetInfo(number(a[0]), a[1].vt == (VT_BYREF | VT_BSTR) ? a[1].pbstrVal : nullptr, r);
        }),
        QYX_EARLY_VARIANT(I, getInfoArray, text(a[0]), text(a[1]), a[2]),
    };
    return table;
}

// Several names, such as confirm, cancel and getObject, also stand in the session's table with
// other parameters; the interface check in lookUp decides which entry an object gets.
inline const Table<IVxDataObject>& dataObjectTable()
{
    using I = IVxDataObject;
    // By-reference outputs are unpacked here to the plain pointers the vtable member takes. The
    // entries that write an object back, such as getRefObjectWithCheck, go through place, and
    // their changed flag becomes the result.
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
             // Starts as false, and reaches the result only after a successful get.
             VARIANT_BOOL value = 0;
             const HRESULT hr = o->get_toBeRefreshed(&value);
             if (SUCCEEDED(hr)) giveBool(r, value);
             return hr;
         }},
        {"extRefCount",
         [](I* o, std::span<VARIANT>, VARIANT* r) {
             // Written out in full, but with the same rule as the number macros: no result after a
             // failure.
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
        QYX_EARLY_BOOL(I, isAttributeNull, text(a[0])),
        // `all` is the caller's VT_BYREF|VT_I4.
        {"getBlobAttribute",
         [](I* o, std::span<VARIANT> a, VARIANT* r) {
             // Any other type than VT_BYREF | VT_I4 hands the member a null pointer for this
             // output, which lets a test leave it out.
             return o->getBlobAttribute(text(a[0]), a[1].vt == (VT_BYREF | VT_I4) ? a[1].plVal : nullptr, r);
         }},
        QYX_EARLY_VOID(I, setBlobAttributeSize, text(a[0]), number(a[1])),
        QYX_EARLY_VOID(I, setBlobAttribute, text(a[0]), a[1]),
        QYX_EARLY_VOID(I, confirmBlobAttribute, text(a[0])),
        QYX_EARLY_VOID(I, cancelBlobAttribute, text(a[0])),
        QYX_EARLY_VOID(I, getBlobAttributeToFile, text(a[0]), text(a[1])),
        QYX_EARLY_VOID(I, setBlobAttributeFromFile, text(a[0]), text(a[1])),
        QYX_EARLY_VARIANT(I, getAttributeArray, a[0]),
        QYX_EARLY_VOID(I, setAttributeArray, a[0], a[1]),
        QYX_EARLY_VARIANT(I, getAttributeImageOnLastConfirm, text(a[0])),
        QYX_EARLY_VARIANT(I, getImageAttrDiffs),
        QYX_EARLY_VARIANT(I, getMandatoryFailures),
        {"getCurrentLangId",
         [](I* o, std::span<VARIANT> a, VARIANT* r) {
             // Starts null and is stored only on success; the result then owns the text.
             BSTR value = nullptr;
             const HRESULT hr = o->getCurrentLangId(text(a[0]), &value);
             if (SUCCEEDED(hr)) {
                 r->vt = VT_BSTR;
                 r->bstrVal = value;
             }
             return hr;
         }},
        QYX_EARLY_VOID(I, deleteCurrentMltf, text(a[0])),
        QYX_EARLY_VOID(I, addDependent),
        QYX_EARLY_VOID(I, removeDependent),
        QYX_EARLY_BOOL(I, isDependent),
        QYX_EARLY_VOID(I, addProperty, text(a[0]), text(a[1])),
        QYX_EARLY_VOID(I, dropProperty, text(a[0])),
        QYX_EARLY_VARIANT(I, getProperty, text(a[0])),
        QYX_EARLY_VOID(I, setProperty, text(a[0]), a[1]),
        QYX_EARLY_BOOL(I, isAttributeChanged, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, cloneObject),
        QYX_EARLY_NUMBER(I, getCurrentOptimisticCount),
        QYX_EARLY_GET(I, imageNumber, std::int32_t, giveNumber),
        QYX_EARLY_CALL(I, "attrEval", { return o->get_attrEval(text(a[0]), r); }),
        QYX_EARLY_CALL(I, "put attrEval", { return o->put_attrEval(text(a[0]), a[1]); }),
        // The outputs as the dispatch layer hands them on: what a
        // VT_BYREF|VT_VARIANT points at, else the argument itself.
        QYX_EARLY_CALL(I, "getInfoAttributeArray", {
            const auto place = [&](std::size_t k) { return a[k].vt == (VT_BYREF | VT_VARIANT) ? a[k].pvarVal : &a[k]; };
            return o->getInfoAttributeArray(a[0], place(1), place(2));
        }),
        // The optional arguments left out are missing ones.
        QYX_EARLY_CALL(I, "dispatch", {
            VARIANT missing;
            setMissingArgument(&missing);
            const auto arg = [&](std::size_t k) { return k < a.size() ? a[k] : missing; };
            return o->dispatch(object(a[0]), text(a[1]), arg(2), arg(3), arg(4), arg(5), arg(6), r);
        }),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObject),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectWithLock, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainer),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByKey),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByReference, number(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByReferenceWithLock, number(a[0]), text(a[1])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByReferencePath, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getObjectByReferencePathWithLock, text(a[0]), text(a[1])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainerByReference, number(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataContainer, getContainerByReferencePath, text(a[0])),
        QYX_EARLY_CALL(I, "getRefObjectWithCheck", {
            VARIANT_BOOL changed = 0;
            const HRESULT hr = o->getRefObjectWithCheck(as<IVxReferenceDescriptor>(a[0]).get(),
                                                        place<IVxDataObject>(a[1]), &changed);
            if (SUCCEEDED(hr)) giveBool(r, changed);
            return hr;
        }),
        QYX_EARLY_CALL(I, "getRefContainerWithCheck", {
            VARIANT_BOOL changed = 0;
            const HRESULT hr = o->getRefContainerWithCheck(as<IVxReferenceDescriptor>(a[0]).get(),
                                                           as<IVxSelection>(a[1]).get(),
                                                           place<IVxDataContainer>(a[2]), &changed);
            if (SUCCEEDED(hr)) giveBool(r, changed);
            return hr;
        }),
        QYX_EARLY_CALL(I, "doesReferenceExist", {
            VARIANT_BOOL exists = 0;
            const HRESULT hr = o->doesReferenceExist(as<IVxReferenceDescriptor>(a[0]).get(),
                                                     as<IVxSelection>(a[1]).get(), &exists);
            if (SUCCEEDED(hr)) giveBool(r, exists);
            return hr;
        }),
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

// Serves class descriptors and those made by getInfoDescriptor alike, as both come back as the
// same interface.
inline const Table<IVxDataDescriptor>& descriptorTable()
{
    using I = IVxDataDescriptor;
    // getInfoDescriptor takes three or four arguments: with three, the list of references is
    // passed on as a missing argument. getRefDescrRefClass has no such choice and reads a[1] as a
    // text by reference, so a test has to pass one.
    static const Table<I> table{
        QYX_EARLY_GET(I, Id, BSTR, giveText),
        QYX_EARLY_GET(I, ObjectType, BSTR, giveText),
        QYX_EARLY_GET(I, ClusterName, BSTR, giveText),
        QYX_EARLY_GET(I, SubsidiarySupportType, VxSubsidiarySupportType, giveNumber),
        QYX_EARLY_GET(I, SupportsSubsidiaries, VARIANT_BOOL, giveBool),
        QYX_EARLY_GET(I, SubsidiaryRootId, BSTR, giveText),
        QYX_EARLY_GET(I, SubsidiaryGroupId, BSTR, giveText),
        QYX_EARLY_GET(I, LoggingClass, BSTR, giveText),
        QYX_EARLY_VARIANT(I, evalProperty, text(a[0]), text(a[1]), text(a[2]), object(a[3])),
        QYX_EARLY_BOOL(I, isAttributePersistent, text(a[0])),
        QYX_EARLY_BOOL(I, isAttributeUsedInReference, text(a[0])),
        QYX_EARLY_NUMBER(I, getAttributeLength, text(a[0])),
        QYX_EARLY_BOOL(I, mustCopyAttribute, text(a[0])),
        QYX_EARLY_BOOL(I, hasProperty, text(a[0]), text(a[1])),
        QYX_EARLY_AS(I, getClassName, getClassName, BSTR, giveText),
        QYX_EARLY_BOOL(I, isDerivedFrom, text(a[0])),
        QYX_EARLY_NUMBER(I, getNrOfAttributes),
        QYX_EARLY_NUMBER(I, getNrOfKeyAttributes),
        QYX_EARLY_NUMBER(I, getNrOfReferences),
        QYX_EARLY_NUMBER(I, getChunkSize),
        QYX_EARLY_BOOL(I, isKeyAttribute, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataDescriptor, getParent),
        QYX_EARLY_AS(I, getNameFromAttributeId, getNameFromAttributeId, BSTR, giveText, number(a[0])),
        QYX_EARLY_VARIANT(I, evalPropertyArray, a[0], a[1], object(a[2])),
        QYX_EARLY_BOOL(I, isMltfAttribute, text(a[0])),
        QYX_EARLY_VARIANT(I, getIdsFromNames, a[0]),
        QYX_EARLY_BOOL(I, hasAccess, a[0]),
        QYX_EARLY_BOOL(I, hasDeriveds),
        QYX_EARLY_AS(I, getColumnNameFromAttributeId, getColumnNameFromAttributeId, BSTR, giveText, number(a[0])),
        QYX_EARLY_AS(I, getLogicalTableName, getLogicalTableName, BSTR, giveText),
        QYX_EARLY_AS(I, getPrimitiveDomain, getPrimitiveDomain, VxPrimitiveDomain, giveNumber, text(a[0])),
        QYX_EARLY_OBJECT(I, IVxSelection, getSelection),
        QYX_EARLY_OBJECT(I, IVxOrderBy, getOrderBy),
        QYX_EARLY_CALL(I, "getInfoDescriptor", {
            VARIANT missing;
            setMissingArgument(&missing);
            IVxDataDescriptor* made = nullptr;
            const HRESULT hr = o->getInfoDescriptor(text(a[0]), text(a[1]), a[2], a.size() > 3 ? a[3] : missing, &made);
            giveObject(r, made);
            return hr;
        }),
        QYX_EARLY_NUMBER(I, getReferenceIdFromName, text(a[0])),
        QYX_EARLY_AS(I, getNameFromReferenceId, getNameFromReferenceId, BSTR, giveText, number(a[0])),
        QYX_EARLY_OBJECT(I, IVxReferenceDescriptor, getReferenceDescriptor, number(a[0])),
        QYX_EARLY_VARIANT(I, getInvolvedRefDescr, text(a[0])),
        QYX_EARLY_VARIANT(I, involvedRefDescrFromSet, text(a[0]), a[1]),
        // The class comes back in the caller's VT_BYREF|VT_BSTR place.
        QYX_EARLY_CALL(I, "getRefDescrRefClass", {
            IVxReferenceDescriptor* made = nullptr;
            const HRESULT hr = o->getRefDescrRefClass(text(a[0]), a[1].pbstrVal, &made);
            giveObject(r, made);
            return hr;
        }),
    };
    return table;
}

// Searched last by findEarly. It holds the one putref entry of all the tables, for orderBy.
inline const Table<IVxReferenceDescriptor>& referenceDescriptorTable()
{
    using I = IVxReferenceDescriptor;
    // The attribute name getters take a 16-bit index, so the number is narrowed before the call.
    // Both assignments of orderBy ask the argument for IVxOrderBy first and pass null when it
    // lacks that interface.
    static const Table<I> table{
        QYX_EARLY_GET(I, Id, BSTR, giveText),
        QYX_EARLY_GET(I, ObjectType, BSTR, giveText),
        QYX_EARLY_GET(I, orderBy, IVxOrderBy*, giveObject),
        QYX_EARLY_CALL(I, "put orderBy", { return o->put_orderBy(as<IVxOrderBy>(a[0]).get()); }),
        QYX_EARLY_CALL(I, "putref orderBy", { return o->putref_orderBy(as<IVxOrderBy>(a[0]).get()); }),
        QYX_EARLY_GET(I, IgnoreNullKeys, VARIANT_BOOL, giveBool),
        QYX_EARLY_CALL(I, "put IgnoreNullKeys",
                       { return o->put_IgnoreNullKeys(static_cast<VARIANT_BOOL>(number(a[0]))); }),
        QYX_EARLY_GET(I, DeleteReferentialIntegrity, VxDeleteReferentialIntegrity, giveNumber),
        QYX_EARLY_GET(I, UpdateReferentialIntegrity, VxUpdateReferentialIntegrity, giveNumber),
        QYX_EARLY_AS(I, getReferenceType, getReferenceType, VxReferenceType, giveNumber),
        QYX_EARLY_AS(I, getReferenceCardinality, getReferenceCardinality, VxReferenceCardinality, giveNumber),
        QYX_EARLY_AS(I, getReferenceName, getReferenceName, BSTR, giveText),
        QYX_EARLY_NUMBER(I, getReferenceAttributeCount),
        QYX_EARLY_BOOL(I, mustCopy),
        QYX_EARLY_AS(I, getReferenceSrcAttributeName, getReferenceSrcAttributeName, BSTR, giveText,
                     static_cast<std::int16_t>(number(a[0]))),
        QYX_EARLY_AS(I, getReferenceDstAttributeName, getReferenceDstAttributeName, BSTR, giveText,
                     static_cast<std::int16_t>(number(a[0]))),
        QYX_EARLY_OBJECT(I, IVxDataDescriptor, getReferencedDataDescriptor),
        QYX_EARLY_VOID(I, setRefIntegrity, static_cast<VxUpdateReferentialIntegrity>(number(a[0])),
                       static_cast<VxDeleteReferentialIntegrity>(number(a[1]))),
    };
    return table;
}

// A property's get answering a flag.
#define QYX_EARLY_GET_BOOL(I, name) \
    {#name, [](I* o, std::span<VARIANT>, VARIANT* r) { \
         VARIANT_BOOL value = 0; \
         const HRESULT hr = o->get_##name(&value); \
         if (SUCCEEDED(hr)) giveBool(r, value); \
         return hr; \
     }}

// Besides the macros it has entries written out by hand, where an object argument must be asked
// for its interface or an output has a type the macros do not cover.
inline const Table<IVxDataContainer>& containerTable()
{
    using I = IVxDataContainer;
    // A flag put, with the value converted as the late binding converts it.
    static constexpr auto flag = [](const VARIANT& v) -> VARIANT_BOOL {
        // A flag passes unchanged, a VT_I4 other than 0 becomes VARIANT_TRUE, so 5 gives -1, and
        // every other type gives false. The helper is static, so the table's lambdas can use it
        // without a capture.
        if (v.vt == VT_BOOL) return v.boolVal;
        return v.vt == VT_I4 && v.lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    };
    static const Table<I> table{
        QYX_EARLY_GET_TEXT(I, Id),
        QYX_EARLY_GET_TEXT(I, ObjectType),
        QYX_EARLY_GET_NUMBER(I, Count, std::int32_t),
        QYX_EARLY_GET_BOOL(I, purgeOnExit),
        QYX_EARLY_GET_NUMBER(I, imageNumber, std::int32_t),
        {"transactionBehavior",
         [](I* o, std::span<VARIANT>, VARIANT* r) {
             // The enumeration is read in its own type and then answered as VT_I4, so tests
             // compare plain numbers.
             VxTransactionModifier value{};
             const HRESULT hr = o->get_transactionBehavior(&value);
             if (SUCCEEDED(hr)) giveNumber(r, static_cast<std::int32_t>(value));
             return hr;
         }},
        QYX_EARLY_GET_BOOL(I, fixedScrollWindow),
        QYX_EARLY_GET_NUMBER(I, currentIndex, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, extRefCount, std::int32_t),
        {"_NewEnum",
         [](I* o, std::span<VARIANT>, VARIANT* r) {
             // The enumerator comes back as VT_UNKNOWN, so Value::object() gives null for it and a
             // test reads punkVal instead. Its reference goes to the result.
             IUnknown* made = nullptr;
             const HRESULT hr = o->_NewEnum(&made);
             r->vt = VT_UNKNOWN;
             r->punkVal = made;
             return hr;
         }},
        QYX_EARLY_VOID(I, Delete),
        QYX_EARLY_VOID(I, undelete),
        QYX_EARLY_BOOL(I, isModified),
        {"fill",
         [](I* o, std::span<VARIANT> a, VARIANT*) {
             // Named Refs hold both interfaces through the call. Nothing, or an object of another
             // kind, arrives as null, so a container can be filled without a selection or an
             // order.
             Ref<IVxSelection> selection = interfaceOf<IVxSelection>(object(a[0]));
             Ref<IVxOrderBy> orderBy = interfaceOf<IVxOrderBy>(object(a[1]));
             return o->fill(selection.get(), orderBy.get());
         }},
        QYX_EARLY_BOOL(I, isEmptyContainer),
        QYX_EARLY_NUMBER(I, getSize, a[0]),
        QYX_EARLY_NUMBER(I, getDbSize, a[0]),
        {"insertAt",
         [](I* o, std::span<VARIANT> a, VARIANT*) {
             // The index comes first and the object second, and the object is asked for
             // IVxDataObject before the call.
             Ref<IVxDataObject> data = interfaceOf<IVxDataObject>(object(a[1]));
             return o->insertAt(number(a[0]), data.get());
         }},
        QYX_EARLY_VOID(I, removeAt, number(a[0])),
        QYX_EARLY_OBJECT(I, IVxDataObject, getAt, number(a[0]), &a[1], a[2]),
        QYX_EARLY_OBJECT(I, IVxDataObject, nextObject),
        QYX_EARLY_OBJECT(I, IVxDataObject, prevObject),
        QYX_EARLY_OBJECT(I, IVxDataObject, firstObject),
        QYX_EARLY_OBJECT(I, IVxDataObject, lastObject),
        QYX_EARLY_VOID(I, expand),
        {"getIndexOf",
         [](I* o, std::span<VARIANT> a, VARIANT* r) {
             // Held for the call only; the two arguments after the object go on as they are.
             Ref<IVxDataObject> data = interfaceOf<IVxDataObject>(object(a[0]));
             std::int32_t value = 0;
             const HRESULT hr = o->getIndexOf(data.get(), a[1], a[2], &value);
             if (SUCCEEDED(hr)) giveNumber(r, value);
             return hr;
         }},
        QYX_EARLY_OBJECT(I, IVxDataDescriptor, getDescriptor),
        QYX_EARLY_OBJECT(I, IVxOrderBy, getOrderBy),
        QYX_EARLY_OBJECT(I, IVxSelection, getSelection),
        QYX_EARLY_VOID(I, setMaster),
        QYX_EARLY_VOID(I, clearMaster),
        QYX_EARLY_VOID(I, refill),
        QYX_EARLY_OBJECT(I, IVxDataObject, Item, a[0]),
        QYX_EARLY_VOID(I, select, text(a[0]), a[1], a[2]),
        QYX_EARLY_VOID(I, refresh),
        QYX_EARLY_VARIANT(I, getAttributeAt, text(a[0]), number(a[1]), &a[2]),
        QYX_EARLY_VARIANT(I, getAttributeArray, text(a[0]), number(a[1]), number(a[2]), &a[3]),
        QYX_EARLY_VARIANT(I, getAttributeGrid, number(a[0]), number(a[1]), a[2], &a[3], a[4]),
        QYX_EARLY_NUMBER(I, getCount, text(a[0])),
        QYX_EARLY_VARIANT(I, getSum, text(a[0])),
        QYX_EARLY_VARIANT(I, getAvg, text(a[0])),
        QYX_EARLY_VARIANT(I, getMin, text(a[0])),
        QYX_EARLY_VARIANT(I, getMax, text(a[0])),
        QYX_EARLY_VOID(I, addProperty, text(a[0]), text(a[1])),
        QYX_EARLY_VOID(I, dropProperty, text(a[0])),
        QYX_EARLY_VARIANT(I, getProperty, text(a[0])),
        QYX_EARLY_VOID(I, setProperty, text(a[0]), a[1]),
        QYX_EARLY_GET_BOOL(I, toBeRefreshed),
        QYX_EARLY_VOID(I, reflectPoolChanges),
        QYX_EARLY_GET_BOOL(I, reflectInserts),
        QYX_EARLY_GET_BOOL(I, insertCheck),
        QYX_EARLY_GET_TEXT(I, SubsidiaryId),
        {"put reflectInserts", [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_reflectInserts(flag(a[0])); }},
        {"put insertCheck", [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_insertCheck(flag(a[0])); }},
        {"put SubsidiaryId", [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_SubsidiaryId(text(a[0])); }},
        {"put purgeOnExit", [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_purgeOnExit(flag(a[0])); }},
        {"put fixedScrollWindow",
         [](I* o, std::span<VARIANT> a, VARIANT*) { return o->put_fixedScrollWindow(flag(a[0])); }},
        {"put transactionBehavior",
         [](I* o, std::span<VARIANT> a, VARIANT*) {
             // The number is cast without a range check, so a test can also pass a value the
             // enumeration does not name.
             return o->put_transactionBehavior(static_cast<VxTransactionModifier>(number(a[0])));
         }},
        QYX_EARLY_VOID(I, storeQuery, text(a[0])),
        QYX_EARLY_VOID(I, storeContentIds, text(a[0])),
        QYX_EARLY_GET_NUMBER(I, scrollSize, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, scrollSize, std::int32_t),
        QYX_EARLY_GET_NUMBER(I, maxResultSize, std::int32_t),
        QYX_EARLY_PUT_NUMBER(I, maxResultSize, std::int32_t),
        QYX_EARLY_GET_BOOL(I, fromCache),
    };
    return table;
}

#undef QYX_EARLY_GET_BOOL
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
#undef QYX_EARLY_AS
#undef QYX_EARLY_GET
#undef QYX_EARLY_CALL

// Finds the entry for a member and returns it in the form Client calls, or null when the name is
// not in this table or the object lacks the interface. Both must fit, since the same name can
// stand in several tables.
template <class I>
const std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>* lookUp(IDispatch* object,
                                                                                 const Table<I>& table,
                                                                                 const std::string& member)
{
    const auto found = table.find(member);
    // The name is checked first, so that an object is not asked for an interface in vain.
    if (found == table.end()) return nullptr;
    // The temporary Ref releases at once; this only asks whether the object has the interface.
    if (!interfaceOf<I>(object)) return nullptr;
    // The wrapper keeps the table's entry and casts at the call.
    static std::map<std::string, std::function<HRESULT(IDispatch*, std::span<VARIANT>, VARIANT*)>> adapted;
    // A member is wrapped once and found again on later calls. The map changes without a lock, so
    // calls for one interface have to come from one thread at a time.
    auto [at, made] = adapted.try_emplace(std::string(I::interfaceName) + "::" + member);
    if (made) {
        const auto& call = found->second;
        // Captures a reference to the table's entry and not a copy, which holds because the tables
        // are static.
        at->second = [&call](IDispatch* target, std::span<VARIANT> args, VARIANT* result) {
            // The interface is fetched anew on each call, because the wrapper is shared by all
            // objects of that interface. The Ref keeps the target alive until the member has
            // returned.
            Ref<I> typed = interfaceOf<I>(target);
            return call(typed.get(), args, result);
        };
    }
    // std::map does not move its elements when others are added, so the pointer stays valid after
    // later lookups.
    return &at->second;
}

}  // namespace early_detail

// Returns the first table entry whose name and interface both fit. For confirm on a data object
// the session's table has the name but fails the interface check, and the search goes on to the
// data object's. Filters, selections and order clauses have no table, so their members are called
// late-bound.
inline const Client::Early* Client::findEarly(IDispatch* object, const std::string& member)
{
    if (const Early* found = early_detail::lookUp(object, early_detail::sessionTable(), member)) return found;
    if (const Early* found = early_detail::lookUp(object, early_detail::sessionPutTable(), member)) return found;
    if (const Early* found = early_detail::lookUp(object, early_detail::dataObjectTable(), member)) return found;
    if (const Early* found = early_detail::lookUp(object, early_detail::descriptorTable(), member)) return found;
    if (const Early* found = early_detail::lookUp(object, early_detail::containerTable(), member)) return found;
    // The last table's answer is final: null here makes the caller bind late.
    return early_detail::lookUp(object, early_detail::referenceDescriptorTable(), member);
}

}  // namespace clienttest

namespace clienttest {

// An object of the client with the named members; each call is recorded
// with its text arguments, runs `onCall` when set, and is answered by
// `answer` (VT_EMPTY by default), or fails with `failure` when that is set.
class Callee final : public qyx::automation::Object<Callee, IDispatch> {
public:
    // The order of the names settles their ids, as GetIDsOfNames answers the position plus one.
    explicit Callee(std::vector<std::string> members) : members_(std::move(members)) {}

    // Reports that there is no type information, so a caller has to go through names and Invoke.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t, LCID, DISPID* ids) override
    {
        // Only the member's own name is resolved; names of arguments behind it are not looked at.
        // The comparison is exact, upper and lower case included.
        const std::string name = utf8FromBstr(names[0]);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            // With members {"a", "b"} the name "b" gets id 2. Counting starts at 1 because id 0
            // means an object's default member; of two equal names the first wins.
            if (members_[i] != name) continue;
            *ids = static_cast<DISPID>(i + 1);
            return S_OK;
        }
        // Lets a test see how the server treats a client object that lacks a member.
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        // Joins the call's texts with a bar after each, so "x" and "y" are recorded as "x|y|" and
        // a call without texts as an empty string. Arguments of other types are skipped and leave
        // no gap.
        std::string texts;
        // rgvarg holds the arguments from last to first, so counting down restores their written
        // order. With two arguments i takes 1 and then 0; with none the loop does not run.
        for (std::uint32_t i = params->cArgs; i-- > 0;)
            if (params->rgvarg[i].vt == VT_BSTR) texts += utf8FromBstr(params->rgvarg[i].bstrVal) + "|";
        // Recorded before the failure check, so that refused calls count too. The id is not
        // recorded, so an object with several members does not show which one was called.
        calls.push_back(texts);
        // Runs before failure and answer are read, so it can still set them for this very call.
        if (onCall) onCall();
        if (FAILED(failure)) return failure;
        // The caller gets a copy of its own and may clear it, while answer serves the next call. A
        // caller that wants no result passes null.
        if (result != nullptr) VariantCopy(result, &answer.get());
        return S_OK;
    }

    // The references held on the object.
    ULONG references()
    {
        // Release answers the count after it has taken back the reference added here, so the
        // number is what the others hold, the test's own included. At least one reference must be
        // held, or this Release would be the last.
        AddRef();
        return Release();
    }

    // One entry per Invoke, in the order of the calls.
    std::vector<std::string> calls;
    Value answer;
    // Only a failing code has an effect; a success code such as S_FALSE is ignored and S_OK is
    // answered.
    HRESULT failure = S_OK;
    // May be empty, in which case the call is only recorded and answered.
    std::function<void()> onCall;

private:
    // Private, so a test can neither make this object a local variable nor delete it; its life
    // ends through the reference count.
    ~Callee() override = default;
    // Not changed after construction, so an id once given out keeps meaning the same name.
    std::vector<std::string> members_;
};

}  // namespace clienttest
