/*
 * Reads a connection string into attributes and builds on that both the masking of passwords and
 * the list of texts under which a credential could appear. The parser is the base: its keyword and
 * written fields are views into the caller's text, which must outlive the attributes, and
 * writtenAt lets a mask be put at the same place in a copy. The listing of forms rereads a braced
 * value in several ways, since a reader that ignores braces would split it differently.
 */
#include "platform/connection_string.h"

#include <iterator>

#include "platform/utf8.h"

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds the ASCII letters of the first argument alone, so the second must be given in capitals:
// "pwd" matches "PWD" but would not match "Pwd".
bool equalsNoCase(std::string_view text, std::string_view upper) noexcept
{
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<NBaConnectionAttribute> parseConnectionString(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<NBaConnectionAttribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t semicolon = text.find(';', pos);
        const std::size_t eq = text.find('=', pos);
        // The "=" found may belong to a later attribute: in "A;B=1" the ";" at 1 lies before the
        // "=" at 3, so reading goes on at 2.
        if (eq == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < eq)) {
            // An attribute without "=": nothing is set by it.
            if (semicolon == std::string_view::npos) break;
            pos = semicolon + 1;
            continue;
        }
        NBaConnectionAttribute attribute;
        attribute.keyword = trimBlanks(text.substr(pos, eq - pos));
        const std::size_t valueStart = eq + 1;
        // Blanks are skipped just to look for "{"; valueStart stays put, so the written form keeps
        // them.
        std::size_t scan = valueStart;
        while (scan < text.size() && isBlank(text[scan])) ++scan;
        const bool braced = scan < text.size() && text[scan] == '{';
        if (braced) {
            ++scan;
            // "{a;b}}c}" gives "a;b}c": the pair adds one "}" and the single one ends the value.
            // Without a closing brace the value runs to the end of the text.
            while (scan < text.size()) {
                if (text[scan] == '}') {
                    if (scan + 1 < text.size() && text[scan + 1] == '}') {
                        attribute.value += '}';
                        scan += 2;
                        continue;
                    }
                    ++scan;
                    break;
                }
                attribute.value += text[scan++];
            }
        }
        // Starting after the closing brace keeps a ";" inside the braces from ending the
        // attribute. Text between "}" and ";" goes into written but not into value.
        std::size_t valueEnd = text.find(';', scan);
        if (valueEnd == std::string_view::npos) valueEnd = text.size();
        attribute.written = text.substr(valueStart, valueEnd - valueStart);
        attribute.writtenAt = valueStart;
        if (!braced) attribute.value = std::string(trimBlanks(attribute.written));
        attributes.push_back(std::move(attribute));
        pos = valueEnd + 1;
    }
    return attributes;
}

namespace {

// Forms already in the list are not looked up, so duplicates can occur.
void addWithTrimmed(std::vector<std::string>& forms, std::string_view form)
{
    if (!form.empty()) forms.emplace_back(form);
    const std::string_view trimmed = trimBlanks(form);
    if (!trimmed.empty() && trimmed.size() != form.size()) forms.emplace_back(trimmed);
}

std::string withSingleBraces(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skipping the second brace of a pair handles runs from the left: "}}}" becomes "}}".
        if (text[i] == '}' && i + 1 < text.size() && text[i + 1] == '}') ++i;
    }
    return out;
}

}  // namespace

std::vector<std::string> secretFormsOf(const NBaConnectionAttribute& attribute)
{
    std::vector<std::string> forms;
    addWithTrimmed(forms, attribute.value);
    addWithTrimmed(forms, attribute.written);
    const std::string_view written = trimBlanks(attribute.written);
    if (written.empty() || written.front() != '{') return forms;

    std::string_view inner = written.substr(1);
    addWithTrimmed(forms, inner);  // a value whose closing brace is missing
    if (!inner.empty() && inner.back() == '}') inner.remove_suffix(1);
    addWithTrimmed(forms, inner);
    addWithTrimmed(forms, withSingleBraces(inner));

    // Without regard to the braces the value ends at the first ";", and
    // each ";" inside them starts another attribute.
    std::size_t start = 0;
    // "{a;PWD=b}" gives the pieces "{a" and "PWD=b}", which add "{a", "a", "PWD=b}" and "b}". The
    // "<=" admits an empty last piece after a trailing ";", which adds nothing.
    for (bool first = true; start <= written.size(); first = false) {
        std::size_t end = written.find(';', start);
        if (end == std::string_view::npos) end = written.size();
        const std::string_view piece = written.substr(start, end - start);
        if (first) {
            addWithTrimmed(forms, piece);
            addWithTrimmed(forms, piece.substr(1));
        } else {
            addWithTrimmed(forms, piece);
            const std::size_t eq = piece.find('=');
            if (eq != std::string_view::npos) addWithTrimmed(forms, piece.substr(eq + 1));
        }
        start = end + 1;
    }
    return forms;
}

void addSecretForms(std::string_view secret, std::vector<std::string>& forms) { addWithTrimmed(forms, secret); }

std::vector<std::string> connectionStringSecrets(std::string_view text)
{
    std::vector<std::string> forms;
    addWithTrimmed(forms, text.substr(0, text.find('\0')));
    for (const NBaConnectionAttribute& attribute : parseConnectionString(text)) {
        if (!isCredentialKeyword(attribute.keyword)) continue;
        std::vector<std::string> more = secretFormsOf(attribute);
        forms.insert(forms.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return forms;
}

bool isPasswordKeyword(std::string_view keyword) noexcept
{
    keyword = trimBlanks(keyword);
    return equalsNoCase(keyword, "PWD") || equalsNoCase(keyword, "PASSWORD");
}

bool isCredentialKeyword(std::string_view keyword) noexcept
{
    keyword = trimBlanks(keyword);
    return isPasswordKeyword(keyword) || equalsNoCase(keyword, "UID") || equalsNoCase(keyword, "USER") ||
           equalsNoCase(keyword, "USERNAME");
}

bool isPlainConnectionKeyword(std::string_view keyword) noexcept
{
    // The length is given because the set holds a NUL, at which a plain C string would end.
    return !keyword.empty() && keyword.find_first_of(std::string_view("=;{} \t\0", 7)) == std::string_view::npos;
}

bool isPlainConnectionValue(std::string_view value) noexcept
{
    return value.find_first_of(std::string_view(";{}\0", 4)) == std::string_view::npos;
}

std::string maskSecret(std::string_view secret) { return std::string(qyx::platform::utf8CharCount(secret), '*'); }

std::string maskConnectionString(std::string_view text)
{
    // Cut at the same NUL as in the parser, so that writtenAt fits this copy. The attributes'
    // views point into text, not into out, and so survive the replacing.
    std::string out(text.substr(0, text.find('\0')));
    // From the end, so that the positions of the earlier values stay right.
    const std::vector<NBaConnectionAttribute> attributes = parseConnectionString(text);
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
        // "PWD={a;b};X=1" becomes "PWD=*****;X=1": the braces, and blanks around the value, are
        // masked too.
        if (isPasswordKeyword(it->keyword)) out.replace(it->writtenAt, it->written.size(), maskSecret(it->written));
    }
    return out;
}
