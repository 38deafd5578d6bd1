/*
 * Keeps one program-wide set of dialog makers, which SetEngineDialogs replaces as a whole and the
 * other functions read.
 */
#include "platform/data/EngineDialogs.h"

namespace db {

namespace {

TEngineDialogs& Installed() {
  static TEngineDialogs dialogs;
  return dialogs;
}

}  // namespace

void SetEngineDialogs(TEngineDialogs dialogs) { Installed() = std::move(dialogs); }

const TEngineDialogs& EngineDialogs() { return Installed(); }

// ShowMessage is not tested here, so check it separately before calling it.
bool EngineDialogsInstalled() { return Installed().MakeWaitWindow && Installed().AskPassword; }

}  // namespace db
