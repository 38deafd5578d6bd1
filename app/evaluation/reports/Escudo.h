// The coat of arms in the headers of the sixth-year reports: a picture box over the data set
// "frxDBescudo1" (the table Escudo). As designed it sizes itself to its picture; the band's hook
// reads the picture field "brel" and switches that off, so the picture is drawn into the box.
// With no Escudo row, or a picture that cannot be read, the box stays empty and the report prints.
#pragma once

#include "platform/report/DataSet.h"
#include "platform/report/Objects.h"

namespace evaluation::reports {

inline constexpr const char* kEscudoRows = "frxDBescudo1";

// The picture box "Escudo" at the place given.
report::Picture EscudoPicture(report::Rect rect);

// The hooks' part: field "brel", no automatic sizing; no data set at all when escudo has no row.
void ShowEscudo(report::Picture& picture, const report::DataSet& escudo);

}  // namespace evaluation::reports
