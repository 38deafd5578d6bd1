/*
 * Fills three tables of one shape with predictable rows and condenses their contents into one
 * string that can be compared between runs. CreateWorkloadTables comes first, because RunWorkload
 * only opens cursors on tables that exist. RunWorkload's inserts then go through Insert, and
 * WorkloadDigest joins the table digests in the order of kTables.
 */
#include "tests/engine/storage/support/CursorWorkload.h"

#include <stdexcept>

#include "engine/storage/local/KMRLocalCursor.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

namespace storagetest {

namespace {

const char* const kTables[] = {"CLASSES", "PUPILS", "ANSWERS"};

void Insert(TKMRLocalCursor& cursor, int32_t k, size_t blob) {
  cursor.InitRecord(cursor.RecordBuffer, false);
  SetInt(cursor, "K", k);
  SetText(cursor, "NAME", "Row" + std::to_string(k));
  std::vector<uint8_t> bytes(blob);
  // The sum is cut to a byte, so neighbouring rows differ in their bytes: row 1 starts 7, 8, 9 and
  // row 2 starts 14, 15, 16.
  for (size_t i = 0; i < blob; ++i) bytes[i] = static_cast<uint8_t>(k * 7 + i);
  if (blob) WriteBlob(cursor, "B", bytes, true);
  cursor.Post(true);
  if (cursor.LastResult != 0) throw std::runtime_error("insert refused");
}

}  // namespace

void CreateWorkloadTables(TKMRLocalSession& session) {
  for (const char* name : kTables) {
    TKMRFieldDefs fields;
    TKMRIndexDefs indexes;
    MakeShape(fields, indexes);
    TKMRConstraintDefs constraints;
    TKMRLocalCursor maker;
    maker.Session = &session;
    maker.TableName = name;
    maker.CreateTable(fields, indexes, constraints);
  }
}

void RunWorkload(TKMRLocalSession& session, std::vector<std::string>* states) {
  std::vector<std::unique_ptr<TKMRLocalCursor>> cursors;
  for (const char* name : kTables) cursors.push_back(OpenCursor(session, name));
  session.StartTransaction();
  for (size_t t = 0; t < cursors.size(); ++t)
    for (int32_t k = 0; k < 4; ++k) Insert(*cursors[t], k, k % 2 ? 6000 : 100);
  session.Commit(true);
  // With states given, a run leaves four digests: one for the whole transaction, then one for each
  // of keys 10, 11 and 12.
  if (states) states->push_back(WorkloadDigest(session));
  for (int32_t k = 10; k < 13; ++k) {
    Insert(*cursors[0], k, k == 11 ? 9000 : 50);
    if (states) states->push_back(WorkloadDigest(session));
  }
}

std::string WorkloadDigest(TKMRLocalSession& session) {
  std::string digest;
  for (const char* name : kTables) digest += TableDigest(session, name) + ";";
  return digest;
}

}  // namespace storagetest
