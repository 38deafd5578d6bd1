/*
 * Connects sessions to a disk, memory or temporary database and works on table records by field
 * name. A CursorBackEnd holds one connected session and the names of the tables created through
 * it, which its destructor deletes before it disconnects. OpenCursor gives a cursor its record
 * buffer, the Set and Get helpers work on the current record by field name, and Post sends a
 * changed record to the table. The row helpers answer the cursor's LastResult, where 0 means
 * success, so a refused row can be checked without an exception.
 */
#include "tests/engine/storage/support/CursorBackEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

namespace storagetest {

namespace {

// Answers the position in VisibleFieldDefs. An unknown name throws here, so a negative index never
// reaches the cursor.
int32_t FieldNo(TKMRCursor& cursor, const std::string& field) {
  const int32_t n = cursor.VisibleFieldDefs.IndexOfName(field);
  if (n < 0) throw std::runtime_error("no field " + field);
  return n;
}

// The session comes back unconnected, because the constructor also needs one just to create the
// database. The file name is used for Disk only.
std::unique_ptr<TKMRLocalSession> MakeSession(BackEnd kind, const std::string& file, bool multiUser) {
  auto session = std::make_unique<TKMRLocalSession>();
  session->MaxConnections = 10;
  session->MultiUser = multiUser;
  switch (kind) {
    case BackEnd::Disk:
      session->DatabaseName = "db";
      session->DatabaseFileName = file;
      break;
    case BackEnd::Memory: session->DatabaseName = "MEMORY"; break;
    case BackEnd::Temp: session->DatabaseName = "TEMP"; break;
  }
  return session;
}

}  // namespace

const char* BackEndName(BackEnd kind) {
  switch (kind) {
    case BackEnd::Disk: return "Disk";
    case BackEnd::Memory: return "Memory";
    case BackEnd::Temp: return "Temp";
  }
  return "?";
}

// File is built from Dir, which works because Dir is declared before it in the class.
CursorBackEnd::CursorBackEnd(BackEnd kind, bool multiUser) : Kind(kind), File(Dir.File("cursor.KMR")) {
  Session = MakeSession(kind, File, multiUser);
  // The file must exist before Session connects. A separate session creates it and is destroyed at
  // the end of this block, ahead of the connect below.
  if (kind == BackEnd::Disk) {
    auto creator = MakeSession(kind, File, multiUser);
    creator->CreateDatabase();
  }
  Session->SetConnected(true);
}

CursorBackEnd::~CursorBackEnd() {
  for (const std::string& name : Tables) {
    TKMRLocalCursor cursor;
    cursor.Session = Session.get();
    cursor.TableName = name;
    try {
      cursor.DeleteTable();
    } catch (const std::exception& e) {
      // Reported as a test failure instead of rethrown: an exception leaving a destructor would
      // end the process, and the remaining tables still get their turn.
      ADD_FAILURE() << "table " << name << " not deleted: " << e.what();
    }
  }
  Session->SetConnected(false);
}

std::string CursorBackEnd::Create(const std::string& base, TKMRFieldDefs& fields, TKMRIndexDefs& indexes,
                                  const TKMRConstraintDefs* constraints) {
  // One counter serves every object and base name in the process, so two MEMORY tables made from
  // "PUPILS" as the first calls become PUPILS_1 and PUPILS_2. Disk keeps the plain name, since
  // each object has its own file. Callers must go on with the returned name.
  static std::atomic<int32_t> counter{0};
  const std::string name = Kind == BackEnd::Disk ? base : base + "_" + std::to_string(++counter);
  TKMRLocalCursor cursor;
  cursor.Session = Session.get();
  cursor.TableName = name;
  cursor.Temporary = Kind == BackEnd::Temp;
  TKMRConstraintDefs copy;
  if (constraints) copy.Assign(*constraints);
  cursor.CreateTable(fields, indexes, copy);
  // A name created again is listed once, otherwise the destructor would try to delete the table
  // twice.
  if (std::find(Tables.begin(), Tables.end(), name) == Tables.end()) Tables.push_back(name);
  return name;
}

std::string CursorBackEnd::CreatePupils(const std::vector<std::pair<int32_t, std::string>>& rows) {
  TKMRFieldDefs fields;
  TKMRIndexDefs indexes;
  MakeShape(fields, indexes);
  TKMRConstraintDefs constraints;
  auto* notNull = constraints.AddNotNull();
  notNull->Name = "PUPILS_NAME";
  notNull->TargetName = "NAME";
  const std::string name = Create("PUPILS", fields, indexes, &constraints);
  auto cursor = Open(name);
  for (const auto& [k, text] : rows)
    if (InsertRow(*cursor, k, text) != 0) throw std::runtime_error("insert refused: " + cursor->LastErrorText);
  return name;
}

std::unique_ptr<TKMRLocalCursor> CursorBackEnd::Open(const std::string& table, TKMRLocalSession* session) {
  return OpenCursor(session ? *session : *Session, table, Kind == BackEnd::Temp);
}

// The cursor keeps a plain pointer to the session, so the session must outlive it.
std::unique_ptr<TKMRLocalCursor> OpenCursor(TKMRBaseSession& session, const std::string& table, bool temporary) {
  auto cursor = std::make_unique<TKMRLocalCursor>();
  cursor->Session = &session;
  cursor->TableName = table;
  cursor->Temporary = temporary;
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->InitFieldDefs();
  cursor->RecordBuffer = cursor->AllocRecordBuffer();
  cursor->InitRecord(cursor->RecordBuffer, false);
  return cursor;
}

std::unique_ptr<TKMRLocalSession> CursorBackEnd::NewSession(const std::string& sessionName) {
  auto session = MakeSession(Kind, File, Session->MultiUser);
  session->SessionName = sessionName;
  session->SetConnected(true);
  return session;
}

void SetInt(TKMRCursor& cursor, const std::string& field, int32_t value) {
  TKMRVariant v;
  v.SetAsInteger(value);
  cursor.SetFieldValue(v, FieldNo(cursor, field), nullptr, false);
}

void SetText(TKMRCursor& cursor, const std::string& field, const std::string& value) {
  TKMRVariant v;
  v.SetAsString(value);
  cursor.SetFieldValue(v, FieldNo(cursor, field), nullptr, false);
}

void SetNull(TKMRCursor& cursor, const std::string& field) {
  TKMRVariant v;
  v.SetNull();
  cursor.SetFieldValue(v, FieldNo(cursor, field), nullptr, false);
}

// NULL reads as 0; use IsNull where the two must be told apart.
int32_t GetInt(TKMRCursor& cursor, const std::string& field) {
  TKMRVariant v;
  cursor.GetFieldValue(v, FieldNo(cursor, field), false);
  return v.IsNull() ? 0 : v.GetAsInteger();
}

std::string GetText(TKMRCursor& cursor, const std::string& field) {
  TKMRVariant v;
  cursor.GetFieldValue(v, FieldNo(cursor, field), false);
  return v.IsNull() ? "" : v.GetAsString();
}

bool IsNull(TKMRCursor& cursor, const std::string& field) {
  // The null bit is found by the definition's own FieldNo, not by the position in VisibleFieldDefs
  // that the helper FieldNo answers.
  return IsNullBit(cursor.VisibleFieldDefs.GetItem(FieldNo(cursor, field))->FieldNo, cursor.RecordBuffer);
}

void WriteBlob(TKMRCursor& cursor, const std::string& field, const std::vector<uint8_t>& bytes, bool inserting) {
  const int32_t n = FieldNo(cursor, field);
  // Exactly one of the first two flags is set, following inserting; ReadBlob passes both as false.
  TKMRStream* stream = cursor.OpenBlob(inserting, !inserting, false, TKMRLocalBLOBStream::kOpenWrite, n);
  if (!stream) throw std::runtime_error("no stream");
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // What the component stream does after a write.
  stream->SetModified(1);
  cursor.CloseBlob(n);
}

std::vector<uint8_t> ReadBlob(TKMRCursor& cursor, const std::string& field) {
  const int32_t n = FieldNo(cursor, field);
  TKMRStream* stream = cursor.OpenBlob(false, false, false, TKMRLocalBLOBStream::kOpenRead, n);
  if (!stream) throw std::runtime_error("no stream");
  std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
  stream->SetPosition(0);
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  cursor.CloseBlob(n);
  return bytes;
}

// An empty name is stored as NULL, so on the pupils table it runs into the NOT NULL constraint. B
// is left as InitRecord made it.
int32_t InsertRow(TKMRCursor& cursor, int32_t k, const std::string& name) {
  cursor.InitRecord(cursor.RecordBuffer, true);
  SetInt(cursor, "K", k);
  if (name.empty()) SetNull(cursor, "NAME");
  else SetText(cursor, "NAME", name);
  cursor.Post(true);
  return cursor.LastResult;
}

bool GoTo(TKMRCursor& cursor, int32_t k) {
  // Walks from the start, so the cost grows with the table and the first match wins when keys
  // repeat. Any result but grOK ends the walk, and the cursor then no longer stands where it was.
  cursor.First();
  while (cursor.GetRecord(grmNext) == grOK)
    if (GetInt(cursor, "K") == k) return true;
  return false;
}

int32_t BeginEdit(TKMRCursor& cursor) {
  // The old buffer is allocated once per cursor and reused by later edits. The copy has to come
  // before Edit and the field changes, so that it holds the record as last read.
  if (!cursor.OldRecordBuffer) cursor.OldRecordBuffer = cursor.AllocRecordBuffer();
  std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer, static_cast<size_t>(cursor.RecordBufferSize));
  cursor.Edit();
  return cursor.LastResult;
}

