// GUID: the 16-byte identity of an interface, class or library. Its text form
// is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", written in upper case and read
// in either case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::array<std::uint8_t, 8> Data4;

    friend bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// The all-zero identity (the "null interface identifier" of late-bound calls).
inline constexpr GUID IID_NULL{};

// The braced upper-case text.
std::string guidToText(const GUID& guid);
// The identity of a braced text in either case; nothing for any other text.
std::optional<GUID> guidFromText(std::string_view text);
// A random identity (version 4, variant 1) from the system's random source.
GUID newGuid();

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& guid) const noexcept;
};
