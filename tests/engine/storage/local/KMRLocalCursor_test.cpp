// The local cursor on every back end: opening and closing a table, navigation in table and index
// order, the record buffer, inserts, updates and deletes with their result codes, BLOB streams,
// and the table-level operations with their errors.
#include "engine/storage/local/KMRLocalCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::GoTo;
using storagetest::GetText;
using storagetest::InsertRow;
using storagetest::Keys;
using storagetest::NativeErrorOf;
using storagetest::ReadBlob;
using storagetest::Rename;
using storagetest::SetText;
using storagetest::WriteBlob;

namespace {

// Runs a local cursor against three back ends, Disk, Memory and Temp, through one fixture whose
// db_ holds the session, creates tables and opens cursors. A test usually builds a table with
// MakeTable, opens it by the returned name, positions the cursor, and then looks at the record
// buffer, the counts or the key order. Refused record changes are reported in LastResult, whereas
// failing table, BLOB, index and lock calls raise an error whose code NativeErrorOf extracts.
// Where the back ends differ, the tests branch on Changeable or on GetParam.
class LocalCursorTest : public testing::TestWithParam<BackEnd> {
 protected:
  // GetParam is the back end of the current run; the framework builds a new fixture for each test,
  // so no test sees tables through the db_ of another.
  LocalCursorTest() : db_(GetParam()) {}

  // Returns the name that db_.Open takes. The rows are stored in the order given, and the tests of
  // table order depend on that.
  std::string MakeTable(const std::vector<std::pair<int32_t, std::string>>& rows) { return db_.CreatePupils(rows); }

  // Temp takes inserts but refuses Edit and Delete, so only the update and delete parts of a test
  // need this guard.
  bool Changeable() const { return GetParam() != BackEnd::Temp; }

