// The automation interface of the business layer: the identities of the
// type library "bizlayer", the member lists of its dual interfaces and the
// early-bound interfaces made from them. Applications include this header
// before they load the layer by ProgID.
//
// Each member's user column names the member as the layer's error path
// traces it ("Class::member"), or is null for the classes that stand in for
// the run time's own (Collection, ObjectDictionary, ObjectQueue): their
// errors reach the caller untraced.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "automation/members.h"

namespace qyx::bizlayer {

using namespace qyx::automation;

// clang-format off
// {186C2DF4-2E11-4250-ABFD-2E8FE561C0D6}
inline constexpr GUID LIBID_bizlayer{0x186C2DF4, 0x2E11, 0x4250, {0xAB, 0xFD, 0x2E, 0x8F, 0xE5, 0x61, 0xC0, 0xD6}};
// {FCB59B12-2D1A-4453-9554-20EC4C26FBDE}
inline constexpr GUID IID_RegistrySettings{0xFCB59B12, 0x2D1A, 0x4453, {0x95, 0x54, 0x20, 0xEC, 0x4C, 0x26, 0xFB, 0xDE}};
// {9ABDBAFD-EDAC-4AE9-9987-2DE222E655B4}
inline constexpr GUID IID_IniFile{0x9ABDBAFD, 0xEDAC, 0x4AE9, {0x99, 0x87, 0x2D, 0xE2, 0x22, 0xE6, 0x55, 0xB4}};
// {2B104712-5070-42C6-9284-3B629FDDFFEB}
inline constexpr GUID IID_ObjectDictionary{0x2B104712, 0x5070, 0x42C6, {0x92, 0x84, 0x3B, 0x62, 0x9F, 0xDD, 0xFF, 0xEB}};
// {945A9504-F9ED-45EC-91FF-2C6F3F300EB1}
inline constexpr GUID IID_ObjectQueue{0x945A9504, 0xF9ED, 0x45EC, {0x91, 0xFF, 0x2C, 0x6F, 0x3F, 0x30, 0x0E, 0xB1}};
// {BB704BEC-D25A-4D04-8026-6701396380F7}
inline constexpr GUID IID_Collection{0xBB704BEC, 0xD25A, 0x4D04, {0x80, 0x26, 0x67, 0x01, 0x39, 0x63, 0x80, 0xF7}};
// {B95A3791-6567-4C60-9756-81DCAD753CD6}
inline constexpr GUID IID_BmAppServerFace{0xB95A3791, 0x6567, 0x4C60, {0x97, 0x56, 0x81, 0xDC, 0xAD, 0x75, 0x3C, 0xD6}};
// {CDC3E43C-BBC4-4D16-9452-24DB57234857}
inline constexpr GUID CLSID_BmAppServer{0xCDC3E43C, 0xBBC4, 0x4D16, {0x94, 0x52, 0x24, 0xDB, 0x57, 0x23, 0x48, 0x57}};
// {99B79EAB-003B-4A44-BCA2-1C1679E15FBA}
inline constexpr GUID IID_BmStartApplicationFace{0x99B79EAB, 0x003B, 0x4A44, {0xBC, 0xA2, 0x1C, 0x16, 0x79, 0xE1, 0x5F, 0xBA}};
// {F9C77E55-BDAE-472E-8252-208FAE8E3C2D}
inline constexpr GUID CLSID_BmStartApplication{0xF9C77E55, 0xBDAE, 0x472E, {0x82, 0x52, 0x20, 0x8F, 0xAE, 0x8E, 0x3C, 0x2D}};
// {6DC598E5-C606-495D-A9C5-A643644EBE07}
inline constexpr GUID IID_BmApp{0x6DC598E5, 0xC606, 0x495D, {0xA9, 0xC5, 0xA6, 0x43, 0x64, 0x4E, 0xBE, 0x07}};
// {2383BE7F-5CA4-4492-9315-084CBDECF114}
inline constexpr GUID IID_LxDefault{0x2383BE7F, 0x5CA4, 0x4492, {0x93, 0x15, 0x08, 0x4C, 0xBD, 0xEC, 0xF1, 0x14}};
// {439C5891-2C54-47A7-86EB-ACBE39FF7251}
inline constexpr GUID IID_ErrorStack{0x439C5891, 0x2C54, 0x47A7, {0x86, 0xEB, 0xAC, 0xBE, 0x39, 0xFF, 0x72, 0x51}};
// {0195721B-77C6-4EC6-97DB-CB050AA2BDEE}
inline constexpr GUID IID_ErrorInfo{0x0195721B, 0x77C6, 0x4EC6, {0x97, 0xDB, 0xCB, 0x05, 0x0A, 0xA2, 0xBD, 0xEE}};
// {12346396-0BB6-472E-BA15-46637B7EED9E}
inline constexpr GUID IID_BmTraceObject{0x12346396, 0x0BB6, 0x472E, {0xBA, 0x15, 0x46, 0x63, 0x7B, 0x7E, 0xED, 0x9E}};
// {21EE7466-615C-4256-88D7-5B670CB917B9}
inline constexpr GUID IID_BmOnIdle{0x21EE7466, 0x615C, 0x4256, {0x88, 0xD7, 0x5B, 0x67, 0x0C, 0xB9, 0x17, 0xB9}};
// {12D6A3C9-E828-4246-B29D-EEFC25F8AE47}
inline constexpr GUID IID_BmNotify{0x12D6A3C9, 0xE828, 0x4246, {0xB2, 0x9D, 0xEE, 0xFC, 0x25, 0xF8, 0xAE, 0x47}};
// {45448FDC-BAB8-4007-802E-1EFE016E5D61}
inline constexpr GUID IID_ApplicationInfo{0x45448FDC, 0xBAB8, 0x4007, {0x80, 0x2E, 0x1E, 0xFE, 0x01, 0x6E, 0x5D, 0x61}};
// {C50712E1-1C14-43D6-8BA9-F81DB37BACB9}
inline constexpr GUID CLSID_ApplicationInfo{0xC50712E1, 0x1C14, 0x43D6, {0x8B, 0xA9, 0xF8, 0x1D, 0xB3, 0x7B, 0xAC, 0xB9}};
// The interface of the business-object base: an object that answers it is a
// BmBase of the layer.
// {886C16B2-5D1B-47D6-AED6-4722AA8259A2}
inline constexpr GUID IID_BmBase{0x886C16B2, 0x5D1B, 0x47D6, {0xAE, 0xD6, 0x47, 0x22, 0xAA, 0x82, 0x59, 0xA2}};
// {EE32D536-AC37-4688-BDC1-FACF43081C83}
inline constexpr GUID IID_BmBaseReference{0xEE32D536, 0xAC37, 0x4688, {0xBD, 0xC1, 0xFA, 0xCF, 0x43, 0x08, 0x1C, 0x83}};
// The token of a transaction group and of a sub-transaction group.
// {6A0D3E58-21C4-4F7B-9E35-8B1F72C4A9D0}
inline constexpr IID IID_BmMaster{0x6A0D3E58, 0x21C4, 0x4F7B, {0x9E, 0x35, 0x8B, 0x1F, 0x72, 0xC4, 0xA9, 0xD0}};
// {ACEEA25F-9609-42AF-9D0E-6F1BE55BA9B7}
inline constexpr IID IID_BmSubMaster{0xACEEA25F, 0x9609, 0x42AF, {0x9D, 0x0E, 0x6F, 0x1B, 0xE5, 0x5B, 0xA9, 0xB7}};
// The access guard an action holds while it runs.
// {BC4E7383-EE0B-4BED-9AA3-BCBAC13A2187}
inline constexpr GUID IID_BmAccess{0xBC4E7383, 0xEE0B, 0x4BED, {0x9A, 0xA3, 0xBC, 0xBA, 0xC1, 0x3A, 0x21, 0x87}};
// The classes the layer makes in-process through their class factories;
// they are not registered.
// {14F625C3-5BC7-4AF1-810B-F54A2079B68C}
inline constexpr GUID CLSID_ObjectDictionary{0x14F625C3, 0x5BC7, 0x4AF1, {0x81, 0x0B, 0xF5, 0x4A, 0x20, 0x79, 0xB6, 0x8C}};
// {28862343-B060-4C62-BCF7-FACA8CAB264B}
inline constexpr GUID CLSID_ObjectQueue{0x28862343, 0xB060, 0x4C62, {0xBC, 0xF7, 0xFA, 0xCA, 0x8C, 0xAB, 0x26, 0x4B}};
// clang-format on

// The user column of the member lists.
struct BmMemberUse {
    // "Class::member" for the error path's trace line; null: not traced.
    const char* traceName;
};

// The interface a member enumeration belongs to (specialised for each).
template <class MemberId>
struct InterfaceOfMember;

// The members of a list as an enumeration, in list order: the C++ name of
// each member.
#define QYX_BIZLAYER_MEMBER_TAG_method(name) name
// The prefix keeps the accessors of one property apart. BmNotify lists aBmBase as get, put and
// putref; they become get_aBmBase, put_aBmBase and putref_aBmBase, where the bare name three times
// would not compile as an enumeration. The kind word of a list entry chooses the macro by token
// pasting, so a new kind of member needs a macro of this family named after it.
#define QYX_BIZLAYER_MEMBER_TAG_get(name) get_##name
// An enumerator exists just for the accessors a list names. BmBase's errorCount has a get and a
// put entry and yields two enumerators, while ErrorStack's count has a get entry alone and yields
// one, so code that mentions put_count for it fails to compile.
#define QYX_BIZLAYER_MEMBER_TAG_put(name) put_##name
// In automation putref assigns an object reference (Set in Visual Basic) and put assigns a plain
// value. They are separate entries with separate C++ functions, as put_aBmBase and putref_aBmBase
// in BmNotifyClass show, so an implementation has to supply both where a list names both.
#define QYX_BIZLAYER_MEMBER_TAG_putref(name) putref_##name
// Turns one list entry into one enumerator with its comma: M(get, count, ...) becomes get_count
// followed by a comma. The dispid, the help text, the user column and the parameters are dropped
// here. The variadic end takes however many parameters an entry has, including none, as with
// BmOnIdle's clear. Since the enumerators get no explicit values, they count from 0 in list order,
// and memberUse depends on that.
#define QYX_BIZLAYER_MEMBER_TAG(kind, name, dispid, help, user, ...) QYX_BIZLAYER_MEMBER_TAG_##kind(name),

// A dual interface of the layer, its member enumeration Name##Member and
// its type information.
#define QYX_BIZLAYER_INTERFACE(Name, LIST, iidValue, helpText)                           \
    enum class Name##Member : int { LIST(QYX_BIZLAYER_MEMBER_TAG) };                    \
    QYX_DUAL_INTERFACE(Name, LIST, iidValue, helpText, ::qyx::bizlayer::BmMemberUse)    \
    template <>                                                                         \
    struct InterfaceOfMember<Name##Member> {                                            \
        using type = Name;                                                              \
    };

// The use of a member, from its interface's list.
template <class MemberId>
const BmMemberUse& memberUse(MemberId member) noexcept
{
    // The enumerator's value is the place of the member in its list, and the user column is laid
    // out from the same list in the same order, so the value serves as the index.
    // IniFileMember::getString is the second entry, value 1, and finds "IniFile::getString".
    // Adding or moving an entry shifts both sides together. The index is not checked, so a number
    // cast to the enumeration must lie within the list.
    return InterfaceOfMember<MemberId>::type::memberUsers()[static_cast<std::size_t>(member)];
}


// An object argument or result of a class the type library names but the
// layer reaches only through IDispatch (the object server's session, the
// classes of later parts of the layer).
template <Name name_>
struct NamedObject {
    using type = IDispatch*;
    using interface = IDispatch;
    // The argument travels as an ordinary dispatch pointer: BmNotify's get_aBmBase, listed with
    // NamedObject<"BmBase">, is implemented with an IDispatch** parameter. Neither the C++ type
    // nor the variant type therefore tells which class arrived. A member that needs a particular
    // one has to ask the object; isBmBase puts that question for a business-object base.
    static constexpr VARTYPE vt = VT_DISPATCH;
    // The view refers to the template argument itself, which has static storage, so it stays valid
    // for the life of the program. Different names make different types: NamedObject<"BmBase"> and
    // NamedObject<"VxSession"> both carry an IDispatch pointer but cannot be confused in a list's
    // type information.
    static constexpr std::string_view name = name_.view();
};

// A dual interface whose C++ name differs from its name in the type library
// (the hidden interfaces of the creatable classes, "_" and a capital).
#define QYX_BIZLAYER_INTERFACE_NAMED(Name, TypeName, LIST, iidValue, helpText)                       \
    enum class Name##Member : int { LIST(QYX_BIZLAYER_MEMBER_TAG) };                                 \
    struct Name : IDispatch {                                                                        \
        static constexpr const IID& iid = iidValue;                                                  \
        static constexpr std::string_view interfaceName = TypeName;                                  \
        static const ::qyx::automation::InterfaceInfo& interfaceInfo();                              \
        static std::span<const ::qyx::bizlayer::BmMemberUse> memberUsers();                          \
        LIST(QYX_MEMBER_VIRTUAL)                                                                     \
                                                                                                     \
    protected:                                                                                       \
        ~Name() = default;                                                                           \
    };                                                                                               \
    inline std::span<const ::qyx::bizlayer::BmMemberUse> Name::memberUsers()                         \
    {                                                                                                \
        static const std::array<::qyx::bizlayer::BmMemberUse, 0 LIST(QYX_MEMBER_COUNT)> users{       \
            {LIST(QYX_MEMBER_USER)}};                                                                \
        return users;                                                                                \
    }                                                                                                \
    inline const ::qyx::automation::InterfaceInfo& Name::interfaceInfo()                             \
    {                                                                                                \
        using QyxTarget = Name;                                                                      \
        static constexpr std::array<::qyx::automation::MemberInfo, 0 LIST(QYX_MEMBER_COUNT)> members{ \
            {LIST(QYX_MEMBER_TABLE_ENTRY)}};                                                         \
        static constexpr auto dispids = ::qyx::automation::resolveDispids(members);                  \
        static const ::qyx::automation::InterfaceInfo info{                                          \
            TypeName, &iidValue, helpText,                                                           \
            ::qyx::automation::typeFlagHidden | ::qyx::automation::typeFlagDual |                    \
                ::qyx::automation::typeFlagOleAutomation,                                            \
            members, dispids};                                                                       \
        return info;                                                                                 \
    }                                                                                                \
    template <>                                                                                      \
    struct InterfaceOfMember<Name##Member> {                                                         \
        using type = Name;                                                                           \
    };

