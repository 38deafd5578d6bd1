// TKMRPassDialog: the engine's password prompt, "Database authentication". ShowPasswordDialog
// shows it modally with the name given (the database component passes an empty one) and an empty
// password box that shows "*" for every character; OK assigns the typed text (Windows-1252) to
// password and answers true; Cancel leaves password unchanged and answers false.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class TKMRPassDialog : public QDialog {
  Q_OBJECT

 public:
  TKMRPassDialog();

  QLabel* lbName;
  QLineEdit* Pass;
  QPushButton* cbOk;
  QPushButton* cbCancel;
};

bool ShowPasswordDialog(const std::string& name, std::string& password);

}  // namespace ui
