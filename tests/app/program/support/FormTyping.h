// Text typed into the program's forms key by key, as a user types it (the box focused first,
// its window active; see SheetTyping.h for activation on a real window system).
#pragma once

#include <QString>

#include "app/shell/SchoolRecordStore.h"

class QWidget;

namespace shell {
class TFrmcentro;
}  // namespace shell

namespace program::test {

// Focuses the box and types the text into it.
void TypeInto(QWidget* box, const QString& text);

// Types the record into the open school-record form, field by field (the province chosen from
// its list); GRABAR is left to the caller.
void TypeSchoolRecord(shell::TFrmcentro& centro, const shell::SchoolRecord& record);

}  // namespace program::test
