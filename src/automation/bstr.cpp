/*
 * Builds, frees, measures and compares length-prefixed UTF-16 texts and converts them to and from
 * UTF-8. Each new text comes from SysAllocStringByteLen, which puts prefix, text and end in one
 * malloc block and returns a pointer to the text, not to the block. SysFreeString steps back to
 * the block's start, so the two must be used as a pair. Lengths are read from the prefix, which
 * lets a text hold zero units.
 */
#include "automation/bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/utf8.h"

namespace {

constexpr char16_t replacementChar = 0xFFFD;

// The prefix sits right before the text; the block starts at the prefix.
std::uint32_t* prefixOf(BSTR text) noexcept
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

// One code point decoded from UTF-8 at pos; pos moves past it. A malformed
// or truncated sequence yields U+FFFD and consumes one byte.
char32_t decodeOrReplace(std::string_view text, std::size_t& pos) noexcept
{
    char32_t value = 0;
    if (qyx::platform::decodeUtf8(text, pos, value)) return value;
    ++pos;
    return replacementChar;
}

}  // namespace

BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes)
{
    // The 8 bytes held back cover the prefix and the end (4 + 2), so the size passed to malloc
    // cannot wrap even where size_t has 32 bits.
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
    // Written byte by byte because an odd count leaves the end at an odd address.
    body[bytes] = body[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(body);
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length)
{
    // Keeps the doubling to bytes below from wrapping to a small count.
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
    // A null source keeps length 0, so *text becomes an allocated empty BSTR, not null.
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
    // Folding goes to upper case, which matters for the units between 'Z' and 'a': "a" sorts
    // before "_" (0x5F) because it counts as 0x41.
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
    // Enough for any input: a four-byte sequence gives two units, and shorter ones or a replaced
    // byte give one.
    units.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeOrReplace(text, pos);
        if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600: the upper bits 0x3D give 0xD83D, the lower ten 0x200 give
            // 0xDE00.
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
    utf8FromBstrExact(text, out);
    return out;
}

bool utf8FromBstrExact(BSTR text, std::string& out)
{
    out.clear();
    bool exact = true;
    const std::uint32_t length = SysStringLen(text);
    out.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        // A high surrogate in the last place has no partner and falls to the next branch; a full
        // pair uses two units, hence the extra ++i.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t high = char32_t{unit} - 0xD800;
            qyx::platform::encodeUtf8(0x10000 + (high << 10) + (char32_t{text[i + 1]} - 0xDC00), out);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            qyx::platform::encodeUtf8(replacementChar, out);
            exact = false;
        } else {
            qyx::platform::encodeUtf8(unit, out);
        }
    }
    return exact;
}
