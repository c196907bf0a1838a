// The automation DATE and the platform's date-time value, which share the
// day count since 1899-12-30; the range is the platform's (years 100 to
// 9999).
#pragma once

#include <optional>

#include "automation/variant.h"
#include "platform/datetime.h"

// The DATE of a valid value; nothing for an invalid one.
std::optional<DATE> dateFromDateTime(const qyx::platform::DateTime& value) noexcept;
// The value of the DATE; invalid outside the range or when not finite.
qyx::platform::DateTime dateTimeFromDate(DATE date) noexcept;
