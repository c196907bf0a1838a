#include "metadata/session_services.h"

std::int32_t NBwIndexInfo::getColumnPosition(const std::string& column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}
