// The lexical side of the external query texts that clients and stored rows
// hand to a query description (NBaSelInfo::addWhereText and the stored-text
// readers). Such a text reaches SQL piece by piece, so only what the query
// model understands passes: names of the dictionary's classes and
// attributes, aliases, numbers, single-quoted literals (a doubled quote
// inside stands for itself), the comparison, arithmetic and bracket items,
// a fixed list of SQL words, and the forms the logical writer emits (the
// LIKE escape clauses, the ODBC date, time and timestamp constants).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The items of a query text: cut at ",.()<>=:*+-?/", blank, tab and newline,
// every separator an item of its own, quoted parts whole, "<>", "<=" and
// ">=" one item, blanks and tabs trimmed and empty items dropped (a newline
// stays an item).
std::vector<std::string> splitQueryText(const std::string& text);

// False when the text holds, outside its single-quoted literals, ";", "--",
// "/*", a double or back quote, when a single-quoted literal is not closed,
// or when it holds a NUL character anywhere (the driver would end the
// statement there).
bool isQueryTextScreened(std::string_view text);

// A name item: an ASCII letter, then letters, digits, "_" and "%".
bool isQueryName(std::string_view item);
// An alias item: an ASCII letter, then letters, digits and "_".
bool isQueryAlias(std::string_view item);
// A closed single-quoted literal whose inner quotes are all doubled.
bool isQueryLiteral(std::string_view item);
// The value of such a literal (doubled quotes undone).
std::string queryLiteralValue(std::string_view item);
// The literal of a LIKE escape clause: empty or one character that is no
// quote.
bool isQueryEscapeLiteral(std::string_view item);
// True for a word of SQL (of the standard or of one of the databases), in
// any case: such a word is no alias, and no class name unless the
// dictionary defines a class of that name.
bool isSqlWord(std::string_view item);
// The kind of an ODBC date, time or timestamp constant in its exact form
// with a value that exists: 5 for {d 'YYYY-MM-DD'}, 6 for {t 'HH:MM:SS'}, 7
// for {ts 'YYYY-MM-DD HH:MM:SS'} with an optional fraction of seconds; 0 for
// any other text.
std::int32_t clockEscapeKind(std::string_view text);
