/*
 * Converts the BmBase interface of a type-library text into Visual Basic declarations and encodes
 * them for the data file. makeDataFile has the text parsed, takes the first dual or dispatch
 * interface of that name and hands it to baseClassSource, which turns its members into lines in
 * library order. The small helpers each build one piece of a line, such as a type, an argument or
 * a description. The substitution comes last, over the finished text.
 */
#include "classmover/data_file.h"

#include <unordered_set>

#include "automation/members.h"
#include "automation/variant.h"

namespace qyx::classmover {

namespace {

using automation::MemberDescription;
using automation::MemberKind;
using automation::ParamDescription;

// The tables pair by position, and decoding is the same lookup with their roles swapped. That
// works only while both hold the same 62 characters, each once; a repeated one would make two
// letters encode alike.
constexpr std::string_view plainCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view codeCharacters = "fuD24axgh5Cn0Xk8LsFy1ZQHYiBbIveTlmErjAP9dV7R3OKMJqzUGtoWNS6cwp";
static_assert(plainCharacters.size() == 62 && codeCharacters.size() == 62);

// Characters outside the from table, such as spaces, quotes, CR and LF, pass unchanged, so the
// encoded text keeps its lines.
std::string substitute(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out(text);
    for (char& c : out) {
        const std::size_t at = from.find(c);
        if (c != '\0' && at != std::string_view::npos) c = to[at];
    }
    return out;
}

// The capital after the prefix is required: myName matches my, while mystery and plain my do not.
bool startsWithWord(std::string_view name, std::string_view prefix)
{
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           name[prefix.size()] >= 'A' && name[prefix.size()] <= 'Z';
}

// Public variables of the base: the my* and the* properties.
bool isField(std::string_view name) { return startsWithWord(name, "my") || startsWithWord(name, "the"); }

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string typeName(const ParamDescription& p)
{
    using namespace automation;
    // The mask drops the array and by-reference flags, so an array yields its element type; the
    // callers add the parentheses.
    const VARTYPE base = p.vt & VT_TYPEMASK;
    std::string name;
    switch (base) {
    case VT_I2: name = "Integer"; break;
    case VT_I4:
    case VT_ERROR:
        // An enumeration travels as a Long and keeps its name.
        name = p.typeName.empty() || lower(p.typeName) == "long" || lower(p.typeName) == "int" ? "Long" : p.typeName;
        break;
    case VT_R4: name = "Single"; break;
    case VT_R8: name = "Double"; break;
    case VT_CY: name = "Currency"; break;
    case VT_DATE: name = "Date"; break;
    case VT_BSTR: name = "String"; break;
    case VT_DISPATCH: name = p.typeName.empty() || p.typeName == "IDispatch" ? "Object" : p.typeName; break;
    case VT_BOOL: name = "Boolean"; break;
    case VT_VARIANT: name = "Variant"; break;
    case VT_UNKNOWN: name = "IUnknown"; break;
    case VT_UI1: name = "Byte"; break;
    default: name = p.typeName.empty() ? "Variant" : p.typeName;
    }
    return name;
}

bool isArray(const ParamDescription& p) { return (p.vt & VT_ARRAY) != 0; }

// Visual Basic passes by reference unless told otherwise, so only arguments without the out flag
// get ByVal. An optional input string key gives Optional ByVal key As String; an output array ids
// of Longs gives ids() As Long.
std::string argument(const ParamDescription& p)
{
    std::string out;
    if (p.flags & automation::paramOptional) out += "Optional ";
    if ((p.flags & automation::paramOut) == 0) out += "ByVal ";
    out += p.name;
    if (isArray(p)) out += "()";
    out += " As " + typeName(p);
    return out;
}

const ParamDescription* returned(const MemberDescription& m)
{
    for (const ParamDescription& p : m.params) {
        if (p.flags & automation::paramRetval) return &p;
    }
    return nullptr;
}

std::string argumentList(const MemberDescription& m)
{
    std::string out;
    for (const ParamDescription& p : m.params) {
        // The retval becomes the As clause of the declaration instead of an argument.
        if (p.flags & automation::paramRetval) continue;
        if (!out.empty()) out += ", ";
        out += argument(p);
    }
    return out;
}

std::string asType(const ParamDescription& p) { return " As " + typeName(p) + (isArray(p) ? "()" : ""); }

// A help text inside one line: line breaks become the four characters
// \r\n, which the script turns back into comment lines.
std::string oneLine(std::string_view help)
{
    std::string out;
    for (std::size_t i = 0; i < help.size(); ++i) {
        // A CR LF pair counts as one break: the index moves on to the LF, which then writes the
        // escape. A lone CR or LF writes one too.
        if (help[i] == '\r' && i + 1 < help.size() && help[i + 1] == '\n') ++i;
        if (help[i] == '\r' || help[i] == '\n') out += "\\r\\n";
        else out += help[i];
    }
    return out;
}

std::string quotedDescription(std::string_view help)
{
    std::string out;
    for (char c : oneLine(help)) {
        out += c;
        // A quote inside a Visual Basic string is written twice, so say "no" becomes say ""no"".
        if (c == '"') out += '"';
    }
    return out;
}

constexpr std::string_view nonVirtual = "Non-Virtual";

}  // namespace

std::string baseClassSource(const automation::TypeDescription& base)
{
    std::string out;
    std::unordered_set<std::string> fields, described;
    auto line = [&](const std::string& text) { out += text + "\r\n"; };
    auto describe = [&](const MemberDescription& m) {
        // The name is inserted last, after the help tests, so a get without help does not use up
        // the one description line that its let may still supply.
        if (m.help.empty() || m.help == nonVirtual || !described.insert(m.name).second) return;
        line("Attribute " + m.name + ".VB_Description = \"" + quotedDescription(m.help) + "\"");
    };
    auto marked = [](const MemberDescription& m) { return m.help == nonVirtual ? " ' " + std::string(nonVirtual) : ""; };

    for (const MemberDescription& m : base.members) {
        const ParamDescription* result = returned(m);
        if (m.kind == MemberKind::method) {
            if (result != nullptr)
                line("Public Function " + m.name + "(" + argumentList(m) + ")" + asType(*result) + marked(m));
            else
                line("Public Sub " + m.name + "(" + argumentList(m) + ")" + marked(m));
            describe(m);
            continue;
        }
        if (isField(m.name)) {
            // A get and its put share one variable, so whichever comes first declares it and the
            // later one is skipped.
            if (!fields.insert(m.name).second) continue;
            // The variable's type: the get's result, else the value put.
            const ParamDescription* value = result;
            // A put without a retval carries the new value as its last parameter, after any index
            // arguments.
            if (value == nullptr && !m.params.empty()) value = &m.params.back();
            std::string declaration = "Public " + m.name + (value != nullptr ? asType(*value) : " As Variant");
            if (!m.help.empty()) declaration += " ' " + oneLine(m.help);
            line(declaration);
            continue;
        }
        const char* kind = m.kind == MemberKind::get ? "Get" : m.kind == MemberKind::put ? "Let" : "Set";
        std::string declaration = std::string("Public Property ") + kind + " " + m.name + "(" + argumentList(m) + ")";
        if (result != nullptr) declaration += asType(*result);
        line(declaration + marked(m));
        describe(m);
    }
    return out;
}

std::string encodeDataText(std::string_view plain) { return substitute(plain, plainCharacters, codeCharacters); }

std::string decodeDataText(std::string_view encoded) { return substitute(encoded, codeCharacters, plainCharacters); }

std::optional<DataFile> makeDataFile(std::string_view typeLibraryText)
{
    const std::optional<automation::TypeLibraryDescription> library = automation::readTypeLibraryText(typeLibraryText);
    if (!library) return std::nullopt;
    for (const automation::TypeDescription& t : library->types) {
        if (t.name != "BmBase") continue;
        if (t.kind != automation::TypeKind::dual && t.kind != automation::TypeKind::dispatch) continue;
        return DataFile{encodeDataText(baseClassSource(t)), false};
    }
    return DataFile{{}, true};
}

}  // namespace qyx::classmover
