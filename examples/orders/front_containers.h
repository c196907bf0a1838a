// The front's steps through the containers of business-object bases.
#pragma once

#include "bizlayer/interfaces.h"

// Customers not blocked by name; a customer's addresses stepped through
// and found by city; the aggregates of an order's line prices; a query of
// open orders stored, retrieved and deleted; a filter on customers by name
// and a filter tree over their addresses. Needs the example's tables and
// dictionary in the session; every base is cleaned up again.
void containerSteps(qyx::bizlayer::BmApp& app, IDispatch* session);