// Declared ahead of the lists because newInstance returns the interface it is a member of, and
// BmBase uses it as the type of myMethods. The interface macro further down completes the struct.
struct ObjectDictionary;
// Needed for the same reason: the queue's own newInstance returns one, and BmBase names it as the
// type of myForms and myFormBases.
struct ObjectQueue;

// clang-format off
#define QYX_BM_USE(name) (BmMemberUse{name})

// Typed registry access below a base key and an application key (the
// shared instance is the application object's theRegistry).
#define RegistrySettings_MEMBERS(M) \
    M(method, init, autoId, "Sets the base key, the application key and the root key", QYX_BM_USE("RegistrySettings::init"), \
      In<Text, "InitBaseKey">, In<Text, "InitApplKey">, Optional<Variant, "InitHKeyRoot">) \
    M(method, getString, autoId, "Reads a text", QYX_BM_USE("RegistrySettings::getString"), \
      In<Text, "KeyName">, In<Text, "ValueName">, Optional<Variant, "default">, Retval<Text, "result">) \
    M(method, setString, autoId, "Writes a text", QYX_BM_USE("RegistrySettings::setString"), \
      In<Text, "KeyName">, In<Text, "ValueName">, In<Text, "ValueData">) \
    M(method, getNumber, autoId, "Reads a 16-bit number", QYX_BM_USE("RegistrySettings::getNumber"), \
      In<Text, "KeyName">, In<Text, "ValueName">, Optional<Variant, "default">, Retval<Short, "result">) \
    M(method, setNumber, autoId, "Writes a 16-bit number", QYX_BM_USE("RegistrySettings::setNumber"), \
      In<Text, "KeyName">, In<Text, "ValueName">, In<Short, "ValueData">) \
    M(method, getBoolean, autoId, "Reads a boolean", QYX_BM_USE("RegistrySettings::getBoolean"), \
      In<Text, "KeyName">, In<Text, "ValueName">, Optional<Variant, "default">, Retval<Bool, "result">) \
    M(method, setBoolean, autoId, "Writes a boolean", QYX_BM_USE("RegistrySettings::setBoolean"), \
      In<Text, "KeyName">, In<Text, "ValueName">, In<Bool, "ValueData">) \
    M(method, getSection, autoId, "The values of a key below the application key", QYX_BM_USE("RegistrySettings::getSection"), \
      In<Text, "KeyName">, Retval<Variant, "result">) \
    M(method, setSection, autoId, "Replaces the values of a key below the application key", QYX_BM_USE("RegistrySettings::setSection"), \
      In<Text, "KeyName">, In<Variant, "values">) \
    M(method, getSubKeys, autoId, "The names of the subkeys of a key", QYX_BM_USE("RegistrySettings::getSubKeys"), \
      In<Text, "KeyName">, Retval<Variant, "result">) \
    M(method, getValues, autoId, "The values of a key", QYX_BM_USE("RegistrySettings::getValues"), \
      In<Text, "KeyName">, Retval<Variant, "result">) \
    M(method, setValues, autoId, "Writes values into a key", QYX_BM_USE("RegistrySettings::setValues"), \
      In<Text, "KeyName">, In<Variant, "values">, Retval<Bool, "result">) \
    M(method, delValues, autoId, "Deletes the values of a key", QYX_BM_USE("RegistrySettings::delValues"), \
      In<Text, "KeyName">, Retval<Bool, "result">) \
    M(method, delValue, autoId, "Deletes one value", QYX_BM_USE("RegistrySettings::delValue"), \
      In<Text, "KeyName">, In<Text, "ValueName">, Retval<Bool, "result">) \
    M(method, delKey, autoId, "Deletes a subkey", QYX_BM_USE("RegistrySettings::delKey"), \
      In<Text, "KeyName">, In<Text, "subKey">, Retval<Bool, "result">) \
    M(method, addKey, autoId, "Creates a subkey", QYX_BM_USE("RegistrySettings::addKey"), \
      In<Text, "KeyName">, In<Text, "subKey">, Retval<Bool, "result">)

// Texts, numbers and booleans in one INI file; a missing entry is written
// back with the default it was read with. Every argument by reference.
#define IniFile_MEMBERS(M) \
    M(method, init, autoId, "Names the file", QYX_BM_USE("IniFile::init"), \
      OptionalInOut<Variant, "newIniFileName">) \
    M(method, getString, autoId, "Reads a text", QYX_BM_USE("IniFile::getString"), \
      InOut<Text, "section">, InOut<Text, "entry">, OptionalInOut<Variant, "default">, Retval<Text, "result">) \
    M(method, setString, autoId, "Writes a text", QYX_BM_USE("IniFile::setString"), \
      InOut<Text, "section">, InOut<Text, "entry">, InOut<Text, "value">) \
    M(method, getNumber, autoId, "Reads a 16-bit number", QYX_BM_USE("IniFile::getNumber"), \
      InOut<Text, "section">, InOut<Text, "entry">, OptionalInOut<Variant, "default">, Retval<Short, "result">) \
    M(method, setNumber, autoId, "Writes a 16-bit number", QYX_BM_USE("IniFile::setNumber"), \
      InOut<Text, "section">, InOut<Text, "entry">, InOut<Short, "value">) \
    M(method, getBoolean, autoId, "Reads a boolean", QYX_BM_USE("IniFile::getBoolean"), \
      InOut<Text, "section">, InOut<Text, "entry">, OptionalInOut<Variant, "default">, Retval<Bool, "result">) \
    M(method, setBoolean, autoId, "Writes a boolean", QYX_BM_USE("IniFile::setBoolean"), \
      InOut<Text, "section">, InOut<Text, "entry">, InOut<Bool, "value">)

// Objects under text keys, in the order they were added; with the option
// ignoreCase set, keys compare without regard to case.
#define ObjectDictionary_MEMBERS(M) \
    M(method, item, id(0), "The object under the key, Nothing when there is none", QYX_BM_USE(nullptr), \
      In<Text, "key">, Retval<Dispatch, "object">) \
    M(method, add, autoId, "Stores the object under the key, in the place of one already there", QYX_BM_USE(nullptr), \
      In<Text, "key">, In<Dispatch, "object">) \
    M(get, ignoreCase, autoId, "Keys compare without regard to case", QYX_BM_USE(nullptr), Retval<Bool, "value">) \
    M(put, ignoreCase, autoId, "Keys compare without regard to case", QYX_BM_USE(nullptr), In<Bool, "value">) \
    M(get, count, autoId, "The number of entries", QYX_BM_USE(nullptr), Retval<Long, "count">) \
    M(method, remove, autoId, "Removes the entry of the key, when there is one", QYX_BM_USE(nullptr), \
      In<Text, "key">) \
    M(method, clear, autoId, "Removes every entry", QYX_BM_USE(nullptr)) \
    M(method, exists, autoId, "Whether an entry has the key", QYX_BM_USE(nullptr), \
      In<Text, "key">, Retval<Bool, "found">) \
    M(method, newInstance, autoId, "A new empty dictionary", QYX_BM_USE(nullptr), \
      Retval<Interface<ObjectDictionary>, "made">) \
    M(method, _NewEnum, id(-4), "The objects in their order", QYX_BM_USE(nullptr), \
      Retval<Unknown, "enumerator">)

// Objects in the order of their arrival.
#define ObjectQueue_MEMBERS(M) \
    M(method, add, autoId, "Appends the object", QYX_BM_USE(nullptr), In<Dispatch, "object">) \
    M(method, item, id(0), "The object at the 0-based index", QYX_BM_USE(nullptr), \
      In<Long, "index">, Retval<Dispatch, "object">) \
    M(get, count, autoId, "The number of entries", QYX_BM_USE(nullptr), Retval<Long, "count">) \
    M(get, isEmpty, autoId, "Whether the queue has no entry", QYX_BM_USE(nullptr), Retval<Bool, "empty">) \
    M(method, removeAt, autoId, "Removes the entry at the 0-based index", QYX_BM_USE(nullptr), \
      In<Long, "index">) \
    M(method, clear, autoId, "Removes every entry", QYX_BM_USE(nullptr)) \
    M(method, takeNext, autoId, "The first entry, taken off the queue; Nothing when it is empty", QYX_BM_USE(nullptr), \
      Retval<Dispatch, "object">) \
    M(method, newInstance, autoId, "A new empty queue", QYX_BM_USE(nullptr), \
      Retval<Interface<ObjectQueue>, "made">) \
    M(method, _NewEnum, id(-4), "The objects in queue order", QYX_BM_USE(nullptr), \
      Retval<Unknown, "enumerator">)

// Items by 1-based index or by text key (without regard to case).
#define Collection_MEMBERS(M) \
    M(method, Add, autoId, "Adds the item at the end, under the key when one is given", QYX_BM_USE(nullptr), \
      In<Variant, "item">, Optional<Variant, "key">) \
    M(method, Remove, autoId, "Removes the item at the index or under the key", QYX_BM_USE(nullptr), \
      In<Variant, "index">) \
    M(get, Count, autoId, "The number of items", QYX_BM_USE(nullptr), Retval<Long, "count">) \
    M(method, Item, id(0), "The item at the index or under the key", QYX_BM_USE(nullptr), \
      In<Variant, "index">, Retval<Variant, "item">) \
    M(method, _NewEnum, id(-4), "The items in their order", QYX_BM_USE(nullptr), \
      Retval<Unknown, "enumerator">)

// One entry of an error stack.
#define ErrorInfo_MEMBERS(M) \
    M(method, init, autoId, "Sets the number and the error object", QYX_BM_USE("ErrorInfo::init"), \
      InOut<Long, "Number">, In<Dispatch, "anErrorObject">) \
    M(method, change, autoId, "Sets cause, severity, source and user context", QYX_BM_USE("ErrorInfo::change"), \
      InOut<Bool, "Cause">, InOut<Long, "Severity">, InOut<Text, "Source">, InOut<Text, "Usercontext">) \
    M(get, ErrorId, autoId, "The message's name", QYX_BM_USE("ErrorInfo::ErrorId"), Retval<Text, "value">) \
    M(get, title, autoId, "The message's title", QYX_BM_USE("ErrorInfo::title"), Retval<Text, "value">) \
    M(get, Text, autoId, "The message's text", QYX_BM_USE("ErrorInfo::Text"), Retval<Text, "value">) \
    M(get, helpid, autoId, "The message's help id", QYX_BM_USE("ErrorInfo::helpid"), Retval<Text, "value">) \
    M(get, theBmObject, autoId, "The business object concerned", QYX_BM_USE("ErrorInfo::theBmObject"), \
      Retval<Dispatch, "value">) \
    M(putref, theBmObject, autoId, "The business object concerned", QYX_BM_USE("ErrorInfo::theBmObject"), \
      In<Dispatch, "value">) \
    M(get, isSeverityUndefined, autoId, "Whether no severity is stored", QYX_BM_USE("ErrorInfo::isSeverityUndefined"), \
      Retval<Bool, "value">) \
    M(get, Severity, autoId, "2 warning, 3 error, 4 fatal", QYX_BM_USE("ErrorInfo::Severity"), Retval<Long, "value">) \
    M(get, parameter, autoId, "The message's parameters", QYX_BM_USE("ErrorInfo::parameter"), Retval<Variant, "value">) \
    M(get, Number, autoId, "The error number", QYX_BM_USE("ErrorInfo::Number"), Retval<Long, "value">) \
    M(get, Cause, autoId, "The cause flag", QYX_BM_USE("ErrorInfo::Cause"), Retval<Bool, "value">) \
    M(get, Source, autoId, "The source", QYX_BM_USE("ErrorInfo::Source"), Retval<Text, "value">) \
    M(get, Usercontext, autoId, "The user context", QYX_BM_USE("ErrorInfo::Usercontext"), Retval<Text, "value">)

// The errors of the application, oldest first.
#define ErrorStack_MEMBERS(M) \
    M(method, addError, autoId, "Adds an error of the message table", QYX_BM_USE("ErrorStack::addError"), \
      InOut<Text, "Prefix">, InOut<Long, "ErrNumber">, In<Variant, "arg1">, Optional<Variant, "arg2">, \
      Optional<Variant, "arg3">, Optional<Variant, "arg4">, Optional<Variant, "arg5">, Retval<Long, "result">) \
    M(method, changeLastError, autoId, "Changes the newest entry", QYX_BM_USE("ErrorStack::changeLastError"), \
      InOut<Bool, "Cause">, InOut<Long, "Severity">, InOut<Text, "Source">, InOut<Text, "Usercontext">, \
      Retval<Long, "result">) \
    M(method, setError, autoId, "Adds an error object of the object server", QYX_BM_USE("ErrorStack::setError"), \
      In<Dispatch, "ErrObject">, InOut<Bool, "Cause">, InOut<Long, "Severity">, InOut<Text, "Source">, \
      InOut<Text, "Usercontext">, Retval<Long, "result">) \
    M(method, getError, autoId, "The entry at the 0-based index", QYX_BM_USE("ErrorStack::getError"), \
      In<Short, "Ind">, Retval<Interface<ErrorInfo>, "result">) \
    M(method, clearError, autoId, "Removes the entry at the 1-based index", QYX_BM_USE("ErrorStack::clearError"), \
      In<Short, "index">) \
    M(method, clearLastError, autoId, "Removes the newest entry", QYX_BM_USE("ErrorStack::clearLastError")) \
    M(method, clearAllErrors, autoId, "Removes every entry", QYX_BM_USE("ErrorStack::clearAllErrors")) \
    M(get, count, autoId, "The number of entries", QYX_BM_USE("ErrorStack::count"), Retval<Short, "value">) \
    M(get, Fatal, autoId, "Whether an entry is fatal", QYX_BM_USE("ErrorStack::Fatal"), Retval<Bool, "value">)

// Like the other lists this is one logical line, joined by the backslashes. A line comment placed
// between entries would swallow the entries after it, and a backslash after the last entry would
// pull the next source line into the macro. BmApp's newBmTraceObject hands this interface out, so
// both members have to stay callable although they do no work: Id takes nothing and returns a
// text, and init takes its text by reference.
#define BmTraceObject_MEMBERS(M) \
    M(method, Id, autoId, "An empty text", QYX_BM_USE("BmTraceObject::Id"), Retval<Text, "result">) \
    M(method, init, autoId, "Does nothing", QYX_BM_USE("BmTraceObject::init"), InOut<Text, "aMethod">)

