// The layer's trace and assertion procedures: what the classes of the layer
// call to trace a line or to check a development-time condition.
#pragma once

#include <cstdint>
#include <string>

#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// TRACE(theDll, theType, text) on the application object; nothing without
// one.
void layerTrace(std::int16_t theDll, std::int16_t theType, const std::string& text);

// A text of type 2 on the application object's trace (theDll -1); nothing
// without an application object.
void trace(const std::string& text);

// The layer's assertion (its procedure "assert", named apart from the C
// library's macro). A true condition shows nothing. Otherwise the failure
// is traced and a box "Assertion failed: " and the text (Abort, Retry,
// Ignore; title "Assertion Failed"; Ignore when nobody answers) asks:
// Abort traces "ASSERT: aborting" and returns; Retry hands over to the
// application object's startAssert and stops in its main window (doStop),
// or, without either, raises SIGTRAP; Ignore returns. Raises what startAssert
// or doStop raise.
void bmAssert(bool condition, const std::string& text);

// A text form of any value for traces: a text as it is, Null "Null", a
// missing argument "Missing", an object its type name (for a type name
// "Bm*" its Id, late-bound), an array "(" lower bound "," upper bound ")"
// of its first dimension, anything else its text form.
std::string describeVariant(const VARIANT& value);

// newBmTraceObject of the application object, initialised with the text;
// Nothing without an application object.
ObjectRef<BmTraceObject> newTraceObject(const std::string& text);

}  // namespace qyx::bizlayer
