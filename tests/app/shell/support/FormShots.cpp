/*
 * Grabs a form as a picture, paints a message box over its middle if there is one, and writes the
 * result as a PNG. ShotMessage takes the picture from inside the box's modal loop, after reading
 * the box and before answering it, because the answer closes it.
 */
#include "tests/app/shell/support/FormShots.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtMessageBox.h"

namespace shell::test {

std::filesystem::path SaveFormShot(QWidget& form, const std::string& name, QWidget* messageBox) {
  // Waiting events run first, so that pending layout and painting are in the picture.
  QApplication::processEvents();
  QPixmap picture = form.grab();
  if (messageBox) {
    const QPixmap box = messageBox->grab();
    QPainter painter(&picture);
    const QPoint at((picture.width() - box.width()) / 2, (picture.height() - box.height()) / 2);
    painter.drawPixmap(at, box);
    painter.setPen(Qt::black);
    // A rectangle drawn with a one-pixel pen reaches one pixel beyond its width and height; taking
    // one off each keeps the frame on the box's own edge.
    painter.drawRect(QRect(at, box.size()).adjusted(0, 0, -1, -1));
  }
  const std::filesystem::path folder = std::filesystem::path(QUORVEL_BINARY_DIR) / "artifacts" / "app";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".png");
  picture.save(QString::fromStdString(file.string()), "PNG");
  return file;
}

ui::MessageRequest ShotMessage(QWidget& form, const std::string& name, const std::function<void()>& cause) {
  ui::QtMessagePresenter boxes;
  ui::ScopedPresenter scope(boxes);
  ui::MessageRequest seen;
  // Must be set up before `cause` runs, since `cause` does not return while the box is open.
  ui::WhenModal([&](QWidget& box) {
    seen = ui::ReadMessageBox(box);
    SaveFormShot(form, name, &box);
    ui::AnswerMessageBox(box, ui::MessageResult::Ok);
  });
  cause();
  return seen;
}

}  // namespace shell::test
