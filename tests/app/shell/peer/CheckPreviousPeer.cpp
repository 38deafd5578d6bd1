// A tiny program with the single-instance check of the shell, for the tests: it prints
// "RUNNING" once registered, "FORWARD <minimised 0/1>" each time another start asks it to come
// forward (its window starts minimised), ends normally when its standard input closes, and
// ends with code 3, at once and silently, when another instance runs.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

#include "app/shell/CheckPrevious.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TApplicationWindow appWindow;
  if (CheckPreviousInstance(appWindow.Handle(), 1)) return 3;

  QWidget window;
  window.setWindowTitle("peer");
  window.showMinimized();
  appWindow.SetOnBringForward([&] {
    BringWindowForward(window);
    std::printf("FORWARD %d\n", window.isMinimized() ? 1 : 0);
    std::fflush(stdout);
  });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[64];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  std::printf("RUNNING\n");
  std::fflush(stdout);
  return app.exec();
}
