// The start and end of the engine's component layer, called explicitly by the program (never by
// static initialisation order). Start makes the session list with its lock and the default
// session "Default" and makes sure the process-wide "MEMORY" and "TEMP" databases exist. End
// frees every session (closing every database component and with it every open file) and the
// process-wide database objects. Start after an End starts afresh; a second Start while started
// does nothing.
#pragma once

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