  CursorBackEnd db_;
};

// The keys are stored as 3, 1, 2, 5, 4, so that table order, primary key order and name order each
// give a different or separately provable sequence.
TEST_P(LocalCursorTest, NavigatesInTableAndIndexOrderBothWays) {
  const std::string table = MakeTable({{3, "Cid"}, {1, "ana"}, {2, "Bea"}, {5, "eva"}, {4, "Dan"}});
  auto cursor = db_.Open(table);
  EXPECT_TRUE(cursor->Opened);
  EXPECT_EQ(cursor->GetRecordCount(), 5);
  // Without an index the records come as they were stored; passing true walks the same sequence
  // from its end.
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{3, 1, 2, 5, 4}));
  EXPECT_EQ(Keys(*cursor, true), (std::vector<int32_t>{4, 5, 2, 1, 3}));
  cursor->SetIndexName("PK");
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Keys(*cursor, true), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  // Descending and case-insensitive.
  cursor->SetIndexName("BYNAME");
  // Ignoring case, the names descend as eva, Dan, Cid, Bea, ana, which is 5, 4, 3, 2, 1. A
  // case-sensitive comparison would put ana right after eva, since lower case letters have the
  // higher codes, and give 5, 1, 4, 3, 2.
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{5, 4, 3, 2, 1}));

  // First and Last only set the flags: the next read is the first / last record.
  cursor->SetIndexName("PK");
  cursor->First();
  EXPECT_TRUE(cursor->Bof);
  EXPECT_FALSE(cursor->Eof);
  cursor->Last();
  EXPECT_FALSE(cursor->Bof);
  EXPECT_TRUE(cursor->Eof);
  // Last has left the position behind the final record, so a step back lands on that record and
  // not on the one before it.
  ASSERT_EQ(cursor->GetRecord(grmPrior), grOK);
  EXPECT_EQ(GetInt(*cursor, "K"), 5);
  EXPECT_EQ(cursor->GetRecNo(), 5);
  // Record numbers start at 1 and follow the active index: number 2 is Bea under PK, while in
  // table order it would be ana. The buffer is filled by the read that follows.
  cursor->SetRecNo(2);
  ASSERT_EQ(cursor->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(GetText(*cursor, "NAME"), "Bea");
  // A number beyond the end is no error: with five records, 99 lands on the fifth.
  cursor->SetRecNo(99);
  ASSERT_EQ(cursor->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(GetInt(*cursor, "K"), 5);
}

TEST_P(LocalCursorTest, AnEmptyTableAnswersEndForEveryMode) {
  const std::string table = MakeTable({});
  auto cursor = db_.Open(table);
  // Reading backwards also answers grEOF here, so a caller can't tell the direction from the
  // result on an empty table.
  for (TKMRGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) EXPECT_EQ(cursor->GetRecord(mode), grEOF) << mode;
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  // Numbers of real records start at 1, so -1 can stand for no current record.
  EXPECT_EQ(cursor->GetRecNo(), -1);
}

TEST_P(LocalCursorTest, AnInsertLeavesTheNewRecordIdAndFlagInTheBuffer) {
  const std::string table = MakeTable({{1, "a"}});
  auto cursor = db_.Open(table);
  ASSERT_EQ(InsertRow(*cursor, 7, "new"), 0);
  const auto* buffer = static_cast<const uint8_t*>(cursor->RecordBuffer);
  TKMRRecordID id;
  // The id is copied out bytewise because its offset in the buffer need not suit the alignment of
  // the type.
  std::memcpy(&id, buffer + cursor->RecordIDOffset, sizeof id);
  EXPECT_EQ(id, cursor->CurrentRecordID);
  // The flag is the single byte directly behind the id, which is why its place is the id's offset
  // plus the id's size.
  EXPECT_EQ(buffer[cursor->RecordIDOffset + kRecordIDSize], 3);
  // Clearing the fields makes sure that the values checked next come from the stored record and
  // not from what the insert left in the buffer. The position stays on the new record, so
  // grmCurrent finds it.
  cursor->InitRecord(cursor->RecordBuffer, false);
  ASSERT_EQ(cursor->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(GetInt(*cursor, "K"), 7);
  EXPECT_EQ(GetText(*cursor, "NAME"), "new");
}

TEST_P(LocalCursorTest, UpdatesAndDeletesOrRefusesThemOnATemporaryTable) {
  const std::string table = MakeTable({{1, "a"}, {2, "b"}, {3, "c"}});
  auto cursor = db_.Open(table);
  ASSERT_TRUE(GoTo(*cursor, 2));
  // On Temp neither call raises an error: the refusal shows only in LastResult, with a code of its
  // own for each operation, and the count stays at 3.
  if (!Changeable()) {
    cursor->Edit();
    EXPECT_EQ(cursor->LastResult, -9);
    cursor->Delete();
    EXPECT_EQ(cursor->LastResult, -10);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    return;
  }
  EXPECT_EQ(Rename(*cursor, "bee"), 0);
  // Going to the row again reads the name back before it is compared.
  ASSERT_TRUE(GoTo(*cursor, 2));
  EXPECT_EQ(GetText(*cursor, "NAME"), "bee");
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult, 0);
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 3}));
  // A NULL in a NOT NULL field: the constraint's message, nothing written.
  EXPECT_EQ(InsertRow(*cursor, 9, ""), -8);
  // The error text must carry the constraint's name, so that the user can see which rule refused
  // the record. The count is still 2, the three rows less the deleted one.
  EXPECT_NE(cursor->LastErrorText.find("PUPILS_NAME"), std::string::npos) << cursor->LastErrorText;
  EXPECT_EQ(cursor->GetRecordCount(), 2);
}

