/*
 * Turns compiled-in type tables into a plain description, writes a description as text, and parses
 * such text back. Descriptions are the meeting point: a loaded text is parsed into one and
 * compared with the one made from the tables. Loading uses the text only for that check; on a
 * match the library object is built over the compiled-in tables and the parsed copy is dropped.
 * Writer and reader must change together, since the reader counts the words of a line and takes
 * them by position.
 */
#include "automation/typelib_text.h"

#include <charconv>
#include <new>

namespace qyx::automation {

namespace {

struct FlagName {
    std::uint16_t bit;
    std::string_view name;
};
constexpr FlagName typeFlagNames[] = {
    {typeFlagHidden, "hidden"},
    {typeFlagDual, "dual"},
    {typeFlagOleAutomation, "oleautomation"},
    {typeFlagCanCreate, "cancreate"},
};
constexpr FlagName paramFlagNames[] = {
    {paramIn, "in"},
    {paramOut, "out"},
    {paramRetval, "retval"},
    {paramOptional, "optional"},
};
// Kinds are matched as whole values when written, but read back through flagsOf, which ORs them;
// the reader therefore refuses lists of kinds.
constexpr FlagName kindNames[] = {
    {static_cast<std::uint16_t>(MemberKind::method), "method"},
    {static_cast<std::uint16_t>(MemberKind::get), "get"},
    {static_cast<std::uint16_t>(MemberKind::put), "put"},
    {static_cast<std::uint16_t>(MemberKind::putref), "putref"},
};

// Words come out in table order, and a bit with no entry in `names` leaves no trace. Hidden and
// dual together give "hidden,dual"; zero gives "-", which keeps the word count of the line fixed.
template <std::size_t N>
std::string flagsText(std::uint16_t flags, const FlagName (&names)[N])
{
    std::string text;
    for (const FlagName& f : names) {
        if ((flags & f.bit) == 0) continue;
        if (!text.empty()) text += ',';
        text += f.name;
    }
    return text.empty() ? "-" : text;
}

// The reverse of flagsText, with the words in any order. For "in,optional" the first pass takes
// "in" and leaves "optional"; the second finds no comma and ends the loop with both bits set.
template <std::size_t N>
std::optional<std::uint16_t> flagsOf(std::string_view text, const FlagName (&names)[N])
{
    std::uint16_t flags = 0;
    if (text == "-") return flags;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view word = text.substr(0, comma);
        bool known = false;
        for (const FlagName& f : names) {
            if (f.name == word) {
                flags |= f.bit;
                known = true;
            }
        }
        if (!known) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // A comma must be followed by a word. Without this test, "in," would leave an empty rest,
        // end the loop and pass as "in".
        if (text.empty()) return std::nullopt;
    }
    return flags;
}

// A backslash goes before each quote and backslash, so that wordsOf can tell a quote inside the
// text from the closing one.
std::string quoted(std::string_view text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + '"';
}

std::string kindText(MemberKind kind)
{
    for (const FlagName& k : kindNames)
        if (k.bit == static_cast<std::uint16_t>(kind)) return std::string(k.name);
    return "method";
}

// The words of a line; a quoted text is one word (without its quotes).
std::optional<std::vector<std::string>> wordsOf(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        // A quoted word is pushed even when it is empty, so an empty help string still counts as a
        // word.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\') {
                    if (i == line.size()) return std::nullopt;
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < line.size() && line[i] != ' ') word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Accepts a number only when it takes up the whole text and fits in T: "12x" leaves "x" over, and
// 65536 does not fit a 16-bit field. from_chars skips no spaces and takes no leading plus sign.
template <class T>
bool numberOf(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

}  // namespace

// Copies the strings, so the result does not depend on the tables' lifetime. The order of types,
// constants, members and parameters is kept, and counts in the later comparison.
TypeLibraryDescription describeTypeLibrary(const TypeLibraryInfo& library)
{
    TypeLibraryDescription d;
    d.name = library.name;
    d.libid = *library.libid;
    d.major = library.major;
    d.minor = library.minor;
    d.lcid = library.lcid;
    d.help = library.help;
    for (const TypeEntry& entry : library.types) {
        TypeDescription t;
        t.kind = entry.kind;
        if (entry.enumeration != nullptr) {
            t.name = entry.enumeration->name;
            t.help = entry.enumeration->help;
            for (const ConstantInfo& c : entry.enumeration->constants)
                t.constants.push_back({std::string(c.name), c.value, std::string(c.help)});
        } else if (entry.interface != nullptr) {
            const InterfaceInfo& i = *entry.interface;
            t.name = i.name;
            t.id = *i.iid;
            t.flags = i.flags;
            t.help = i.help;
            for (std::size_t k = 0; k < i.members.size(); ++k) {
                const MemberInfo& m = i.members[k];
                MemberDescription md;
                // The member's place in the early-bound table, after the seven slots of IUnknown
                // and IDispatch: the third member (k = 2) of a dual interface gets 9. GetFuncDesc
                // gives the same place in bytes.
                md.slot = i.isDual() ? static_cast<std::int32_t>(7 + k) : -1;
                md.dispid = i.dispids[k];
                md.kind = m.kind;
                md.name = m.name;
                md.help = m.help;
                for (const ParamInfo& p : m.params)
                    md.params.push_back({std::string(p.name), p.vt, p.flags, std::string(p.typeName)});
                t.members.push_back(std::move(md));
            }
        } else {
            const ClassInfo& c = *entry.coclass;
            t.name = c.name;
            t.id = *c.clsid;
            t.flags = c.flags;
            t.help = c.help;
            if (c.defaultInterface != nullptr) t.defaultInterface = c.defaultInterface->name;
        }
        d.types.push_back(std::move(t));
    }
    return d;
}

// Child lines are written right after their parent, because the reader attaches them to the latest
// one. The indentation carries no meaning; the reader skips spaces.
std::string writeTypeLibraryText(const TypeLibraryDescription& library)
{
    std::string text = "library " + library.name + ' ' + guidToText(library.libid) + ' ' +
                       std::to_string(library.major) + '.' + std::to_string(library.minor) + ' ' +
                       std::to_string(library.lcid) + ' ' + quoted(library.help) + '\n';
    for (const TypeDescription& t : library.types) {
        switch (t.kind) {
        case TypeKind::enumeration:
            text += "enum " + t.name + ' ' + quoted(t.help) + '\n';
            for (const ConstantDescription& c : t.constants)
                text += "  const " + c.name + ' ' + std::to_string(c.value) + ' ' + quoted(c.help) + '\n';
            break;
        case TypeKind::dispatch:
        case TypeKind::dual:
            text += "interface " + t.name + ' ' + guidToText(t.id) + ' ' +
                    (t.kind == TypeKind::dual ? "dual " : "dispatch ") + flagsText(t.flags, typeFlagNames) + ' ' +
                    quoted(t.help) + '\n';
            for (const MemberDescription& m : t.members) {
                text += "  member " + std::to_string(m.slot) + ' ' + std::to_string(m.dispid) + ' ' +
                        kindText(m.kind) + ' ' + m.name + ' ' + quoted(m.help) + '\n';
                for (const ParamDescription& p : m.params)
                    text += "    param " + flagsText(p.flags, paramFlagNames) + ' ' + std::to_string(p.vt) + ' ' +
                            p.typeName + ' ' + p.name + '\n';
            }
            break;
        case TypeKind::coclass:
            // The "-" holds the place of a missing default interface, so the line still has six
            // words.
            text += "class " + t.name + ' ' + guidToText(t.id) + ' ' + flagsText(t.flags, typeFlagNames) + ' ' +
                    (t.defaultInterface.empty() ? "-" : t.defaultInterface) + ' ' + quoted(t.help) + '\n';
            break;
        }
    }
    return text;
}

// Reads line by line, with the description built so far as the context: a const or member goes to
// the last type, a param to that type's last member. A line that does not fit fails the whole
// text, so a partial description is never returned.
std::optional<TypeLibraryDescription> readTypeLibraryText(std::string_view text)
{
    TypeLibraryDescription library;
    bool haveLibrary = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lets text with CR LF line ends read the same as text with LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto parsed = wordsOf(line);
        if (!parsed) return std::nullopt;
        const std::vector<std::string>& w = *parsed;
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "library") {
            if (haveLibrary || w.size() != 6) return std::nullopt;
            const auto libid = guidFromText(w[2]);
            const std::size_t dot = w[3].find('.');
            if (!libid || dot == std::string::npos) return std::nullopt;
            // "1.10" splits into major 1 and minor 10. "1.2.3" fails, because numberOf will not
            // leave ".3" unread.
            if (!numberOf(std::string_view(w[3]).substr(0, dot), library.major) ||
                !numberOf(std::string_view(w[3]).substr(dot + 1), library.minor) || !numberOf(w[4], library.lcid))
                return std::nullopt;
            library.name = w[1];
            library.libid = *libid;
            library.help = w[5];
            haveLibrary = true;
            continue;
        }
        if (!haveLibrary) return std::nullopt;
        if (key == "enum") {
            if (w.size() != 3) return std::nullopt;
            TypeDescription t;
            t.kind = TypeKind::enumeration;
            t.name = w[1];
            t.help = w[2];
            library.types.push_back(std::move(t));
        } else if (key == "const") {
            // A constant belongs to the type read last, so it must come before the next type's
            // line.
            if (w.size() != 4 || library.types.empty() || library.types.back().kind != TypeKind::enumeration)
                return std::nullopt;
            ConstantDescription c;
            c.name = w[1];
            if (!numberOf(w[2], c.value)) return std::nullopt;
            c.help = w[3];
            library.types.back().constants.push_back(std::move(c));
        } else if (key == "interface") {
            if (w.size() != 6) return std::nullopt;
            TypeDescription t;
            const auto iid = guidFromText(w[2]);
            const auto flags = flagsOf(w[4], typeFlagNames);
            if (!iid || !flags || (w[3] != "dual" && w[3] != "dispatch")) return std::nullopt;
            t.kind = w[3] == "dual" ? TypeKind::dual : TypeKind::dispatch;
            t.name = w[1];
            t.id = *iid;
            t.flags = *flags;
            t.help = w[5];
            library.types.push_back(std::move(t));
        } else if (key == "member") {
            if (w.size() != 6 || library.types.empty()) return std::nullopt;
            TypeDescription& t = library.types.back();
            if (t.kind != TypeKind::dual && t.kind != TypeKind::dispatch) return std::nullopt;
            MemberDescription m;
            const auto kind = flagsOf(w[3], kindNames);
            // flagsOf alone would let "get,put" through as a combined value and "-" as zero,
            // neither of which names one kind.
            if (!numberOf(w[1], m.slot) || !numberOf(w[2], m.dispid) || !kind || w[3].find(',') != std::string::npos ||
                w[3] == "-")
                return std::nullopt;
            m.kind = static_cast<MemberKind>(*kind);
            m.name = w[4];
            m.help = w[5];
            t.members.push_back(std::move(m));
        } else if (key == "param") {
            // The type's kind needs no test, since only interfaces ever receive members. A type
            // without members gives the parameter nothing to attach to, so the line is refused.
            if (w.size() != 5 || library.types.empty() || library.types.back().members.empty()) return std::nullopt;
            ParamDescription p;
            const auto flags = flagsOf(w[1], paramFlagNames);
            if (!flags || !numberOf(w[2], p.vt)) return std::nullopt;
            p.flags = static_cast<std::uint8_t>(*flags);
            p.typeName = w[3];
            p.name = w[4];
            library.types.back().members.back().params.push_back(std::move(p));
        } else if (key == "class") {
            if (w.size() != 6) return std::nullopt;
            TypeDescription t;
            const auto clsid = guidFromText(w[2]);
            const auto flags = flagsOf(w[3], typeFlagNames);
            if (!clsid || !flags) return std::nullopt;
            t.kind = TypeKind::coclass;
            t.name = w[1];
            t.id = *clsid;
            t.flags = *flags;
            // Turns the writer's placeholder back into the empty name, so that a round trip
            // compares equal.
            t.defaultInterface = w[4] == "-" ? std::string() : w[4];
            t.help = w[5];
            library.types.push_back(std::move(t));
        } else {
            return std::nullopt;
        }
    }
    if (!haveLibrary) return std::nullopt;
    return library;
}

bool matchesCompiledTables(std::string_view text, const TypeLibraryInfo& library)
{
    const auto read = readTypeLibraryText(text);
    // Compares parsed values, not characters, so blank lines, indentation and the order of flags
    // do not matter, while the order of types, members and parameters does.
    return read && *read == describeTypeLibrary(library);
}

HRESULT loadTypeLibraryText(std::string_view text, const TypeLibraryInfo& compiled, ITypeLib** library) noexcept
{
    if (library == nullptr) return E_POINTER;
    *library = nullptr;
    // The function is noexcept, so running out of memory while parsing has to be caught here and
    // returned as a code.
    try {
        if (!matchesCompiledTables(text, compiled)) return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return typeLibraryOf(compiled, library);
}

}  // namespace qyx::automation
