#include "automation/bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr char16_t replacementChar = 0xFFFD;

// The prefix sits right before the text; the block starts at the prefix.
std::uint32_t* prefixOf(BSTR text) noexcept
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

// One code point decoded from UTF-8 at pos; pos moves past it. A malformed
// or truncated sequence yields U+FFFD and consumes one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return replacementChar;
    }
    if (pos + length > text.size()) {
        ++pos;
        return replacementChar;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) {
            ++pos;
            return replacementChar;
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos += length;
    return value;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes)
{
    constexpr std::uint32_t maxBytes = std::numeric_limits<std::uint32_t>::max() - 8;
    if (bytes > maxBytes) return nullptr;
    // Two zero bytes end the text right after its last byte.
    void* block = std::malloc(sizeof(std::uint32_t) + std::size_t{bytes} + sizeof(OLECHAR));
    if (block == nullptr) return nullptr;
    auto* prefix = static_cast<std::uint32_t*>(block);
    *prefix = bytes;
    char* body = reinterpret_cast<char*>(prefix + 1);
    if (data != nullptr) {
        std::memcpy(body, data, bytes);
    } else {
        std::memset(body, 0, bytes);
    }
    body[bytes] = body[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(body);
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length)
{
    constexpr std::uint32_t maxUnits = (std::numeric_limits<std::uint32_t>::max() - 8) / 2;
    if (length > maxUnits) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), length * std::uint32_t{sizeof(OLECHAR)});
}

bool SysReAllocStringLen(BSTR* text, const OLECHAR* source, std::uint32_t length)
{
    if (text == nullptr) return false;
    BSTR fresh = SysAllocStringLen(source, length);  // made before the old one goes
    if (fresh == nullptr) return false;
    SysFreeString(*text);
    *text = fresh;
    return true;
}

bool SysReAllocString(BSTR* text, const OLECHAR* source)
{
    std::uint32_t length = 0;
    if (source != nullptr) {
        while (source[length] != 0) ++length;
    }
    return SysReAllocStringLen(text, source, length);
}

std::u16string_view bstrView(BSTR text) noexcept
{
    return text == nullptr ? std::u16string_view{} : std::u16string_view(text, SysStringLen(text));
}

int compareIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept
{
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr) return nullptr;
    std::uint32_t length = 0;
    while (text[length] != 0) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) noexcept
{
    if (text != nullptr) std::free(prefixOf(text));
}

std::uint32_t SysStringByteLen(BSTR text) noexcept { return text == nullptr ? 0 : *prefixOf(text); }

std::uint32_t SysStringLen(BSTR text) noexcept { return SysStringByteLen(text) / sizeof(OLECHAR); }

BSTR bstrFromUtf8(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            units += static_cast<char16_t>(0xD800 + (v >> 10));
            units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return SysAllocStringLen(units.data(), static_cast<std::uint32_t>(units.size()));
}

std::string utf8FromBstr(BSTR text)
{
    std::string out;
    const std::uint32_t length = SysStringLen(text);
    out.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, replacementChar);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}
