// BSTR: the automation text. A BSTR points at UTF-16 code units that follow a
// 32-bit prefix holding their length in bytes and that end with a zero unit;
// the text may itself hold zero units. A null BSTR is the empty text.
//
// Narrow text inside the system is UTF-8; the conversions below are the only
// way between the two forms. A malformed UTF-8 sequence and an unpaired
// surrogate each become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new BSTR holding a copy of the zero-terminated text; null for null.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` code units copied from `text`, or zero units when
// `text` is null; null only when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
// Frees a BSTR made by these functions; null is accepted.
void SysFreeString(BSTR text) noexcept;
// A new BSTR of `bytes` bytes copied from `bytes`-long `data` (zeroed when
// `data` is null), any count, odd ones too; null only when memory runs out.
BSTR SysAllocStringByteLen(const char* data, std::uint32_t bytes);
// Replaces *text by a new BSTR copied from `source` (zero-terminated, or
// `length` units); `source` may point into *text. False, with *text kept,
// when memory runs out.
bool SysReAllocString(BSTR* text, const OLECHAR* source);
bool SysReAllocStringLen(BSTR* text, const OLECHAR* source, std::uint32_t length);
// Length in code units (0 for null), an odd byte count rounded down.
std::uint32_t SysStringLen(BSTR text) noexcept;
// Length in bytes, as the prefix holds it (0 for null).
std::uint32_t SysStringByteLen(BSTR text) noexcept;

// The BSTR's whole units as a view (empty for null).
std::u16string_view bstrView(BSTR text) noexcept;
// Orders two texts as their code units do, ASCII letters taken without
// regard to case: negative, 0 or positive.
int compareIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

// A new BSTR holding the UTF-8 text as UTF-16.
BSTR bstrFromUtf8(std::string_view text);
// The BSTR's text as UTF-8 (empty for null).
std::string utf8FromBstr(BSTR text);
// The same into `out`; false when the text holds an unpaired surrogate,
// which has no UTF-8 form (it is then U+FFFD in `out`).
bool utf8FromBstrExact(BSTR text, std::string& out);
