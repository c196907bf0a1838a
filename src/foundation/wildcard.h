// Wildcard match of a text against a pattern, as the trace filters and the
// pattern validation of properties use it.
#pragma once

#include <string>

// 1 when the text matches the pattern, else 0. Case-sensitive; "*" stands
// for any sequence of characters (also none), "?" for exactly one character;
// there is no escape character. Characters are whole UTF-8 characters.
int wildcardMatch(const std::string& text, const std::string& pattern);
