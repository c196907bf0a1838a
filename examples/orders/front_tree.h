// The front's block on the application's object tree: its nodes defined in
// a node server and built on demand, the debug information of the tree and
// of one base, walks with the tree iterator, the container iterator and
// preRecurse, the run-time browser on that tree; and the application's end,
// with its login values saved.
#pragma once

#include <filesystem>

#include "bizlayer/interfaces.h"

// Prints the tree block; the session holds the example's tables and
// dictionary.
void showObjectTree(qyx::bizlayer::BmApp& app, IDispatch* session);
// Saves the login values into "login.ini" of the Windows directory, prints
// its [Explorer] section and ends the application with terminate.
void saveAndTerminate(qyx::bizlayer::BmApp& app, const std::filesystem::path& windows);
