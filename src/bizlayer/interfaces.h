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
#define QYX_BIZLAYER_MEMBER_TAG_get(name) get_##name
#define QYX_BIZLAYER_MEMBER_TAG_put(name) put_##name
#define QYX_BIZLAYER_MEMBER_TAG_putref(name) putref_##name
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
    return InterfaceOfMember<MemberId>::type::memberUsers()[static_cast<std::size_t>(member)];
}

struct ObjectDictionary;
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
// clang-format on

QYX_BIZLAYER_INTERFACE(RegistrySettings, RegistrySettings_MEMBERS, IID_RegistrySettings, "Registry settings")
QYX_BIZLAYER_INTERFACE(IniFile, IniFile_MEMBERS, IID_IniFile, "An INI file")
QYX_BIZLAYER_INTERFACE(ObjectDictionary, ObjectDictionary_MEMBERS, IID_ObjectDictionary, "Objects under text keys")
QYX_BIZLAYER_INTERFACE(ObjectQueue, ObjectQueue_MEMBERS, IID_ObjectQueue, "Objects in order of arrival")
QYX_BIZLAYER_INTERFACE(Collection, Collection_MEMBERS, IID_Collection, "A collection of items")

#undef QYX_BM_USE

}  // namespace qyx::bizlayer
