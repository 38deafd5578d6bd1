/*
 * Expands a format text in one left-to-right pass: plain characters are copied, and each
 * placeholder is split into index, alignment, width and precision before its type letter picks a
 * conversion. One cursor into the arguments serves both the values and any "*", so they are taken
 * in the order they appear, and an index moves that cursor. The conversions return unpadded text,
 * and width is applied in one place afterwards. Bad input throws, so no partial text is ever
 * returned.
 */
#include "platform/rtl/Format.h"

#include <cstdio>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {
namespace {

[[noreturn]] void Invalid(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void NoArgument(std::string_view fmt) {
  throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

// Takes digits without a sign, so the caller adds "-" afterwards and -5 with precision 3 becomes
// "-005". A precision of -1 (none given) or 0 changes nothing, and longer numbers are not cut.
std::string ZeroPad(std::string digits, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(0, precision - digits.size(), '0');
  return digits;
}

std::string Hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string Format(std::string_view fmt, FormatArgs args) {
  return Format(fmt, args, ProgramFormatSettings());
}

std::string Format(std::string_view fmt, FormatArgs args, const FormatSettings& settings) {
  // Pointers into the caller's argument array give access by index without copying values; that
  // array outlives the call.
  std::vector<const FormatArg*> list;
  list.reserve(args.size());
  for (const FormatArg& a : args) list.push_back(&a);

  std::string out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;  // index of the next argument
  size_t i = 0;
  const size_t n = fmt.size();

  // The bound is checked when an argument is taken, so an index past the end fails here and not
  // where it is parsed.
  auto takeArg = [&]() -> const FormatArg& {
    if (next >= list.size()) NoArgument(fmt);
    return *list[next++];
  };
  auto takeInt = [&]() -> int64_t {
    const FormatArg& a = takeArg();
    if (auto p = std::get_if<int64_t>(&a.value())) return *p;
    if (auto p = std::get_if<uint64_t>(&a.value())) return static_cast<int64_t>(*p);
    Invalid(fmt);
  };

  while (i < n) {
    char c = fmt[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= n) Invalid(fmt);
    if (fmt[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // [index ":"]
    auto readNumber = [&](int& value) -> bool {
      // A number from an argument is clamped to 0..100000, so a negative width does not mean left
      // alignment; a literal above 100000 is rejected instead.
      if (i < n && fmt[i] == '*') {
        ++i;
        int64_t v = takeInt();
        value = static_cast<int>(v < 0 ? 0 : (v > 100000 ? 100000 : v));
        return true;
      }
      // Returning false leaves value untouched, so the caller's default stands.
      if (i >= n || fmt[i] < '0' || fmt[i] > '9') return false;
      long v = 0;
      while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
        v = v * 10 + (fmt[i] - '0');
        if (v > 100000) Invalid(fmt);
        ++i;
      }
      value = static_cast<int>(v);
      return true;
    };
    // The first number is an index only if ":" follows, otherwise it is already the width: "%1:5d"
    // selects argument 1 with width 5, "%5d" just sets width 5.
    int first = 0;
    bool haveFirst = readNumber(first);
    if (haveFirst && i < n && fmt[i] == ':') {
      // The cursor stays moved: after "%0:s" the next plain placeholder takes argument 1.
      next = static_cast<size_t>(first);
      ++i;
      haveFirst = false;
    }
    bool left = false;
    if (!haveFirst && i < n && fmt[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0;
    if (haveFirst)
      width = first;
    else
      readNumber(width);
    // -1 marks a missing precision, which lets a type use its default; a bare "." means 0, so
    // "%.f" shows no decimals while "%f" shows two.
    int precision = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      precision = 0;
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= n) Invalid(fmt);
    char type = fmt[i] | 0x20;  // lower case
    ++i;

    std::string text;
    switch (type) {
      case 'd':
      case 'u': {
        const FormatArg& a = takeArg();
        std::string digits;
        bool negative = false;
        if (auto p = std::get_if<int64_t>(&a.value())) {
          int64_t v = *p;
          // A negative signed value is shown as its low 32 bits, so -1 prints as 4294967295.
          if (type == 'u' && v < 0) {
            digits = std::to_string(static_cast<uint64_t>(static_cast<uint32_t>(v)));
          } else {
            negative = v < 0;
            // Negating in unsigned arithmetic gives the smallest int64 its magnitude without
            // signed overflow.
            uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            digits = std::to_string(mag);
          }
        } else if (auto q = std::get_if<uint64_t>(&a.value())) {
          digits = std::to_string(*q);
        } else {
          Invalid(fmt);
        }
        text = (negative ? "-" : "") + ZeroPad(digits, precision);
        break;
      }
      case 'x': {
        const FormatArg& a = takeArg();
        uint64_t v;
        if (auto p = std::get_if<int64_t>(&a.value())) {
          // Values within the int32 range print as 32-bit patterns: -1 gives FFFFFFFF, not sixteen
          // F digits.
          v = (*p >= INT32_MIN && *p <= INT32_MAX) ? static_cast<uint32_t>(*p) : static_cast<uint64_t>(*p);
        } else if (auto q = std::get_if<uint64_t>(&a.value())) {
          v = *q;
        } else {
          Invalid(fmt);
        }
        text = ZeroPad(Hex(v), precision);
        break;
      }
      case 'p': {
        const FormatArg& a = takeArg();
        auto p = std::get_if<const void*>(&a.value());
        if (!p) Invalid(fmt);
        text = ZeroPad(Hex(reinterpret_cast<uintptr_t>(*p)), 16);
        break;
      }
      case 's': {
        const FormatArg& a = takeArg();
        auto p = std::get_if<std::string>(&a.value());
        if (!p) Invalid(fmt);
        text = *p;
        if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(precision);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        const FormatArg& a = takeArg();
        auto p = std::get_if<double>(&a.value());
        if (!p) Invalid(fmt);
        double v = *p;
        // For e and g the precision counts significant digits and 3 is the least exponent width;
        // for the others it counts decimals, with 18 significant digits.
        switch (type) {
          case 'e': text = FloatToStrF(v, FloatFormat::Exponent, precision < 0 ? 15 : precision, 3, settings); break;
          case 'f': text = FloatToStrF(v, FloatFormat::Fixed, 18, precision < 0 ? 2 : precision, settings); break;
          case 'g': text = FloatToStrF(v, FloatFormat::General, precision < 0 ? 15 : precision, 3, settings); break;
          case 'n': text = FloatToStrF(v, FloatFormat::Number, 18, precision < 0 ? 2 : precision, settings); break;
          default:
            text = FloatToStrF(v, FloatFormat::Currency, 18, precision < 0 ? settings.CurrencyDecimals : precision,
                               settings);
        }
        break;
      }
      default:
        Invalid(fmt);
    }
    // Width is a minimum and longer text is kept whole; 42 with width 5 gets three blanks.
    if (static_cast<int>(text.size()) < width) {
      if (left)
        text.append(width - text.size(), ' ');
      else
        text.insert(0, width - text.size(), ' ');
    }
    out += text;
  }
  return out;
}

}  // namespace rtl
