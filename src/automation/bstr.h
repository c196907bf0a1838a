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
// Length in code units (0 for null).
std::uint32_t SysStringLen(BSTR text) noexcept;
// Length in bytes, as the prefix holds it (0 for null).
std::uint32_t SysStringByteLen(BSTR text) noexcept;

// A new BSTR holding the UTF-8 text as UTF-16.
BSTR bstrFromUtf8(std::string_view text);
// The BSTR's text as UTF-8 (empty for null).
std::string utf8FromBstr(BSTR text);
