/*
 * A linear scan in catalog order gives the column's position or 0.
 */
#include "metadata/session_services.h"

std::int32_t NBwIndexInfo::getColumnPosition(const std::string& column) const
{
    for (const NBwIndexColumn& record : columns) {
        if (record.name == column) return record.position;
    }
    return 0;
}
