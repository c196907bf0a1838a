// Makes a session and its core current for a scope and puts the previous
// ones back at its end: for the work a wrapper does outside the method
// frame (a release, an enumerator's read), whose statuses belong to the
// wrapper's own session.
#pragma once

#include "server/frame.h"

namespace qyx::server {

class VxCurrentSessionScope {
public:
    explicit VxCurrentSessionScope(VxSession& session) noexcept
        : session_(currentVxSession()), core_(currentCore())
    {
        makeCurrent(&session, coreOf(session));
    }
    ~VxCurrentSessionScope() { makeCurrent(session_, core_); }
    VxCurrentSessionScope(const VxCurrentSessionScope&) = delete;
    VxCurrentSessionScope& operator=(const VxCurrentSessionScope&) = delete;

private:
    VxSession* session_;
    NBaSession* core_;
};

}  // namespace qyx::server
