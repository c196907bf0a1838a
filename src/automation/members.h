// Member lists of automation interfaces. One list per interface names every
// member once, in slot order: its kind (method, get, put, putref), name,
// DISPID, parameters, help text and a free column for the user. From that
// list come the early-bound C++ interface, the dispatch table with one
// thunk per member, the type information and the type-library text, so the
// late- and early-bound faces of an interface cannot differ.
//
// A list is an X-macro:
//
//   #define IQyxTest_MEMBERS(M)
//       M(method, concat, autoId, "Joins", (Trace{"concat"}), In<Text, "first">, Retval<Text, "result">)
//       M(get, name, id(0), "The name", (Trace{"name"}), Retval<Text, "value">)
//
// Each entry: kind (or alias_method, alias_get, alias_put: a further DISPID
// for the member of that name, which declares nothing), name, DISPID
// (autoId: 0x60020000 plus the entry's place counting from 0, a put or
// putref sharing the number of its get), help text, user column (an expression, in parentheses when it holds a comma),
// then the parameters. Parameters are In, Optional (VARIANT only), Out,
// InOut, OptionalInOut (VARIANT only), Retval and OptionalRetval of a type tag (Long, Short, Bool, Double, Date, Currency,
// Text, Variant, Dispatch, Unknown, Interface<I>, Enumeration<E>) and a name.
//
// The C++ member of an entry returns HRESULT and is named as the member for
// a method, get_<name>, put_<name> and putref_<name> for accessors. In
// parameters come by value (a text or object stays the caller's), the
// others as pointers; the retval parameter is last.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "automation/change_type.h"
#include "automation/interfaces.h"

namespace qyx::automation {

// Equal to the Invoke flags that reach the kind.
enum class MemberKind : std::uint16_t {
    method = DISPATCH_METHOD,
    get = DISPATCH_PROPERTYGET,
    put = DISPATCH_PROPERTYPUT,
    putref = DISPATCH_PROPERTYPUTREF,
};

inline constexpr std::uint8_t paramIn = 1;
inline constexpr std::uint8_t paramOut = 2;
inline constexpr std::uint8_t paramRetval = 4;
inline constexpr std::uint8_t paramOptional = 8;

// The first DISPID of the automatic numbering.
inline constexpr DISPID firstAutoDispid = 0x60020000;

struct ParamInfo {
    std::string_view name;
    VARTYPE vt;
    std::uint8_t flags;
    // The interface or enumeration a parameter names, else the type's name.
    std::string_view typeName;
};

struct DispidSpec {
    bool isExplicit = false;
    DISPID value = 0;
};
inline constexpr DispidSpec autoId{};
constexpr DispidSpec id(DISPID value) { return {true, value}; }

// One Invoke as the thunks see it: where each parameter's argument is.
struct InvokeCall {
    DISPPARAMS* params;
    VARIANT* result;
    // The number of parameters before the retval one.
    std::uint32_t declared;
    // Whether rgvarg[0] holds the property value (put and putref).
    bool putValue;

    // The argument of parameter `place` (natural order, retval excluded),
    // null when it was omitted; *index becomes its rgvarg index.
    VARIANT* argument(std::uint32_t place, std::uint32_t* index) const noexcept;
};

// The answer of a thunk: the member's HRESULT, or a refused argument.
struct ThunkResult {
    HRESULT hr = S_OK;
    // Set when an argument was refused: its rgvarg index, and `hr` is then
    // the dispatch failure (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW).
    bool argumentRefused = false;
    std::uint32_t argumentIndex = 0;
};

using Thunk = ThunkResult (*)(void* target, const InvokeCall& call);

struct MemberInfo {
    MemberKind kind;
    std::string_view name;
    DispidSpec dispid;
    std::string_view help;
    std::span<const ParamInfo> params;
    Thunk thunk;
};

// Interface flags.
inline constexpr std::uint16_t typeFlagHidden = 1;
inline constexpr std::uint16_t typeFlagDual = 2;
inline constexpr std::uint16_t typeFlagOleAutomation = 4;
inline constexpr std::uint16_t typeFlagCanCreate = 8;

struct InterfaceInfo {
    std::string_view name;
    const IID* iid;
    std::string_view help;
    // typeFlagDual for a dual interface; a dispatch-only one has no early
    // binding, and its members' DispatchExceptions fill EXCEPINFO.
    std::uint16_t flags;
    std::span<const MemberInfo> members;
    std::span<const DISPID> dispids;

