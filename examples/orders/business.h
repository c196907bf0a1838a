// The steps of the order-entry example that run on session cores and
// through the object server: business objects confirmed and cancelled
// under a master, the object and container pools, the company's table
// names and status texts, and a session and a decimal number made by
// ProgID.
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
// core; an order written, read, updated and deleted through business
// objects, and a change cancelled; a container over the open orders; the
// company's table name and a status text. Leaves no session current.
// Throws NBaException.
void runBusinessObjects(const std::string& connectString);

// The object server registered into a registry folder of its own inside
// the folder, a session made by ProgID connected to the database of the
// connection string and released, and a decimal number computed. False,
// with the failure on stderr, when a step fails.
bool runObjectServer(const std::filesystem::path& folder, const std::string& connectString);
