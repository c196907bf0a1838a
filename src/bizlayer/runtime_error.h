// Run-time errors of the business layer: one thrown type carries the error
// number, the way the layer's code raises and traps them. At the automation
// interface a number n from 1 to 65535 answers 0x800A0000 | n and a negative
// number (an object-server code such as 0x80002772) is answered unchanged;
// errorNumberOf reads the number back from what a call answered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/interfaces.h"

namespace qyx::bizlayer {

// The numbers the layer's own code raises.
inline constexpr std::int32_t errInvalidCall = 5;
inline constexpr std::int32_t errOverflow = 6;
inline constexpr std::int32_t errOutOfMemory = 7;
inline constexpr std::int32_t errSubscript = 9;
inline constexpr std::int32_t errDivisionByZero = 11;
inline constexpr std::int32_t errTypeMismatch = 13;
inline constexpr std::int32_t errObjectNotSet = 91;
inline constexpr std::int32_t errInvalidUseOfNull = 94;
inline constexpr std::int32_t errNoSuchMember = 438;
inline constexpr std::int32_t errArgumentNotOptional = 449;
inline constexpr std::int32_t errWrongArgumentCount = 450;
inline constexpr std::int32_t errDuplicateKey = 457;

class RuntimeError {
public:
    // An empty description stands for the standard text of the number.
    explicit RuntimeError(std::int32_t number, std::string description = {});

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }

private:
    std::int32_t number_;
    std::string description_;
};

// Throws RuntimeError(number, description).
[[noreturn]] void raiseError(std::int32_t number, std::string description = {});

// The standard text of a number below 10000 (its own for the numbers the
// layer raises, "Application-defined or object-defined error" for the
// others); empty for 10000 and above and for negative numbers.
std::string standardErrorText(std::int32_t number);

// What a member that raised `number` answers: 0x800A0000 | number for 1 to
// 65535, a negative number as it is, and for 0 or a number beyond 65535 the
// answer of an invalid procedure call (5).
HRESULT hresultOfError(std::int32_t number) noexcept;

// The run-time number of a failed call: the scode of a DISP_E_EXCEPTION's
// EXCEPINFO (whose deferred fill-in is run first), else the HRESULT itself;
// 0x800A0000 | n gives n, the automation failures the numbers the layer
// relies on (438 unknown member, 13 type mismatch, 6 overflow, 9 bad index,
// 450 wrong argument count, 449 missing argument, 7 no memory), any other
// failure its HRESULT. 0 for a success.
std::int32_t errorNumberOf(HRESULT hr, EXCEPINFO* exception = nullptr) noexcept;

// The error a failed call raises: its number, and the description its
// EXCEPINFO carries, when it carries one; the EXCEPINFO's texts are freed.
[[noreturn]] void raiseFailure(HRESULT hr, EXCEPINFO* exception = nullptr);
// Raises the failure of an HRESULT; nothing for a success.
inline void raiseOnFailure(HRESULT hr)
{
    if (hr < 0) raiseFailure(hr);
}

// The description of the run-time error being handled (inside a handler of
// a RuntimeError), or the empty text when there is none.
std::string currentErrorDescription();

// Frees the texts of an EXCEPINFO and makes it empty.
void clearExceptionInfo(EXCEPINFO& exception) noexcept;

}  // namespace qyx::bizlayer