    bool isDual() const noexcept { return (flags & typeFlagDual) != 0; }
    // The place of the first member of the DISPID whose kind the flags
    // include, or -1.
    int find(DISPID dispid, std::uint16_t flags) const noexcept;
    // The DISPID of a name, compared without regard to case; DISPID_UNKNOWN
    // when no member has it.
    DISPID dispidOfName(std::u16string_view name) const noexcept;
};

// The DISPIDs of a member list.
template <std::size_t N>
constexpr std::array<DISPID, N> resolveDispids(const std::array<MemberInfo, N>& members)
{
    std::array<DISPID, N> ids{};
    for (std::size_t i = 0; i < N; ++i) {
        const MemberInfo& m = members[i];
        ids[i] = m.dispid.isExplicit ? m.dispid.value : firstAutoDispid + static_cast<DISPID>(i);
        if (!m.dispid.isExplicit && (m.kind == MemberKind::put || m.kind == MemberKind::putref)) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[j].name == m.name && members[j].kind != MemberKind::method) {
                    ids[i] = ids[j];
                    break;
                }
            }
        }
    }
    return ids;
}

// ---- Type tags ----

struct Long {
    using type = std::int32_t;
    static constexpr VARTYPE vt = VT_I4;
    static constexpr std::string_view name = "long";
};
struct Short {
    using type = std::int16_t;
    static constexpr VARTYPE vt = VT_I2;
    static constexpr std::string_view name = "short";
};
struct Bool {
    using type = VARIANT_BOOL;
    static constexpr VARTYPE vt = VT_BOOL;
    static constexpr std::string_view name = "VARIANT_BOOL";
};
struct Double {
    using type = double;
    static constexpr VARTYPE vt = VT_R8;
    static constexpr std::string_view name = "double";
};
struct Date {
    using type = DATE;
    static constexpr VARTYPE vt = VT_DATE;
    static constexpr std::string_view name = "DATE";
};
struct Currency {
    using type = CY;
    static constexpr VARTYPE vt = VT_CY;
    static constexpr std::string_view name = "CURRENCY";
};
struct Text {
    using type = BSTR;
    static constexpr VARTYPE vt = VT_BSTR;
    static constexpr std::string_view name = "BSTR";
};
struct Variant {
    using type = VARIANT;
    static constexpr VARTYPE vt = VT_VARIANT;
    static constexpr std::string_view name = "VARIANT";
};
struct Dispatch {
    using type = IDispatch*;
    static constexpr VARTYPE vt = VT_DISPATCH;
    static constexpr std::string_view name = "IDispatch";
};
struct Unknown {
    using type = IUnknown*;
    static constexpr VARTYPE vt = VT_UNKNOWN;
    static constexpr std::string_view name = "IUnknown";
};
// An interface declared by a member list (or any interface with a static
// `iid` and `interfaceName`). An argument is asked for it.
template <class I>
struct Interface {
    using type = I*;
    using interface = I;
    static constexpr VARTYPE vt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;
    static constexpr std::string_view name = I::interfaceName;
};
// An enumeration declared by QYX_ENUMERATION; it travels as VT_I4.
template <class E>
struct Enumeration {
    using type = E;
    static constexpr VARTYPE vt = VT_I4;
    static constexpr std::string_view name = qyxEnumerationName(static_cast<E*>(nullptr));
};

template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class Tag, Name name_, std::uint8_t flags_>
struct Param {
    using tag = Tag;
    static constexpr std::uint8_t flags = flags_;
    static constexpr bool byPointer = (flags_ & paramOut) != 0;
    using cpp = std::conditional_t<byPointer, typename Tag::type*, typename Tag::type>;
    static constexpr ParamInfo info{name_.view(), Tag::vt, flags_, Tag::name};
};