TEST_P(LocalCursorTest, BlobValuesOfEverySizeRoundTrip) {
  const std::string table = MakeTable({});
  auto cursor = db_.Open(table);
  // The sizes run from an empty value to one beyond 65535 bytes, so a length kept in 16 bits would
  // be caught.
  const std::vector<size_t> sizes = {0, 1, 100, 5000, 70000};
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> bytes(sizes[i]);
    // The pattern depends on the position and on the record. Byte 40 of record 2 is 280 + 2 = 282,
    // stored as 26. It repeats only after 256 bytes, so shifted, swapped or lost pieces show up as
    // a mismatch.
    for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(b * 7 + i);
    cursor->InitRecord(cursor->RecordBuffer, true);
    storagetest::SetInt(*cursor, "K", static_cast<int32_t>(i));
    SetText(*cursor, "NAME", "n");
    WriteBlob(*cursor, "B", bytes, true);
    cursor->Post(true);
    ASSERT_EQ(cursor->LastResult, 0) << sizes[i];
  }
  // A second cursor reads the values, so they must come from the table and not from the writer's
  // buffer. K holds the loop index, hence PK order returns the records in the order of sizes.
  auto reader = db_.Open(table);
  reader->SetIndexName("PK");
  reader->First();
  for (size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_EQ(reader->GetRecord(grmNext), grOK);
    const std::vector<uint8_t> bytes = ReadBlob(*reader, "B");
    ASSERT_EQ(bytes.size(), sizes[i]);
    for (size_t b = 0; b < bytes.size(); ++b) ASSERT_EQ(bytes[b], static_cast<uint8_t>(b * 7 + i)) << sizes[i];
  }
  if (!Changeable()) return;
  // A changed value replaces the old one; a cancelled change leaves it.
  reader->SetRecNo(4);
  ASSERT_EQ(reader->GetRecord(grmCurrent), grOK);
  ASSERT_EQ(storagetest::BeginEdit(*reader), 0);
  WriteBlob(*reader, "B", {9, 9, 9}, false);
  reader->Cancel(false);
  // The record is read again after the cancel, as the edited buffer says nothing about what the
  // table still holds.
  ASSERT_EQ(reader->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(ReadBlob(*reader, "B").size(), 5000u);
  ASSERT_EQ(storagetest::BeginEdit(*reader), 0);
  WriteBlob(*reader, "B", {9, 9, 9}, false);
  // Post takes false for a record changed after BeginEdit and true for a new one prepared with
  // InitRecord.
  reader->Post(false);
  ASSERT_EQ(reader->LastResult, 0);
  ASSERT_EQ(reader->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(ReadBlob(*reader, "B"), (std::vector<uint8_t>{9, 9, 9}));
}

TEST_P(LocalCursorTest, BlobStreamRules) {
  const std::string table = MakeTable({{1, "a"}});
  auto cursor = db_.Open(table);
  ASSERT_TRUE(GoTo(*cursor, 1));
  // Fields are numbered from 0: K is 0, NAME is 1 and B is 2.
  const int32_t b = 2;
  // The cursor keeps track of the streams it hands out in OpenBlobs and closes them itself, so the
  // pointers are not deleted here.
  TKMRStream* writer = cursor->OpenBlob(false, true, false, TKMRLocalBLOBStream::kOpenWrite, b);
  ASSERT_NE(writer, nullptr);
  // A reader next to a writer is allowed, a second writer is not.
  EXPECT_NE(cursor->OpenBlob(false, true, false, TKMRLocalBLOBStream::kOpenRead, b), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { cursor->OpenBlob(false, true, false, TKMRLocalBLOBStream::kOpenReadWrite, b); }),
            10115);
  // The refused second writer must leave no entry behind: only the first writer and the reader are
  // counted.
  EXPECT_EQ(cursor->OpenBlobs.Count(), 2);
  const struct {
    std::function<void()> call;
    int32_t code;
  } errors[] = {{[&] { cursor->OpenBlob(false, false, false, 1, 3); }, 10110},
                {[&] { cursor->OpenBlob(false, false, false, 1, -1); }, 10110},
                {[&] { cursor->CloseBlob(9); }, 10118}};
  for (const auto& e : errors) EXPECT_EQ(NativeErrorOf(e.call), e.code);
  // Cancel closes the writable streams, FreeBlobs(false) every stream.
  cursor->Cancel(false);
  // The reader survives the cancel, since only the writer was tied to the change.
  EXPECT_EQ(cursor->OpenBlobs.Count(), 1);
  cursor->FreeBlobs(false);
  EXPECT_EQ(cursor->OpenBlobs.Count(), 0);
}

TEST_P(LocalCursorTest, CloseAndReopenKeepsTheRecords) {
  const std::string table = MakeTable({{2, "b"}, {1, "a"}});
  {
    auto cursor = db_.Open(table);
    ASSERT_EQ(InsertRow(*cursor, 3, "c"), 0);
    // Closing lets go of the table data and empties the field definitions, although the cursor
    // object lives on.
    cursor->CloseTable();
    EXPECT_FALSE(cursor->TableData);
    EXPECT_EQ(cursor->FieldDefs.GetCount(), 0);
  }
  // The first cursor is gone by now, so the three records must be held by the database. That has
  // to be true on Memory and Temp as well as on Disk.
  auto cursor = db_.Open(table);
  cursor->SetIndexName("PK");
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 2, 3}));
}

