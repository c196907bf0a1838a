// An access explorer of the tests: an automation object whose "hasAccess"
// records the array it was handed and answers as its script says. Kept
// apart from the tests' ODBC headers, whose ULONG differs from the
// automation layer's.
#pragma once

#include <cstdint>
#include <vector>

struct IDispatch;

namespace objtest {

struct ExplorerScript {
    // What "hasAccess" answers: a VT_BOOL of `answer`, or with `notBoolean`
    // a VT_I4; `failCall` makes the call fail.
    bool answer = false;
    bool notBoolean = false;
    bool failCall = false;
    // Positions of the array set to 0 before answering.
    std::vector<std::int32_t> zeroElements;
    // When not negative, the array is replaced by one of that many elements
    // (each 1) through the reference.
    std::int32_t shortenTo = -1;

    // What the calls saw.
    int calls = 0;
    std::vector<std::int32_t> received;
    bool receivedByReference = false;
    std::int32_t receivedLowerBound = -1;
};

// A new explorer with one reference, acting on the script.
IDispatch* newExplorer(ExplorerScript& script);
// The dispatch id of "hasAccess", asked through GetIDsOfNames.
std::int32_t hasAccessIdOf(IDispatch* explorer);
// Gives the reference back; the number of references left.
std::uint32_t releaseExplorer(IDispatch* explorer);

}  // namespace objtest
