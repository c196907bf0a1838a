// The registry values of the persistence library: 32-bit numbers read under
// the object server's layer key (the product key of the trace settings).
#pragma once

#include <cstdint>
#include <optional>

// The value, or nothing when it is missing or cannot be read. A text of up
// to four bytes counts as the number its bytes form ("0" is 48).
std::optional<std::int32_t> readOdbcSetting(const char* name);