TEST_P(LocalCursorTest, TableLevelOperationsAndTheirErrors) {
  const std::string table = MakeTable({{1, "a"}, {2, "b"}});
  // Table-level operations need only a session and a table name; the cursor is not opened before
  // them, and EmptyTable leaves it closed.
  TKMRLocalCursor cursor;
  cursor.Session = db_.Session.get();
  cursor.TableName = table;
  cursor.EmptyTable();
  EXPECT_FALSE(cursor.Opened);
  {
    // This cursor holds the table open until the end of the block. Deleting and renaming are
    // refused for that time, each with its own code; the renames further down need the block to
    // have ended.
    auto open = db_.Open(table);
    EXPECT_EQ(open->GetRecordCount(), 0);
    // Another dataset has the table open.
    EXPECT_EQ(NativeErrorOf([&] { cursor.DeleteTable(); }), 20017);
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameTable(table + "X"); }), 10150);
  }
  // A rename to exactly the same name is an error, in contrast to the change of case further down.
  EXPECT_EQ(NativeErrorOf([&] { cursor.RenameTable(table); }), 30452);
  TKMRLocalCursor missing;
  missing.Session = db_.Session.get();
  missing.TableName = "NOSUCHTABLE";
  // Each operation reports a missing table with its own code, so the codes must not be merged.
  const struct {
    std::function<void()> call;
    int32_t code;
  } errors[] = {{[&] { missing.DeleteTable(); }, 20132},
                {[&] { missing.EmptyTable(); }, 20133},
                {[&] { missing.RenameTable("OTHER"); }, 20134}};
  for (const auto& e : errors) EXPECT_EQ(NativeErrorOf(e.call), e.code);
  // Memory and Temp share one code for opening a missing table; for Disk only some error is
  // required.
  if (GetParam() != BackEnd::Disk) EXPECT_EQ(NativeErrorOf([&] { missing.OpenTable(nullptr, nullptr, nullptr); }), 10028);
  else EXPECT_NE(NativeErrorOf([&] { missing.OpenTable(nullptr, nullptr, nullptr); }), 0);
  EXPECT_FALSE(missing.Opened);
  // A change of case only is a rename.
  std::string lower = table;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  cursor.RenameTable(lower);
  // Keeps the fixture's list of tables in step with the rename, as it still holds the old
  // spelling.
  db_.Tables.back() = lower;
  EXPECT_EQ(cursor.TableName, lower);
  auto reopened = db_.Open(lower);
  EXPECT_EQ(reopened->GetRecordCount(), 0);
}

TEST_P(LocalCursorTest, CreatingATableOfAnExistingNameReplacesIt) {
  const std::string table = MakeTable({{1, "a"}});
  TKMRFieldDefs fields;
  TKMRIndexDefs indexes;
  storagetest::MakeShape(fields, indexes);
  TKMRLocalCursor cursor;
  cursor.Session = db_.Session.get();
  cursor.TableName = table;
  cursor.Temporary = GetParam() == BackEnd::Temp;
  // The empty constraint list is a temporary that lives until the end of the full statement, so
  // the reference stays valid for the whole call.
  cursor.CreateTable(fields, indexes, *std::make_unique<TKMRConstraintDefs>());
  EXPECT_FALSE(cursor.Opened);
  // CreateTable leaves its cursor closed, so another one opens the new table. The count of 0 shows
  // that the old record went with the old table.
  auto open = db_.Open(table);
  EXPECT_EQ(open->GetRecordCount(), 0);
}

