/*
 * Splits text into UTF-8 characters and puts U+FFFD in place of malformed bytes; both public
 * functions append the resulting pieces, htmlEscape after exchanging those that HTML treats as
 * markup.
 */
#include "forms/escape.h"

#include "platform/utf8.h"

namespace qyx::forms {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

template <class Append>
void eachCharacter(std::string_view text, Append append)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t cp = 0;
        if (platform::decodeUtf8(text, i, cp)) {
            append(text.substr(start, i - start), cp);
        } else {
            append(replacement, U'\uFFFD');
            // Whatever the failed decoding did to i, only the byte at start is given up. The bytes
            // C3 41 thus give U+FFFD and then the letter A, which is not swallowed with the broken
            // sequence.
            i = start + 1;
        }
    }
}

}  // namespace

std::string htmlEscape(std::string_view text, ControlCharacters controls)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    eachCharacter(text, [&](std::string_view bytes, char32_t cp) {
        switch (cp) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        case U'"': out += "&quot;"; break;
        case U'\'': out += "&#39;"; break;
        case U'\t':
        case U'\r':
        case U'\n': out += bytes; break;
        default:
            if (cp < 0x20 && controls == ControlCharacters::pictured) {
                // U+2400 + code in UTF-8: E2 90 80+code.
                out += "\xE2\x90";
                // Code 1 becomes E2 90 81, which is U+2401.
                out += static_cast<char>(0x80 + cp);
            } else {
                out += bytes;
            }
        }
    });
    return out;
}

std::string validUtf8Text(std::string_view text)
{
    if (platform::validUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    eachCharacter(text, [&](std::string_view bytes, char32_t) { out += bytes; });
    return out;
}

}  // namespace qyx::forms