template <class Tag, Name n>
using In = Param<Tag, n, paramIn>;
template <class Tag, Name n>
using Optional = Param<Tag, n, paramIn | paramOptional>;
template <class Tag, Name n>
using Out = Param<Tag, n, paramOut>;
template <class Tag, Name n>
using InOut = Param<Tag, n, paramIn | paramOut>;
// A VARIANT passed by reference that the caller may leave out: the callee
// then receives a missing argument in a VARIANT of its own.
template <class Tag, Name n>
using OptionalInOut = Param<Tag, n, paramIn | paramOut | paramOptional>;
template <class Tag, Name n>
using Retval = Param<Tag, n, paramOut | paramRetval>;
// A result the early-bound caller may decline with a null pointer.
template <class Tag, Name n>
using OptionalRetval = Param<Tag, n, paramOut | paramRetval | paramOptional>;

template <class... P>
using Signature = HRESULT(typename P::cpp...);

template <class... P>
inline constexpr std::array<ParamInfo, sizeof...(P)> paramInfos{P::info...};

// ---- Conversions of arguments ----

// A typed value out of a VARIANT of its tag's type.
template <class Tag>
typename Tag::type valueOf(const VARIANT& v) noexcept
{
    if constexpr (std::is_same_v<Tag, Long>) return v.lVal;
    else if constexpr (std::is_same_v<Tag, Short>) return v.iVal;
    else if constexpr (std::is_same_v<Tag, Bool>) return v.boolVal;
    else if constexpr (std::is_same_v<Tag, Double>) return v.dblVal;
    else if constexpr (std::is_same_v<Tag, Date>) return v.date;
    else if constexpr (std::is_same_v<Tag, Currency>) return v.cyVal;
    else if constexpr (std::is_same_v<Tag, Text>) return v.bstrVal;
    else return static_cast<typename Tag::type>(v.lVal);  // an enumeration
}

// A VARIANT holding a typed value; a text or object moves into it.
template <class Tag>
VARIANT variantOf(typename Tag::type value) noexcept
{
    VARIANT v;
    VariantInit(&v);
    if constexpr (std::is_same_v<Tag, Variant>) {
        v = value;
    } else {
        v.vt = Tag::vt;
        if constexpr (std::is_same_v<Tag, Long>) v.lVal = value;
        else if constexpr (std::is_same_v<Tag, Short>) v.iVal = value;
        else if constexpr (std::is_same_v<Tag, Bool>) v.boolVal = value;
        else if constexpr (std::is_same_v<Tag, Double>) v.dblVal = value;
        else if constexpr (std::is_same_v<Tag, Date>) v.date = value;
        else if constexpr (std::is_same_v<Tag, Currency>) v.cyVal = value;
        else if constexpr (std::is_same_v<Tag, Text>) v.bstrVal = value;
        else if constexpr (std::is_same_v<Tag, Dispatch>) v.pdispVal = value;
        else if constexpr (std::is_same_v<Tag, Unknown>) v.punkVal = value;
        else if constexpr (requires { typename Tag::interface; }) {
            if constexpr (Tag::vt == VT_DISPATCH) v.pdispVal = static_cast<IDispatch*>(value);
            else v.punkVal = static_cast<IUnknown*>(value);
        } else v.lVal = static_cast<std::int32_t>(value);
    }
    return v;
}

template <class Tag>
inline constexpr bool isObjectTag = Tag::vt == VT_DISPATCH || Tag::vt == VT_UNKNOWN;

// Changes an argument to a scalar type; failures as Invoke answers them.
HRESULT changeArgument(VARIANT* dest, const VARIANT* argument, VARTYPE vt) noexcept;
// Asks an object argument for an interface: a new reference in *object (null
// for a null object), or DISP_E_TYPEMISMATCH.
HRESULT queryArgument(const VARIANT* argument, REFIID iid, void** object) noexcept;

template <class I>
const IID& interfaceIdOf()
{
    if constexpr (std::is_same_v<I, IUnknown>) return IID_IUnknown;
    else if constexpr (std::is_same_v<I, IDispatch>) return IID_IDispatch;
    else return I::iid;
}

