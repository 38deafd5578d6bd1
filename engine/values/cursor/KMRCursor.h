// TKMRCursor: the abstract engine cursor between a dataset component and the storage engine. A
// cursor names a table and holds the buffer of its current record, its copies of the table's
// field, index and constraint definitions, the fields the dataset sees, the current index and the
// filter, range and distinct settings. It navigates, reads, inserts, edits, posts and deletes
// records through 48 virtual operations (slots) that the storage engine's local cursor
// implements; slots 11, 12 and 20 have a base implementation here, every other slot raises the
// platform's abstract-call error. The helpers below the slots are the cursor's own.
//
// Record buffers (KMRRecordLayout.h): the NULL bitmap of DataOffset bytes, the fields at the
// memory offsets of FieldDefs up to the data end D (DataEnd), the 6-byte record id at D
// (RecordIDOffset), one flag byte; RecordBufferSize = RecordCompareSize = CalcFieldsOffset =
// D + 7, KeyBufferSize = D + 6. CalculateRecordLayout sets them from FieldDefs.
//
// Field numbers of the helpers count VisibleFieldDefs (the fields the dataset sees, each carrying
// in FieldNo the physical number of the field it shows) unless a Physical flag says FieldDefs.
//
// Ownership: the cursor owns its definition lists, its position cache and record run (members), its
// record bitmap, its
// filter expression and the buffers RecordBuffer, OldRecordBuffer and PreviousKeyBuffer (blocks
// of EngineMemoryManager(), freed when the cursor goes). It does not own the range keys, the
// key-search buffer, FilterCondition, the session or the streams in OpenBlobs. A descendant
// closes its table in its own destructor: the base cannot reach CloseTable from there. The
// destructor raises nothing: a buffer found overrun while the cursor goes ends the process.
//
// Record operations (Edit, Post, Delete, Cancel) report through LastResult instead of raising:
// 0 OK; -1 insert, -2 update, -3 delete failed; -4 / -6 the record to edit was changed / deleted
// by another session; -5 / -7 likewise for delete; -8 Post raised (its text in LastErrorText);
// -9, -10, -11 edit, delete, cancel on a temporary table; -12 record locked; -13 table locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/cursor/KMRCursorRecordBitmap.h"
#include "engine/values/expressions/KMRExprOperator.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/cursor/KMRRecordRun.h"
#include "engine/values/definitions/KMRRecordLayout.h"
#include "platform/rtl/List.h"

class TKMRExprAO;
class TKMRBaseSession;
class TKMRExpression;
class TKMRStream;
class TKMRVariant;

namespace rtl {
class OleVariant;
}

// The record filter of a dataset: true lets the record in RecordBuffer through.
using TKMRFilterCallback = bool (*)(void* recordBuffer, void* data);

// Results of GetRecord (slot 22) and its modes.
enum TKMRGetRecordResult : uint8_t { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };
enum TKMRGetRecordMode : uint8_t { grmCurrent = 0, grmNext = 1, grmPrior = 2 };

// What SavePosition keeps: 8 bytes.
#pragma pack(push, 1)
struct TKMRCursorPosition {
  uint8_t Bof;
  uint8_t Eof;
  TKMRRecordID RecordID;
};
#pragma pack(pop)
static_assert(sizeof(TKMRCursorPosition) == 8, "a saved position takes 8 bytes");

class TKMRCursor {
 public:
  using TStringList = std::vector<std::string>;

