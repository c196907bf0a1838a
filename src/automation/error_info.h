// The error record of a failed automation call: what the dispatch layer
// hands a late-bound caller with DISP_E_EXCEPTION.
//
// Each module (each library linked with this layer) has one current record:
// setting it replaces the record, taking it clears it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "automation/guid.h"

struct ErrorRecord {
    // The interface whose member failed.
    GUID interfaceId{};
    std::string source;
    std::string description;
    std::string helpFile;
    std::uint32_t helpContext = 0;
};

void setErrorRecord(ErrorRecord record);
// The current record, which is then cleared; nothing when there is none.
std::optional<ErrorRecord> takeErrorRecord();