// Where one parameter's value lives during a call.
template <class P>
class Slot {
    using Tag = typename P::tag;
    using T = typename Tag::type;
    static constexpr bool out = (P::flags & paramOut) != 0;
    static constexpr bool in = (P::flags & paramIn) != 0;
    static constexpr bool retval = (P::flags & paramRetval) != 0;
    static_assert((P::flags & paramOptional) == 0 || retval || std::is_same_v<Tag, Variant>,
                  "only a VARIANT argument or a result can be optional");

public:
    Slot() noexcept
    {
        VariantInit(&local_);
        if constexpr (std::is_same_v<Tag, Variant>) VariantInit(&value_);
        else value_ = T{};
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot()
    {
        if constexpr (!out && isObjectTag<Tag>) {
            if (value_ != nullptr) static_cast<IUnknown*>(value_)->Release();
        }
        if constexpr (out) {
            // What a failing member left in a value kept here.
            VARIANT left = variantOf<Tag>(value_);
            VariantClear(&left);
        }
        VariantClear(&local_);
    }

    HRESULT load(VARIANT* argument) noexcept
    {
        if constexpr (retval) {
            (void)argument;
            return S_OK;
        } else if constexpr (!out) {
            if constexpr (std::is_same_v<Tag, Variant>) {
                if (argument == nullptr) setMissingArgument(&value_);
                else value_ = *argument;
                return S_OK;
            } else if constexpr (isObjectTag<Tag>) {
                using I = std::remove_pointer_t<T>;
                void* object = nullptr;
                const HRESULT hr = queryArgument(argument, interfaceIdOf<I>(), &object);
                value_ = static_cast<T>(object);
                return hr;
            } else {
                const HRESULT hr = changeArgument(&local_, argument, Tag::vt);
                if (SUCCEEDED(hr)) value_ = valueOf<Tag>(local_);
                return hr;
            }
        } else if constexpr (std::is_same_v<Tag, Variant>) {
            if constexpr ((P::flags & paramOptional) != 0) {
                if (argument == nullptr) {
                    setMissingArgument(&local_);
                    pointer_ = &local_;
                    return S_OK;
                }
            }
            // A VARIANT* takes the VARIANT a VT_BYREF|VT_VARIANT points at,
            // else the argument itself.
            pointer_ = argument;
            if (argument != nullptr && argument->vt == (VT_BYREF | VT_VARIANT)) pointer_ = argument->pvarVal;
            return pointer_ == nullptr ? DISP_E_TYPEMISMATCH : S_OK;
        } else {
            if (argument == nullptr) return DISP_E_TYPEMISMATCH;
            if (argument->vt == (VT_BYREF | Tag::vt) && argument->byref != nullptr) {
                pointer_ = static_cast<T*>(argument->byref);
                return S_OK;
            }
            if (argument->vt != (VT_BYREF | VT_VARIANT) || argument->pvarVal == nullptr) {
                if constexpr (in && !isObjectTag<Tag>) {
                    // A value given for an in/out parameter: the member
                    // reads it, and what it stores is not handed back.
                    const HRESULT hr = changeArgument(&local_, argument, Tag::vt);
                    if (FAILED(hr)) return hr;
                    value_ = valueOf<Tag>(local_);
                    local_.vt = VT_EMPTY;  // the value moved to value_
                    pointer_ = &value_;
                    return S_OK;
                }
                return DISP_E_TYPEMISMATCH;
            }
            holder_ = argument->pvarVal;
            pointer_ = &value_;
            if constexpr (in && isObjectTag<Tag>) {
                // The member gets the object held (Nothing for an empty
                // VARIANT) and may replace it; value_ owns that reference.
                if (holder_->vt == VT_EMPTY || holder_->vt == VT_NULL) return S_OK;
                using I = std::remove_pointer_t<T>;
                void* object = nullptr;
                const HRESULT hr = queryArgument(holder_, interfaceIdOf<I>(), &object);
                value_ = static_cast<T>(object);
                return hr;
            } else if constexpr (in) {
                const HRESULT hr = changeArgument(&local_, holder_, Tag::vt);
                if (FAILED(hr)) return hr;
                value_ = valueOf<Tag>(local_);
                local_.vt = VT_EMPTY;  // the value moved to value_
            }
            return S_OK;
        }
    }

    typename P::cpp get() noexcept
    {
        if constexpr (retval) return &value_;
        else if constexpr (out) return pointer_;
        else return value_;
    }

    // After a successful call: the retval to the result (or released), an
    // out value kept for a VT_BYREF|VT_VARIANT argument stored there.
    void finish(VARIANT* result) noexcept
    {
        if constexpr (retval) {
            VARIANT v = variantOf<Tag>(value_);
            value_ = T{};
            if (result != nullptr) *result = v;
            else VariantClear(&v);
        } else if constexpr (out && !std::is_same_v<Tag, Variant>) {
            if (holder_ != nullptr) {
                VariantClear(holder_);
                *holder_ = variantOf<Tag>(value_);
                value_ = T{};
            }
        } else {
            (void)result;
        }
    }

private:
    T value_;
    T* pointer_ = nullptr;
    VARIANT* holder_ = nullptr;
    VARIANT local_;
};

template <class Target, auto method, class... P, std::size_t... I>
ThunkResult invokeWith(Target* target, const InvokeCall& call, std::index_sequence<I...>)
{
    std::tuple<Slot<P>...> slots;
    ThunkResult answer;
    auto load = [&](auto& slot, std::uint32_t place) {
        if (answer.argumentRefused) return;
        std::uint32_t index = 0;
        VARIANT* argument = call.argument(place, &index);
        const HRESULT hr = slot.load(argument);
        if (FAILED(hr)) {
            answer.hr = hr;
            answer.argumentRefused = true;
            answer.argumentIndex = index;
        }
    };
    (void)load;
    (load(std::get<I>(slots), static_cast<std::uint32_t>(I)), ...);
    if (answer.argumentRefused) return answer;
    answer.hr = (target->*method)(std::get<I>(slots).get()...);
    if (SUCCEEDED(answer.hr)) (std::get<I>(slots).finish(call.result), ...);
    return answer;
}

// The thunk of one member: converts the arguments and calls it.
template <class Target, auto method, class... P>
ThunkResult invokeMember(void* target, const InvokeCall& call)
{
    return invokeWith<Target, method, P...>(static_cast<Target*>(target), call, std::index_sequence_for<P...>{});
}

// Counts a retval parameter: it must be the last.
template <class... P>
constexpr std::uint32_t declaredParams()
{
    std::uint32_t n = 0;
    ((n += (P::flags & paramRetval) ? 0 : 1), ...);
    return n;
}

}  // namespace qyx::automation

