// The program's start-up and run, in this order: the single-instance check (a second start of
// the same executable brings the running instance's main window forward and ends with exit code
// 0, before any window of its own); the engine's wait window, password prompt and the framework's
// exception display installed; the main window created (it touches no data); the data module
// created, which opens the database file (when that fails, the error is shown as the default
// error message, no window is shown and the program ends with exit code 1); then the event loop,
// which shows and activates the main window and ends when it closes. Returns the process's exit
// code.
#pragma once

#include "app/program/DataModule.h"

namespace program {

int RunProgram(int& argc, char** argv, const DataModuleMaker& makeDataModule);

}  // namespace program
