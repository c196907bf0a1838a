/*
 * Converts between platform date-times and DATEs, passing the shared day count through unchanged.
 */
#include "automation/date.h"

std::optional<DATE> dateFromDateTime(const qyx::platform::DateTime& value) noexcept
{
    if (!value.IsValid()) return std::nullopt;
    return value.GetValue();
}

qyx::platform::DateTime dateTimeFromDate(DATE date) noexcept { return qyx::platform::DateTime(date); }