// ---- Declaring macros ----

#define QYX_MEMBER_CPPNAME_method(name) name
#define QYX_MEMBER_CPPNAME_get(name) get_##name
#define QYX_MEMBER_CPPNAME_put(name) put_##name
#define QYX_MEMBER_CPPNAME_putref(name) putref_##name
#define QYX_MEMBER_CPPNAME_alias_method(name) name
#define QYX_MEMBER_CPPNAME_alias_get(name) get_##name
#define QYX_MEMBER_CPPNAME_alias_put(name) put_##name
#define QYX_MEMBER_CPPNAME(kind, name) QYX_MEMBER_CPPNAME_##kind(name)
#define QYX_MEMBER_KIND_method method
#define QYX_MEMBER_KIND_get get
#define QYX_MEMBER_KIND_put put
#define QYX_MEMBER_KIND_putref putref
#define QYX_MEMBER_KIND_alias_method method
#define QYX_MEMBER_KIND_alias_get get
#define QYX_MEMBER_KIND_alias_put put
#define QYX_MEMBER_KIND(kind) QYX_MEMBER_KIND_##kind
// An alias entry (alias_method, alias_get, alias_put) gives an earlier
// member a second DISPID, a default member for one; it declares nothing.
#define QYX_MEMBER_DECLARES_method(...) __VA_ARGS__
#define QYX_MEMBER_DECLARES_get(...) __VA_ARGS__
#define QYX_MEMBER_DECLARES_put(...) __VA_ARGS__
#define QYX_MEMBER_DECLARES_putref(...) __VA_ARGS__
#define QYX_MEMBER_DECLARES_alias_method(...)
#define QYX_MEMBER_DECLARES_alias_get(...)
#define QYX_MEMBER_DECLARES_alias_put(...)

// A pure virtual member of the early-bound interface.
#define QYX_MEMBER_VIRTUAL(kind, name, dispid, help, user, ...) \
    QYX_MEMBER_DECLARES_##kind(                                   \
        virtual ::qyx::automation::Signature<__VA_ARGS__> QYX_MEMBER_CPPNAME(kind, name) = 0;)
