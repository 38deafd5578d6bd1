// Pictures of the program's forms for a person to look at: a form as it is shown, alone or with
// the message box it is showing drawn over its middle, kept as PNG files under
// <build>/artifacts/app/.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/Message.h"

class QWidget;

namespace shell::test {

// Saves <build>/artifacts/app/<name>.png and returns its path. The name must be unique among the
// program's tests.
std::filesystem::path SaveFormShot(QWidget& form, const std::string& name, QWidget* messageBox = nullptr);

// Runs `cause` with the program's message windows shown as real Qt message boxes: the first box
// shown is kept with the form as <name>.png, read back and answered OK. Returns what it showed
// (a default request when no box was shown).
ui::MessageRequest ShotMessage(QWidget& form, const std::string& name, const std::function<void()>& cause);

}  // namespace shell::test
