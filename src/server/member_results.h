// Results of automation members: new BSTRs handed to the caller's places
// all together or not at all, and list lengths as 16-bit counts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "server/frame.h"

namespace qyx::server {

// A new BSTR of each text into its place. When one cannot be made, those
// made are freed, no place is written and std::bad_alloc is thrown (which
// the method frame answers with 10099).
inline void giveTexts(std::initializer_list<std::pair<BSTR*, std::string_view>> results)
{
    std::vector<BSTR> made;
    made.reserve(results.size());
    for (const auto& result : results) {
        BSTR text = nullptr;
        try {
            text = bstrFromUtf8(result.second);
        } catch (...) {
        }
        if (text == nullptr) {
            for (BSTR b : made) SysFreeString(b);
            throw std::bad_alloc();
        }
        made.push_back(text);
    }
    std::size_t i = 0;
    for (const auto& result : results) *result.first = made[i++];
}

// The count as a 16-bit result. A longer list cannot travel so: it is
// reported with 10067 (the member, the count, the class), never wrapped.
inline HRESULT giveShortCount(std::int32_t count, std::int16_t* result, const char* member,
                              const std::string& className)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
    if (count > std::numeric_limits<std::int16_t>::max())
        return reportStatus(VxMsgBadIndex, member, fromLong(count), className);
    *result = static_cast<std::int16_t>(count);
    return S_OK;
}

}  // namespace qyx::server
