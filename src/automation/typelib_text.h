// The type-library text: a line format of this layer that describes a type
// library whole (library, enumerations with constants and help strings,
// interfaces with members and parameters, classes). The writer makes it from
// the compiled-in tables, the reader reads it back; a module's TYPELIB
// resource holds it, and so can a file.
//
//   library <name> <libid> <major>.<minor> <lcid> "<help>"
//   enum <name> "<help>"
//     const <name> <value> "<help>"
//   interface <name> <iid> dual|dispatch <flags> "<help>"
//     member <slot> <dispid> <kind> <name> "<help>"
//       param <flags> <vartype> <typename> <name>
//   class <name> <clsid> <flags> <default interface> "<help>"
//
// Flags are words joined by "," ("-" for none); a dispatch-only member's slot
// is -1. Texts in quotes escape '"' and '\' with '\'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/typeinfo.h"

namespace qyx::automation {

struct ParamDescription {
    std::string name;
    VARTYPE vt = VT_EMPTY;
    std::uint8_t flags = 0;
    std::string typeName;
    friend bool operator==(const ParamDescription&, const ParamDescription&) = default;
};

struct MemberDescription {
    std::int32_t slot = -1;
    DISPID dispid = 0;
    MemberKind kind = MemberKind::method;
    std::string name;
    std::string help;
    std::vector<ParamDescription> params;
    friend bool operator==(const MemberDescription&, const MemberDescription&) = default;
};

struct ConstantDescription {
    std::string name;
    std::int32_t value = 0;
    std::string help;
    friend bool operator==(const ConstantDescription&, const ConstantDescription&) = default;
};

struct TypeDescription {
    TypeKind kind = TypeKind::enumeration;
    std::string name;
    GUID id{};
    std::uint16_t flags = 0;
    std::string help;
    std::vector<ConstantDescription> constants;
    std::vector<MemberDescription> members;
    std::string defaultInterface;
    friend bool operator==(const TypeDescription&, const TypeDescription&) = default;
};

struct TypeLibraryDescription {
    std::string name;
    GUID libid{};
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    LCID lcid = 0;
    std::string help;
    std::vector<TypeDescription> types;
    friend bool operator==(const TypeLibraryDescription&, const TypeLibraryDescription&) = default;
};

// The description of compiled-in tables.
TypeLibraryDescription describeTypeLibrary(const TypeLibraryInfo& library);
std::string writeTypeLibraryText(const TypeLibraryDescription& library);
// Nothing for a text that is not of the format.
std::optional<TypeLibraryDescription> readTypeLibraryText(std::string_view text);
// A loaded description is accepted only when it equals the compiled-in
// tables: dispatching by the slots of a differing one would call the wrong
// member.
bool matchesCompiledTables(std::string_view text, const TypeLibraryInfo& library);
// The library of a loaded text (a TYPELIB resource, a file's contents): the
// compiled-in tables when the text equals them, whose thunks every Invoke
// runs through; E_FAIL for any other text.
HRESULT loadTypeLibraryText(std::string_view text, const TypeLibraryInfo& compiled, ITypeLib** library) noexcept;

}  // namespace qyx::automation
