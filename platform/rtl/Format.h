// Format: the run-time library's formatting of a text with typed arguments, in the platform's
// syntax: "%" [index ":"] ["-"] [width] ["." precision] type, with the types
//   d  signed integer (precision = least digits, zero-padded)   u  unsigned integer
//   x  hexadecimal, upper case (precision = least digits)       s  text (precision = most chars)
//   f  fixed (precision = decimals, default 2)                  e  scientific (default 15 digits)
//   g  general (default 15 significant digits)                  n  fixed with thousand separators
//   p  pointer as hexadecimal                                   %% a percent sign
// "*" takes a width or precision from the argument list. An argument of the wrong kind, too few
// arguments or an invalid placeholder raise EConvertError. Numbers use the separators of the
// settings given (the program's pinned settings by default), never the process locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace rtl {

struct FormatSettings;

class FormatArg {
 public:
  template <typename T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
  FormatArg(T v) : value_(static_cast<int64_t>(v)) {}
  template <typename T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  FormatArg(T v) : value_(static_cast<uint64_t>(v)) {}
  FormatArg(bool v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(float v) : value_(static_cast<double>(v)) {}
  FormatArg(long double v) : value_(static_cast<double>(v)) {}
  FormatArg(char c) : value_(std::string(1, c)) {}
  FormatArg(const char* s) : value_(std::string(s ? s : "")) {}
  FormatArg(std::string s) : value_(std::move(s)) {}
  FormatArg(std::string_view s) : value_(std::string(s)) {}
  FormatArg(const void* p) : value_(p) {}

  using Value = std::variant<int64_t, uint64_t, double, std::string, const void*>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

using FormatArgs = std::initializer_list<FormatArg>;

std::string Format(std::string_view fmt, FormatArgs args);
std::string Format(std::string_view fmt, FormatArgs args, const FormatSettings& settings);

}  // namespace rtl
