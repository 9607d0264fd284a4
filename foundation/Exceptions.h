// The program's own exception types.
#pragma once

#include <stdexcept>
#include <string>

// Base of every exception the program raises on purpose; its message is
// what the default error report shows in a warning box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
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