  bool ProjectionActive = false;
  std::string TableName;
  std::string IndexName;
  int32_t IndexID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  // A table for intermediate results: its records get no default values.
  bool Temporary = false;
  TKMRBaseSession* Session = nullptr;
  bool Opened = false;
  void* RecordBuffer = nullptr;
  // A record buffer the storage engine uses while it skips duplicate keys (distinct).
  void* PreviousKeyBuffer = nullptr;
  // The record before the edit, given to the constraint check on post.
  void* OldRecordBuffer = nullptr;
  TKMRConstraintDefs ConstraintDefs;
  TKMRFieldDefs FieldDefs;
  TKMRFieldDefs VisibleFieldDefs;
  TKMRIndexDefs IndexDefs;
  // The BLOB streams open on the current record (the local cursor's objects).
  rtl::TList OpenBlobs;
  std::unique_ptr<TKMRCursorRecordBitmap> RecordBitmap;
  // Held in the cursor itself, as the record run: a statement makes cursors often enough that
  // separate blocks cost more than the bytes they take (the cache's key path, the one large part,
  // is made only by a cursor that moves along an index).
  TKMRIndexPositionCache PositionCache;
  // The records after the current one on its record page, for a read in table order.
  TKMRRecordRun RecordRun;
  // A statement was begun outside a transaction (slots 44 to 46).
  bool InStatement = false;
  // The two open settings of the dataset component, read by the storage engine when the table
  // is opened: keep temporary data in memory, repair the table while opening it.
  uint8_t MemoryOnly = 0;
  uint8_t RepairOnOpen = 0;
  int32_t LastResult = 0;
  std::string LastErrorText;
  // OpenTable creates a missing table (temporary and in-memory databases); CloseTable deletes
  // such a table again when it is InMemory or Temporary.
  bool CreateIfMissing = false;
  int32_t RecordBufferSize = 0;
  int32_t RecordCompareSize = 0;
  int32_t KeyBufferSize = 0;
  int32_t DataEnd = 0;
  int32_t DataOffset = 0;
  int32_t CalcFieldsOffset = 0;
  int32_t RecordIDOffset = 0;
  // Parsed from the dataset's filter text (slot 35); owned, with the function that frees it.
  TKMROwnedExpression FilterExpression{nullptr, nullptr};
  // Installed by SetFilterCondition (master-detail links); not owned.
  TKMRExpression* FilterCondition = nullptr;
  void* RangeStartKey = nullptr;
  void* RangeEndKey = nullptr;
  bool RangeStartExclusive = false;
  bool RangeEndExclusive = false;
  int32_t RangeStartFieldCount = 0;
  int32_t RangeEndFieldCount = 0;
  // The key buffer SeekKey (slot 38) searches for, and its leading columns set; not owned.
  void* KeySearchBuffer = nullptr;
  int32_t KeySearchFieldCount = 0;
  // Leading columns of the current index over which rows are shown once; 0 off.
  int32_t DistinctKeyCount = 0;
  TKMRRecordID CurrentRecordID{};
  bool Bof = false;
  bool Eof = false;
  TKMRFilterCallback FilterCallback = nullptr;
  void* FilterCallbackData = nullptr;
  // The cursor took a table lock that it must release.
  bool TableLockTaken = false;

  TKMRCursor() = default;
  TKMRCursor(const TKMRCursor&) = delete;
  TKMRCursor& operator=(const TKMRCursor&) = delete;
  virtual ~TKMRCursor();

  // ---- Slots in order.