// A change notification for the forms of a business object.
#define BmNotify_MEMBERS(M) \
    M(get, eventType, autoId, "The event-type bits", QYX_BM_USE("BmNotify::eventType"), Retval<Short, "value">) \
    M(put, eventType, autoId, "The event-type bits", QYX_BM_USE("BmNotify::eventType"), In<Short, "value">) \
    M(get, aBmBase, autoId, "The business-object base", QYX_BM_USE("BmNotify::aBmBase"), \
      Retval<NamedObject<"BmBase">, "value">) \
    M(put, aBmBase, autoId, "The business-object base", QYX_BM_USE("BmNotify::aBmBase"), \
      In<NamedObject<"BmBase">, "value">) \
    M(putref, aBmBase, autoId, "The business-object base", QYX_BM_USE("BmNotify::aBmBase"), \
      In<NamedObject<"BmBase">, "value">) \
    M(get, attributeName, autoId, "The attribute, empty for the whole object", QYX_BM_USE("BmNotify::attributeName"), \
      Retval<Text, "value">) \
    M(put, attributeName, autoId, "The attribute, empty for the whole object", QYX_BM_USE("BmNotify::attributeName"), \
      In<Text, "value">) \
    M(get, myAttributeStatus, autoId, "The attribute status sent", QYX_BM_USE("BmNotify::myAttributeStatus"), \
      Retval<Variant, "value">) \
    M(put, myAttributeStatus, autoId, "The attribute status sent", QYX_BM_USE("BmNotify::myAttributeStatus"), \
      In<Variant, "value">) \
    M(putref, myAttributeStatus, autoId, "The attribute status sent", QYX_BM_USE("BmNotify::myAttributeStatus"), \
      In<Variant, "value">) \
    M(method, Id, autoId, "\"BmNotify\"", QYX_BM_USE("BmNotify::Id"), Retval<Text, "result">) \
    M(get, value, autoId, "The value sent, else the attribute's", QYX_BM_USE("BmNotify::value"), \
      Retval<Variant, "result">) \
    M(get, attributeStatus, autoId, "The status sent, else the attribute's", QYX_BM_USE("BmNotify::attributeStatus"), \
      Retval<Long, "result">) \
    M(get, bmObject, autoId, "The application's business object", QYX_BM_USE("BmNotify::bmObject"), \
      Retval<Dispatch, "result">) \
    M(method, merge, autoId, "Combines a later change into this one", QYX_BM_USE("BmNotify::merge"), \
      In<Short, "anEventtype">, In<Text, "anAttributeName">, Optional<Variant, "aValue">, \
      Optional<Variant, "anAttributeStatus">) \
    M(method, init, autoId, "Sets the notification", QYX_BM_USE("BmNotify::init"), \
      In<NamedObject<"BmBase">, "aBmObject">, In<Short, "anEventtype">, Optional<Variant, "anAttributeName">, \
      Optional<Variant, "aValue">, Optional<Variant, "anAttributeStatus">) \
    M(method, key, autoId, "The object's id and the attribute", QYX_BM_USE("BmNotify::key"), Retval<Text, "result">) \
    M(method, notify, autoId, "Sends it to the object's forms", QYX_BM_USE("BmNotify::notify"))

// The idle task queue.
#define BmOnIdle_MEMBERS(M) \
    M(method, Id, autoId, "\"BmOnIdle\"", QYX_BM_USE("BmOnIdle::Id"), Retval<Text, "result">) \
    M(method, clear, autoId, "Runs every queued task", QYX_BM_USE("BmOnIdle::clear")) \
    M(method, remove, autoId, "Removes the task of the key", QYX_BM_USE("BmOnIdle::remove"), InOut<Text, "aKey">) \
    M(method, Add, autoId, "Queues a task", QYX_BM_USE("BmOnIdle::Add"), In<Dispatch, "anObject">, \
      InOut<Variant, "firstParameter">, Optional<Variant, "secondParameter">, Optional<Variant, "aKey">) \
    M(method, onIdle, autoId, "One tick; the next interval", QYX_BM_USE("BmOnIdle::onIdle"), Retval<Short, "result">) \
    M(get, timerOn, autoId, "Whether the idle timer was switched on", QYX_BM_USE("BmOnIdle::timerOn"), \
      Retval<Bool, "value">) \
    M(put, timerOn, autoId, "Switches the idle timer, once", QYX_BM_USE("BmOnIdle::timerOn"), InOut<Bool, "value">)

// The default class factory.
#define LxDefault_MEMBERS(M) \
    M(method, newBmObject, autoId, "A default business object", QYX_BM_USE("LxDefault::newBmObject"), \
      InOut<Text, "theClass">, Retval<Dispatch, "result">)

