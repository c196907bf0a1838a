// Type information over the compiled-in tables: a type library lists
// enumerations, interfaces (their member lists) and classes; ITypeInfo
// describes one of them and ITypeLib the whole library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "automation/members.h"

namespace qyx::automation {

struct ConstantInfo {
    std::string_view name;
    std::int32_t value;
    std::string_view help;
};

struct EnumerationInfo {
    std::string_view name;
    std::string_view help;
    std::span<const ConstantInfo> constants;
};

struct ClassInfo {
    std::string_view name;
    const CLSID* clsid;
    std::string_view help;
    std::uint16_t flags;  // typeFlagCanCreate
    const InterfaceInfo* defaultInterface;
};

enum class TypeKind : std::uint8_t { enumeration, dispatch, dual, coclass };

struct TypeEntry {
    TypeKind kind;
    const EnumerationInfo* enumeration = nullptr;
    const InterfaceInfo* interface = nullptr;
    const ClassInfo* coclass = nullptr;
};

constexpr TypeEntry typeEntry(const EnumerationInfo& e) { return {TypeKind::enumeration, &e, nullptr, nullptr}; }
inline TypeEntry typeEntry(const InterfaceInfo& i)
{
    return {i.isDual() ? TypeKind::dual : TypeKind::dispatch, nullptr, &i, nullptr};
}
constexpr TypeEntry typeEntry(const ClassInfo& c) { return {TypeKind::coclass, nullptr, nullptr, &c}; }

struct TypeLibraryInfo {
    std::string_view name;
    const GUID* libid;
    std::uint16_t major;
    std::uint16_t minor;
    LCID lcid;
    std::string_view help;
    std::span<const TypeEntry> types;
};

}  // namespace qyx::automation

// Declares the enumeration `Name` (underlying 32-bit) from the list `LIST`,
// whose entries are C(constant, value, "help"); Name_info is its record.
#define QYX_ENUM_CONSTANT(name, value, help) name = value,
#define QYX_ENUM_INFO(name, value, help) ::qyx::automation::ConstantInfo{#name, value, help},
#define QYX_ENUM_COUNT(name, value, help) +1
#define QYX_ENUMERATION(Name, LIST, helpText)                                                                 \
    enum Name : std::int32_t { LIST(QYX_ENUM_CONSTANT) };                                                     \
    constexpr std::string_view qyxEnumerationName(Name*) { return #Name; }                                    \
    inline constexpr std::array<::qyx::automation::ConstantInfo, 0 LIST(QYX_ENUM_COUNT)> Name##_constants{     \
        {LIST(QYX_ENUM_INFO)}};                                                                               \
    inline constexpr ::qyx::automation::EnumerationInfo Name##_info{#Name, helpText, Name##_constants};

using MEMBERID = DISPID;
inline constexpr MEMBERID MEMBERID_NIL = -1;

// {4C9D7009-F1DD-4EC5-85EE-81C476090529}
inline constexpr IID IID_ITypeInfo{0x4C9D7009, 0xF1DD, 0x4EC5, {0x85, 0xEE, 0x81, 0xC4, 0x76, 0x09, 0x05, 0x29}};
// {760174D4-4BA2-40FD-9893-1719C640564A}
inline constexpr IID IID_ITypeLib{0x760174D4, 0x4BA2, 0x40FD, {0x98, 0x93, 0x17, 0x19, 0xC6, 0x40, 0x56, 0x4A}};

struct TYPEATTR {
    GUID guid;  // an interface's or class's identity; zero for an enumeration
    LCID lcid;
    qyx::automation::TypeKind kind;
    std::uint16_t flags;  // typeFlag...
    std::uint16_t cFuncs;
    std::uint16_t cVars;  // constants of an enumeration
    std::uint16_t cImplTypes;  // 1 for a class (its default interface)
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
};

// One member; `params` point into the compiled-in tables (valid while the
// module that answered is loaded).
struct FUNCDESC {
    MEMBERID memid;
    qyx::automation::MemberKind kind;
    const qyx::automation::ParamInfo* params;
    std::uint16_t cParams;
    std::uint16_t cParamsOpt;
    // Byte offset of the member's slot in the early-bound table; -1 for a
    // dispatch-only interface.
    std::int32_t oVft;
};

struct VARDESC {
    MEMBERID memid;  // the constant's place
    std::int32_t value;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
    static constexpr const IID& iid = IID_ITypeInfo;
    virtual HRESULT GetTypeAttr(TYPEATTR* attributes) = 0;
    virtual HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC* description) = 0;
    virtual HRESULT GetVarDesc(std::uint32_t index, VARDESC* description) = 0;
    // The member's name, then its parameters' names (at most `max` names).
    virtual HRESULT GetNames(MEMBERID member, BSTR* names, std::uint32_t max, std::uint32_t* count) = 0;
    // MEMBERID_NIL for the type itself; for an enumeration a constant's
    // place. Any out pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                                     BSTR* helpFile) = 0;
    // A class's default interface.
    virtual HRESULT GetDefaultInterface(ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, MEMBERID* ids) = 0;
    // Calls a member on `instance`, the object as the interface's pointer.
    virtual HRESULT Invoke(void* instance, MEMBERID member, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) = 0;

protected:
    ~ITypeInfo() = default;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
};

struct ITypeLib : IUnknown {
    static constexpr const IID& iid = IID_ITypeLib;
    virtual std::uint32_t GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFIID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR* attributes) = 0;
    // Index -1 for the library itself.
    virtual HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                                     BSTR* helpFile) = 0;

protected:
    ~ITypeLib() = default;
};

namespace qyx::automation {

// ITypeLib over compiled-in tables (which outlive it).
HRESULT typeLibraryOf(const TypeLibraryInfo& library, ITypeLib** result) noexcept;

}  // namespace qyx::automation
