// The table script of the framework's own classes: a CREATE TABLE statement
// for every persistent class of cluster KMX in the dictionary (and for the
// language-text tables of their multilingual attributes), then the seed
// rows the session core needs: the one row of the one-row table, the
// default company and the message texts in the seed language. The checked-in
// scripts for SQLite and PostgreSQL are this function's output.
#pragma once

#include <string>

enum class NFwScriptDialect { SQLite, PostgreSQL };

// The language id of the seeded message texts; a session reads them with
// this language in its language list.
inline const std::string frameworkSeedLanguage = "en";

// The script for the dialect. The built-in dictionaries must be parsed and
// the primitive domains registered (see loadBuiltInDictionaries). A table
// holds the key and the columns that its classes define for it: a subclass
// stored in its parent's table adds its columns there, one with a table of
// its own keeps its inherited columns in the parent's. What the script
// cannot write throws std::runtime_error naming the table or the class and
// attribute: a column whose domain has no column type for the dialect, a
// class without key or with a class-id column, and classes of one table
// that differ in their key or in the type of a column.
std::string makeFrameworkScript(NFwScriptDialect dialect);

// Parses the built-in dictionaries 133 ("Domains") and 134 ("Defintions")
// from their resources into the process's dictionary root and registers the
// primitive domains. False, with the manager's messages in messages, when a
// parse fails.
bool loadBuiltInDictionaries(std::string& messages);
