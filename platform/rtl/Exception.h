// The run-time library's exception hierarchy: the base class every error of the system derives
// from (a message and a help context) and the run-time errors raised by the layers themselves.
// Texts are the run-time library's own and never change.
#pragma once

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, int helpContext = 0)
      : message_(std::move(message)), helpContext_(helpContext) {}

  const std::string& Message() const noexcept { return message_; }
  int HelpContext() const noexcept { return helpContext_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int helpContext_;
};

// A checked integer operation overflowed (or an unsigned value wrapped below zero).
class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

// Integer division by zero.
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// A text could not be converted, or a format did not fit its arguments.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EReadError : public Exception {
 public:
  EReadError() : Exception("Stream read error") {}
  using Exception::Exception;
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
  using Exception::Exception;
};

// A virtual operation that a descendant was meant to override was called on the base class.
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception("Abstract Error") {}
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// An operating-system call failed; the message carries the system's error text.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// Raises the abstract-call error; the body of a virtual operation that has no base behaviour.
[[noreturn]] void AbstractError();

}  // namespace rtl
