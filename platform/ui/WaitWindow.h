// TfrmWait: the engine's wait window for a long database operation (compaction, repair): a
// message, a progress bar 0..100, "Abort" and "Background Mode". Start arms a timer (500 ms unless
// the holder gives another delay); when it fires and the operation has not passed 50 % nor
// finished, the window shows, disabling every other window of the program until it hides. From
// Start on, user input to the other windows is swallowed even before the window shows (the
// operation lets pending messages run, and a click must not start work on the database being
// copied); nothing visible changes for that.
//
// Abort (click, Enter or Escape) sets Aborted; the operation's progress handler stops at its next
// call. Background Mode hides the window and minimises the program; restoring the program
// (RestoreApplication) starts the window again with its message. Only Finish closes it: a close
// asked for by the window system is refused. After Finish the window deletes itself later; a
// holder keeps it in a QPointer.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ui {

class TfrmWait : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmWait(int showDelayMs = 500);
  ~TfrmWait() override;

  void Start(const std::string& message);  // Windows-1252
  void SetPosition(int percent);
  int Position() const;
  bool Aborted() const { return aborted_; }
  bool Shown() const { return shown_; }
  bool Finished() const { return finished_; }
  void Finish();

  QLabel* lMessage;
  QProgressBar* pb;
  QPushButton* btnCancel;
  QPushButton* btnBgMode;
  QTimer* ShowTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape: Abort
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowFormOnTimer();
  void BackgroundMode();
  void Restored();
  void BlockInput(bool block);
  void EnableOthers(bool enable);

  std::vector<QPointer<QWidget>> disabled_;
  QPointer<QWidget> previousActive_;
  std::function<void()> savedRestore_;
  bool shown_ = false;
  bool finished_ = false;
  bool aborted_ = false;
  bool closing_ = false;
  bool blocking_ = false;
};

// The program's restore handler: what runs when the minimised program is restored. The wait
// window installs its own while in Background Mode and puts the previous one back.
std::function<void()> SetApplicationRestoreHandler(std::function<void()> handler);
// Restores the program's minimised windows and runs the restore handler.
void RestoreApplication();

}  // namespace ui
