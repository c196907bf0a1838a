// The class library's exception family: a base for every exception of the
// framework and the automation dispatch exception, which carries what a
// failing automation call hands to its client (error code, description,
// help context and file, source, status code). Exceptions of this family are
// thrown by value and caught by reference.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime_class.h"

namespace qyx::platform {

class Exception : public RtObject {
    QYX_DECLARE_RUNTIME_CLASS(Exception)
public:
    Exception() noexcept = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override = default;
};

class DispatchException : public Exception {
    QYX_DECLARE_RUNTIME_CLASS(DispatchException)
public:
    DispatchException(const std::string& text, std::uint32_t context, std::uint16_t code)
        : errorCode(code), description(text), helpContext(context)
    {
    }
    DispatchException(const DispatchException&) = default;
    DispatchException& operator=(const DispatchException&) = default;
    ~DispatchException() override = default;

    std::uint16_t errorCode = 0;
    std::string description;
    std::uint32_t helpContext = 0;
    std::string helpFile;
    std::string source;
    std::int32_t statusCode = 0;  // SCODE
};

}  // namespace qyx::platform
