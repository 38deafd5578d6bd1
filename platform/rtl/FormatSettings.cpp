/*
 * Holds the one shared settings object, built on first use.
 */
#include "platform/rtl/FormatSettings.h"

namespace rtl {

const FormatSettings& ProgramFormatSettings() {
  static const FormatSettings settings{};
  return settings;
}

}  // namespace rtl