// The changing cursor's own filtered count follows its changes; on MEMORY and TEMP its bitmap
// takes them over without a rebuild, while another cursor's turns stale.
TEST_P(LocalCursorTest, FilteredCountsFollowTheChangingCursor) {
  const std::string table = MakeTable({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
  auto cursor = db_.Open(table);
  auto other = db_.Open(table);
  // K > 2 lets 3, 4 and 5 pass, so both cursors start from a count of 3.
  for (auto* c : {cursor.get(), other.get()}) c->SetFilter("K > 2", false, false);
  ASSERT_EQ(cursor->GetRecordCount(), 3);
  ASSERT_EQ(other->GetRecordCount(), 3);
  const bool kept = GetParam() != BackEnd::Disk;
  auto* bitmap = dynamic_cast<TKMRRecordBitmap*>(cursor->RecordBitmap.get());
  ASSERT_NE(bitmap, nullptr);
  // The count is the total after this step and all earlier ones, so the order of the steps
  // matters: 10 passes and gives 4, 0 fails and leaves 4, turning 5 into -5 gives 3, deleting 4
  // gives 2.
  struct Step {
    const char* what;
    std::function<void()> change;
    int64_t count;
  };
  std::vector<Step> steps = {{"insert passing", [&] { ASSERT_EQ(InsertRow(*cursor, 10, "j"), 0); }, 4},
                             {"insert failing", [&] { ASSERT_EQ(InsertRow(*cursor, 0, "z"), 0); }, 4}};
  if (Changeable()) {
    steps.push_back({"update out of the filter", [&] {
                       ASSERT_TRUE(GoTo(*cursor, 5));
                       ASSERT_EQ(storagetest::BeginEdit(*cursor), 0);
                       storagetest::SetInt(*cursor, "K", -5);
                       cursor->Post(false);
                       ASSERT_EQ(cursor->LastResult, 0);
                     },
                     3});
    steps.push_back({"delete", [&] {
                       ASSERT_TRUE(GoTo(*cursor, 4));
                       cursor->Delete();
                       ASSERT_EQ(cursor->LastResult, 0);
                     },
                     2});
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A failing ASSERT inside the function leaves only that function; the checks below still run,
    // and the trace names the step.
    step.change();
    // The bitmap is looked at before any count is asked for, because a count that brings it up to
    // date would hide that it had turned stale.
    EXPECT_EQ(bitmap->Active && !bitmap->IsStale(), kept);
    EXPECT_EQ(cursor->GetRecordCount(), step.count);
    EXPECT_EQ(other->GetRecordCount(), step.count);
  }
}

TEST_P(LocalCursorTest, IndexChangesTemporaryIndexesAndDistinctRows) {
  const std::string table = MakeTable({{1, "b"}, {2, "a"}, {3, "B"}, {4, "a"}});
  auto cursor = db_.Open(table);
  TKMRIndexDef byK;
  byK.Name = "KDESC";
  // The three lists run in parallel: the field, its direction and its treatment of case.
  byK.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
  cursor->AddIndex(byK);
  ASSERT_NE(cursor->IndexDefs.FindByName("KDESC"), nullptr);
  cursor->SetIndexName("KDESC");
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{4, 3, 2, 1}));
  // Adding the name a second time has to be tried while the index exists, so this stands before
  // the deletion.
  EXPECT_EQ(NativeErrorOf([&] { cursor->AddIndex(byK); }), 20022);
  EXPECT_EQ(NativeErrorOf([&] { cursor->DeleteIndex("NOSUCH"); }), 20021);
  cursor->DeleteIndex("KDESC");
  EXPECT_EQ(cursor->IndexDefs.FindByName("KDESC"), nullptr);
  // Deleting the active index leaves the cursor without one instead of moving it to another.
  EXPECT_FALSE(cursor->HasIndex());

  EXPECT_FALSE(cursor->FindTemporaryIndex({"NAME"}, {"ASC"}, {"CASE"}));
  std::string name;
  // The cursor chooses the name and returns it through the parameter. Later lookups go by the
  // fields, directions and case settings, not by that name.
  cursor->AddTemporaryIndex({"NAME"}, {"ASC"}, false, name, {"CASE"});
  EXPECT_FALSE(name.empty());
  EXPECT_TRUE(cursor->FindTemporaryIndex({"NAME"}, {"ASC"}, {"CASE"}));
  // Distinct names without regard to case: "a" and "b".
  cursor->SetDistinct({"NAME"}, {"ASC"}, {"NO_CASE"});
  // This counts the key fields, not the distinct values: one field, NAME, yields two records, as b
  // and B fall together and so do the two a.
  EXPECT_EQ(cursor->DistinctKeyCount, 1);
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  EXPECT_EQ(Keys(*cursor).size(), 2u);

  cursor->DeleteAllIndexes();
  EXPECT_EQ(cursor->IndexDefs.GetCount(), 0);
}

