/*
 * Splits a connection string into its attributes in one pass from left to right and classifies
 * keywords and values. Each attribute keeps both its decoded value and the value as written with
 * its offset in the text, so that a caller can locate the original. The keyword tests trim blanks
 * and ignore ASCII case, while the plain tests look for characters that have a meaning in the
 * grammar.
 */
#include "foundation/connection_string.h"

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds just the letters a to z of text, so upper must already be in upper case.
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
    // Text from the first null character on is ignored; without one, find gives npos and the whole
    // text is kept.
    text = text.substr(0, text.find('\0'));
    std::vector<NBaConnectionAttribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t semicolon = text.find(';', pos);
        const std::size_t eq = text.find('=', pos);
        // In "A;B=1" the semicolon at 1 comes before the "=" at 3, so "A" is skipped and parsing
        // resumes at "B".
        if (eq == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < eq)) {
            // An attribute without "=": nothing is set by it.
            if (semicolon == std::string_view::npos) break;
            pos = semicolon + 1;
            continue;
        }
        NBaConnectionAttribute attribute;
        attribute.keyword = trimBlanks(text.substr(pos, eq - pos));
        const std::size_t valueStart = eq + 1;
        std::size_t scan = valueStart;
        while (scan < text.size() && isBlank(text[scan])) ++scan;
        const bool braced = scan < text.size() && text[scan] == '{';
        if (braced) {
            ++scan;
            while (scan < text.size()) {
                if (text[scan] == '}') {
                    // A doubled "}" stands for one and does not end the value: "{a}}b;c}" gives
                    // "a}b;c". Without a closing brace the value runs to the end of the text.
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
        // Searching from scan skips semicolons inside the braces. Characters between the closing
        // brace and the next semicolon stay in written but not in value.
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
    // The explicit length 7 keeps the null character in the set; a view made from the literal
    // alone would stop before it.
    return !keyword.empty() && keyword.find_first_of(std::string_view("=;{} \t\0", 7)) == std::string_view::npos;
}

bool isPlainConnectionValue(std::string_view value) noexcept
{
    return value.find_first_of(std::string_view(";{}\0", 4)) == std::string_view::npos;
}