// The cursor must already stand on a record, for example after GoTo. When the edit is refused,
// nothing is set or posted.
int32_t Rename(TKMRCursor& cursor, const std::string& name) {
  if (BeginEdit(cursor) != 0) return cursor.LastResult;
  SetText(cursor, "NAME", name);
  cursor.Post(false);
  return cursor.LastResult;
}

int32_t ChangeK(TKMRCursor& cursor, int32_t k) {
  if (BeginEdit(cursor) != 0) return cursor.LastResult;
  SetInt(cursor, "K", k);
  cursor.Post(false);
  return cursor.LastResult;
}

std::string TableDigest(TKMRLocalSession& session, const std::string& table) {
  const std::unique_ptr<TKMRLocalCursor> opened = OpenCursor(session, table);
  TKMRLocalCursor& cursor = *opened;
  // 64-bit FNV-1a: start at the offset basis, then XOR each byte in and multiply by the prime,
  // wrapping at 64 bits. The result depends on byte order, so the same records in another order
  // hash differently. An empty table answers "0 cbf29ce484222325".
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  };
  int64_t records = 0;
  cursor.First();
  while (cursor.GetRecord(grmNext) == grOK) {
    ++records;
    for (int32_t n = 0; n < cursor.VisibleFieldDefs.GetCount(); ++n) {
      const TKMRFieldDef& f = *cursor.VisibleFieldDefs.GetItem(n);
      // The name goes in ahead of the value, so a value that moves to another field changes the
      // hash.
      mix(f.Name.data(), f.Name.size());
      if (IsNull(cursor, f.Name)) {
        // The size is explicit because the marker starts with a zero byte. It differs from the
        // text "null", which is mixed as those four letters followed by the zero.
        mix("\0null", 5);
      } else if (IsBlobBaseType(f.BaseType)) {
        const std::vector<uint8_t> bytes = ReadBlob(cursor, f.Name);
        mix(bytes.data(), bytes.size());
      } else {
        TKMRVariant v;
        cursor.GetFieldValue(v, n, false);
        const std::string text = v.GetAsString();
        // The extra byte is the string's terminating zero, which separates the text from the next
        // field name: "AB" mixes three bytes, and an empty text still mixes one.
        mix(text.data(), text.size() + 1);
      }
    }
  }
  char out[64];
  // The hash is padded to 16 hex digits. With a count of at most 20 characters and the space, the
  // line fits the buffer.
  std::snprintf(out, sizeof out, "%lld %016llx", static_cast<long long>(records), static_cast<unsigned long long>(hash));
  return out;
}

std::vector<int32_t> Keys(TKMRCursor& cursor, bool backward) {
  std::vector<int32_t> keys;
  // The starting end must match the step: Last goes with grmPrior and First with grmNext, or the
  // walk would stop at once. A NULL K appears as 0.
  if (backward) cursor.Last();
  else cursor.First();
  while (cursor.GetRecord(backward ? grmPrior : grmNext) == grOK) keys.push_back(GetInt(cursor, "K"));
  return keys;
}

}  // namespace storagetest
