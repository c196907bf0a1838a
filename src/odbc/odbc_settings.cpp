/*
 * Reads a setting into a zeroed four-byte number, so bytes that a shorter value leaves unwritten
 * stay 0.
 */
#include "odbc/odbc_settings.h"

#include "foundation/layer_setting.h"
#include "foundation/trace.h"

std::optional<std::int32_t> readOdbcSetting(const char* name)
{
    std::int32_t value = 0;
    std::uint32_t size = sizeof value;
    if (readLayerSetting(NBaTrace::productKey(), name, &value, size) != 0) return std::nullopt;
    return value;
}
