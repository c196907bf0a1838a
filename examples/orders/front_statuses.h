// The order line's console form of the business-layer front: statuses of
// attributes and of a button, and the notifications an idle tick delivers.
#pragma once

#include "bizlayer/interfaces.h"

// With the order-entry dictionary and rows in the session: an order as a
// transaction master, one of its lines as a member with a console form
// registered at its base, and what that form prints after each change.
void showStatuses(qyx::bizlayer::BmApp& app, IDispatch* session);
