// Local cursors over each back end for the cursor tests: a connected session of a disk database
// (a fresh file), of "MEMORY" or of "TEMP", cursors on its tables, and field access by name.
// MEMORY and TEMP are process-wide: each fixture names its tables uniquely and deletes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace storagetest {

enum class BackEnd { Disk, Memory, Temp };
const char* BackEndName(BackEnd kind);

class CursorBackEnd {
 public:
  // multiUser: a disk database opened for several sessions (others are single-user).
  explicit CursorBackEnd(BackEnd kind, bool multiUser = false);
  // Deletes the tables made through it (MEMORY and TEMP), then disconnects.
  ~CursorBackEnd();
  CursorBackEnd(const CursorBackEnd&) = delete;
  CursorBackEnd& operator=(const CursorBackEnd&) = delete;

  // A table of that name made with the definitions; its name is unique in the process.
  std::string Create(const std::string& base, TKMRFieldDefs& fields, TKMRIndexDefs& indexes,
                     const TKMRConstraintDefs* constraints = nullptr);
  // The pupils table (K INTEGER with a primary index PK, NAME STRING(30) NOT NULL with a
  // descending case-insensitive index BYNAME, B BLOB) holding the rows (k, name).
  std::string CreatePupils(const std::vector<std::pair<int32_t, std::string>>& rows);
  // A cursor on the table (in session, else Session), opened, with its definitions and an empty
  // record buffer.
  std::unique_ptr<TKMRLocalCursor> Open(const std::string& table, TKMRLocalSession* session = nullptr);
  // A second session on the same database (disk: another connection; others the same object).
  // A multi-user disk session of another session name gets a database object of its own, which
  // behaves as another process.
  std::unique_ptr<TKMRLocalSession> NewSession(const std::string& sessionName = "");

  BackEnd Kind;
  TempDir Dir;
  std::string File;
  std::unique_ptr<TKMRLocalSession> Session;
  std::vector<std::string> Tables;
};

// A cursor on the table of session, opened, with its definitions and an empty record buffer.
std::unique_ptr<TKMRLocalCursor> OpenCursor(TKMRBaseSession& session, const std::string& table, bool temporary = false);

// Field values of a cursor's record buffer by field name.
void SetInt(TKMRCursor& cursor, const std::string& field, int32_t value);
void SetText(TKMRCursor& cursor, const std::string& field, const std::string& value);
void SetNull(TKMRCursor& cursor, const std::string& field);
int32_t GetInt(TKMRCursor& cursor, const std::string& field);
// "" for NULL.
std::string GetText(TKMRCursor& cursor, const std::string& field);
bool IsNull(TKMRCursor& cursor, const std::string& field);
// Writes / reads a BLOB field through a stream of the cursor (bytes; empty: NULL).
void WriteBlob(TKMRCursor& cursor, const std::string& field, const std::vector<uint8_t>& bytes, bool inserting);
std::vector<uint8_t> ReadBlob(TKMRCursor& cursor, const std::string& field);

// Inserts a record: InitRecord, values through fill, Post(true); answers LastResult.
int32_t InsertRow(TKMRCursor& cursor, int32_t k, const std::string& name);
// Moves the cursor to the record of key k (walking in its order) and reads it; false when none.
bool GoTo(TKMRCursor& cursor, int32_t k);
// What a dataset does to begin an edit: the record as it is becomes OldRecordBuffer, then Edit;
// answers LastResult.
int32_t BeginEdit(TKMRCursor& cursor);
// BeginEdit, the name changed, Post(false); answers the first non-zero LastResult.
int32_t Rename(TKMRCursor& cursor, const std::string& name);
// BeginEdit, K set to k, Post(false); answers the first non-zero LastResult.
int32_t ChangeK(TKMRCursor& cursor, int32_t k);
// "<records> <hash>": every value of every record of the table in table order (BLOBs through
// their streams), hashed, read through a new cursor of session.
std::string TableDigest(TKMRLocalSession& session, const std::string& table);

// The K values of every record in the cursor's order, walking forward from First (or backward
// from Last).
std::vector<int32_t> Keys(TKMRCursor& cursor, bool backward = false);

}  // namespace storagetest
