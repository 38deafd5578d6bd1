// A form for the tests: a SALIR button that closes it, a button whose handler runs a scripted
// action, and hooks that count and run scripted actions.
#pragma once

#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Form.h"

namespace ui::test {

struct FormLog {
  int destroyed = 0;
  std::vector<std::string> events;  // "show", "activate", "click"
};

class TestForm : public Form {
 public:
  explicit TestForm(FormLog& log);
  ~TestForm() override;

  std::function<void()> onShow, onActivate, onClick;
  QPushButton* salir;
  QPushButton* action;
  int activations = 0;

 protected:
  void FormShow() override;
  void FormActivate() override;

 private:
  FormLog& log_;
};

}  // namespace ui::test