// A member of a dispatch-only class (defined by the class).
#define QYX_MEMBER_PLAIN(kind, name, dispid, help, user, ...) \
    QYX_MEMBER_DECLARES_##kind(::qyx::automation::Signature<__VA_ARGS__> QYX_MEMBER_CPPNAME(kind, name);)
#define QYX_MEMBER_COUNT(kind, name, dispid, help, user, ...) +1
#define QYX_MEMBER_USER(kind, name, dispid, help, user, ...) user,

// The entry of the dispatch table for the members of `Target`.
#define QYX_MEMBER_INFO(Target, kind, name, dispid, help, ...)                                              \
    ::qyx::automation::MemberInfo{                                                                         \
        ::qyx::automation::MemberKind::QYX_MEMBER_KIND(kind), #name, ::qyx::automation::dispid, help,      \
        ::qyx::automation::paramInfos<__VA_ARGS__>,                                                        \
        &::qyx::automation::invokeMember<Target, &Target::QYX_MEMBER_CPPNAME(kind, name) __VA_OPT__(, ) __VA_ARGS__>},

// Declares the early-bound dual interface `Name` (over IDispatch) of the
// member list `LIST`, with the identity `iidValue` (an IID constant). The
// type information is Name::interfaceInfo(); Name::memberUsers() is the user
// column, of type `UserType`.
#define QYX_DUAL_INTERFACE(Name, LIST, iidValue, helpText, UserType)                                      \
    struct Name : IDispatch {                                                                               \
        static constexpr const IID& iid = iidValue;                                                         \
        static constexpr std::string_view interfaceName = #Name;                                            \
        static const ::qyx::automation::InterfaceInfo& interfaceInfo();                                     \
        static std::span<const UserType> memberUsers();                                                     \
        LIST(QYX_MEMBER_VIRTUAL)                                                                            \
                                                                                                            \
    protected:                                                                                              \
        ~Name() = default;                                                                                  \
    };                                                                                                      \
    inline std::span<const UserType> Name::memberUsers()                                                    \
    {                                                                                                       \
        static const std::array<UserType, 0 LIST(QYX_MEMBER_COUNT)> users{{LIST(QYX_MEMBER_USER)}};         \
        return users;                                                                                       \
    }                                                                                                       \
    QYX_INTERFACE_INFO(Name, Name, LIST, iidValue, helpText,                                                \
                       ::qyx::automation::typeFlagHidden | ::qyx::automation::typeFlagDual |                \
                           ::qyx::automation::typeFlagOleAutomation)

#define QYX_INTERFACE_INFO(Target, Name, LIST, iidValue, helpText, typeFlags)                             \
    inline const ::qyx::automation::InterfaceInfo& Target::interfaceInfo()                                  \
    {                                                                                                       \
        using QyxTarget = Target;                                                                           \
        static constexpr std::array<::qyx::automation::MemberInfo, 0 LIST(QYX_MEMBER_COUNT)> members{       \
            {LIST(QYX_MEMBER_TABLE_ENTRY)}};                                                                \
        static constexpr auto dispids = ::qyx::automation::resolveDispids(members);                         \
        static const ::qyx::automation::InterfaceInfo info{#Name, &iidValue, helpText, typeFlags, members,  \
                                                           dispids};                                        \
        return info;                                                                                        \
    }

#define QYX_MEMBER_TABLE_ENTRY(kind, name, dispid, help, user, ...) \
    QYX_MEMBER_INFO(QyxTarget, kind, name, dispid, help __VA_OPT__(, ) __VA_ARGS__)

// Inside a dispatch-only class: declares its members (which the class
// defines) and its dispatch table, Class::interfaceInfo(). The DISPIDs of
// such a list are explicit.
#define QYX_DISPATCH_MEMBERS(LIST)                                   \
    static const ::qyx::automation::InterfaceInfo& interfaceInfo(); \
    LIST(QYX_MEMBER_PLAIN)

// After the class: its dispatch interface `Name` with identity `iidValue`.
#define QYX_DISPATCH_INTERFACE(Class, Name, LIST, iidValue, helpText) \
    QYX_INTERFACE_INFO(Class, Name, LIST, iidValue, helpText, ::qyx::automation::typeFlagHidden)
