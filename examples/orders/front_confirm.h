// The front's block on confirms: an order with two lines entered through
// business objects, refused while it has no lines and stored with them; a
// new customer whose number is taken, failed, corrected and stored with
// its address; the rows read back with plain SQL; a stored order's change
// cancelled; a customer found by number in locate mode; an order line
// copied from a stored one; an
// order locked and unlocked.
#pragma once

#include <string>

#include "bizlayer/interfaces.h"

// Prints the block; the session holds the example's tables and dictionary
// on the database of the connection string.
void showConfirms(qyx::bizlayer::BmApp& app, IDispatch* session, const std::string& connectString);
