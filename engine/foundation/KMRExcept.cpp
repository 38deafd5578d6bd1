/*
 * Builds the engine's exception text, with the native error code appended, and offers two raising
 * helpers that differ in whether the message is formatted first.
 */
#include "engine/foundation/KMRExcept.h"

namespace {
const char kNativeErrorSuffix[] = " - Native error: ";
}

// The precision pads with zeros, so code 42 ends the message as 00042; CreateFmt pads with blanks
// to the same width.
EKMRException::EKMRException(int32_t nativeError, const std::string& msg)
    : rtl::Exception(msg + kNativeErrorSuffix + rtl::Format("%.5d", {nativeError})), nativeError_(nativeError) {}

// The tag selects this overload for a finished text, which keeps the suffix from being appended
// twice.
EKMRException::EKMRException(FormattedTag, int32_t nativeError, std::string message)
    : rtl::Exception(std::move(message)), nativeError_(nativeError) {}

EKMRException EKMRException::CreateFmt(int32_t nativeError, std::string_view fmt, rtl::FormatArgs args) {
  std::string text;
  try {
    text = rtl::Format(fmt, args);
  } catch (const std::exception&) {
    // A format that does not fit its arguments is reported by its own text.
    text = std::string(fmt) + " Arguments are invalid!";
  }
  return EKMRException(FormattedTag{}, nativeError, text + kNativeErrorSuffix + rtl::Format("%5d", {nativeError}));
}

void RaiseKMR(int32_t nativeError, std::string_view fmt, rtl::FormatArgs args) {
  throw EKMRException::CreateFmt(nativeError, fmt, args);
}

void RaiseKMR(int32_t nativeError, const std::string& msg) { throw EKMRException(nativeError, msg); }
