// NDbException: how the persistence library reports a database failure to
// its own entry points, which turn it into statuses (NDbClass::
// reportDbException). Thrown by value, caught by reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/exception.h"

class NDbException : public NBaException {
    QYX_DECLARE_RUNTIME_CLASS(NDbException)
public:
    // How the failure is reported.
    enum Code : std::int32_t {
        OdbcFailure = 0,      // an ODBC call failed; its diagnostic is pending
        DatabaseFailure = 1,  // a database operation failed for a reason of its own
        StatusQueued = 2,     // the thrower has already queued a status
    };

    // Message id 1, empty description, help context 0 in the base.
    NDbException(std::int32_t code, std::string_view file, std::int32_t line);

    std::int32_t getCode() const noexcept { return code; }
    std::string getFile() const { return file; }
    std::int32_t getLine() const noexcept { return line; }

private:
    std::int32_t code;
    std::string file;  // relative to the project ("src/odbc/connection.cpp")
    std::int32_t line;
};

// The source file as a path from the project's top folder: the compiler
// gives it absolute.
constexpr std::string_view projectRelativePath(std::string_view file) noexcept
{
    const std::size_t at = file.rfind("/src/");
    return at == std::string_view::npos ? file : file.substr(at + 1);
}

// Throws NDbException with the code and the position of the throw.
#define QYX_DB_THROW(code) throw NDbException((code), projectRelativePath(__FILE__), __LINE__)
