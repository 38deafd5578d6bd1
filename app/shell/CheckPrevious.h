// The single-instance check: one instance of the program runs per executable path. A second
// start of the same executable asks the running instance to restore its window and come to the
// front, and ends at once, before it has a window of its own; a copy in another folder runs
// beside it. The record is a shared block named after the executable's full path without its
// slashes (os::SingleInstance); an instance that was killed never blocks the next start.
//
// Start-up:  ui::Application app(argc, argv);
//            TApplicationWindow appWindow;
//            if (CheckPreviousInstance(appWindow.Handle(), 1)) return 0;
//            ... create the main form; appWindow.SetOnBringForward(<bring it forward>) ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// Registers this instance, or brings the running one forward. False: this instance may go on
// (it has been counted). True: the program must end at once. Called once by the entry point
// with the application window's handle and 1. Raises rtl::EOSError when the shared record
// cannot be created.
bool CheckPreviousInstance(uint32_t windowHandle, int maxInstances);

// The unit's finalisation: takes this instance's registration back. It also runs by itself as
// the process ends; later calls do nothing.
void ReleasePreviousInstance();

// The application's own hidden window on this system: the endpoint through which a later start
// asks this instance to come forward. Create it once the application object exists; requests
// are handled on the event loop.
class TApplicationWindow {
 public:
  TApplicationWindow();
  ~TApplicationWindow();
  TApplicationWindow(const TApplicationWindow&) = delete;
  TApplicationWindow& operator=(const TApplicationWindow&) = delete;

  // The handle the single-instance record keeps for this instance.
  uint32_t Handle() const;

  // Runs on the event loop each time another start asks this instance to come forward (the
  // shell brings its main window forward here), guarded like every handler Qt calls. Without a
  // handler the request is dropped.
  void SetOnBringForward(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Restores a minimised window (to its state before it was minimised) and brings it to the front.
void BringWindowForward(QWidget& window);
