/*
 * Turns a choice in the pupil register into real clicks on its controls, followed by a run of the
 * event loop so that the form has reacted before the test goes on.
 */
#include "tests/app/shell/support/RegisterInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>

#include "app/shell/Alumnos.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/DBGrid.h"
#include "tests/platform/ui/support/KeyInput.h"

namespace shell::test {

void Choose(ui::RadioGroup* group, int index) {
  ui::test::ClickAt(group->Item(index), QPoint(8, group->Item(index)->height() / 2));
  QApplication::processEvents();
}

void PickOrder(TFrmalumnos& form, int row, int value) {
  const QRect cell = form.Galu->CellRect(row, TFrmalumnos::kNorden);
  ui::test::ClickAt(form.Galu->viewport(), QPoint(cell.right() - 4, cell.center().y()));
  auto* list = qobject_cast<QComboBox*>(form.Galu->Editor());
  // Ends only this helper; the calling test carries on after the failure.
  ASSERT_NE(list, nullptr);
  // Values count from 1 and list entries from 0, so order number 3 is entry 2. Setting the index
  // does not send `activated`, which Qt keeps for a user's choice, so it is sent by hand.
  list->setCurrentIndex(value - 1);
  emit list->activated(value - 1);
  QApplication::processEvents();
}

}  // namespace shell::test
