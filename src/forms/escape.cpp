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
            i = start + 1;
        }
    }
}

}  // namespace

std::string htmlEscape(std::string_view text)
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
        default: out += bytes;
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
