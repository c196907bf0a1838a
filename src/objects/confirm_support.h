// What the confirm, the entry checks and cancel share: the session core and
// connection of an object, and the test of a serialization failure.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/bw_class.h"
#include "objects/session.h"

namespace confirmsupport {

// A status code without its top bit is the message id.
constexpr std::uint32_t codeMask = 0x7FFFFFFFu;

inline bool isSerialization(std::uint32_t code) { return (code & codeMask) == VxMsgSerializationFailure; }

// The object's session core; without one (or without its connection) 10031
// is raised.
inline NBaSession& sessionOf(NBwClass& object)
{
    NBaSession* session = object.getCoreSession();
    if (session == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *session;
}

inline NDbClass& connectionOf(NBaSession& session)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

}  // namespace confirmsupport
