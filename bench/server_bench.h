// What the benchmarks of the object server's classes share.
#pragma once

#include "server/module.h"
#include "server/session_object.h"

namespace qyx::bench {

// Starts the layers as the server library starts them. The first session
// loads the built-in dictionaries; a DatabaseRun then makes the process's
// dictionary afresh with the benchmark's own.
inline void startServerLayers()
{
    server::QyxApp::attach();
    server::VxSession* first = new server::VxSession;
    first->Release();
}

}  // namespace qyx::bench