  virtual void CreateTable(TKMRFieldDefs& fieldDefs, TKMRIndexDefs& indexDefs, TKMRConstraintDefs& constraintDefs);  // 0
  virtual void DeleteTable();                                      // 1
  virtual void EmptyTable();                                       // 2
  virtual void RenameTable(const std::string& newName);            // 3
  virtual void InitFieldDefs();                                    // 4
  // The definitions are those of a table that does not exist yet; each may be nil.
  virtual void OpenTable(TKMRFieldDefs* fieldDefs, TKMRIndexDefs* indexDefs, TKMRConstraintDefs* constraintDefs);  // 5
  virtual void CloseTable();                                       // 6
  virtual void LockTableData();                                    // 7
  virtual void UnlockTableData();                                  // 8
  virtual bool LockTable(uint8_t lockType, int32_t tries, bool wait, int32_t sleepBase);  // 9
  virtual bool UnlockTable(uint8_t lockType, bool flag);          // 10
  // Base: renames the field in FieldDefs. 30345 "Field '%s' not found"; 30346 "Cannot rename
  // field '%s'. Field '%s' already exists" (another field has the new name).
  virtual void RenameField(const std::string& oldName, const std::string& newName);  // 11
  // Base: IndexDefs.
  virtual TKMRIndexDefs* GetIndexDefs();                           // 12
  virtual void AddIndex(TKMRIndexDef& indexDef);                   // 13
  virtual void DeleteIndex(const std::string& indexName);          // 14
  virtual void DeleteAllIndexes();                                 // 15
  virtual void AddTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields, bool setting,
                                 std::string& indexName, const TStringList& caseInsFields);  // 16
  virtual bool FindTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields,
                                  const TStringList& caseInsFields);  // 17
  virtual void CopyFieldValue(int32_t fieldNo, bool physical, TKMRCursor& dest, int32_t destFieldNo);  // 18
  virtual void InitRecord(void* buffer, bool applyDefaults);      // 19
  // Base: frees the buffer (a block of EngineMemoryManager()) and sets it to nil.
  virtual void FreeRecordBuffer(void*& buffer);                    // 20
  virtual int64_t GetRecordCount();                                // 21
  virtual TKMRGetRecordResult GetRecord(TKMRGetRecordMode mode);   // 22
  virtual void SetRecNo(int64_t recNo);                            // 23
  virtual int64_t GetRecNo();                                      // 24
  virtual int32_t CompareBookmarks(const TKMRRecordID& a, const TKMRRecordID& b);  // 25
  virtual void First();                                            // 26
  virtual void Last();                                             // 27
  virtual void PrepareInsert();                                    // 28
  virtual void Edit();                                             // 29
  virtual void Cancel(bool inserting);                             // 30
  virtual void Post(bool inserting);                               // 31
  virtual void Delete();                                           // 32
  virtual bool IsRecordLocked();                                   // 33
  virtual void SetDistinct(const TStringList& fieldNames, const TStringList& descFields,
                           const TStringList& caseInsFields);      // 34
  virtual void SetFilter(const std::string& text, bool caseInsensitive, bool partialKey);  // 35
  virtual void CancelFilter();                                     // 36
  virtual bool Locate(const std::string& fieldNames, const rtl::OleVariant& keyValues, bool caseInsensitive,
                      bool partialKey);                            // 37
  // searchKind is a TKMRScanOperator.
  virtual bool SeekKey(uint8_t searchKind);                        // 38
  virtual bool LocateValue(const std::string& fieldName, TKMRExprOperator op, const TKMRVariant& value);  // 39
  virtual TKMRStream* OpenBlob(bool inserting, bool editing, bool browsing, uint8_t streamMode, int32_t fieldNo);  // 40
  virtual void CloseBlob(int32_t fieldNo);                         // 41
  virtual void FreeBlobs(bool onlyUnmodified);                     // 42
  // Slots 40 and 41 for a field numbered in FieldDefs, so that a reader of a record buffer (an
  // expression) reaches a field the cursor does not show: browsing as for slot 40 (the buffer is
  // the cursor's current record). The base goes through the visible field showing it (10110 when
  // none does).
  virtual TKMRStream* OpenPhysicalBlob(bool browsing, uint8_t streamMode, int32_t fieldNo);
  virtual void ClosePhysicalBlob(int32_t fieldNo);
  virtual int64_t GetLastAutoIncValue(int32_t fieldNo);            // 43
  virtual void BeginStatement();                                   // 44
  virtual void CommitStatement();                                  // 45
  virtual void RollbackStatement();                                // 46
  virtual bool CheckConstraints(bool inserting);                   // 47
  // Post(true) of a record to a temporary table that nothing but this cursor reaches while it is
  // written (a statement's result being filled): the back end may leave out the locking a table
  // others can reach needs. The base posts.
  virtual void PostToPrivateTable() { Post(true); }

  // ---- Helpers.

  // IndexID := the ObjectID of the index of that name in IndexDefs, -1 when none.
  void SetIndexName(const std::string& name);
  // The field's value in a dataset field buffer (RecordToFieldBuffer); false when NULL.
  // 10005 "Invalid field number - FieldNo = %d, FieldCount = %d".
  bool GetFieldData(int32_t fieldNo, void* fieldBuffer, const void* recordBuffer) const;
  // The reverse (FieldBufferToRecord); a nil field buffer sets NULL. 10006 out of range.
  void SetFieldData(int32_t fieldNo, const void* fieldBuffer, void* recordBuffer) const;
  // For every text field: zeroes its whole storage when NULL, else the bytes from its terminator
  // to the end of its storage, so that buffers compare byte for byte.
  void ClearUnusedFieldBytes(void* buffer) const;
  // The field of RecordBuffer as a value borrowing the buffer's bytes (no copy), NULL when its
  // bit is set. Out of range: 20191 (physical), 10317 (visible) "Invalid field number - FieldNo =
  // %d, FieldCount = %d".
  void GetFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) const;
  // Stores value into the field of buffer (nil: RecordBuffer) converted to the field's storage
  // type; a NULL value sets the field's NULL bit and leaves its bytes. A value longer than the
  // field is cut to the field's size (a text keeps its terminator); bytes behind a shorter one are
  // zeroed. Out of range: 20192 (physical), 20193 (visible).
  void SetFieldValue(const TKMRVariant& value, int32_t fieldNo, void* buffer, bool physical);
  // A zero-filled record buffer of RecordBufferSize bytes; freed by FreeRecordBuffer.
  void* AllocRecordBuffer() const;
  // A zero-filled key buffer of KeyBufferSize bytes (InitKeyBuffer makes it an empty record).
  void* AllocKeyBuffer() const;
  // Zeroes KeyBufferSize bytes and initialises them as a record without defaults.
  void InitKeyBuffer(void* buffer);
  // A new 8-byte block holding Bof, Eof and CurrentRecordID; RestorePosition puts them back.
  void* SavePosition() const;
  void RestorePosition(const void* position);
  void FreePosition(void*& position) const;
  void ResetRecordBitmap();
  // The visible fields become the named physical fields (case-insensitive) in that order, under
  // their aliases; an alias already taken gets the first free suffix "_1" .. "_n" (n the number
  // of names), or the last one. 10321 lists of different length, 10322 "No fields were specified
  // while setting projection", 10323 "Cannot find field %s".
  void SetProjection(const TStringList& fieldNames, const TStringList& aliases);
  bool HasIndex() const { return IndexID != -1; }
  bool IsDistinct() const { return DistinctKeyCount > 0; }
  bool IsRangeSet() const { return RangeStartKey != nullptr || RangeEndKey != nullptr; }
  bool IsFilterSet() const {
    return FilterExpression != nullptr || FilterCallback != nullptr || FilterCondition != nullptr;
  }
  // Navigation, counts and record numbers then go through RecordBitmap.
  bool IsFiltered() const { return IsDistinct() || IsRangeSet() || IsFilterSet(); }
  void SetRange(void* startKey, void* endKey, int32_t startFieldCount, int32_t endFieldCount, bool startExclusive,
                bool endExclusive);
  void CancelRange();
  // FilterCondition := condition (nil removes it; the cursor never owns it). A condition is bound
  // to this cursor, outerOp and outerCursor serving its references to fields of an enclosing
  // query (TKMRExpression::BindToCursor).
  void SetFilterCondition(TKMRExpression* condition, TKMRExprAO* outerOp, TKMRCursor* outerCursor);

  // For InitFieldDefs: the buffer sizes and offsets from FieldDefs ("Integer overflow" when they
  // do not fit), and VisibleFieldDefs as all fields with physical numbers 0 .. n-1 unless a
  // projection is active.
  void CalculateRecordLayout();
  void InitVisibleFieldDefs();

 private:
  // The field definition of a field number (visible unless physical) and its physical number;
  // out of range raises physicalCode or visibleCode. Inline: every field set and read asks.
  const TKMRFieldDef& FieldOf(int32_t fieldNo, bool physical, int32_t physicalCode, int32_t visibleCode,
                              int32_t& physicalNo) const {
    if (!physical) fieldNo = PhysicalNoOfVisible(fieldNo, visibleCode);
    const int32_t count = FieldDefs.GetCount();
    if (fieldNo < 0 || fieldNo >= count) RaiseInvalidFieldNo(physicalCode, fieldNo, count);
    physicalNo = fieldNo;
    return *FieldDefs.GetItem(fieldNo);
  }
  int32_t PhysicalNoOfVisible(int32_t fieldNo, int32_t visibleCode) const;
  [[noreturn]] static void RaiseInvalidFieldNo(int32_t code, int32_t fieldNo, int32_t count);
};
