/*
 * Keeps the current error record in a function-local static, which setErrorRecord replaces and
 * takeErrorRecord empties.
 */
#include "automation/error_info.h"

#include <utility>

namespace {

std::optional<ErrorRecord>& currentRecord()
{
    static std::optional<ErrorRecord> record;
    return record;
}

}  // namespace

void setErrorRecord(ErrorRecord record) { currentRecord() = std::move(record); }

std::optional<ErrorRecord> takeErrorRecord()
{
    std::optional<ErrorRecord> record = std::move(currentRecord());
    // A moved-from optional still counts as holding a value, so only the reset clears it.
    currentRecord().reset();
    return record;
}
