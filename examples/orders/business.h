// The steps of the order-entry example that run on session cores and
// through the object server: business objects confirmed and cancelled
// under a master, their delete and update rules, an attribute changed by
// an operator, aggregates over a reference container, the object and
// container pools, stored queries, a container ordered by a non-key
// attribute beside plain SQL, a view, the company's table names and status
// texts, a blob moved in pieces and texts in several languages; a session,
// its error objects, data objects, descriptors, references, queries and
// containers, and a decimal number made by ProgID.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/sptr.h"

class NBaSession;
class NBwClassData;

// The key values of the record ("/" between them) and the named attributes.
std::string rowText(NBwClassData& data, const std::vector<std::string>& attributes);

// Connects the session core to the database of the connection string, as
// the current session, in the language of the framework's message texts.
void connectCore(NBaSession& core, const std::string& connectString);

// Two session cores on the database of the connection string: customers
// with their orders confirmed under one master and read back in the other
// core; an order written (a quantity raised by "+="), read, its lines'
// prices aggregated, updated and deleted with its lines by the delete
// rule, a line of a missing order refused, and a change cancelled; a
// container over the open orders and its query stored, retrieved and
// deleted; the customers not blocked by name descending, in a container
// and read with plain SQL; the view OrderSummary of an order; the
// company's table name and a status text; an article's blob written, read
// back in pieces and made NULL; articles' descriptions shown in two
// language lists. Leaves no session current.
// Throws NBaException, or std::runtime_error when plain SQL fails.
void runBusinessObjects(const std::string& connectString);

// The object server registered into a registry folder of its own inside
// the folder, a session made by ProgID connected to the database of the
// connection string, given the application's dictionary and the seed
// language, a refused member read back as an error object, a customer
// made, inserted, confirmed, found by its number and deleted through data
// objects (read back early-bound and late-bound by member name); a data
// sheet moved between files and the database, attribute arrays, the image
// of a failed optimistic check, mandatory failures and a text's language;
// reference descriptors and the objects and containers references lead to,
// customers found by example and by key; the session's settings (product
// name, session row, object pool limit, the session found by its number), a
// new customer's next free key, id, enable state and status words, a stored
// customer read again; a query described through a
// selection and an order-by, and containers filled with it and by number
// (For Each beside plain SQL, Count, Item, getAt from a base, a shared
// pooled container, a query text, an insert confirmed); the descriptor of
// an order line with property evaluations; a reference of Customer's
// descriptor by name with its class and the references of its id, tree
// selects of customers along their orders and lines beside plain SQL, and
// mass updates of order lines in one confirm (the second refused at a line
// under the client's master); the session released, and a decimal number
// computed. False, with the failure on stderr, when a step
// fails.
bool runObjectServer(const std::filesystem::path& folder, const std::string& connectString);
