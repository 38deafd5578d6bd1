/*
 * Built on the first call; callers share one modifiable object.
 */
#include "app/shell/ProgramConfig.h"

TProgramConfig& ProgramConfig() {
  static TProgramConfig config;
  return config;
}
