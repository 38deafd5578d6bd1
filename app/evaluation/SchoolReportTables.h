// The field definitions of the school report's two in-memory tables as the data module holds
// them: CDScentro (the school's row: `id`, the school's marks, the first eight groups' letters and
// global marks) and CDScentrogrupo (a row per group in `orden`). The report creates each table
// empty from these definitions when it finds it closed.
#pragma once

namespace db {
class TClientDataSet;
}

namespace evaluation {

void DefineCentroRows(db::TClientDataSet& table);
void DefineCentroGroupRows(db::TClientDataSet& table);

}  // namespace evaluation
