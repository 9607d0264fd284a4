// The program's own exception types.
#pragma once

#include <stdexcept>
#include <string>

#include "foundation/Messages.h"

// Base of every exception the program raises on purpose; its message is
// what the default error report shows in a warning box. what() is a C
// string, which a NUL byte would end: a NUL in the message (a value read
// from a file) is kept as kNulShown.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(ShowNuls(message)) {}
};

// Text that is not an integer where an integer belongs.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Malformed or truncated XML text.
class EXmlParseError : public Exception {
public:
    using Exception::Exception;
};

// A mathematical function failed; the message names the function.
class EMathError : public Exception {
public:
    using Exception::Exception;
};
