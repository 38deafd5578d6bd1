/*
 * Fills the field definitions of the school report's two in-memory tables, clearing the old ones
 * first so that a repeated call does not define a field twice.
 */
#include "app/evaluation/SchoolReportTables.h"

#include <string>

#include "platform/data/ClientDataSet.h"

namespace evaluation {

void DefineCentroRows(db::TClientDataSet& table) {
  db::TFieldDefs& defs = table.FieldDefs();
  defs.Clear();
  defs.Add("id", db::ftString, 2);
  for (const char* name : {"CCT", "CMAT", "CCLCOM", "CCLEXP", "CLGLOBAL", "globalcentro", "Global_1", "global_2",
                           "global_3", "global_4", "global_5", "global_6", "global_7", "global_8"})
    defs.Add(name, db::ftString, 4);
  // Gives nota_g1 to nota_g8, one for each of the eight numbered global fields above.
  for (int k = 1; k <= 8; ++k) defs.Add("nota_g" + std::to_string(k), db::ftString, 4);
}

void DefineCentroGroupRows(db::TClientDataSet& table) {
  db::TFieldDefs& defs = table.FieldDefs();
  defs.Clear();
  defs.Add("orden", db::ftInteger);
  defs.Add("id", db::ftString, 2);
  for (const char* name : {"CCT", "CMAT", "CCLCOM", "CCLEXP", "CLGLOBAL", "globalcentro", "GRUPO"})
    defs.Add(name, db::ftString, 4);
}

}  // namespace evaluation
