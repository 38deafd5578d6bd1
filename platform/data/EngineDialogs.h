// The engine's two windows as the database component reaches them without linking the user
// interface: the program installs makers of a wait window and a password prompt (the platform's
// TfrmWait and ShowPasswordDialog); with none installed the component behaves as in SilentMode.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace db {

// A wait window for one long operation: Start, progress positions 0..100, Aborted, Finish.
class TWaitProgress {
 public:
  virtual ~TWaitProgress() = default;
  virtual void Start(const std::string& message) = 0;
  virtual void SetPosition(int percent) = 0;
  virtual bool Aborted() const = 0;
  virtual void Finish() = 0;
};

// The engine's message boxes: an information box with OK, a confirmation with Yes and No (the
// answer is true for Yes), a warning box with OK.
enum class TEngineMessageKind { Information, Confirmation, Warning };

struct TEngineDialogs {
  std::function<std::unique_ptr<TWaitProgress>()> MakeWaitWindow;
  // Shows the prompt with the name; assigns password and answers true only on OK.
  std::function<bool(const std::string& name, std::string& password)> AskPassword;
  // Shows a message box; with none installed nothing is shown and a confirmation answers No.
  std::function<bool(TEngineMessageKind kind, const std::string& text)> ShowMessage;
};

void SetEngineDialogs(TEngineDialogs dialogs);
const TEngineDialogs& EngineDialogs();
// True when the program installed both windows.
bool EngineDialogsInstalled();

}  // namespace db
