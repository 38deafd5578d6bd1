// The start and end of the engine's component layer, called explicitly by the program (never by
// static initialisation order). Start makes the session list with its lock and the default
// session "Default" and makes sure the process-wide "MEMORY" and "TEMP" databases exist. End
// frees every session (closing every database component and with it every open file), frees the
// process-wide database objects and the wide-string holders of calculated fields. Start after an
// End starts afresh; a second Start while started does nothing.
#pragma once

#include <memory>
#include <string>

void KMRMainStart();
void KMRMainEnd();
bool KMRMainStarted();

// Starts the layer for its lifetime (tests, the program's main).
class TKMRMainScope {
 public:
  TKMRMainScope() { KMRMainStart(); }
  ~TKMRMainScope() { KMRMainEnd(); }
  TKMRMainScope(const TKMRMainScope&) = delete;
  TKMRMainScope& operator=(const TKMRMainScope&) = delete;
};

// A holder of a wide-string value of a calculated field, kept until the layer ends.
std::u16string* NewWideStringHolder();
