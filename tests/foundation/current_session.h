// Makes a session current for the lifetime of the guard and restores the
// previous one afterwards, so that tests leave no current session behind.
#pragma once

#include "foundation/session_link.h"

class ScopedCurrentSession {
public:
    explicit ScopedCurrentSession(NBaSessionLink* session) : previous(currentSession) { currentSession = session; }
    ScopedCurrentSession(const ScopedCurrentSession&) = delete;
    ScopedCurrentSession& operator=(const ScopedCurrentSession&) = delete;
    ~ScopedCurrentSession() { currentSession = previous; }

private:
    NBaSessionLink* previous;
};
