// The frame of VxSession's members: the member's variant from the member
// list, with the session made current for the switching one.
#pragma once

#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

template <class Body>
HRESULT framed(VxSession* session, IVxSessionMember member, Body&& body)
{
    return vxFrame(memberUse<IVxSession>(member), session, session, body);
}

}  // namespace qyx::server
