// The recursive-descent parser of the dictionary language: one token of
// lookahead (ddParserLookahead), one function per grammar rule, and error
// recovery that skips tokens until one fits the chained synchronisation sets
// of the rules being parsed. Names go through the symbol table; messages go
// to the error listing. Process-wide state of the one thread that parses.
#pragma once

#include "dictionary/dict.h"

// Results of dd_elem.
enum NDdElemResult : int {
    DD_ELEM_ERROR = 0,       // an error, more input follows
    DD_ELEM_OK = 1,          // success, more input follows
    DD_ELEM_ERROR_END = 2,   // an error, the input has ended
    DD_ELEM_OK_END = 3,      // success, the input has ended
};

// Parses one top-level element (DOMAIN, TYPE, QYX, CLASS or VIEW) into the
// root. Every message reported during the step, warnings included, makes it
// fail.
int dd_elem(const NDdDictRef& root);

// A VIEW declared with a source offset has no body yet; its flags are set
// when it receives its body (by its definition in a later parse or by its
// resolution), never by resolving it in the middle of a parse. Forgets the
// declarations still waiting (the dictionary is cleared).
void ddClearPendingViews();
