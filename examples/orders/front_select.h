// The front's block on sort and select: a set of search conditions and a
// sort attribute over the customers and their orders, stored under a text
// identifier, restored into a new object and run as one tree select.
#pragma once

#include "bizlayer/interfaces.h"

// Prints the block; the session holds the example's tables and dictionary.
void showSortAndSelect(qyx::bizlayer::BmApp& app, IDispatch* session);
