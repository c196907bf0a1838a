// The message ids of the object server (enumeration VxErrorMsg) and the table
// of their names and help strings, both expanded from message_ids.inc.
// 0 means no error; 10000 (VxMsgAlien) is the id of free-text statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

enum VxErrorMsg : std::int32_t {
#define QYX_MESSAGE_ID(name, id, helpString) name = id,
#include "foundation/message_ids.inc"
#undef QYX_MESSAGE_ID
};

struct VxErrorMsgEntry {
    std::int32_t id;
    const char* name;
    const char* helpString;  // "" when the id has none
};

inline constexpr VxErrorMsgEntry vxErrorMsgTable[] = {
#define QYX_MESSAGE_ID(name, id, helpString) {id, #name, helpString},
#include "foundation/message_ids.inc"
#undef QYX_MESSAGE_ID
};

inline constexpr std::int32_t firstMessageId = VxMsgAlien;
inline constexpr std::int32_t lastMessageId = VxMsgModifyReadonly;

// The whole list, VxMsgOk first, then 10000 to 10145 in order.
constexpr std::span<const VxErrorMsgEntry> messageIdTable() noexcept { return vxErrorMsgTable; }

// The entry of a message id (bit 31 ignored), or null for a number that is no id.
constexpr const VxErrorMsgEntry* findMessageId(std::uint32_t id) noexcept
{
    const std::uint32_t plain = id & 0x7FFFFFFFu;
    if (plain == 0) return &vxErrorMsgTable[0];
    if (plain < static_cast<std::uint32_t>(firstMessageId) || plain > static_cast<std::uint32_t>(lastMessageId)) {
        return nullptr;
    }
    return &vxErrorMsgTable[1 + (plain - static_cast<std::uint32_t>(firstMessageId))];
}

// The ids run without gaps, so the lookup above can index the table.
static_assert(std::size(vxErrorMsgTable) == 147);
static_assert([] {
    for (std::size_t i = 1; i < std::size(vxErrorMsgTable); ++i) {
        if (vxErrorMsgTable[i].id != firstMessageId + static_cast<std::int32_t>(i) - 1) return false;
    }
    return vxErrorMsgTable[0].id == VxMsgOk;
}());
