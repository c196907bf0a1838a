// The front's block on what business objects offer beyond their data:
// dictionary and run-time properties, a property value answered through a
// reference, an article's data sheet moved in chunks and through files,
// and the actions of an order line under its access rights.
#pragma once

#include <filesystem>

#include "bizlayer/interfaces.h"

// Prints the block; the session holds the example's tables and dictionary,
// the files go into the folder. A step whose members another part of the
// layer still has to build prints that it waits for them.
void showPropertiesBlobsAndActions(qyx::bizlayer::BmApp& app, IDispatch* session,
                                   const std::filesystem::path& folder);
