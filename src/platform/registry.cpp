/*
 * Keeps one tree of keys and typed values per hive in a text file, behind Win32-style calls. A
 * handle holds a hive and a path, so calls that read or change data take the store mutex, reread
 * the hive file and walk the path from the root. HiveCache saves the parse while the bytes are
 * unchanged. Changes go through writeHive, which takes a lock file, reads the current content,
 * edits a copy of the tree and renames a new file into place. A file that does not parse is
 * refused whole, with the reason kept per thread for RegGetLastFault.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <wctype.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8.h"

namespace qyx::platform {

// Gives the implementation access to the handle's fields.
struct RegistryAccess {
    // Builds an open handle from a path that the caller has already resolved. The path uses single
    // backslashes with none at either end, which pathDepth and walk rely on.
    static RegKey make(Hive hive, std::string path)
    {
        RegKey key;
        key.hive_ = hive;
        key.path_ = std::move(path);
        key.open_ = true;
        return key;
    }
    // Lets RegCloseKey tell the built-in root handles, which stay open, from handles made by make.
    static bool predefined(const RegKey& key) { return key.predefined_; }
    static void close(RegKey& key)
    {
        key.path_.clear();
        key.open_ = false;
    }
};

namespace {

// The first line that serialize writes and parse demands. A file with a different first line is
// refused.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// ---------------------------------------------------------------------------
// UTF-16 and case folding

// UTF-8 (valid) to UTF-16LE bytes.
std::string toUtf16le(std::string_view s)
{
    // Characters above 0xFFFF become two units. For U+1F600, 0xF600 remains after the subtraction;
    // its upper bits give 0xD83D and its lower ten bits 0xDE00, stored as the bytes 3D D8 00 DE.
    std::string out;
    out.reserve(s.size() * 2);
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    std::size_t i = 0;
    char32_t cp;
    while (i < s.size()) {
        if (!decodeUtf8(s, i, cp)) break;  // callers pass validated text
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// UTF-16LE bytes to UTF-8; false for an odd length or an unpaired surrogate.
bool fromUtf16le(std::string_view bytes, std::string& out)
{
    // Half a unit at the end cannot be text, and this test also lets the helper below read two
    // bytes at each even position.
    if (bytes.size() % 2 != 0) return false;
    out.clear();
    auto at = [&bytes](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[k]) |
                                     (static_cast<unsigned char>(bytes[k + 1]) << 8));
    };
    for (std::size_t k = 0; k < bytes.size(); k += 2) {
        char32_t u = at(k);
        // A high half must be followed by a low half; the two are joined and the low half is
        // stepped over. A low half met on its own is refused. On failure, out may hold the part
        // converted so far.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 2 >= bytes.size()) return false;
            const char32_t low = at(k + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            k += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        encodeUtf8(u, out);
    }
    return true;
}

// Uses a locale of its own, so the comparison of names does not follow the program's setlocale
// calls. It is made once and kept. The result is null when neither locale exists, and fold then
// upper-cases just a to z.
locale_t caseLocale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// The form under which names compare: every character upper-cased. Bytes
// that are not UTF-8 are kept as they are.
std::string fold(std::string_view s)
{
    const locale_t loc = caseLocale();
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        const std::size_t start = i;
        // The position is set from start, whatever the failed decode did to it, so exactly one
        // byte is copied and the loop moves on.
        if (!decodeUtf8(s, i, cp)) {
            out += s[start];
            i = start + 1;
            continue;
        }
        if (loc != static_cast<locale_t>(nullptr))
            cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
        else if (cp >= 'a' && cp <= 'z')
            cp -= 'a' - 'A';
        encodeUtf8(cp, out);
    }
    return out;
}

// A key or value name that the file can hold.
bool validName(std::string_view s)
{
    // The length 3 is needed because the text begins with a NUL and would otherwise count as
    // empty. The file is made of lines and its quoting has no escape for NUL, CR or LF, so a name
    // holding one could not be read back.
    return validUtf8(s) && s.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// The tree of one hive

struct Value {
    std::string name;
    // The result of fold on name. It must change together with name, since byName uses it as the
    // key.
    std::string folded;
    std::uint32_t type = 0;
    // Text types are held as UTF-8 with whatever terminators were given; other types are raw
    // bytes, a dword with its lowest byte first.
    std::string data;
};

// A node that owns its values and subkeys by value, so copying a Key copies the whole subtree;
// writeHive depends on that. Each entry of byName must hold the index of its value in values,
// which addValue and removeValue maintain.
struct Key {
    std::string name;
    std::vector<Value> values;                               // in order of creation
    std::map<std::string, std::size_t, std::less<>> byName;  // folded value name -> index in values
    std::map<std::string, Key, std::less<>> children;        // by folded name

    // Expects a name already folded. The pointer stays good until that child or the tree is
    // removed.
    Key* child(std::string_view folded)
    {
        auto it = children.find(folded);
        return it != children.end() ? &it->second : nullptr;
    }

    // Meant for a name that is not there yet: with an existing one it would return that key with
    // its spelling changed. Callers ask child first.
    Key& addChild(std::string_view spelled, std::string folded)
    {
        Key& k = children[std::move(folded)];
        k.name = std::string(spelled);
        return k;
    }

    bool removeChild(std::string_view folded)
    {
        auto it = children.find(folded);
        if (it == children.end()) return false;
        children.erase(it);
        return true;
    }

    // The subkey at `index` in order of the folded names, or null. The walk
    // to the index costs no more than the read of the hive file that every
    // enumeration call makes.
    const Key* childAt(std::size_t index) const
    {
        if (index >= children.size()) return nullptr;
        return &std::next(children.begin(), static_cast<std::ptrdiff_t>(index))->second;
    }

    // The pointer leads into the vector, so adding or removing a value makes it invalid.
    Value* value(std::string_view folded)
    {
        auto it = byName.find(folded);
        return it != byName.end() ? &values[it->second] : nullptr;
    }

    // The caller must have checked that the name is new. With a duplicate, emplace would keep the
    // old index while the vector still grew.
    void addValue(Value v)
    {
        // Comes before the push: the size is still the index of the new value, and v.folded has
        // not been moved away yet.
        byName.emplace(v.folded, values.size());
        values.push_back(std::move(v));
    }

    bool removeValue(std::string_view folded)
    {
        auto it = byName.find(folded);
        if (it == byName.end()) return false;
        const std::size_t index = it->second;
        byName.erase(it);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
        // The values behind the removed one moved down by one. With a, b and c at 0, 1 and 2,
        // removing b leaves c at 1, and its index must follow.
        for (auto& entry : byName)
            if (entry.second > index) --entry.second;
        return true;
    }

    // Empties the key but keeps the node and its name, so handles to it stay usable.
    void clear()
    {
        values.clear();
        byName.clear();
        children.clear();
    }
};

// Splits a backslash-separated path. A leading backslash or an empty
// component is refused; one trailing backslash is allowed.
bool splitPath(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    if (path.empty()) return true;
    if (path.back() == '\\') path.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// The key at a handle's path, or null when it no longer exists.
Key* walk(Key& root, std::string_view path)
{
    std::vector<std::string_view> parts;
    if (!splitPath(path, parts)) return nullptr;
    Key* k = &root;
    for (auto part : parts) {
        k = k->child(fold(part));
        if (k == nullptr) return nullptr;
    }
    return k;
}

// Extends a handle's path by one key name in place.
void appendPath(std::string& path, std::string_view name)
{
    if (!path.empty()) path += '\\';
    path += name;
}

// The number of keys on a handle's path below its hive.
std::size_t pathDepth(std::string_view path)
{
    return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1;
}

// Splits `subKey` below the handle's path; false for a malformed path or one
// that would reach deeper than kRegistryMaxDepth.
bool splitSubKey(const RegKey& parent, std::string_view subKey, std::vector<std::string_view>& parts)
{
    return splitPath(subKey, parts) && pathDepth(parent.path()) + parts.size() <= kRegistryMaxDepth;
}

// ---------------------------------------------------------------------------
// The file format

struct ParseError {
    int line = 0;
    std::string why;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Gives -1 for a character that is not a hex digit; callers test for a negative result before
// using it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// For the hive names, which are plain ASCII. Names of keys and values go through fold instead.
bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// A quoted text at `pos` with the escapes \\ and \"; `pos` ends after the
// closing quote.
bool parseQuoted(std::string_view line, std::size_t& pos, std::string& out, std::string& why)
{
    out.clear();
    ++pos;  // opening quote
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            if (!validUtf8(out) || out.find('\0') != std::string::npos) {
                why = "quoted text is not UTF-8";
                return false;
            }
            return true;
        }
        if (c == '\\') {
            // The line \"a\\b\" therefore yields a\b, and an escaped quote does not end the text.
            // Other letters after a backslash are refused, not passed through.
            if (pos < line.size() && (line[pos] == '\\' || line[pos] == '"')) {
                out += line[pos++];
                continue;
            }
            why = "backslash not followed by \\ or \" in quoted text";
            return false;
        }
        out += c;
    }
    why = "quoted text without its closing quote";
    return false;
}

// One line of hex bytes "xx,xx,...". A line continued by a backslash ends
// with a comma (or is empty); the last line does not.
bool parseHexBytes(std::string_view text, bool continued, std::string& out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 2 > text.size()) return false;
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>((hi << 4) | lo);
        i += 2;
        if (i == text.size()) return !continued;
        if (text[i] != ',') return false;
        ++i;
        if (i == text.size()) return continued;
    }
    return true;
}

// Turns the bytes of one hive file into a tree. It accepts exactly the line forms handled below
// and stops at the first line that does not fit. The lines are views, so the bytes must stay in
// place and unchanged while the parser is in use.
class HiveParser {
public:
    HiveParser(Hive hive, std::string_view bytes) : hive_(hive)
    {
        // A byte order mark in front would otherwise make the first line differ from the expected
        // header.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                end = bytes.size();
                cut_ = true;
            }
            std::string_view line = bytes.substr(start, end - start);
            // The carriage return goes first, so blanks before it are trimmed as well. Afterwards
            // a continuing backslash is the last character of its line.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
            lines_.push_back(line);
            start = end + 1;
        }
    }

    // Fills root as it goes, so after false it may hold part of the tree; load throws that part
    // away. A value line belongs to the nearest key line above it.
    bool parse(Key& root, ParseError& err)
    {
        if (lines_.empty()) return true;  // an empty file is an empty hive
        // A file cut short (a write that did not finish, a full disk) ends
        // inside its last line, which may still read as a shorter value.
        if (cut_) return fail(err, lines_.size() - 1, "the last line has no line end: the file is cut short");
        if (lines_[0] != kHeader) return fail(err, 0, "the first line is not \"" + std::string(kHeader) + "\"");
        Key* current = nullptr;
        for (std::size_t n = 1; n < lines_.size(); ++n) {
            const std::string_view line = lines_[n];
            if (line.empty()) continue;
            if (line.front() == '[') {
                current = keyLine(root, line);
                if (current == nullptr) return fail(err, n, why_);
            } else if (line.front() == '"' || line.front() == '@') {
                if (current == nullptr) return fail(err, n, "value line before the first key line");
                // valueLine moves n forward over continuation lines, so the starting line is
                // remembered for the error. Index 0 is the header and no value line, which lets 0
                // in bad_ mean that no other line was named.
                const std::size_t first = n;
                if (!valueLine(*current, n)) return fail(err, bad_ ? bad_ : first, why_);
            } else {
                return fail(err, n, "neither a key line nor a value line");
            }
        }
        return true;
    }

private:
    bool fail(ParseError& err, std::size_t index, std::string why)
    {
        err.line = static_cast<int>(index) + 1;
        err.why = std::move(why);
        return false;
    }

    // Finds or creates the key a line names, along with any missing keys above it. A key named by
    // two lines is one key that collects the values of both, with the spelling met first.
    Key* keyLine(Key& root, std::string_view line)
    {
        if (line.size() < 2 || line.back() != ']') {
            why_ = "key line without its closing bracket";
            return nullptr;
        }
        const std::string_view inner = line.substr(1, line.size() - 2);
        const std::size_t sep = inner.find('\\');
        // A line without a backslash is compared whole and names the hive root. "[-HKEY_USERS\A]"
        // does not match either, so the form that deletes a key is refused here.
        if (!equalsAsciiNoCase(inner.substr(0, sep), hiveName(hive_))) {
            why_ = std::string("key outside ") + hiveName(hive_);
            return nullptr;
        }
        Key* k = &root;
        if (sep == std::string_view::npos) return k;
        std::vector<std::string_view> parts;
        // splitPath allows one trailing backslash for callers of the API; in the file it is
        // refused, hence the second test.
        if (!splitPath(inner.substr(sep + 1), parts) || inner.back() == '\\') {
            why_ = "empty key name";
            return nullptr;
        }
        if (parts.size() > kRegistryMaxDepth) {
            why_ = "key deeper than " + std::to_string(kRegistryMaxDepth) + " levels";
            return nullptr;
        }
        for (auto part : parts) {
            if (!validName(part)) {
                why_ = "key name is not UTF-8";
                return nullptr;
            }
            std::string f = fold(part);
            Key* c = k->child(f);
            k = c != nullptr ? c : &k->addChild(part, std::move(f));
        }
        return k;
    }

    // Parses the value line at `n`; a hex value may continue over the
    // following lines, and `n` ends on its last line.
    bool valueLine(Key& key, std::size_t& n)
    {
        // Reset for each value, or an error without a line of its own would be reported at the
        // line of an earlier one.
        bad_ = 0;
        const std::string_view line = lines_[n];
        std::size_t pos = 0;
        Value v;
        // The sign @ stands for the default value and leaves the name empty. A name written as two
        // quotes ends up the same and would count as a second default value.
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, v.name, why_)) {
            return false;
        }
        if (pos >= line.size() || line[pos] != '=') {
            why_ = "value name not followed by =";
            return false;
        }
        ++pos;
        const std::string_view rest = line.substr(pos);
        if (!rest.empty() && rest.front() == '"') {
            std::size_t p = 0;
            std::string text;
            if (!parseQuoted(rest, p, text, why_)) return false;
            if (p != rest.size()) {
                why_ = "text after the closing quote";
                return false;
            }
            v.type = REG_SZ;
            v.data = std::move(text);
            // The quoted form does not show the terminator. It is added here because stored text
            // carries it, and writeValue removes it again.
            v.data += '\0';
        } else if (rest.substr(0, 6) == "dword:") {
            const std::string_view digits = rest.substr(6);
            // Eight digits of four bits fill 32 bits exactly, so the shifts below lose nothing.
            if (digits.empty() || digits.size() > 8) {
                why_ = "dword value without 1 to 8 hex digits";
                return false;
            }
            std::uint32_t number = 0;
            for (char c : digits) {
                const int d = hexDigit(c);
                if (d < 0) {
                    why_ = "dword value with a character that is not a hex digit";
                    return false;
                }
                number = (number << 4) | static_cast<std::uint32_t>(d);
            }
            v.type = REG_DWORD;
            // Stores the lowest byte first: "dword:1a" becomes the bytes 1A 00 00 00.
            for (int b = 0; b < 4; ++b) v.data += static_cast<char>((number >> (8 * b)) & 0xFF);
        } else if (rest.substr(0, 4) == "hex:" || rest.substr(0, 4) == "hex(") {
            std::size_t p = 4;
            v.type = REG_BINARY;
            if (rest[3] == '(') {
                // For "hex(2):" the digits begin at 4 and the bracket is found at 5, so one digit
                // is read and the bytes start at 7. The length limit keeps the type within 32
                // bits.
                const std::size_t close = rest.find("):", p);
                if (close == std::string_view::npos || close == p || close - p > 8) {
                    why_ = "hex value without a type in hex(...):";
                    return false;
                }
                std::uint32_t type = 0;
                for (std::size_t k = p; k < close; ++k) {
                    const int d = hexDigit(rest[k]);
                    if (d < 0) {
                        why_ = "hex value type is not a hex number";
                        return false;
                    }
                    type = (type << 4) | static_cast<std::uint32_t>(d);
                }
                v.type = type;
                p = close + 2;
            }
            std::string bytes;
            std::string_view segment = rest.substr(p);
            while (true) {
                const bool continued = !segment.empty() && segment.back() == '\\';
                if (continued) segment.remove_suffix(1);
                if (!parseHexBytes(segment, continued, bytes)) {
                    // Names the line that holds the bad bytes, which may lie several lines below
                    // the start of the value.
                    bad_ = n;
                    why_ = "bad hex bytes";
                    return false;
                }
                if (!continued) break;
                if (n + 1 >= lines_.size()) {
                    bad_ = n;
                    why_ = "hex value continued past the end of the file";
                    return false;
                }
                // Continuation lines are indented, and parseHexBytes accepts no blanks, so these
                // are removed first.
                segment = lines_[++n];
                while (!segment.empty() && isBlank(segment.front())) segment.remove_prefix(1);
            }
            // In the file the hex form of text is UTF-16LE, while the tree holds UTF-8. The
            // conversion waits for all the lines, as a line break may fall between the two bytes
            // of a unit.
            if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) {
                if (!fromUtf16le(bytes, v.data)) {
                    why_ = "text value is not UTF-16LE";
                    return false;
                }
            } else {
                v.data = std::move(bytes);
            }
        } else {
            why_ = "value data is neither \"text\", dword: nor hex:";
            return false;
        }
        v.folded = fold(v.name);
        // Two values of one name cannot both be kept under byName, so the file is refused rather
        // than one value being chosen and the other lost at the next write.
        if (key.value(v.folded) != nullptr) {
            why_ = "second value of the same name in one key";
            return false;
        }
        key.addValue(std::move(v));
        return true;
    }

    Hive hive_;
    std::vector<std::string_view> lines_;
    std::string why_;
    std::size_t bad_ = 0;  // line of a failing continuation, when not the first
    bool cut_ = false;     // the last line has no line end
};

// The reverse of parseQuoted. The caller must make sure that s holds no NUL or line break, because
// neither is escaped here.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Here lineStart is the position in out where the current line begins, so the name in front counts
// towards the width. Empty data adds nothing.
void appendHex(std::string& out, std::size_t lineStart, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
        if (i + 1 == bytes.size()) break;
        out += ',';
        // After "a"=hex: (8 characters) each byte adds 3, so the first line breaks after 23 bytes
        // at 77 characters, and the next lines after 25. The break always follows a comma, as
        // parseHexBytes demands of a continued line.
        if (out.size() - lineStart >= 76) {
            out += "\\\n  ";
            // The new line has begun with two blanks already, and these count towards its width.
            lineStart = out.size() - 2;
        }
    }
}

// Picks the most readable form that gives back exactly the same type and bytes. Whatever fits none
// of the special cases is written as hex with its type number.
void writeValue(std::string& out, const Value& v)
{
    const std::size_t lineStart = out.size();
    out += v.name.empty() ? std::string("@") : quoted(v.name);
    out += '=';
    const std::string_view data = v.data;
    // Quotes are possible just for text with one NUL, at its very end, and no line breaks. A text
    // stored without its terminator goes to the hex form, or reading would add a NUL that was not
    // there.
    if (v.type == REG_SZ && !data.empty() && data.back() == '\0' &&
        data.substr(0, data.size() - 1).find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos) {
        out += quoted(data.substr(0, data.size() - 1));
    } else if (v.type == REG_DWORD && data.size() == 4) {
        std::uint32_t number = 0;
        // Starts at the highest byte, so 1A 00 00 00 gives 0x1a and is printed as 0000001a. A
        // dword value of another length keeps its bytes in the hex form below.
        for (int b = 3; b >= 0; --b) number = (number << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(b)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", number);
        out += buf;
    } else if (v.type == REG_BINARY) {
        out += "hex:";
        appendHex(out, lineStart, data);
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
        const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
        // Text goes back to UTF-16LE, matching what valueLine expects for these types. The
        // temporary string lives until the call has returned, so the view onto it stays good.
        appendHex(out, lineStart, text ? std::string_view(toUtf16le(data)) : data);
    }
    out += '\n';
}

// Writes the key and its subtree; `path` is the key's full name, extended
// for each subkey and restored afterwards. Keys nest at most
// kRegistryMaxDepth deep, which bounds the recursion.
void writeKey(std::string& out, const Key& key, std::string& path)
{
    // A key line is written even for a key without values, since an empty key would otherwise
    // vanish when the file is read again.
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& v : key.values) writeValue(out, v);
    out += '\n';
    const std::size_t length = path.size();
    // The map is sorted by folded name, so the order of the output does not depend on the order in
    // which keys were created.
    for (const auto& [folded, c] : key.children) {
        path += '\\';
        path += c.name;
        writeKey(out, c, path);
        path.resize(length);
    }
}

// Gives the complete text of a hive file. Every line ends with a line feed, without which the
// parser would take the file as cut short.
std::string serialize(Hive hive, const Key& root)
{
    std::string out(kHeader);
    out += "\n\n";
    std::string path = hiveName(hive);
    writeKey(out, root, path);
    return out;
}

// ---------------------------------------------------------------------------
// Files

std::string registryDirectory()
{
    if (const char* dir = std::getenv("QYX_REGISTRY_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/qyx/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        home = h;
    } else {
        struct passwd pw;
        struct passwd* found = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr) home = found->pw_dir;
    }
    return home + "/.config/qyx/registry";
}

// What replaceFile must know about the old file. The mode matters only when exists is true.
struct FileState {
    bool exists = false;
    mode_t mode = 0600;
};

// Reads the whole file; a missing file reads as empty. Returns an errno.
int readAll(const std::string& file, std::string& out, FileState& st)
{
    out.clear();
    st = FileState{};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    struct stat sb;
    int e = ::fstat(fd, &sb) != 0 ? errno : 0;
    // Anything but a regular file is refused with this one code, so that a folder or device is not
    // mistaken for a hive.
    if (e == 0 && !S_ISREG(sb.st_mode)) e = EISDIR;
    if (e != 0) {
        ::close(fd);
        return e;
    }
    st.exists = true;
    st.mode = sb.st_mode & 07777;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

// mkdir -p with mode 0700 for the folders it makes. Returns an errno.
int makeDirectories(const std::string& dir)
{
    // Starts at 1 so that a leading slash is not taken for a folder. "/a/b" makes "/a" at position
    // 2 and "/a/b" at position 4.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST is also reported when a plain file has the name, so the end result is checked to be a
    // folder.
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0) return errno;
    return S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
}

// Repeats until everything is written, since one call may take less. Returns 0 or the errno value.
int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Writes `bytes` to a temporary file beside `file` and renames it over
// `file`. Returns an errno; on failure `file` is untouched.
int replaceFile(const std::string& dir, const std::string& file, std::string_view bytes, const FileState& old)
{
    std::string tmp = file + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int e = writeAll(fd, bytes);
    // A new hive file keeps the 0600 given by mkostemp; an existing one keeps its own permissions.
    if (e == 0 && old.exists && ::fchmod(fd, old.mode) != 0) e = errno;
    // The data must reach the disk before the rename, or a crash could leave the hive's name on an
    // incomplete file. From here on e keeps the first error, and later steps are skipped or do not
    // overwrite it.
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && ::rename(tmp.c_str(), file.c_str()) != 0) e = errno;
    if (e != 0) {
        ::unlink(tmp.c_str());
        return e;
    }
    // Syncing the folder helps the rename itself survive a crash. Errors are ignored because the
    // new file is already in place, and reporting failure would be wrong.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

// Lets one process at a time change a hive. The lock sits on a separate file because the hive file
// is replaced at each write, and a lock on it would stay with the old one. The constructor waits
// for the lock; callers must check error before going on.
class LockFile {
public:
    explicit LockFile(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
    }
    ~LockFile()
    {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// ---------------------------------------------------------------------------
// The store: a parsed tree per hive file, valid while the file holds the
// bytes it was parsed from.

struct HiveCache {
    bool loaded = false;
    std::string bytes;
    // The bytes were refused. Root is then empty, and fault is raised again on each call until the
    // file changes.
    bool bad = false;
    Key root;
    RegistryFault fault;     // of a refused file
    std::string reported;    // last message written to standard error
};

// The mutex covers the map and everything in the caches. The public calls hold it through their
// file work, and the helpers below expect it to be held already. A map keeps its elements in
// place, so references to a HiveCache survive the adding of others.
struct Store {
    std::mutex mutex;
    std::map<std::string, HiveCache> hives;  // by file path
};

// Built on first use and never destroyed, so that code running from library
// constructors and destructors may use the registry.
Store& store()
{
    static Store* const s = new Store;
    return *s;
}

// Kept per thread, so a fault in one thread does not hide that of another. The calls clear it on
// entry, and it therefore describes the latest one.
thread_local RegistryFault tFault;

// Prints a message once while it stays the same, so a program polling a broken hive does not flood
// standard error. The thread's fault is set each time regardless.
void raise(HiveCache& cache, RegistryFault fault)
{
    if (cache.reported != fault.text) {
        std::fprintf(stderr, "%s\n", fault.text.c_str());
        cache.reported = fault.text;
    }
    tFault = std::move(fault);
}

// For failures of the system calls, not of the format. Returns code, so that callers can report
// and leave in one statement.
std::int32_t ioFault(HiveCache& cache, std::int32_t code, const std::string& file, int err)
{
    RegistryFault fault;
    fault.code = code;
    fault.file = file;
    fault.text = std::string("qyx registry: cannot ") + (code == ERROR_CANTREAD ? "read" : "write") +
                 " hive file " + file + ": " + std::strerror(err);
    raise(cache, std::move(fault));
    return code;
}

// Brings the cache up to date with `bytes`.
std::int32_t load(Hive hive, const std::string& file, HiveCache& cache, std::string&& bytes)
{
    if (!cache.loaded || cache.bytes != bytes) {
        Key root;
        ParseError err;
        // The parser's lines point into bytes, so the move into the cache has to wait until
        // parsing is over.
        cache.bad = !HiveParser(hive, bytes).parse(root, err);
        cache.root = std::move(root);
        cache.bytes = std::move(bytes);
        cache.loaded = true;
        cache.fault = RegistryFault{};
        if (cache.bad) {
            // Drops the keys read before the bad line, so that nobody can see or save half a hive.
            cache.root = Key{};
            cache.fault.code = ERROR_BADDB;
            cache.fault.file = file;
            cache.fault.line = err.line;
            cache.fault.text = "qyx registry: refused hive file " + file + ", line " + std::to_string(err.line) +
                               ": " + err.why + "; the file is left unchanged";
        }
    }
    if (cache.bad) {
        raise(cache, cache.fault);
        return ERROR_BADDB;
    }
    // Once the hive is readable, the memory of the last message goes, and the same fault is
    // printed again if it comes back.
    cache.reported.clear();
    return ERROR_SUCCESS;
}

// The current tree of a hive, for reading.
std::int32_t readHive(Hive hive, Key*& root)
{
    const std::string file = registryHiveFile(hive);
    HiveCache& cache = store().hives[file];
    std::string bytes;
    FileState st;
    if (const int e = readAll(file, bytes, st); e != 0) return ioFault(cache, ERROR_CANTREAD, file, e);
    const std::int32_t rc = load(hive, file, cache, std::move(bytes));
    root = &cache.root;
    return rc;
}

// Applies `change` to the current tree of a hive under the hive's lock and
// writes the result when `change` succeeded and changed something.
std::int32_t writeHive(Hive hive, const std::function<std::int32_t(Key&, bool&)>& change)
{
    const std::string dir = registryDirectory();
    const std::string file = registryHiveFile(hive);
    HiveCache& cache = store().hives[file];
    // The folder must exist before the lock file can be created in it.
    if (const int e = makeDirectories(dir); e != 0) return ioFault(cache, ERROR_CANTWRITE, file, e);
    LockFile lock(file + ".lock");
    if (lock.error() != 0) return ioFault(cache, ERROR_CANTWRITE, file, lock.error());
    std::string bytes;
    FileState st;
    // Read again under the lock, so the change builds on what other processes have written in the
    // meantime and does not undo it.
    if (const int e = readAll(file, bytes, st); e != 0) return ioFault(cache, ERROR_CANTREAD, file, e);
    if (const std::int32_t rc = load(hive, file, cache, std::move(bytes)); rc != ERROR_SUCCESS) return rc;
    // The change works on a copy. If it fails, or the file cannot be written, the cached tree
    // still matches the file.
    Key work = cache.root;
    bool changed = false;
    // An operation that alters nothing stops here with its own result, and the file is not
    // rewritten.
    if (const std::int32_t rc = change(work, changed); rc != ERROR_SUCCESS || !changed) return rc;
    std::string text = serialize(hive, work);
    if (const int e = replaceFile(dir, file, text, st); e != 0) return ioFault(cache, ERROR_CANTWRITE, file, e);
    // Tree and text are replaced together, so the next load finds equal bytes and need not parse
    // what was just written. Pointers into the former tree are invalid from here on.
    cache.root = std::move(work);
    cache.bytes = std::move(text);
    return ERROR_SUCCESS;
}

// Tells a handle whose key has gone (ERROR_KEY_DELETED) from a subkey that was not found below a
// living key.
std::int32_t resolve(Key& root, const RegKey& key, Key*& out)
{
    out = walk(root, key.path());
    return out != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Parent of the last component of `parts`, and that component.
std::int32_t resolveLast(Key& root, const RegKey& parent, const std::vector<std::string_view>& parts, Key*& owner)
{
    if (const std::int32_t rc = resolve(root, parent, owner); rc != ERROR_SUCCESS) return rc;
    // Stops before the last part, so the caller can examine or remove that one itself. The
    // condition is written with i + 1 so that an empty list does not wrap around.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        owner = owner->child(fold(parts[i]));
        if (owner == nullptr) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

// The types held as UTF-8 in memory, which must therefore be valid UTF-8 when they are set.
bool isText(std::uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

// ---------------------------------------------------------------------------

const char* hiveName(Hive hive) noexcept
{
    switch (hive) {
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Hive::Users: return "HKEY_USERS";
    }
    return "HKEY_LOCAL_MACHINE";
}

// The path is also the key of the cache, so a change of the environment while running leads to a
// different cache entry.
std::string registryHiveFile(Hive hive)
{
    return registryDirectory() + "/" + hiveName(hive) + ".reg";
}

// Looks up each part below the parent and writes to result on success alone. An empty subKey gives
// a second handle to the parent's key.
std::int32_t RegOpenKeyEx(const RegKey& parent, std::string_view subKey, RegKey& result)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!parent.isOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::string_view> parts;
    if (!splitSubKey(parent, subKey, parts)) return ERROR_INVALID_PARAMETER;
    Key* root;
    if (const std::int32_t rc = readHive(parent.hive(), root); rc != ERROR_SUCCESS) return rc;
    Key* k;
    if (const std::int32_t rc = resolve(*root, parent, k); rc != ERROR_SUCCESS) return rc;
    std::string path = parent.path();
    for (auto part : parts) {
        k = k->child(fold(part));
        if (k == nullptr) return ERROR_FILE_NOT_FOUND;
        // Uses the spelling stored in the hive, not the caller's, so the path of the handle shows
        // the key's real name.
        appendPath(path, k->name);
    }
    result = RegistryAccess::make(parent.hive(), std::move(path));
    return ERROR_SUCCESS;
}

std::int32_t RegCreateKeyEx(const RegKey& parent, std::string_view subKey, RegKey& result)
{
    {
        // An existing key opens without the lock (and without write access).
        RegKey existing;
        // Must run before the mutex is taken below, because RegOpenKeyEx takes it too and it
        // cannot be locked twice by one thread. Only a missing subkey leads on to creation.
        const std::int32_t rc = RegOpenKeyEx(parent, subKey, existing);
        if (rc == ERROR_SUCCESS) {
            result = std::move(existing);
            return rc;
        }
        if (rc != ERROR_FILE_NOT_FOUND) return rc;
    }
    std::lock_guard guard(store().mutex);
    tFault = {};
    std::vector<std::string_view> parts;
    if (!splitSubKey(parent, subKey, parts)) return ERROR_INVALID_PARAMETER;
    // Checked before anything is created, so a bad name in the last part does not leave the keys
    // above it behind.
    for (auto part : parts)
        if (!validName(part)) return ERROR_INVALID_PARAMETER;
    std::string path;
    const std::int32_t rc = writeHive(parent.hive(), [&](Key& root, bool& changed) {
        Key* k;
        if (const std::int32_t r = resolve(root, parent, k); r != ERROR_SUCCESS) return r;
        path = parent.path();
        // Searches afresh, because another process may have created the keys since the attempt to
        // open. If all are there by now, changed stays false and nothing is written.
        for (auto part : parts) {
            std::string f = fold(part);
            Key* c = k->child(f);
            if (c == nullptr) {
                c = &k->addChild(part, std::move(f));
                changed = true;
            }
            k = c;
            appendPath(path, k->name);
        }
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    result = RegistryAccess::make(parent.hive(), std::move(path));
    return ERROR_SUCCESS;
}

// Reports the size of the data as stored, terminators included. "hi" set with its NUL takes 3
// bytes: a buffer of 2 gets ERROR_MORE_DATA and the size 3, and nothing is copied. A null data
// asks for type and size alone.
std::int32_t RegQueryValueEx(const RegKey& key, std::string_view valueName, std::uint32_t* type, void* data,
                             std::uint32_t* dataSize)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    Key* root;
    if (const std::int32_t rc = readHive(key.hive(), root); rc != ERROR_SUCCESS) return rc;
    Key* k;
    if (const std::int32_t rc = resolve(*root, key, k); rc != ERROR_SUCCESS) return rc;
    const Value* v = k->value(fold(valueName));
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // Set before the size test, so the type is known even when the buffer proves too small.
    if (type != nullptr) *type = v->type;
    if (dataSize == nullptr) return ERROR_SUCCESS;
    const auto size = static_cast<std::uint32_t>(v->data.size());
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) std::memcpy(data, v->data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Stores the bytes as given and adds no terminator to text. The name is matched by its folded
// form, and an existing value keeps its spelling and its place in the order.
std::int32_t RegSetValueEx(const RegKey& key, std::string_view valueName, std::uint32_t type, const void* data,
                           std::uint32_t dataSize)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
    if (!validName(valueName)) return ERROR_INVALID_PARAMETER;
    const std::string bytes(static_cast<const char*>(data), data != nullptr ? dataSize : 0);
    if (isText(type) && !validUtf8(bytes)) return ERROR_INVALID_PARAMETER;
    return writeHive(key.hive(), [&](Key& root, bool& changed) {
        Key* k;
        if (const std::int32_t r = resolve(root, key, k); r != ERROR_SUCCESS) return r;
        std::string f = fold(valueName);
        if (Value* v = k->value(f)) {
            // Compared before the old content is overwritten. Setting a value to what it already
            // holds causes no write.
            changed = v->type != type || v->data != bytes;
            v->type = type;
            v->data = bytes;
        } else {
            k->addValue(Value{std::string(valueName), std::move(f), type, bytes});
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

std::int32_t RegDeleteValue(const RegKey& key, std::string_view valueName)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    return writeHive(key.hive(), [&](Key& root, bool& changed) {
        Key* k;
        if (const std::int32_t r = resolve(root, key, k); r != ERROR_SUCCESS) return r;
        // A missing value is an error here, and returning it makes writeHive leave the file alone.
        if (!k->removeValue(fold(valueName))) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

// Serves both delete calls. Without tree, a key that has subkeys is refused; with tree, the whole
// subtree goes.
std::int32_t deleteKey(const RegKey& parent, std::string_view subKey, bool tree)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!parent.isOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::string_view> parts;
    // An empty subKey means the handle's own key. Only the tree form accepts it, and it empties
    // that key without removing it.
    if (!splitSubKey(parent, subKey, parts) || (parts.empty() && !tree)) return ERROR_INVALID_PARAMETER;
    return writeHive(parent.hive(), [&](Key& root, bool& changed) {
        Key* owner;
        if (parts.empty()) {
            if (const std::int32_t r = resolve(root, parent, owner); r != ERROR_SUCCESS) return r;
            changed = !owner->values.empty() || !owner->children.empty();
            owner->clear();
            return ERROR_SUCCESS;
        }
        if (const std::int32_t r = resolveLast(root, parent, parts, owner); r != ERROR_SUCCESS) return r;
        const std::string f = fold(parts.back());
        const Key* target = owner->child(f);
        if (target == nullptr) return ERROR_FILE_NOT_FOUND;
        if (!tree && !target->children.empty()) return ERROR_ACCESS_DENIED;
        // Destroys the node that target points to, so target must not be used after this.
        owner->removeChild(f);
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

std::int32_t RegDeleteKey(const RegKey& parent, std::string_view subKey)
{
    return deleteKey(parent, subKey, false);
}

std::int32_t RegDeleteTree(const RegKey& parent, std::string_view subKey)
{
    return deleteKey(parent, subKey, true);
}

// On entry nameSize is the room including the terminator, on success the length without it. "Run"
// with room 3 gives ERROR_MORE_DATA and 4; with room 4 it gives 3. An index is a position in the
// current order, so adding or removing keys between calls shifts it.
std::int32_t RegEnumKeyEx(const RegKey& key, std::uint32_t index, char* name, std::uint32_t* nameSize)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    Key* root;
    if (const std::int32_t rc = readHive(key.hive(), root); rc != ERROR_SUCCESS) return rc;
    Key* k;
    if (const std::int32_t rc = resolve(*root, key, k); rc != ERROR_SUCCESS) return rc;
    const Key* c = k->childAt(index);
    if (c == nullptr) return ERROR_NO_MORE_ITEMS;
    const std::string& n = c->name;
    const auto len = static_cast<std::uint32_t>(n.size());
    if (*nameSize < len + 1) {
        *nameSize = len + 1;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, n.c_str(), len + 1);
    *nameSize = len;
    return ERROR_SUCCESS;
}

// Goes by the order in which values were added, which the file preserves. Name and data are judged
// separately, so one call tells the caller both sizes even when neither fits.
std::int32_t RegEnumValue(const RegKey& key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                          std::uint32_t* type, void* data, std::uint32_t* dataSize)
{
    std::lock_guard guard(store().mutex);
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    Key* root;
    if (const std::int32_t rc = readHive(key.hive(), root); rc != ERROR_SUCCESS) return rc;
    Key* k;
    if (const std::int32_t rc = resolve(*root, key, k); rc != ERROR_SUCCESS) return rc;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    const auto nameLen = static_cast<std::uint32_t>(v.name.size());
    const auto size = static_cast<std::uint32_t>(v.data.size());
    const bool nameFits = *nameSize >= nameLen + 1;
    const bool dataFits = data == nullptr || *dataSize >= size;
    if (type != nullptr) *type = v.type;
    // The part that fits is copied even if the other does not, and the result is still
    // ERROR_MORE_DATA.
    if (nameFits) {
        std::memcpy(name, v.name.c_str(), nameLen + 1);
        *nameSize = nameLen;
    } else {
        *nameSize = nameLen + 1;
    }
    if (data != nullptr && dataFits) std::memcpy(data, v.data.data(), size);
    if (dataSize != nullptr) *dataSize = size;
    return nameFits && dataFits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

// Touches just the handle and the thread's fault, so it needs no mutex. Closing a predefined
// handle succeeds and leaves it open.
std::int32_t RegCloseKey(RegKey& key)
{
    tFault = {};
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (!RegistryAccess::predefined(key)) RegistryAccess::close(key);
    return ERROR_SUCCESS;
}

// The reference leads to the calling thread's own record, whose content changes with that thread's
// next registry call; copy it to keep it.
const RegistryFault& RegGetLastFault() noexcept
{
    return tFault;
}

}  // namespace qyx::platform
