// The start-up sequence of a program that works with session cores: the
// steps that must have run before a core connects or loads a class, in
// their order, and the check that names the first one missing.
//
//   1. ddLibMain(1)                  the dictionary manager and its root
//   2. loadBuiltInDictionaries       the built-in dictionaries 133 and 134
//                                    and the primitive domains
//   3. libfwInitialize(1)            the framework classes' command functions
//   4. currentSession = &core        the core whose statuses are queued
#pragma once

#include <string>

class NBaSessionLink;

// The first step of the sequence that has not run for the core, as a text
// for its status; empty when every step has run.
std::string missingStartUpStep(const NBaSessionLink& core);

// Refuses the call of the core while a step is missing: queues a status
// 10000 whose text names the call and the missing step on the core's own
// queue (and on the current session's, when another one is current), then
// raises NBaException 10000.
void checkStartUp(NBaSessionLink& core, const char* call);