TEST_P(LocalCursorTest, BookmarksCompareByKeyThenRecordID) {
  const std::string table = MakeTable({{2, "same"}, {1, "same"}, {3, "other"}});
  auto cursor = db_.Open(table);
  std::map<int32_t, TKMRRecordID> ids;
  cursor->First();
  while (cursor->GetRecord(grmNext) == grOK) ids[GetInt(*cursor, "K")] = cursor->CurrentRecordID;
  // Table order: by record id (2 was stored first).
  EXPECT_EQ(cursor->CompareBookmarks(ids[2], ids[1]), -1);
  EXPECT_EQ(cursor->CompareBookmarks(ids[1], ids[1]), 0);
  cursor->SetIndexName("PK");
  // The same pair compares the other way round than in table order, since now K decides and 2
  // comes after 1.
  EXPECT_EQ(cursor->CompareBookmarks(ids[2], ids[1]), 1);
  EXPECT_EQ(cursor->CompareBookmarks(ids[1], ids[3]), -1);
  // Equal keys fall back to the record ids.
  cursor->SetIndexName("BYNAME");
  // Both names are "same", so the record id decides. The descending index doesn't turn this
  // around: the record stored first still comes first.
  EXPECT_EQ(cursor->CompareBookmarks(ids[2], ids[1]), -1);
  // Names descend in this index, so "other" comes after "same" and compares as greater.
  EXPECT_EQ(cursor->CompareBookmarks(ids[3], ids[1]), 1);
}

TEST_P(LocalCursorTest, FieldValuesCopyAcrossBackEnds) {
  const std::string table = MakeTable({{7, "seven"}});
  auto source = db_.Open(table);
  ASSERT_TRUE(GoTo(*source, 7));
  if (Changeable()) {
    ASSERT_EQ(storagetest::BeginEdit(*source), 0);
  }
  // The value is written but not posted, so the copy below has to take it from the source's
  // buffer.
  WriteBlob(*source, "B", {1, 2, 3}, false);
  // The target always lies in a second, separate Memory back end, whatever back end the source
  // uses.
  CursorBackEnd memory(BackEnd::Memory);
  TKMRFieldDefs fields;
  for (const auto& [name, type, size] : std::vector<std::tuple<const char*, TKMRAdvancedFieldType, int32_t>>{
           {"N", aftInteger, 0}, {"TEXT", aftString, 10}, {"BLOBCOPY", aftBlob, 0}, {"EMPTY", aftInteger, 0}}) {
    TKMRFieldDef* f = fields.AddFieldDef();
    f->Name = name;
    f->SetDataType(type, size);
  }
  TKMRIndexDefs none;
  auto target = memory.Open(memory.Create("TARGET", fields, none));
  target->InitRecord(target->RecordBuffer, false);
  source->CopyFieldValue(0, false, *target, 0);  // INTEGER to INTEGER
  source->CopyFieldValue(0, true, *target, 1);   // INTEGER to text, converted
  source->CopyFieldValue(2, false, *target, 2);  // the BLOB's value
  storagetest::SetNull(*source, "NAME");
  // The target field is given a value first; otherwise a copy that ignored NULL would pass
  // unnoticed.
  storagetest::SetInt(*target, "EMPTY", 1);
  source->CopyFieldValue(1, false, *target, 3);  // NULL
  EXPECT_EQ(GetInt(*target, "N"), 7);
  EXPECT_EQ(GetText(*target, "TEXT"), "7");
  EXPECT_TRUE(storagetest::IsNull(*target, "EMPTY"));
  // Posting and reading back shows that the copied BLOB was stored in the target's own table.
  target->Post(true);
  ASSERT_EQ(target->LastResult, 0);
  ASSERT_EQ(target->GetRecord(grmCurrent), grOK);
  EXPECT_EQ(ReadBlob(*target, "BLOBCOPY"), (std::vector<uint8_t>{1, 2, 3}));
  // An invalid source field and an invalid target field are told apart by their codes; 9 lies
  // outside both tables.
  EXPECT_EQ(NativeErrorOf([&] { source->CopyFieldValue(9, false, *target, 0); }), 10501);
  EXPECT_EQ(NativeErrorOf([&] { source->CopyFieldValue(0, false, *target, 9); }), 10502);
  // Drops the edit begun above, together with the unposted BLOB and the cleared NAME.
  if (Changeable()) source->Cancel(false);
}

