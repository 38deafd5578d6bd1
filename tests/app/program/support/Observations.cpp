/*
 * Writes each pair as its own posted row through an engine table that is opened and closed within
 * the call.
 */
#include "tests/app/program/support/Observations.h"

#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace program::test {

void AddObservations(const std::vector<std::pair<std::string, std::string>>& numeroAndText) {
  TKMRTable observations;
  observations.SetDatabaseName("qvel16.kmr");
  observations.SetTableName("Observa6");
  observations.Open();
  for (const auto& [numero, text] : numeroAndText) {
    observations.Append();
    observations.FieldByName("numero").SetAsString(numero);
    // Skipping the assignment is what keeps the field Null; the row is posted all the same.
    if (!text.empty()) observations.FieldByName("observa").SetAsString(text);
    observations.Post();
  }
  observations.Close();
}

}  // namespace program::test