// The running application's names, keys, directories and window settings.
#define ApplicationInfo_TEXT(M, name, help) \
    M(get, name, autoId, help, QYX_BM_USE("ApplicationInfo::" #name), Retval<Text, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("ApplicationInfo::" #name), In<Text, "value">)
// One use makes two entries, get before put. ApplicationInfo_BOOL(M, showToolBar, ...) gives
// get_showToolBar and put_showToolBar, both traced as "ApplicationInfo::showToolBar", because
// #name turns the property name into text and the compiler joins it to the literal before it. M is
// passed along as a parameter because the list is expanded several times with different macros in
// its place, once for the enumeration and again for the tables.
#define ApplicationInfo_BOOL(M, name, help) \
    M(get, name, autoId, help, QYX_BM_USE("ApplicationInfo::" #name), Retval<Bool, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("ApplicationInfo::" #name), In<Bool, "value">)
// Makes a single get entry, so clients can read the property but find no accessor to assign it.
// The type is a parameter here, where the TEXT and BOOL forms fix it: ChildArrange is a Short,
// errorColor a Double and mSInfoAvailable a Bool. The registry keys are listed this way; according
// to the list, setApplicationName is the member that builds them.
#define ApplicationInfo_GET(M, name, Tag, help) \
    M(get, name, autoId, help, QYX_BM_USE("ApplicationInfo::" #name), Retval<Tag, "value">)
// Direct entries and helper uses can be mixed, since a helper expands into complete entries, and
// the tables count what results, not the lines written here. enter2Tab is written out because no
// helper fits it: it is a Short that can be assigned, while TEXT and BOOL fix another type and GET
// makes no put. setApplicationName takes four texts in a row, so the compiler cannot notice two of
// them exchanged; their order is program, product, area, application.
#define ApplicationInfo_MEMBERS(M) \
    M(method, init, autoId, "Reads the settings", QYX_BM_USE("ApplicationInfo::init")) \
    M(method, writeSettings, autoId, "Writes the window settings", QYX_BM_USE("ApplicationInfo::writeSettings")) \
    M(method, setApplicationName, autoId, "Names the application and builds its keys", \
      QYX_BM_USE("ApplicationInfo::setApplicationName"), In<Text, "exename">, In<Text, "prodName">, \
      In<Text, "areaName">, In<Text, "Appname">) \
    ApplicationInfo_GET(M, ChildArrange, Short, "The arrangement of child windows") \
    ApplicationInfo_GET(M, WindowsDirectory, Text, "The Windows directory") \
    ApplicationInfo_GET(M, WindowsSystemDirectory, Text, "The system directory") \
    ApplicationInfo_GET(M, TempDirectory, Text, "The temporary directory") \
    M(method, mkFilename, autoId, "Expands the $ codes of a file name", QYX_BM_USE("ApplicationInfo::mkFilename"), \
      InOut<Text, "filename">, Retval<Text, "result">) \
    ApplicationInfo_TEXT(M, productName, "The product") \
    ApplicationInfo_TEXT(M, applicationName, "The application") \
    ApplicationInfo_TEXT(M, version, "The version text") \
    ApplicationInfo_GET(M, applicationRegistryEntry, Text, "The application's key") \
    ApplicationInfo_GET(M, applicationAreaRegistryEntry, Text, "The application area's key") \
    ApplicationInfo_GET(M, productRegistryEntry, Text, "The product's key") \
    ApplicationInfo_TEXT(M, copyright1, "The first copyright line") \
    ApplicationInfo_TEXT(M, copyright2, "The second copyright line") \
    ApplicationInfo_TEXT(M, windowSize, "The main window's place and size") \
    ApplicationInfo_TEXT(M, windowState, "The main window's state") \
    ApplicationInfo_BOOL(M, showToolBar, "Whether the tool bar shows") \
    ApplicationInfo_BOOL(M, showStatusBar, "Whether the status bar shows") \
    ApplicationInfo_BOOL(M, saveSettings, "Whether the window settings are saved") \
    ApplicationInfo_GET(M, companyName, Text, "The company's name") \
    ApplicationInfo_GET(M, companyNo, Text, "The company's number") \
    ApplicationInfo_GET(M, programRootDirectory, Text, "The program's root directory") \
    ApplicationInfo_GET(M, kMXRootDirectory, Text, "The environment's root directory") \
    ApplicationInfo_TEXT(M, language, "The language") \
    ApplicationInfo_TEXT(M, make, "The make") \
    ApplicationInfo_GET(M, helpFile, Text, "The help file") \
    ApplicationInfo_GET(M, formHelpFile, Text, "The forms' help file") \
    ApplicationInfo_GET(M, mSInfoAvailable, Bool, "Whether the system-information tool is there") \
    ApplicationInfo_GET(M, mSInfoPath, Text, "The system-information tool") \
    ApplicationInfo_GET(M, errorColor, Double, "The colour of fields in error") \
    ApplicationInfo_GET(M, realExeName, Text, "The program's name") \
    ApplicationInfo_TEXT(M, applicationArea, "The application area") \
    M(get, enter2Tab, autoId, "Whether Enter moves on", QYX_BM_USE("ApplicationInfo::enter2Tab"), Retval<Short, "value">) \
    M(put, enter2Tab, autoId, "Whether Enter moves on", QYX_BM_USE("ApplicationInfo::enter2Tab"), In<Short, "value">)

// The application object. Its fields my* and the* are properties.
#define BmApp_OBJECT(M, name, Tag, help) \
    M(get, name, autoId, help, QYX_BM_USE("BmApp::" #name), Retval<Tag, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("BmApp::" #name), In<Tag, "value">) \
    M(putref, name, autoId, help, QYX_BM_USE("BmApp::" #name), In<Tag, "value">)
// Makes get and put but no putref, as a boolean is not an object reference; BmApp_OBJECT makes the
// three accessors. The value is passed in by value. The trace switches fileTrace, qyxTrace and
// debugTrace cannot use this helper: their put takes the boolean by reference (InOut), and their
// get and put entries stand apart in the list, which decides their places in the interface.
#define BmApp_BOOL(M, name, help) \
    M(get, name, autoId, help, QYX_BM_USE("BmApp::" #name), Retval<Bool, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("BmApp::" #name), In<Bool, "value">)
// Fixes the shape of a member, not its meaning: a method without arguments that returns one
// result. Besides the members that make objects it lists version, Id, getRoles, bdDataApp and
// logoff, so an entry made with it does not promise a new object. The entry's kind is method,
// which means that the enumerator is the bare name, newIniFile and not get_newIniFile.
#define BmApp_NEW(M, name, Tag, help) \
    M(method, name, autoId, help, QYX_BM_USE("BmApp::" #name), Retval<Tag, "result">)
// A method with neither arguments nor result. The entry ends with the user column, so a macro
// passed as M has to accept an empty variadic part. The C++ function has no parameters and answers
// through its HRESULT, in the form notify() has in BmNotifyClass; a caller that ignores the
// HRESULT does not learn of a failure.
#define BmApp_DO(M, name, help) M(method, name, autoId, help, QYX_BM_USE("BmApp::" #name))
// The order of the entries is part of the binary interface. The virtual functions are declared in
// list order, so a client bound early calls by position; inserting, removing or moving an entry
// requires such clients to be compiled again. A helper use moves what follows by as many places as
// it makes entries: three for BmApp_OBJECT, two for BmApp_BOOL, one for BmApp_NEW and BmApp_DO.
// TRACE alone has a null trace name in this list, so a failure while writing a trace line does not
// ask for another one.
#define BmApp_MEMBERS(M) \
    BmApp_OBJECT(M, theApplicationController, Dispatch, "The application controller") \
    BmApp_OBJECT(M, login, NamedObject<"BmLogin">, "The login object") \
    BmApp_OBJECT(M, appInfo, Dispatch, "The application information") \
    BmApp_OBJECT(M, theErrorStack, Interface<ErrorStack>, "The error stack") \
    BmApp_OBJECT(M, theBdSession, NamedObject<"VxSession">, "The object server's session") \
    BmApp_OBJECT(M, theTasks, Interface<BmOnIdle>, "The idle task queue") \
    BmApp_OBJECT(M, startUpFile, Interface<IniFile>, "The start-up file") \
    BmApp_OBJECT(M, theRegistry, Interface<RegistrySettings>, "The registry access") \
    BmApp_OBJECT(M, theMDIForm, Dispatch, "The main window") \
    BmApp_OBJECT(M, theLogObject, NamedObject<"BmLogObject">, "The application log") \
    BmApp_OBJECT(M, theParameters, Dispatch, "A slot for the application") \
    BmApp_OBJECT(M, theClusters, Interface<Collection>, "Class factories by cluster") \
    BmApp_OBJECT(M, myChildren, Interface<Collection>, "The top-level business objects") \
    BmApp_BOOL(M, lazy, "References may be resolved lazily") \
    BmApp_BOOL(M, haveToTrace, "The application object traces its steps") \
    BmApp_BOOL(M, waitInAssert, "An assertion may wait for the browser") \
    M(method, newBmNotify, autoId, "A notification", QYX_BM_USE("BmApp::newBmNotify"), \
      In<NamedObject<"BmBase">, "aBmObject">, InOut<Short, "anEventtype">, In<Variant, "anAttributeName">, \
      Optional<Variant, "aValue">, Optional<Variant, "anAttributeStatus">, Retval<Interface<BmNotify>, "result">) \
    M(method, freeBmNotify, autoId, "Keeps a delivered notification for reuse", QYX_BM_USE("BmApp::freeBmNotify"), \
      In<Interface<BmNotify>, "aNotification">) \
    BmApp_NEW(M, newBmBase, NamedObject<"BmBase">, "A new business-object base") \
    BmApp_NEW(M, newBmIterator, NamedObject<"BmIterator">, "A new iterator") \
    BmApp_NEW(M, newBmTraceObject, Interface<BmTraceObject>, "A new trace object") \
    BmApp_NEW(M, newBmTreeIterator, NamedObject<"BmTreeIterator">, "A new tree iterator") \
    BmApp_NEW(M, newStoreVariants, NamedObject<"StoreVariants">, "A new stored-variants object") \
    BmApp_NEW(M, newSortAndSelect, NamedObject<"SortAndSelect">, "A new sort-and-select object") \
    BmApp_NEW(M, newErrorStack, Interface<ErrorStack>, "A new error stack") \
    BmApp_NEW(M, newIniFile, Interface<IniFile>, "A new INI file") \
    BmApp_NEW(M, getBmTailor, NamedObject<"BmTailor">, "The tailoring object") \
    BmApp_NEW(M, version, Text, "The layer's version") \
    BmApp_NEW(M, Id, Text, "\"BmApp:\" and the version") \
    BmApp_NEW(M, myClassName, Text, "\"BmApp\"") \
    M(get, myTransactionList, autoId, "The open transaction masters", QYX_BM_USE("BmApp::myTransactionList"), \
      Retval<Interface<Collection>, "value">) \
    BmApp_DO(M, cancel, "Cancels every open transaction") \
    BmApp_DO(M, startDebugger, "Starts the browser") \
    BmApp_DO(M, startAssert, "Hands an assertion over to the browser") \
    BmApp_DO(M, stopAssert, "Ends the wait of an assertion") \
    M(get, debugTool, autoId, "The browser", QYX_BM_USE("BmApp::debugTool"), Retval<Dispatch, "value">) \
    M(get, fileTrace, autoId, "Always False", QYX_BM_USE("BmApp::fileTrace"), Retval<Bool, "value">) \
    M(get, fileTraceType, autoId, "Sixteen times -1", QYX_BM_USE("BmApp::fileTraceType"), Retval<Variant, "value">) \
    M(get, qyxTrace, autoId, "The trace switch", QYX_BM_USE("BmApp::qyxTrace"), Retval<Bool, "value">) \
    M(get, qyxTraceType, autoId, "The trace mask in element 0", QYX_BM_USE("BmApp::qyxTraceType"), \
      Retval<Variant, "value">) \
    M(get, debugTrace, autoId, "Always False", QYX_BM_USE("BmApp::debugTrace"), Retval<Bool, "value">) \
    M(get, debugTraceType, autoId, "Sixteen times -1", QYX_BM_USE("BmApp::debugTraceType"), Retval<Variant, "value">) \
    M(get, traceFileName, autoId, "Always empty", QYX_BM_USE("BmApp::traceFileName"), Retval<Text, "value">) \
    M(putref, debugTool, autoId, "The browser", QYX_BM_USE("BmApp::debugTool"), In<Dispatch, "value">) \
    M(put, fileTrace, autoId, "Ignored", QYX_BM_USE("BmApp::fileTrace"), InOut<Bool, "value">) \
    M(put, fileTraceType, autoId, "Ignored", QYX_BM_USE("BmApp::fileTraceType"), In<Variant, "value">) \
    M(put, qyxTrace, autoId, "The trace switch", QYX_BM_USE("BmApp::qyxTrace"), InOut<Bool, "value">) \
    M(put, qyxTraceType, autoId, "The trace mask from element 0", QYX_BM_USE("BmApp::qyxTraceType"), \
      In<Variant, "value">) \
    M(put, debugTrace, autoId, "Ignored", QYX_BM_USE("BmApp::debugTrace"), InOut<Bool, "value">) \
    M(put, debugTraceType, autoId, "Ignored", QYX_BM_USE("BmApp::debugTraceType"), In<Variant, "value">) \
    M(put, traceFileName, autoId, "Ignored", QYX_BM_USE("BmApp::traceFileName"), InOut<Text, "value">) \
    M(method, bmObjectCount, autoId, "A business object came or went", QYX_BM_USE("BmApp::bmObjectCount"), \
      InOut<Bool, "created">) \
    M(method, handleQyxError, autoId, "Moves the session's errors onto the stack", QYX_BM_USE("BmApp::handleQyxError"), \
      In<Dispatch, "theBmObject">) \
    M(method, addError, autoId, "Files an error; the number to raise", QYX_BM_USE("BmApp::addError"), \
      InOut<Text, "Prefix">, InOut<Long, "ErrNumber">, InOut<Variant, "theBmObject">, Optional<Variant, "arg1">, \
      Optional<Variant, "arg2">, Optional<Variant, "arg3">, Optional<Variant, "arg4">, Optional<Variant, "arg5">, \
      Retval<Long, "result">) \
    BmApp_DO(M, clearError, "Does nothing") \
    M(method, setSubsidiary, autoId, "Changes the subsidiary", QYX_BM_USE("BmApp::setSubsidiary"), \
      InOut<Text, "subsidiary">) \
    M(method, setLanguageArray, autoId, "Sets the languages", QYX_BM_USE("BmApp::setLanguageArray"), \
      InOut<Variant, "languageArray">) \
    BmApp_NEW(M, getRoles, Variant, "The user's roles") \
    M(method, getAdditionalLoginInfo, autoId, "An entry of the login information", \
      QYX_BM_USE("BmApp::getAdditionalLoginInfo"), InOut<Short, "index">, Retval<Variant, "result">) \
    BmApp_NEW(M, getDefaultLanguage, Text, "The default language") \
    M(method, setContext, autoId, "The context of the access checks", QYX_BM_USE("BmApp::setContext"), \
      InOut<Text, "context">) \
    M(method, describeCheck, autoId, "Checks a class against the database", QYX_BM_USE("BmApp::describeCheck"), \
      InOut<Text, "aClassName">) \
    M(method, init, autoId, "Reads the settings, makes the session and the controller", QYX_BM_USE("BmApp::init"), \
      InOut<Text, "commandline">, In<Variant, "ApplicationController">, Optional<Variant, "loginInfo">, \
      Optional<Variant, "useExplorer">) \
    BmApp_DO(M, connect, "Logs in and connects") \
    BmApp_NEW(M, bdDataApp, NamedObject<"VxSession">, "The session") \
    BmApp_NEW(M, objectId, Text, "\"theBmApp\"") \
    M(get, ObjectCount, autoId, "The next object number", QYX_BM_USE("BmApp::ObjectCount"), Retval<Long, "value">) \
    M(method, SetTheActiveMasterId, autoId, "Makes a master the active one", QYX_BM_USE("BmApp::SetTheActiveMasterId"), \
      InOut<NamedObject<"BmBase">, "aMasterId">) \
    M(method, newBmObject, autoId, "A business object of the class", QYX_BM_USE("BmApp::newBmObject"), \
      InOut<Text, "TheClassname">, Retval<Dispatch, "result">) \
    M(method, getNodeByName, autoId, "A top-level business object", QYX_BM_USE("BmApp::getNodeByName"), \
      InOut<Text, "TheClassname">, Optional<Variant, "name">, Retval<Dispatch, "result">) \
    M(method, subChild, autoId, "Removes a top-level object", QYX_BM_USE("BmApp::subChild"), \
      In<NamedObject<"BmBase">, "aChild">) \
    BmApp_DO(M, cleanup, "Removes what nobody holds") \
    BmApp_DO(M, refresh, "Refreshes every top-level object") \
    M(method, postRecurse, autoId, "Walks the tree children first", QYX_BM_USE("BmApp::postRecurse"), \
      InOut<Text, "method">, InOut<Variant, "parameter">, Retval<Short, "result">) \
    M(method, preRecurse, autoId, "Walks the tree parents first", QYX_BM_USE("BmApp::preRecurse"), \
      InOut<Text, "method">, InOut<Variant, "parameter">, Retval<Short, "result">) \
    M(method, onIdle, autoId, "Runs a task of the layer", QYX_BM_USE("BmApp::onIdle"), In<Variant, "commandType">, \
      In<Variant, "Parameters">, Retval<Bool, "result">) \
    BmApp_DO(M, handleNotifications, "Delivers the pending notifications") \
    M(method, addNotification, autoId, "Queues a notification", QYX_BM_USE("BmApp::addNotification"), \
      In<NamedObject<"BmBase">, "bmObject">, InOut<Short, "eventType">, Optional<Variant, "attributeName">, \
      Optional<Variant, "value">, Optional<Variant, "attributeStatus">) \
    M(method, notifyDirect, autoId, "Queues a notification and delivers", QYX_BM_USE("BmApp::notifyDirect"), \
      In<NamedObject<"BmBase">, "bmObject">, InOut<Short, "eventType">, Optional<Variant, "attributeName">, \
      Optional<Variant, "value">, Optional<Variant, "attributeStatus">) \
    BmApp_DO(M, terminate, "Ends the application") \
    M(method, allowLaziness, autoId, "Sets lazy", QYX_BM_USE("BmApp::allowLaziness"), InOut<Bool, "yes">) \
    M(method, subTransaction, autoId, "A master closed", QYX_BM_USE("BmApp::subTransaction"), \
      In<NamedObject<"BmBase">, "aMasterId">) \
    M(method, addTransaction, autoId, "A master opened", QYX_BM_USE("BmApp::addTransaction"), \
      In<NamedObject<"BmBase">, "aMasterId">) \
    M(method, addDictionary, autoId, "Reads a dictionary", QYX_BM_USE("BmApp::addDictionary"), InOut<Text, "dictName">) \
    BmApp_DO(M, startLogging, "Switches the change log on") \
    BmApp_DO(M, stopLogging, "Switches the change log off") \
    BmApp_DO(M, startVxTrace, "Takes the object server's trace lines") \
    BmApp_DO(M, stopVxTrace, "Stops taking them") \
    M(method, VxTrace, autoId, "Hands a trace line to the browser", QYX_BM_USE("BmApp::VxTrace"), InOut<Text, "TRACE">) \
    M(method, TRACE, autoId, "Writes a trace line", QYX_BM_USE(nullptr), InOut<Short, "theDll">, \
      InOut<Short, "THETYPE">, InOut<Text, "Text">) \
    BmApp_NEW(M, logoff, Long, "Asks the controller to log off") \
    M(method, resize, autoId, "Asks the controller to resize", QYX_BM_USE("BmApp::resize"), InOut<Short, "mode">) \
    BmApp_DO(M, stackTrace, "Does nothing") \
    M(method, save, autoId, "Saves the login into a start-up file", QYX_BM_USE("BmApp::save"), \
      InOut<Text, "startUpFile">, Retval<Interface<IniFile>, "result">) \
    BmApp_DO(M, memoryTrace, "Traces the object counts") \
    M(method, getBmObject, autoId, "The live business object of the id", QYX_BM_USE("BmApp::getBmObject"), \
      InOut<Text, "objectId">, Retval<NamedObject<"BmBase">, "result">) \
    BmApp_NEW(M, getDebugInfo, Variant, "The object tree for the browser")

// Three names belong together here: BmAppServerFace is the C++ struct, "_BmAppServer" the name in
// the type information, and "BmAppServer::getBmApp" the text for the error trace, which thus shows
// the class and not its hidden interface. The interface is needed just to reach the BmApp; further
// calls go to the object that getBmApp returns. CLSID_BmAppServer identifies the creatable class,
// IID_BmAppServerFace this interface.
#define BmAppServerFace_MEMBERS(M) \
    M(method, getBmApp, autoId, "The process's application object", QYX_BM_USE("BmAppServer::getBmApp"), \
      Retval<Interface<BmApp>, "result">)

// Offers the same getBmApp signature as the server interface above, but its help text promises a
// new application object instead of the process's one, so the two classes are not interchangeable.
// Its init has no loginInfo, which BmApp's own init accepts between the controller and
// useExplorer; a caller with login information has to use that one. The command line is passed by
// reference, the application object by value, and useExplorer may be left out.
#define BmStartApplicationFace_MEMBERS(M) \
    M(method, getBmApp, autoId, "A new application object", QYX_BM_USE("BmStartApplication::getBmApp"), \
      Retval<Interface<BmApp>, "result">) \
    M(method, init, autoId, "Initialises the application object", QYX_BM_USE("BmStartApplication::init"), \
      InOut<Text, "commandline">, In<Variant, "applicationObject">, Optional<Variant, "useExplorer">)

// The business-object base: its public variables first, then its members
// by subject. Every property of an object or a Variant also has putref.
#define BmBase_USE(name) QYX_BM_USE("BmBase::" #name)
// Makes get and put for a public variable of the base. BmBase_VAR(M, myObjectNr, Long, ...) gives
// get_myObjectNr with a Long result and put_myObjectNr with a Long argument, both traced as
// "BmBase::myObjectNr". Used directly it suits texts, numbers and booleans; a property that can
// hold an object needs BmBase_REF, otherwise a client's Set has no accessor to call.
#define BmBase_VAR(M, name, Tag, help) \
    M(get, name, autoId, help, BmBase_USE(name), Retval<Tag, "value">) \
    M(put, name, autoId, help, BmBase_USE(name), In<Tag, "value">)
// Builds on BmBase_VAR and appends putref, so the order is get, put, putref: theParent becomes
// get_theParent, put_theParent and putref_theParent. Variants such as myNodeServers are listed
// this way too, since a Variant can contain an object. Changing a property from VAR to REF adds an
// entry and therefore moves the members after it to new places in the interface.
#define BmBase_REF(M, name, Tag, help) \
    BmBase_VAR(M, name, Tag, help) \
    M(putref, name, autoId, help, BmBase_USE(name), In<Tag, "value">)
// For members that answer through their HRESULT alone, such as insert, refresh and undelete. Where
// a caller must also learn a yes or no, as with confirm and cancel, the list uses BmBase_GET with
// a Bool. Names given here become C++ function names, so they must not be keywords: Delete is
// written with a capital, as delete could not be declared.
#define BmBase_DO(M, name, help) M(method, name, autoId, help, BmBase_USE(name))
// Despite its name this makes a method, not a property get: the enumerator for isModified is
// isModified, without a prefix. Nor does it mark members that merely read. cancel, confirm,
// dropContainer and popTransaction are listed with it because they return a Bool, so calling a
// member of this shape can change the base or its transaction.
#define BmBase_GET(M, name, Tag, help) M(method, name, autoId, help, BmBase_USE(name), Retval<Tag, "result">)
// A method that takes an attribute name and returns a value of the given type. isKeyAttribute, for
// example, takes a BSTR* and a VARIANT_BOOL*. The name is passed by reference, so a C++ caller
// needs a BSTR variable, not a temporary. The result type varies with the question: getAvg,
// getMax, getMin and getSum return a Variant, getCount a Long and getFilterAttribute a Text. A
// change to the parameter here changes the signature of each member listed through it.
#define BmBase_ATTR(M, name, Tag, help) \
    M(method, name, autoId, help, BmBase_USE(name), InOut<Text, "attributeName">, Retval<Tag, "result">)
// The form without a result, used by setValid, setInvalid, confirmBlobAttribute and
// cancelBlobAttribute. The last two end a chunked write: setBlobAttribute adds the chunks, then
// one of them completes or discards what was collected for the same attribute name. enable and
// disable are written out in the list instead, because their attribute name is an optional Variant
// whose absence means all attributes, and a by-reference text cannot be left out.
#define BmBase_ATTR_DO(M, name, help) M(method, name, autoId, help, BmBase_USE(name), InOut<Text, "attributeName">)
// Has the same shape as BmBase_ATTR_DO but another parameter name. Parameter names are part of the
// type information and visible to clients that pass arguments by name, so a query id should not
// appear as attributeName. The five members share one kind of key: what storeQuery keeps under an
// id is meant for retrieveContainerByQuery, what storeContentIds keeps for
// retrieveContainerByContentIds, and deleteQuery removes what the id stands for.
#define BmBase_QUERY_DO(M, name, help) M(method, name, autoId, help, BmBase_USE(name), InOut<Text, "queryId">)
// The message and its first parameter are required and four more parameters can be left out; the
// result is a Bool. Leaving some out does not shorten the C++ signature: the function still has a
// BSTR*, five VARIANTs and the result pointer, and an omitted parameter arrives as a Variant
// marked missing. addError has a similar tail of arguments, but takes a prefix and a number in
// front and returns the number to raise, so the two shapes cannot stand in for each other.
#define BmBase_REPORT(M, name, help) \
    M(method, name, autoId, help, BmBase_USE(name), InOut<Text, "msg">, In<Variant, "p1">, Optional<Variant, "p2">, \
      Optional<Variant, "p3">, Optional<Variant, "p4">, Optional<Variant, "p5">, Retval<Bool, "result">)
// The longest list of the layer, and its order is binding for early-bound clients just as in
// BmApp's. In<...> passes by value and InOut<...> by reference: In<Short> becomes std::int16_t,
// InOut<Short> becomes std::int16_t*. Changing one into the other breaks existing callers even
// though the name stays. Optional parameters stand after the required ones, as automation demands.
// Parameter names are string literals, so "operator" is possible although it is a C++ keyword.
// notifyAttributeChange requires an attribute name, while notifyDirect lets it be left out.
#define BmBase_MEMBERS(M) \
    BmBase_VAR(M, myName, Text, "The base's name in the tree") \
    BmBase_REF(M, myNodeServers, Variant, "The node servers") \
    BmBase_REF(M, myBmObject, Dispatch, "The business object that owns the base") \
    BmBase_VAR(M, hasInheritance, Bool, "The class has derived classes") \
    BmBase_VAR(M, hasVBReference, Bool, "Kept for the application") \
    BmBase_VAR(M, hasObjectAttachedNotification, Short, "When objectAttached is called") \
    BmBase_VAR(M, hasContainerAttachedNotification, Bool, "Whether containerAttached is called") \
    BmBase_VAR(M, hasHandleReferenceError, Bool, "A failed resolution asks the business object") \
    BmBase_VAR(M, hasHandleObjectRemovedError, Bool, "A removed object asks the business object") \
    BmBase_VAR(M, myRegisteredEvents, Short, "The events handleRegisteredEvents gets") \
    BmBase_VAR(M, hasTransactionSet, Bool, "The base keeps myTransactionSet") \
    BmBase_REF(M, myTransactionSet, Interface<Collection>, "The data objects attached under a master") \
    BmBase_VAR(M, myClassName, Text, "The object server's class") \
    BmBase_REF(M, myBdDataFilter, NamedObject<"VxDataFilter">, "The query-by-example filter") \
    BmBase_REF(M, myBdDataContainer, NamedObject<"VxDataContainer">, "The current container") \
    BmBase_REF(M, myBdDataObject, NamedObject<"VxDataObject">, "The current data object") \
    BmBase_VAR(M, isBeingLazy, Bool, "The reference waits for its resolution") \
    BmBase_VAR(M, skipReference, Bool, "The base copies reference attributes itself") \
    BmBase_REF(M, myForms, Interface<ObjectQueue>, "The registered forms") \
    BmBase_REF(M, myFormBases, Interface<ObjectQueue>, "The registered form bases") \
    BmBase_REF(M, myMethods, Interface<ObjectDictionary>, "The method statuses") \
    BmBase_VAR(M, registerCount, Short, "Forms registered here and below") \
    BmBase_REF(M, myChildren, Interface<Collection>, "The child bases") \
    BmBase_REF(M, theParent, NamedObject<"BmBase">, "The parent base") \
    BmBase_REF(M, myReference, NamedObject<"VxReferenceDescriptor">, "The parent's reference this base follows") \
    BmBase_VAR(M, myReferenceCardinality, Long, "0 none, 1 object, 2 container") \
    BmBase_REF(M, myTransactionList, Interface<Collection>, "The bases of this master's transaction") \
    BmBase_REF(M, myMasterId, NamedObject<"BmBase">, "The transaction master") \
    BmBase_VAR(M, objectId, Text, "The class and the number") \
    BmBase_VAR(M, myObjectNr, Long, "The base's number") \
    M(method, init, autoId, "Initialises the base", BmBase_USE(init), InOut<Dispatch, "theBmObj">, \
      InOut<Dispatch, "parent">, In<Variant, "aReference">, Retval<Bool, "result">) \
    BmBase_GET(M, cleanup, Bool, "Removes the base when nothing uses it") \
    BmBase_GET(M, Id, Text, "The text for traces and the browser") \
    BmBase_GET(M, className, Text, "The class of the current object") \
    BmBase_GET(M, clusterName, Text, "The class's cluster") \
    BmBase_GET(M, getDescriptor, NamedObject<"VxDataDescriptor">, "The most derived descriptor") \
    BmBase_ATTR(M, isKeyAttribute, Bool, "Whether the attribute is part of the key") \
    BmBase_GET(M, hasCurrentObject, Bool, "Whether there is a current object") \
    BmBase_GET(M, hasContainer, Bool, "Whether there is a container") \
    BmBase_GET(M, getmode, Long, "The mode") \
    BmBase_GET(M, traceText, Text, "The end of the base's trace lines") \
    BmBase_GET(M, myParent, Dispatch, "The parent's business object, or the application") \
    BmBase_GET(M, theBaseReference, Dispatch, "The holder of this base") \
    M(method, addChild, autoId, "Adds a child", BmBase_USE(addChild), InOut<NamedObject<"BmBase">, "aChild">, \
      InOut<Text, "name">, Retval<Bool, "result">) \
    M(method, subChild, autoId, "Removes a child", BmBase_USE(subChild), InOut<NamedObject<"BmBase">, "aChild">) \
    BmBase_GET(M, dropChildren, Bool, "The children let go of their data") \
    M(method, notifyLazy, autoId, "Collects event bits", BmBase_USE(notifyLazy), InOut<Short, "eventType">) \
    M(method, setLazy, autoId, "Makes the base lazy", BmBase_USE(setLazy), OptionalInOut<Variant, "transitive">) \
    M(method, resetLazy, autoId, "Clears laziness", BmBase_USE(resetLazy), OptionalInOut<Variant, "transitive">) \
    BmBase_DO(M, checkReference, "Follows the parent's changed object") \
    BmBase_DO(M, resolveReference, "Resolves the reference now") \
    M(method, handleGetObjectError, autoId, "A failed object resolution", BmBase_USE(handleGetObjectError), \
      InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    M(method, handleGetContainerError, autoId, "A failed container resolution", BmBase_USE(handleGetContainerError), \
      InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    M(method, onIdle, autoId, "Idle-time entry", BmBase_USE(onIdle), InOut<Text, "commandType">) \
    M(method, doesReferenceExist, autoId, "Whether referenced objects exist", BmBase_USE(doesReferenceExist), \
      InOut<Text, "referenceName">, OptionalInOut<Variant, "selection">, Retval<Bool, "result">) \
    M(method, initNodeServer, autoId, "A new node server in front", BmBase_USE(initNodeServer), InOut<Text, "name">) \
    M(method, addNodeServer, autoId, "A node server in front", BmBase_USE(addNodeServer), In<Variant, "nodeServer">) \
    M(method, defineNodeByName, autoId, "Defines a child by class", BmBase_USE(defineNodeByName), \
      InOut<Text, "nodeName">, InOut<Text, "parent">, InOut<Text, "className">, Optional<Variant, "name">) \
    M(method, defineNodeByRef, autoId, "Defines a child by reference", BmBase_USE(defineNodeByRef), \
      InOut<Text, "nodeName">, InOut<Text, "parent">, InOut<Text, "referenceName">, Optional<Variant, "className">, \
      Optional<Variant, "name">) \
    M(method, getNode, autoId, "The business object of a node", BmBase_USE(getNode), InOut<Text, "name">, \
      Retval<Dispatch, "result">) \
    M(method, newNode, autoId, "Instantiates a node definition", BmBase_USE(newNode), InOut<Dispatch, "theNode">, \
      Retval<NamedObject<"BmBase">, "result">) \
    M(method, getNodeByName, autoId, "A child by class", BmBase_USE(getNodeByName), InOut<Text, "TheClassname">, \
      Optional<Variant, "name">, Retval<Dispatch, "result">) \
    M(method, getNodeByRef, autoId, "A child by reference", BmBase_USE(getNodeByRef), InOut<Text, "referenceName">, \
      In<Variant, "TheClassname">, Optional<Variant, "name">, Retval<Dispatch, "result">) \
    M(method, preRecurse, autoId, "Walks the tree parents first", BmBase_USE(preRecurse), InOut<Text, "method">, \
      InOut<Variant, "parameter">, Retval<Short, "result">) \
    M(method, postRecurse, autoId, "Walks the tree children first", BmBase_USE(postRecurse), InOut<Text, "method">, \
      InOut<Variant, "parameter">, Retval<Short, "result">) \
    M(method, setPosition, autoId, "Makes the object at the index the current one", BmBase_USE(setPosition), \
      InOut<Long, "index">, InOut<Variant, "realIndex">, Optional<Variant, "base">, Retval<Bool, "result">) \
    BmBase_GET(M, firstObject, Bool, "The first object") \
    BmBase_GET(M, nextObject, Bool, "The next object") \
    BmBase_GET(M, previousObject, Bool, "The previous object") \
    M(method, getIndex, autoId, "The position of the current object", BmBase_USE(getIndex), \
      In<Variant, "forceResolve">, Retval<Long, "result">) \
    BmBase_GET(M, setDefaultPosition, Bool, "Chooses the position in a new container") \
    M(method, setPositionByAttribute, autoId, "The first object with the value", BmBase_USE(setPositionByAttribute), \
      InOut<Text, "attributeName">, In<Variant, "value">, Retval<Bool, "result">) \
    M(method, getDebugInfo, autoId, "Writes the subtree's rows", BmBase_USE(getDebugInfo), InOut<Variant, "info">, \
      InOut<Text, "parent">, InOut<Short, "index">) \
    M(method, getDebugValues, autoId, "The value table of the info type", BmBase_USE(getDebugValues), \
      InOut<Short, "infoType">, Retval<Variant, "result">) \
    M(method, attachDataObject, autoId, "Makes the object the current one", BmBase_USE(attachDataObject), \
      InOut<NamedObject<"VxDataObject">, "aBdDataObject">, InOut<Bool, "updateParent">) \
    M(method, attachContainer, autoId, "Makes the container the current one", BmBase_USE(attachContainer), \
      InOut<NamedObject<"VxDataContainer">, "aBdDataContainer">) \
    BmBase_DO(M, objectAttached, "An object was attached") \
    BmBase_DO(M, containerAttached, "A container was attached") \
    M(method, dropObject, autoId, "Lets go of the current object", BmBase_USE(dropObject), \
      Optional<Variant, "have2dropChildren">, Retval<Bool, "result">) \
    BmBase_GET(M, dropContainer, Bool, "Lets go of the container") \
    M(method, drop, autoId, "Lets go of object, container and the children's data", BmBase_USE(drop), \
      Optional<Variant, "force">, Retval<Bool, "result">) \
    BmBase_DO(M, refresh, "Re-reads the subtree's data") \
    BmBase_DO(M, refreshAllReferences, "Every child checks its reference") \
    M(method, refreshAttributeReferences, autoId, "The children follow a changed attribute", \
      BmBase_USE(refreshAttributeReferences), InOut<Text, "changedAttribute">, Optional<Variant, "value">) \
    BmBase_DO(M, refillObject, "Re-reads the current object") \
    BmBase_GET(M, setParentAttributes, Bool, "Makes the parent match the reference") \
    BmBase_DO(M, updateReferencedAttributes, "Copies the parent's reference values") \
    BmBase_GET(M, isSetAttributeAllowed, Bool, "Whether attributes may be set") \
    M(method, setBmAttribute, autoId, "A form writes an attribute", BmBase_USE(setBmAttribute), \
      InOut<Text, "attributeName">, In<Variant, "value">, Optional<Variant, "refresh">) \
    M(method, checkAttribute, autoId, "Validates a value", BmBase_USE(checkAttribute), InOut<Text, "attributeName">, \
      In<Variant, "value">, Retval<Bool, "result">) \
    M(method, getNormalizedValue, autoId, "The value the attribute would hold", BmBase_USE(getNormalizedValue), \
      InOut<Text, "attributeName">, In<Variant, "value">, Retval<Variant, "result">) \
    M(method, willAttributeChange, autoId, "Whether the value changes the attribute", BmBase_USE(willAttributeChange), \
      InOut<Text, "attributeName">, In<Variant, "value">, Retval<Bool, "result">) \
    M(method, setAttribute, autoId, "Writes an attribute", BmBase_USE(setAttribute), InOut<Text, "attributeName">, \
      In<Variant, "value">, Optional<Variant, "refresh">) \
    BmBase_ATTR(M, getBmAttribute, Variant, "A form reads an attribute") \
    M(method, setAttributeNames, autoId, "Fixes the attribute ids", BmBase_USE(setAttributeNames), \
      In<Variant, "attributeNames">) \
    M(method, getAttributeIds, autoId, "The attribute ids of the names", BmBase_USE(getAttributeIds), \
      In<Variant, "attributeNames">, Retval<Variant, "result">) \
    M(method, setAttributeArray, autoId, "Sets attributes from an array", BmBase_USE(setAttributeArray), \
      In<Variant, "values">, Optional<Variant, "nameArray">) \
    M(method, getInfoAttributeArray, autoId, "Ids, statuses and values", BmBase_USE(getInfoAttributeArray), \
      InOut<Variant, "attrIds">, InOut<Variant, "attrStati">, InOut<Variant, "attrValues">) \
    M(method, getAttributeArray, autoId, "Values of the current object", BmBase_USE(getAttributeArray), \
      Optional<Variant, "nameArray">, Retval<Variant, "result">) \
    M(method, getAttributeArrayAt, autoId, "Values of an object of the container", BmBase_USE(getAttributeArrayAt), \
      InOut<Long, "index">, In<Variant, "nameArray">, OptionalInOut<Variant, "realIndex">, Retval<Variant, "result">) \
    M(method, getAttributeGrid, autoId, "Values of rows of the container", BmBase_USE(getAttributeGrid), \
      InOut<Long, "startIndex">, InOut<Long, "count">, In<Variant, "nameArray">, OptionalInOut<Variant, "realIndex">, \
      Optional<Variant, "base">, Retval<Variant, "result">) \
    M(method, getColumn, autoId, "Values of one attribute of the container", BmBase_USE(getColumn), \
      InOut<Text, "attributeName">, InOut<Long, "startIndex">, InOut<Long, "count">, InOut<Variant, "realIndex">, \
      Retval<Variant, "result">) \
    BmBase_ATTR(M, isAttributeChanged, Bool, "Whether the attribute changed") \
    BmBase_ATTR(M, isAttributeNull, Bool, "Whether the attribute is Null") \
    BmBase_ATTR(M, isAttributeBeforeImageNull, Bool, "Whether the value read was Null") \
    BmBase_ATTR(M, isAttributePreviousNull, Bool, "Whether the previous value was Null") \
    BmBase_ATTR(M, getAttribute, Variant, "The attribute of the current object") \
    BmBase_ATTR(M, getFilterAttribute, Text, "The filter's restriction") \
    M(method, getAttributeAt, autoId, "The attribute of an object of the container", BmBase_USE(getAttributeAt), \
      InOut<Text, "attributeName">, InOut<Long, "index">, InOut<Variant, "realIndex">, Retval<Variant, "result">) \
    BmBase_ATTR(M, getAttributePrevious, Variant, "The value before the last set") \
    BmBase_ATTR(M, getAttributeBeforeImage, Variant, "The value as read") \
    M(method, setBmObjectAttribute, autoId, "setBmAttribute of another object", BmBase_USE(setBmObjectAttribute), \
      InOut<Dispatch, "aBmObject">, InOut<Text, "attributeName">, In<Variant, "value">, Optional<Variant, "refresh">) \
    M(method, setAttributeStatus, autoId, "Sets an attribute's status", BmBase_USE(setAttributeStatus), \
      InOut<Text, "attributeName">, In<Long, "attributeStatus">) \
    M(method, addAttributeStatus, autoId, "Sets status bits", BmBase_USE(addAttributeStatus), \
      InOut<Text, "attributeName">, InOut<Long, "attributeStatus">) \
    M(method, subAttributeStatus, autoId, "Clears status bits", BmBase_USE(subAttributeStatus), \
      InOut<Text, "attributeName">, InOut<Long, "attributeStatus">) \
    BmBase_ATTR(M, getAttributeStatus, Long, "The status of an attribute or method") \
    M(method, hasAttributeStatus, autoId, "Whether the status has any of the bits", BmBase_USE(hasAttributeStatus), \
      InOut<Text, "attributeName">, In<Long, "attributeStatus">, Retval<Bool, "result">) \
    M(method, getMethodStatus, autoId, "The status of a method", BmBase_USE(getMethodStatus), \
      InOut<Text, "methodName">, Retval<Long, "result">) \
    M(method, addMethodStatus, autoId, "Sets method status bits", BmBase_USE(addMethodStatus), \
      InOut<Text, "methodName">, In<Long, "methodStatus">) \
    M(method, subMethodStatus, autoId, "Clears method status bits", BmBase_USE(subMethodStatus), \
      InOut<Text, "methodName">, In<Long, "methodStatus">) \
    BmBase_ATTR_DO(M, setValid, "Makes the attribute valid") \
    BmBase_ATTR_DO(M, setInvalid, "Makes the attribute invalid") \
    BmBase_ATTR(M, isValid, Bool, "Whether the attribute is valid") \
    M(method, enable, autoId, "Enables one or all attributes", BmBase_USE(enable), Optional<Variant, "attributeName">) \
    M(method, disable, autoId, "Disables one or all attributes", BmBase_USE(disable), Optional<Variant, "attributeName">) \
    BmBase_ATTR(M, isEnabled, Bool, "Whether the attribute is enabled") \
    M(method, evalProperty, autoId, "Answers an N_VB# property", BmBase_USE(evalProperty), \
      InOut<Text, "attributeName">, InOut<Text, "propName">, In<Variant, "value">, Retval<Variant, "result">) \
    M(method, addObjectProperty, autoId, "A run-time property of the object", BmBase_USE(addObjectProperty), \
      InOut<Text, "propertyName">, InOut<Text, "domainName">) \
    M(method, dropObjectProperty, autoId, "Drops a property of the object", BmBase_USE(dropObjectProperty), \
      InOut<Text, "propertyName">) \
    M(method, setObjectProperty, autoId, "Sets a property of the object", BmBase_USE(setObjectProperty), \
      InOut<Text, "propertyName">, In<Variant, "value">) \
    M(method, getObjectProperty, autoId, "A property of the object", BmBase_USE(getObjectProperty), \
      InOut<Text, "propertyName">, Retval<Variant, "result">) \
    M(method, addContainerProperty, autoId, "A run-time property of the container", BmBase_USE(addContainerProperty), \
      InOut<Text, "propertyName">, InOut<Text, "domainName">) \
    M(method, dropContainerProperty, autoId, "Drops a property of the container", BmBase_USE(dropContainerProperty), \
      InOut<Text, "propertyName">) \
    M(method, setContainerProperty, autoId, "Sets a property of the container", BmBase_USE(setContainerProperty), \
      InOut<Text, "propertyName">, In<Variant, "value">) \
    M(method, getContainerProperty, autoId, "A property of the container", BmBase_USE(getContainerProperty), \
      InOut<Text, "propertyName">, Retval<Variant, "result">) \
    M(method, getProperty, autoId, "A dictionary property of the attribute", BmBase_USE(getProperty), \
      InOut<Text, "attributeName">, InOut<Text, "propName">, Retval<Variant, "result">) \
    M(method, getProperties, autoId, "Dictionary properties of the attribute", BmBase_USE(getProperties), \
      InOut<Text, "attributeName">, In<Variant, "propNames">, Retval<Variant, "result">) \
    M(method, hasProperty, autoId, "Whether the attribute has the property", BmBase_USE(hasProperty), \
      InOut<Text, "attributeName">, InOut<Text, "propName">, Retval<Bool, "result">) \
    M(method, handleRegisteredEvents, autoId, "The hook for registered events", BmBase_USE(handleRegisteredEvents), \
      InOut<Short, "eventType">) \
    BmBase_DO(M, handleNotifications, "Hands the collected events over") \
    M(method, notifyAttributeChange, autoId, "Collects one change", BmBase_USE(notifyAttributeChange), \
      In<Short, "eventType">, InOut<Text, "attributeName">, Optional<Variant, "value">, \
      Optional<Variant, "attributeStatus">) \
    M(method, notifyDirect, autoId, "Delivers a notification at once", BmBase_USE(notifyDirect), \
      In<Short, "eventType">, Optional<Variant, "attributeName">, Optional<Variant, "value">, \
      Optional<Variant, "attributeStatus">) \
    M(method, registerNotify, autoId, "Registers a form", BmBase_USE(registerNotify), InOut<Dispatch, "Form">) \
    M(method, deRegisterNotify, autoId, "Removes a form", BmBase_USE(deRegisterNotify), InOut<Dispatch, "Form">) \
    M(method, formNotify, autoId, "The hook for a form's notification", BmBase_USE(formNotify), \
      InOut<Dispatch, "fBase">, InOut<Interface<BmNotify>, "eventData">, Retval<Bool, "result">) \
    M(method, handleAction, autoId, "Hands an action to the form base", BmBase_USE(handleAction), \
      InOut<Dispatch, "fBase">, InOut<Dispatch, "aBmObject">, In<Variant, "action">) \
    M(method, formEvent, autoId, "The hook for a form's event", BmBase_USE(formEvent), InOut<Dispatch, "fBase">, \
      InOut<Text, "eventName">, In<Variant, "arg1">, Optional<Variant, "arg2">, Retval<Bool, "result">) \
    M(method, userNotify, autoId, "The hook for a user event", BmBase_USE(userNotify), InOut<Dispatch, "fBase">, \
      InOut<Interface<BmNotify>, "eventData">) \
    M(method, doHandleError, autoId, "The hook for a form's error", BmBase_USE(doHandleError), \
      InOut<Dispatch, "fBase">, Retval<Bool, "result">) \
    M(method, getBlobAttribute, autoId, "The next chunk of a BLOB", BmBase_USE(getBlobAttribute), \
      InOut<Text, "attributeName">, InOut<Bool, "all">, Retval<Variant, "result">) \
    M(method, setBlobAttribute, autoId, "Adds a chunk to a BLOB", BmBase_USE(setBlobAttribute), \
      InOut<Text, "attributeName">, In<Variant, "value">) \
    BmBase_ATTR_DO(M, confirmBlobAttribute, "Completes a chunked write") \
    BmBase_ATTR_DO(M, cancelBlobAttribute, "Discards a chunked write") \
    M(method, getBlobAttributeToFile, autoId, "Writes a BLOB into a file", BmBase_USE(getBlobAttributeToFile), \
      InOut<Text, "attributeName">, InOut<Text, "filename">) \
    M(method, setBlobAttributeFromFile, autoId, "Reads a BLOB from a file", BmBase_USE(setBlobAttributeFromFile), \
      InOut<Text, "attributeName">, InOut<Text, "filename">) \
    BmBase_DO(M, beginTransaction, "Makes the base a master") \
    M(method, addToTransaction, autoId, "Puts a business object into the transaction", BmBase_USE(addToTransaction), \
      InOut<Dispatch, "bmObject">) \
    BmBase_GET(M, inTransaction, Bool, "Whether the base has a master") \
    BmBase_DO(M, pushTransaction, "Begins or nests a transaction") \
    BmBase_GET(M, popTransaction, Bool, "Confirms at the outermost level") \
    M(method, setMaster, autoId, "Makes the base a master or a member", BmBase_USE(setMaster), \
      InOut<NamedObject<"BmBase">, "theMaster">, Retval<Bool, "result">) \
    BmBase_GET(M, startTransactionGroup, NamedObject<"BmMaster">, "Opens or joins a transaction group") \
    M(method, stopTransactionGroup, autoId, "Lets go of a group token", BmBase_USE(stopTransactionGroup), \
      InOut<NamedObject<"BmMaster">, "obj">) \
    BmBase_GET(M, startSubTransactionGroup, NamedObject<"BmSubMaster">, "Starts a sub-transaction group") \
    M(method, stopSubTransactionGroup, autoId, "Lets go of a sub-group token", BmBase_USE(stopSubTransactionGroup), \
      InOut<NamedObject<"BmSubMaster">, "obj">) \
    BmBase_DO(M, clearMaster, "Takes the object from its master") \
    M(get, transactionBehavior, autoId, "The container's transaction behaviour", BmBase_USE(transactionBehavior), \
      Retval<Long, "value">) \
    M(put, transactionBehavior, autoId, "The container's transaction behaviour", BmBase_USE(transactionBehavior), \
      In<Long, "value">) \
    BmBase_DO(M, postCancel, "The clean-up after a cancel") \
    BmBase_GET(M, cancel, Bool, "Cancels the transaction") \
    BmBase_DO(M, checkMandatoryFields, "Marks mandatory attributes still Null") \
    BmBase_GET(M, preConfirm, Bool, "The check before a confirm") \
    BmBase_DO(M, postConfirm, "The clean-up after a confirm") \
    M(method, noConfirm, autoId, "The clean-up after a failed confirm", BmBase_USE(noConfirm), \
      In<Variant, "failedObject">, Retval<Bool, "result">) \
    BmBase_GET(M, confirm, Bool, "Confirms the master's transaction") \
    BmBase_GET(M, clone, Dispatch, "A business object of the same object") \
    BmBase_GET(M, cloneContainer, Dispatch, "A business object of the same container") \
    M(method, getObjectByAttribute, autoId, "The object with the attribute's value", BmBase_USE(getObjectByAttribute), \
      InOut<Text, "attributeName">, In<Variant, "value">) \
    M(method, getObjectByDataArray, autoId, "The object of the values", BmBase_USE(getObjectByDataArray), \
      In<Variant, "valueArray">, InOut<Variant, "nameArray">, OptionalInOut<Variant, "className">, \
      Retval<Bool, "result">) \
    M(method, getObjectById, autoId, "The object of the id", BmBase_USE(getObjectById), InOut<Text, "Id">, \
      Retval<Bool, "result">) \
    M(method, copyObject, autoId, "A copy of another object", BmBase_USE(copyObject), InOut<Dispatch, "aBmObject">) \
    M(method, newObject, autoId, "Makes a new object", BmBase_USE(newObject), Optional<Variant, "TheClassname">, \
      Retval<Bool, "result">) \
    BmBase_DO(M, insert, "Inserts the new object") \
    M(method, getObjectByKey, autoId, "The stored object of the key", BmBase_USE(getObjectByKey), \
      InOut<Bool, "replace">, Retval<Bool, "result">) \
    BmBase_DO(M, undelete, "Takes the deletion back") \
    BmBase_GET(M, isModified, Bool, "Whether the object is modified") \
    BmBase_GET(M, isDeleted, Bool, "Whether the object is deleted") \
    BmBase_DO(M, Delete, "Deletes the object") \
    BmBase_GET(M, getObject, NamedObject<"VxDataObject">, "The current data object") \
    M(method, getObjectWithLock, autoId, "The current data object, locked", BmBase_USE(getObjectWithLock), \
      InOut<Text, "lockDetails">, Retval<NamedObject<"VxDataObject">, "result">) \
    BmBase_GET(M, getContainerfromObject, NamedObject<"VxDataContainer">, "A container of the current object") \
    BmBase_GET(M, isNew, Bool, "Whether the object is new") \
    M(method, lockObject, autoId, "Locks the object", BmBase_USE(lockObject), InOut<Text, "repairArg">, \
      Retval<Long, "result">) \
    BmBase_GET(M, unlockObject, Long, "Unlocks the object") \
    BmBase_GET(M, isLocked, Bool, "Whether the object is locked") \
    BmBase_DO(M, fillWithNextFreeKey, "Gives the object the next free key") \
    M(method, hasAccess, autoId, "Whether the actions are allowed", BmBase_USE(hasAccess), InOut<Variant, "action">, \
      Retval<Bool, "result">) \
    M(method, checkAccess, autoId, "The access of an action", BmBase_USE(checkAccess), In<Variant, "action">, \
      Retval<NamedObject<"BmAccess">, "result">) \
    M(method, actionCall, autoId, "Runs an action", BmBase_USE(actionCall), InOut<Text, "action">) \
    BmBase_DO(M, doCancel, "The cancel action") \
    BmBase_DO(M, doConfirm, "The confirm action") \
    M(method, doNewObject, autoId, "The new-object action", BmBase_USE(doNewObject), Optional<Variant, "TheClassname">) \
    BmBase_DO(M, doEditObject, "The edit action") \
    BmBase_DO(M, doDelete, "The delete action") \
    BmBase_DO(M, doDropObject, "The drop action") \
    M(get, errorCount, autoId, "The number of errors", BmBase_USE(errorCount), Retval<Long, "value">) \
    M(put, errorCount, autoId, "The number of errors", BmBase_USE(errorCount), InOut<Long, "value">) \
    BmBase_DO(M, clearError, "Clears the errors") \
    M(method, addError, autoId, "Files an error; the number to raise", BmBase_USE(addError), InOut<Text, "Prefix">, \
      InOut<Long, "ErrNumber">, In<Variant, "arg1">, Optional<Variant, "arg2">, Optional<Variant, "arg3">, \
      Optional<Variant, "arg4">, Optional<Variant, "arg5">, Retval<Long, "result">) \
    BmBase_REPORT(M, reportInformation, "Reports an information") \
    BmBase_REPORT(M, reportWarning, "Reports a warning") \
    BmBase_REPORT(M, reportError, "Reports an error") \
    BmBase_DO(M, containerDelete, "Deletes every object of the container") \
    BmBase_GET(M, isContainerModified, Bool, "Whether the container changed") \
    M(method, fill, autoId, "Fills a new container", BmBase_USE(fill), Optional<Variant, "selection">, \
      Optional<Variant, "orderBy">, Optional<Variant, "className">) \
    M(method, doSelect, autoId, "Fills the container from a query", BmBase_USE(doSelect), InOut<Text, "selection">) \
    BmBase_GET(M, isContainerEmpty, Bool, "Whether the container is empty") \
    M(method, insertAt, autoId, "Inserts an object at a position", BmBase_USE(insertAt), InOut<Long, "index">, \
      Optional<Variant, "dataObject">) \
    M(method, removeAt, autoId, "Removes the object at a position", BmBase_USE(removeAt), InOut<Long, "index">) \
    BmBase_GET(M, getChunkSize, Long, "The container's scroll size") \
    M(method, setChunkSize, autoId, "Raises the container's scroll size", BmBase_USE(setChunkSize), \
      InOut<Long, "chunkSize">) \
    M(method, setReflectInserts, autoId, "Whether the container takes up inserts", BmBase_USE(setReflectInserts), \
      InOut<Bool, "reflectInserts">) \
    M(method, getIndexOf, autoId, "The position of a data object", BmBase_USE(getIndexOf), \
      InOut<NamedObject<"VxDataObject">, "obj">, In<Variant, "forceResolve">, Optional<Variant, "base">, \
      Retval<Long, "result">) \
    BmBase_GET(M, getOrderBy, NamedObject<"VxOrderBy">, "The container's order-by") \
    BmBase_GET(M, getSelection, NamedObject<"VxSelection">, "The container's selection") \
    BmBase_DO(M, refill, "Refreshes the container") \
    M(method, setSubsidiary, autoId, "Sets the subsidiary restriction", BmBase_USE(setSubsidiary), \
      InOut<Text, "subsidiary">) \
    M(method, getSize, autoId, "The number of objects from a position on", BmBase_USE(getSize), InOut<Long, "index">, \
      InOut<Long, "all">, Retval<Long, "result">) \
    BmBase_GET(M, getCalculatedSize, Long, "The exact number of objects") \
    BmBase_ATTR(M, getAvg, Variant, "The average of an attribute") \
    BmBase_ATTR(M, getMax, Variant, "The largest value of an attribute") \
    BmBase_ATTR(M, getMin, Variant, "The smallest value of an attribute") \
    BmBase_ATTR(M, getSum, Variant, "The sum of an attribute") \
    BmBase_ATTR(M, getCount, Long, "The count of an attribute") \
    BmBase_QUERY_DO(M, storeQuery, "Stores the container's query") \
    BmBase_QUERY_DO(M, storeContentIds, "Stores the ids of the container's objects") \
    BmBase_QUERY_DO(M, retrieveContainerByContentIds, "The container of stored ids") \
    BmBase_QUERY_DO(M, retrieveContainerByQuery, "The container of a stored query") \
    BmBase_QUERY_DO(M, deleteQuery, "Deletes what is stored under the id") \
    M(method, addFilterRelation, autoId, "Adds a relation to the filter", BmBase_USE(addFilterRelation), \
      InOut<Text, "attributeName">, InOut<Text, "relOper">, In<Variant, "value">, InOut<Bool, "orRelation">, \
      InOut<Long, "beginBrackets">, InOut<Long, "endBrackets">) \
    M(method, setFilterMode, autoId, "Switches filter mode", BmBase_USE(setFilterMode), InOut<Bool, "switchOn">, \
      Optional<Variant, "clear">, Optional<Variant, "aClassName">) \
    M(method, createFilter, autoId, "Makes the filter", BmBase_USE(createFilter), Optional<Variant, "className">) \
    M(method, addToFilter, autoId, "Sets an attribute of the filter", BmBase_USE(addToFilter), \
      InOut<Text, "attributeName">, In<Variant, "value">, In<Variant, "operator">, Optional<Variant, "refresh">, \
      Retval<Bool, "result">) \
    BmBase_GET(M, countFilterResult, Long, "The number of objects the filter selects") \
    BmBase_GET(M, doesFilterResultExist, Bool, "Whether the filter selects an object") \
    BmBase_DO(M, getFilterObject, "The filter's first object") \
    M(method, setFilterChunkSize, autoId, "The chunk size of containers of the filter", BmBase_USE(setFilterChunkSize), \
      InOut<Long, "chunkSize">) \
    BmBase_DO(M, getFilterResult, "The filter's result as the container") \
    BmBase_GET(M, checkForFilter, Bool, "Whether a filter is below") \
    M(method, buildFilterTree, autoId, "Appends this base's part of the filter tree", BmBase_USE(buildFilterTree), \
      InOut<Variant, "filterTree">, InOut<Short, "count">) \
    BmBase_DO(M, getFilterTreeResult, "The tree select as the container") \
    BmBase_DO(M, clearFilter, "Drops the filter") \
    M(method, addOrderingAttribute, autoId, "Orders future containers", BmBase_USE(addOrderingAttribute), \
      InOut<Text, "attributeName">, InOut<Bool, "ascend">) \
    BmBase_DO(M, clearOrdering, "Forgets the ordering") \
    M(method, addRestrictionToReference, autoId, "Restricts the container reference", \
      BmBase_USE(addRestrictionToReference), InOut<Text, "attributeName">, InOut<Text, "operator">, \
      InOut<Text, "value">) \
    BmBase_DO(M, clearRestrictionToReference, "Forgets the restriction") \
    M(method, getSortAndSelectResult, autoId, "The tree select over the bases as the container", \
      BmBase_USE(getSortAndSelectResult), InOut<Variant, "theTree">, Optional<Variant, "strSelect">)

// The holder through which a node definition points at a base.
#define BmBaseReference_MEMBERS(M) \
    M(get, aBmBase, autoId, "The base", QYX_BM_USE("BmBaseReference::aBmBase"), Retval<NamedObject<"BmBase">, "value">) \
    M(put, aBmBase, autoId, "The base", QYX_BM_USE("BmBaseReference::aBmBase"), In<NamedObject<"BmBase">, "value">) \
    M(putref, aBmBase, autoId, "The base", QYX_BM_USE("BmBaseReference::aBmBase"), In<NamedObject<"BmBase">, "value">)

// A transaction group: open while a reference to the token that opened it
// lives.
#define BmMaster_MEMBERS(M) \
    M(method, Id, autoId, "\"BmMaster\"", QYX_BM_USE("BmMaster::Id"), Retval<Text, "result">)

// A sub-transaction group: while it lives, its base is the active master.
#define BmSubMaster_MEMBERS(M) \
    M(method, Id, autoId, "\"BmSubMaster\"", QYX_BM_USE("BmSubMaster::Id"), Retval<Text, "result">) \
    M(method, init, autoId, "Makes the base the active master", QYX_BM_USE("BmSubMaster::init"), \
      InOut<NamedObject<"BmBase">, "theBmBase">, Retval<Bool, "result">)
// The access guard: while one lives, access checks are off.
#define BmAccess_MEMBERS(M) \
    M(method, Id, autoId, "\"BmAccess\"", QYX_BM_USE("BmAccess::Id"), Retval<Text, "result">)
// clang-format on

struct ErrorInfo;
// BmApp's newBmNotify returns this interface and freeBmNotify takes it back for reuse, so a client
// should not go on using a notification it has handed back. BmBase passes it by reference to
// formNotify and userNotify.
struct BmNotify;
// The type of BmApp's theTasks. That property has put and putref as well as get, so the queue
// behind it can be exchanged by a client.
struct BmOnIdle;
// The type of BmApp's theErrorStack and the result of its newErrorStack. Its getError in turn
// returns an ErrorInfo, which is declared with it here.
struct ErrorStack;
// The result type of BmApp's newBmTraceObject.
struct BmTraceObject;
// The result type of getBmApp in both hidden interfaces, which are expanded at the end of this
// group.
struct BmApp;

// Expanding a list here produces the enumeration, the interface struct and the InterfaceOfMember
// specialisation that memberUse looks up. For this line they are RegistrySettingsMember, with init
// as 0 and getString as 1, the struct RegistrySettings, and the link from the one to the other.
// The lines must stand inside this namespace, where the template is declared. QYX_BM_USE must
// still be defined at this point, because a list keeps the name unexpanded until it is used; that
// is why it is undefined only after the last interface.
QYX_BIZLAYER_INTERFACE(RegistrySettings, RegistrySettings_MEMBERS, IID_RegistrySettings, "Registry settings")
QYX_BIZLAYER_INTERFACE(IniFile, IniFile_MEMBERS, IID_IniFile, "An INI file")
QYX_BIZLAYER_INTERFACE(ObjectDictionary, ObjectDictionary_MEMBERS, IID_ObjectDictionary, "Objects under text keys")
QYX_BIZLAYER_INTERFACE(ObjectQueue, ObjectQueue_MEMBERS, IID_ObjectQueue, "Objects in order of arrival")
QYX_BIZLAYER_INTERFACE(Collection, Collection_MEMBERS, IID_Collection, "A collection of items")
QYX_BIZLAYER_INTERFACE(ErrorInfo, ErrorInfo_MEMBERS, IID_ErrorInfo, "An entry of an error stack")
QYX_BIZLAYER_INTERFACE(ErrorStack, ErrorStack_MEMBERS, IID_ErrorStack, "The errors of the application")
QYX_BIZLAYER_INTERFACE(BmTraceObject, BmTraceObject_MEMBERS, IID_BmTraceObject, "A trace object")
QYX_BIZLAYER_INTERFACE(BmNotify, BmNotify_MEMBERS, IID_BmNotify, "A change notification")
QYX_BIZLAYER_INTERFACE(BmOnIdle, BmOnIdle_MEMBERS, IID_BmOnIdle, "The idle task queue")
QYX_BIZLAYER_INTERFACE(LxDefault, LxDefault_MEMBERS, IID_LxDefault, "The default class factory")
QYX_BIZLAYER_INTERFACE(ApplicationInfo, ApplicationInfo_MEMBERS, IID_ApplicationInfo, "The application's information")
QYX_BIZLAYER_INTERFACE(BmApp, BmApp_MEMBERS, IID_BmApp, "The application object")
QYX_BIZLAYER_INTERFACE(BmBase, BmBase_MEMBERS, IID_BmBase, "The business-object base")
QYX_BIZLAYER_INTERFACE(BmBaseReference, BmBaseReference_MEMBERS, IID_BmBaseReference, "The holder of a base")
QYX_BIZLAYER_INTERFACE(BmMaster, BmMaster_MEMBERS, IID_BmMaster, "A transaction group")
QYX_BIZLAYER_INTERFACE(BmSubMaster, BmSubMaster_MEMBERS, IID_BmSubMaster, "A sub-transaction group")
QYX_BIZLAYER_INTERFACE(BmAccess, BmAccess_MEMBERS, IID_BmAccess, "The access guard of an action")
QYX_BIZLAYER_INTERFACE_NAMED(BmAppServerFace, "_BmAppServer", BmAppServerFace_MEMBERS, IID_BmAppServerFace,
                             "The application object of the process")
QYX_BIZLAYER_INTERFACE_NAMED(BmStartApplicationFace, "_BmStartApplication", BmStartApplicationFace_MEMBERS,
                             IID_BmStartApplicationFace, "A new application object")

// ---- Method statuses ----
// clang-format off
// {6462F2BC-627F-4D6B-92C7-8752D468D2F8}
inline constexpr GUID IID_BmMethod{0x6462F2BC, 0x627F, 0x4D6B, {0x92, 0xC7, 0x87, 0x52, 0xD4, 0x68, 0xD2, 0xF8}};
// The status record a base keeps for a name that has no attribute status
// (a button, a menu entry, an action, or any name without a current object).
#define BmMethod_MEMBERS(M) \
    M(get, methodName, autoId, "The method, button or attribute", QYX_BM_USE("BmMethod::methodName"), \
      Retval<Text, "value">) \
    M(put, methodName, autoId, "The method, button or attribute", QYX_BM_USE("BmMethod::methodName"), \
      In<Text, "value">) \
    M(get, methodStatus, autoId, "The status bits", QYX_BM_USE("BmMethod::methodStatus"), Retval<Long, "value">) \
    M(put, methodStatus, autoId, "The status bits", QYX_BM_USE("BmMethod::methodStatus"), In<Long, "value">) \
    M(get, methodDisableCount, autoId, "Kept for the application", QYX_BM_USE("BmMethod::methodDisableCount"), \
      Retval<Short, "value">) \
    M(put, methodDisableCount, autoId, "Kept for the application", QYX_BM_USE("BmMethod::methodDisableCount"), \
      In<Short, "value">) \
    M(method, Id, autoId, "The name", QYX_BM_USE("BmMethod::Id"), Retval<Text, "result">)
// clang-format on
QYX_BIZLAYER_INTERFACE(BmMethod, BmMethod_MEMBERS, IID_BmMethod, "The status of a method")
// ---- Node definitions and iterators ----
// clang-format off
// {EFD23803-4813-4918-B9B5-8AE1A4ACB017}
inline constexpr GUID IID_BmNodeDefinition{0xEFD23803, 0x4813, 0x4918, {0xB9, 0xB5, 0x8A, 0xE1, 0xA4, 0xAC, 0xB0, 0x17}};
// {29736C93-BB65-4DFA-9A38-DC8F8BF03DD0}
inline constexpr GUID IID_BmIterator{0x29736C93, 0xBB65, 0x4DFA, {0x9A, 0x38, 0xDC, 0x8F, 0x8B, 0xF0, 0x3D, 0xD0}};
// {C79056EE-D407-432C-AECA-1D67321C141F}
inline constexpr GUID IID_BmTreeIterator{0xC79056EE, 0xD407, 0x432C, {0xAE, 0xCA, 0x1D, 0x67, 0x32, 0x1C, 0x14, 0x1F}};
// Makes get and put for a text and traces both under BmNodeDefinition, the class name being fixed
// in the macro. nodeName, parentName, referenceName and uniqueName use it. className cannot, since
// it is a Variant and has a putref entry too, and pointer cannot, since it holds an object.
#define BmNodeDefinition_TEXT(M, name, help) \
    M(get, name, autoId, help, QYX_BM_USE("BmNodeDefinition::" #name), Retval<Text, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("BmNodeDefinition::" #name), In<Text, "value">)
// Describes a node of the tree apart from the base made from it: defineNodeByName and
// defineNodeByRef of BmBase take these same details, and newNode makes a base from a node. The
// empty texts carry meaning. An empty referenceName marks a child found by class, an empty
// parentName a top node, so neither should be filled with a placeholder. The definition refers to
// its base through pointer, a BmBaseReference whose own aBmBase can be assigned; reaching the base
// therefore takes two steps, first the holder and then its content.
#define BmNodeDefinition_MEMBERS(M) \
    BmNodeDefinition_TEXT(M, nodeName, "The node's name; its key in the node server") \
    BmNodeDefinition_TEXT(M, parentName, "The parent node; empty for a top node") \
    BmNodeDefinition_TEXT(M, referenceName, "The parent's reference; empty for a child by class") \
    M(get, className, autoId, "The class of the objects or of the reference", QYX_BM_USE("BmNodeDefinition::className"), \
      Retval<Variant, "value">) \
    M(put, className, autoId, "The class of the objects or of the reference", QYX_BM_USE("BmNodeDefinition::className"), \
      In<Variant, "value">) \
    M(putref, className, autoId, "The class of the objects or of the reference", \
      QYX_BM_USE("BmNodeDefinition::className"), In<Variant, "value">) \
    BmNodeDefinition_TEXT(M, uniqueName, "The base's name among the parent's children") \
    M(get, pointer, autoId, "The holder of the node's base", QYX_BM_USE("BmNodeDefinition::pointer"), \
      Retval<Interface<BmBaseReference>, "value">) \
    M(put, pointer, autoId, "The holder of the node's base", QYX_BM_USE("BmNodeDefinition::pointer"), \
      In<Interface<BmBaseReference>, "value">) \
    M(putref, pointer, autoId, "The holder of the node's base", QYX_BM_USE("BmNodeDefinition::pointer"), \
      In<Interface<BmBaseReference>, "value">) \
    M(method, Id, autoId, "The node's name", QYX_BM_USE("BmNodeDefinition::Id"), Retval<Text, "result">)
// The calls have an order: init names the business object whose container is walked,
// setAttributeNames fixes what getAttributeValues will read, firstObject starts and nextObject
// goes on. Both movements return a Bool, which a loop should test before it reads values. The
// iterator has a current object of its own in myBdDataObject, and because this property can be
// assigned, a client can also place it. There is no way back here; previousObject exists in
// BmTreeIterator and BmBase.
#define BmIterator_MEMBERS(M) \
    M(get, myBdDataObject, autoId, "The current object of the walk", QYX_BM_USE("BmIterator::myBdDataObject"), \
      Retval<NamedObject<"VxDataObject">, "value">) \
    M(put, myBdDataObject, autoId, "The current object of the walk", QYX_BM_USE("BmIterator::myBdDataObject"), \
      In<NamedObject<"VxDataObject">, "value">) \
    M(putref, myBdDataObject, autoId, "The current object of the walk", QYX_BM_USE("BmIterator::myBdDataObject"), \
      In<NamedObject<"VxDataObject">, "value">) \
    M(method, init, autoId, "The base whose container is walked", QYX_BM_USE("BmIterator::init"), \
      InOut<Dispatch, "aBmObject">) \
    M(method, setAttributeNames, autoId, "The attributes getAttributeValues reads", \
      QYX_BM_USE("BmIterator::setAttributeNames"), In<Variant, "attributeNames">) \
    M(method, getAttributeValues, autoId, "The values of the current object", QYX_BM_USE("BmIterator::getAttributeValues"), \
      Retval<Variant, "result">) \
    M(method, firstObject, autoId, "The first object", QYX_BM_USE("BmIterator::firstObject"), Retval<Bool, "result">) \
    M(method, nextObject, autoId, "The next object", QYX_BM_USE("BmIterator::nextObject"), Retval<Bool, "result">)
// Walks bases, where BmIterator walks the data objects of one container. init takes the root by
// reference, and Nothing stands for the whole tree; firstObject then starts the walk, and
// nextObject reaches a parent before its children. After a step, theBmBase is the base arrived at,
// depth its level, and theBmObject its business object. theBmObject is the one member here with a
// null trace name, so its errors reach the caller without a trace line, while those of the others
// are traced under BmTreeIterator.
#define BmTreeIterator_MEMBERS(M) \
    M(get, depth, autoId, "The level of the current base", QYX_BM_USE("BmTreeIterator::depth"), Retval<Short, "value">) \
    M(put, depth, autoId, "The level of the current base", QYX_BM_USE("BmTreeIterator::depth"), In<Short, "value">) \
    M(get, theBmBase, autoId, "The current base", QYX_BM_USE("BmTreeIterator::theBmBase"), \
      Retval<NamedObject<"BmBase">, "value">) \
    M(put, theBmBase, autoId, "The current base", QYX_BM_USE("BmTreeIterator::theBmBase"), \
      In<NamedObject<"BmBase">, "value">) \
    M(putref, theBmBase, autoId, "The current base", QYX_BM_USE("BmTreeIterator::theBmBase"), \
      In<NamedObject<"BmBase">, "value">) \
    M(method, theBmObject, autoId, "The business object of the current base", QYX_BM_USE(nullptr), \
      Retval<Dispatch, "result">) \
    M(method, init, autoId, "The root of the walk, Nothing for the whole tree", QYX_BM_USE("BmTreeIterator::init"), \
      InOut<Dispatch, "aBmObject">) \
    M(method, firstObject, autoId, "The first base", QYX_BM_USE("BmTreeIterator::firstObject"), Retval<Bool, "result">) \
    M(method, nextObject, autoId, "The next base, parents first", QYX_BM_USE("BmTreeIterator::nextObject"), \
      Retval<Bool, "result">) \
    M(method, previousObject, autoId, "The previous base", QYX_BM_USE("BmTreeIterator::previousObject"), \
      Retval<Bool, "result">)
// clang-format on
QYX_BIZLAYER_INTERFACE(BmNodeDefinition, BmNodeDefinition_MEMBERS, IID_BmNodeDefinition, "A node definition")
QYX_BIZLAYER_INTERFACE(BmIterator, BmIterator_MEMBERS, IID_BmIterator, "An iterator over a base's container")
QYX_BIZLAYER_INTERFACE(BmTreeIterator, BmTreeIterator_MEMBERS, IID_BmTreeIterator, "An iterator over the tree of bases")
// ---- Sort and select ----
// clang-format off
// {A6C0CCE6-F12E-4ACF-951D-9EF3FFE85FC2}
inline constexpr GUID IID_SortAndSelect{0xA6C0CCE6, 0xF12E, 0x4ACF, {0x95, 0x1D, 0x9E, 0xF3, 0xFF, 0xE8, 0x5F, 0xC2}};
// Search conditions and sort attributes over a tree of bases, stored under
// a text identifier. Its members have no error trap: its own errors are on
// the error stack when they reach the caller, others reach it unchanged.
#define SortAndSelect_BASE_ATTR InOut<NamedObject<"BmBase">, "base">, InOut<Text, "attr">
// SortAndSelect_BASE_ATTR stands for two parameters, base and attr, and its comma appears on
// expansion, so it belongs in the variadic part of an entry. In addCondition the pair is input; in
// getTreeCondition and getOrderByAttribute the caller supplies the index and gets the pair back,
// which by-reference passing allows. Mind the direction flag: addOrderByAttribute takes desc,
// getOrderByAttribute gives ascend, so a value read must be reversed before it is passed on.
// restore adds to the conditions already present instead of replacing them. init has to name the
// root first.
#define SortAndSelect_MEMBERS(M) \
    M(method, init, autoId, "Sets the root of the tree", QYX_BM_USE(nullptr), InOut<NamedObject<"BmBase">, "root">) \
    M(method, addCondition, autoId, "Appends a condition", QYX_BM_USE(nullptr), SortAndSelect_BASE_ATTR, \
      InOut<Short, "oper">, In<Variant, "value">) \
    M(method, getConditionCount, autoId, "The number of conditions of the base's attribute", QYX_BM_USE(nullptr), \
      SortAndSelect_BASE_ATTR, Retval<Short, "result">) \
    M(method, getCondition, autoId, "The operator and value of a condition of the base's attribute", \
      QYX_BM_USE(nullptr), SortAndSelect_BASE_ATTR, InOut<Short, "index">, InOut<Short, "oper">, \
      InOut<Variant, "value">) \
    M(method, removeCondition, autoId, "Removes a condition of the base's attribute", QYX_BM_USE(nullptr), \
      SortAndSelect_BASE_ATTR, InOut<Short, "index">) \
    M(method, getTreeConditionCount, autoId, "The number of conditions of the tree", QYX_BM_USE(nullptr), \
      Retval<Short, "result">) \
    M(method, getTreeCondition, autoId, "A condition of the tree", QYX_BM_USE(nullptr), InOut<Short, "index">, \
      SortAndSelect_BASE_ATTR, InOut<Short, "oper">, InOut<Variant, "value">) \
    M(method, addOrderByAttribute, autoId, "Appends a sort attribute", QYX_BM_USE(nullptr), SortAndSelect_BASE_ATTR, \
      Optional<Variant, "desc">) \
    M(method, getOrderByCount, autoId, "The number of sort attributes", QYX_BM_USE(nullptr), Retval<Short, "result">) \
    M(method, getOrderByAttribute, autoId, "A sort attribute", QYX_BM_USE(nullptr), InOut<Short, "index">, \
      SortAndSelect_BASE_ATTR, InOut<Bool, "ascend">) \
    M(method, removeOrderByAttribute, autoId, "Removes a sort attribute", QYX_BM_USE(nullptr), InOut<Short, "index">) \
    M(method, store, autoId, "Stores conditions and sort attributes under the identifier", QYX_BM_USE(nullptr), \
      InOut<Text, "Id">) \
    M(method, Delete, autoId, "Deletes what is stored under the identifier", QYX_BM_USE(nullptr), InOut<Text, "Id">) \
    M(method, restore, autoId, "Adds what is stored under the identifier", QYX_BM_USE(nullptr), InOut<Text, "Id">) \
    M(method, doSortAndSelect, autoId, "Runs conditions and sort attributes over the tree", QYX_BM_USE(nullptr)) \
    M(method, checkAttributes, autoId, "Whether the base belongs to the tree and has every named attribute", \
      QYX_BM_USE(nullptr), InOut<NamedObject<"BmBase">, "base">, In<Variant, "attr">, Retval<Bool, "result">)
// clang-format on
QYX_BIZLAYER_INTERFACE(SortAndSelect, SortAndSelect_MEMBERS, IID_SortAndSelect,
                       "Conditions and sort attributes over a tree of bases")

// ---- Stored variants and tailoring ----
// clang-format off
// {5440045A-8CFE-4BA2-92CF-3A7F2C000EB7}
inline constexpr GUID IID_StoreVariants{0x5440045A, 0x8CFE, 0x4BA2, {0x92, 0xCF, 0x3A, 0x7F, 0x2C, 0x00, 0x0E, 0xB7}};
// {99D71E0E-E162-458C-B006-6A8FB217B4A2}
inline constexpr GUID IID_BmTailor{0x99D71E0E, 0xE162, 0x458C, {0xB0, 0x06, 0x6A, 0x8F, 0xB2, 0x17, 0xB4, 0xA2}};
// Values kept in the framework's table of variants by number. Its members
// have no error trap: a failure reaches the caller with its number.
#define StoreVariants_MEMBERS(M) \
    M(get, myBmObject, autoId, "The business object through which the rows are read and written", QYX_BM_USE(nullptr), \
      Retval<NamedObject<"BmDefault">, "value">) \
    M(put, myBmObject, autoId, "The business object through which the rows are read and written", QYX_BM_USE(nullptr), \
      In<NamedObject<"BmDefault">, "value">) \
    M(putref, myBmObject, autoId, "The business object through which the rows are read and written", \
      QYX_BM_USE(nullptr), In<NamedObject<"BmDefault">, "value">) \
    M(method, store, autoId, "Stores the value under a new id; the id", QYX_BM_USE(nullptr), In<Variant, "value">, \
      Retval<Long, "result">) \
    M(method, restore, autoId, "Reads the value stored under the id", QYX_BM_USE(nullptr), InOut<Long, "Id">, \
      InOut<Variant, "value">) \
    M(method, Delete, autoId, "Deletes the rows of the id in the storage object's transaction", QYX_BM_USE(nullptr), \
      InOut<Long, "Id">) \
    M(method, storeSelectId, autoId, "Stores a select id; its id", QYX_BM_USE(nullptr), InOut<Text, "selectid">, \
      Retval<Long, "result">) \
    M(method, findSelectId, autoId, "The number of stored select ids equal to the text; the last one's id", \
      QYX_BM_USE(nullptr), InOut<Text, "str">, InOut<Long, "Id">, Retval<Short, "result">)
// The form variants of the application and the login, read through the
// object server's session; no error trap of its own.
#define BmTailor_MEMBERS(M) \
    M(method, getTailoredForms, autoId, "The variants of the form: attribute first, row second; Null without rows", \
      QYX_BM_USE(nullptr), InOut<Text, "formName">, Retval<Variant, "result">)
// clang-format on
QYX_BIZLAYER_INTERFACE(StoreVariants, StoreVariants_MEMBERS, IID_StoreVariants, "Values stored by number")
QYX_BIZLAYER_INTERFACE(BmTailor, BmTailor_MEMBERS, IID_BmTailor, "The tailored variants of a form")

#undef QYX_BM_USE

}  // namespace qyx::bizlayer
#include "bizlayer/facade_interfaces.h"
