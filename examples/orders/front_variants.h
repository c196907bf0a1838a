// The front's block on stored variants and tailoring: a long text and an
// array of integers stored and restored by number, and the tailored
// variants of the order form for a clerk's login.
#pragma once

#include "bizlayer/interfaces.h"

// Prints the block; the application object's session holds the framework's
// tables with the example's tailoring rows.
void showVariantsAndTailoring(qyx::bizlayer::BmApp& app);