TEST_P(LocalCursorTest, TableLocksNeedATableAndAttachBindsAnOpenOne) {
  TKMRLocalCursor closed;
  const struct {
    std::function<void()> call;
    int32_t code;
  } errors[] = {{[&] { closed.LockTableData(); }, 10260},
                {[&] { closed.UnlockTableData(); }, 10261},
                {[&] { closed.LockTable(1, 1, true, 0); }, 20221},
                {[&] { closed.UnlockTable(1, false); }, 20222}};
  for (const auto& e : errors) EXPECT_EQ(NativeErrorOf(e.call), e.code);
  const std::string table = MakeTable({{1, "a"}, {2, "b"}});
  auto cursor = db_.Open(table);
  // A single-user session is granted every table lock at once.
  EXPECT_TRUE(cursor->LockTable(1, 1, true, 0));
  EXPECT_TRUE(cursor->UnlockTable(1, false));
  TKMRLocalCursor attached;
  attached.Session = db_.Session.get();
  // Attaching opens the cursor on table data that another cursor already holds, without a name
  // being given: the name and the field definitions come from the table data. The attached cursor
  // is declared later and so destroyed first.
  attached.AttachTableData(cursor->TableData);
  EXPECT_TRUE(attached.Opened);
  EXPECT_EQ(attached.GetRecordCount(), 2);
  EXPECT_EQ(attached.FieldDefs.GetCount(), 3);
  EXPECT_EQ(attached.TableName, table);
}

// A buffer of the dataset left holding a cached BLOB value: the close reports it on a disk table,
// and the cursor is closed all the same; the table opens again.
TEST_P(LocalCursorTest, ACloseThatReportsALeftValueStillCloses) {
  const std::string table = MakeTable({{1, "a"}});
  auto cursor = db_.Open(table);
  ASSERT_TRUE(GoTo(*cursor, 1));
  if (Changeable()) {
    ASSERT_EQ(storagetest::BeginEdit(*cursor), 0);
  }
  WriteBlob(*cursor, "B", {5, 6}, false);
  // The dataset moves on to another buffer without letting this one go.
  void* kept = cursor->RecordBuffer;
  cursor->RecordBuffer = cursor->AllocRecordBuffer();
  // The result is 0 when nothing was raised, which is what Memory and Temp must give.
  const int32_t code = NativeErrorOf([&] { cursor->CloseTable(); });
  if (GetParam() == BackEnd::Disk) EXPECT_EQ(code, 20150);
  else EXPECT_EQ(code, 0);
  // These checks apply to Disk too, where the close has just raised an error: the clean-up must be
  // complete by the time the error reaches the caller.
  EXPECT_EQ(cursor->TableData, nullptr);
  EXPECT_EQ(cursor->FieldDefs.GetCount(), 0);
  // Freed only after the close, so that the buffer still holds its value while CloseTable runs.
  EngineMemoryManager().FreeAndNillMem(kept);
  EXPECT_EQ(db_.Open(table)->GetRecordCount(), 1);
}

TEST_P(LocalCursorTest, InitRecordLeavesEveryFieldNullWithoutDefaults) {
  const std::string table = MakeTable({});
  auto cursor = db_.Open(table);
  // The fill 0x5A has both set and clear bits, so the null bits can't all be right by chance, and
  // an untouched byte can be recognised afterwards.
  std::memset(cursor->RecordBuffer, 0x5A, static_cast<size_t>(cursor->RecordBufferSize));
  cursor->InitRecord(cursor->RecordBuffer, false);
  for (int32_t n = 0; n < cursor->FieldDefs.GetCount(); ++n) EXPECT_TRUE(IsNullBit(n, cursor->RecordBuffer)) << n;
  // The record id and flag are not touched.
  EXPECT_EQ(static_cast<uint8_t*>(cursor->RecordBuffer)[cursor->RecordIDOffset], 0x5A);
}

// Each test runs once per back end, and the function puts the back end's name into the test name,
// so a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(BackEnds, LocalCursorTest, testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
