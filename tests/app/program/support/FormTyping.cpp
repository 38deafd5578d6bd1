/*
 * Fills form boxes by real key events instead of setting their values, except the province, which
 * is set directly on its list. The keys go to the widget that holds the focus, so the form is
 * activated once before its first box.
 */
#include "tests/app/program/support/FormTyping.h"

#include <gtest/gtest.h>

#include "app/shell/Centro.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/QtText.h"
#include "tests/app/program/support/SheetTyping.h"
#include "tests/platform/ui/support/Typing.h"

namespace program::test {

void TypeInto(QWidget* box, const QString& text) {
  Focus(*box);
  // A fatal assertion inside Focus only leaves Focus, so without this check the keys would go to
  // another widget.
  if (::testing::Test::HasFatalFailure()) return;
  ui::test::Type(text);
}

void TypeSchoolRecord(shell::TFrmcentro& centro, const shell::SchoolRecord& record) {
  Activate(centro);
  TypeInto(centro.codigo, ui::ToQString(record.codigo));
  TypeInto(centro.deno, ui::ToQString(record.deno));
  TypeInto(centro.loca, ui::ToQString(record.loca));
  centro.cbprov->SetValue(record.provi);
  TypeInto(centro.Direc, ui::ToQString(record.domi));
  TypeInto(centro.Telefono, ui::ToQString(record.telefono));
  TypeInto(centro.correo, ui::ToQString(record.correo));
}

}  // namespace program::test
