// End to end through session and cursor: tables shaped like the program's (pupils with a
// three-column name index; answer rows of 130 short texts with a MEMO and a GRAPHIC) built in an
// encrypted file, closed, read back in this process against the values that were written, and
// read in another process with the same digest of every value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/PeerProcess.h"

using storagetest::GetInt;
using storagetest::GetText;
using storagetest::ReadBlob;
using storagetest::SetInt;
using storagetest::SetText;
using storagetest::WriteBlob;

namespace {

// Row count of both tables; each row's ID is its i from 0 to 119, from which the expected values
// are computed again when it is read back.
constexpr int32_t kPupils = 120;
constexpr int32_t kAnswers = 130;
constexpr const char* kPassword = "Cl4ve-de-prueba";

// Both surnames repeat every 37 pupils, as 37 is prime: pupil 5 gets Apellido3 (5 * 8 % 37) and
// Apellido8 (5 * 9 % 37), and so does pupil 42. The index therefore holds entries that differ only
// in NAME.
std::string Surname(int32_t i, int n) { return "Apellido" + std::to_string((i * (7 + n)) % 37); }
// Two bytes, a letter from A to D and one byte outside ASCII; row 2, question 3 gives 'B' (5 % 4 =
// 1) before it.
std::string Answer(int32_t i, int32_t q) { return std::string(1, static_cast<char>('A' + (i + q) % 4)) + "\xF1"; }
// The length varies from row to row and is 0 for row 0: row 92 has 8924 characters, while row 93
// wraps round to 21.
std::string Memo(int32_t i) { return std::string(static_cast<size_t>(i * 97 % 9000), static_cast<char>('a' + i % 26)); }
// Every third row has an empty graphic; the others reach 19834 bytes at row 94, and row 95 wraps
// to 45. The byte pattern depends on both position and row, so shifted bytes or another row's
// graphic would show.
std::vector<uint8_t> Graphic(int32_t i) {
  std::vector<uint8_t> bytes(static_cast<size_t>(i % 3 == 0 ? 0 : i * 211 % 20000));
  for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(b * 31 + i);
  return bytes;
}

class EndToEndTest : public testing::Test {
 protected:
  // Each call gives a new, unconnected session on the same file, so the test can reopen what Build
  // wrote without sharing a session object with it.
  std::unique_ptr<TKMRLocalSession> Session() {
    auto s = std::make_unique<TKMRLocalSession>();
    s->DatabaseName = "school";
    s->DatabaseFileName = dir_.File("school.KMR");
    s->Password.Password = kPassword;
    s->Password.CryptoAlgorithm = caRijndael_256;
    return s;
  }
  static void AddField(TKMRFieldDefs& fields, const std::string& name, TKMRAdvancedFieldType type, int32_t size) {
    TKMRFieldDef* f = fields.AddFieldDef();
    f->Name = name;
    f->SetDataType(type, size);
  }
  // The returned cursor works on the caller's session, so callers declare it after the session and
  // it is destroyed first.
  static std::unique_ptr<TKMRLocalCursor> Create(TKMRLocalSession& session, const std::string& table,
                                                 TKMRFieldDefs& fields, TKMRIndexDefs& indexes) {
    TKMRConstraintDefs constraints;
    TKMRLocalCursor maker;
    maker.Session = &session;
    maker.TableName = table;
    maker.CreateTable(fields, indexes, constraints);
    return storagetest::OpenCursor(session, table);
  }

  // A failed ASSERT leaves only this function, so the caller has to check HasFatalFailure before
  // it goes on.
  void Build() {
    auto creator = Session();
    creator->CreateDatabase();
    auto session = Session();
    session->SetConnected(true);
    {
      TKMRFieldDefs fields;
      AddField(fields, "ID", aftInteger, 0);
      for (const char* n : {"SURNAME1", "SURNAME2", "NAME"}) AddField(fields, n, aftString, 30);
      TKMRIndexDefs indexes;
      TKMRIndexDef* byName = indexes.AddIndexDef();
      byName->Name = "BYNAME";
      byName->BuildFromLists({"SURNAME1", "SURNAME2", "NAME"}, {"ASC", "ASC", "ASC"}, {"NO_CASE", "NO_CASE", "NO_CASE"});
      auto pupils = Create(*session, "PUPILS", fields, indexes);
      // All pupils go in under one explicit transaction, unlike the answer rows below.
      session->StartTransaction();
      for (int32_t i = 0; i < kPupils; ++i) {
        pupils->InitRecord(pupils->RecordBuffer, false);
        SetInt(*pupils, "ID", i);
        SetText(*pupils, "SURNAME1", Surname(i, 1));
        SetText(*pupils, "SURNAME2", Surname(i, 2));
        SetText(*pupils, "NAME", "Nombre" + std::to_string(i));
        pupils->Post(true);
        ASSERT_EQ(pupils->LastResult, 0);
      }
      session->Commit(true);
    }
    TKMRFieldDefs fields;
    AddField(fields, "ID", aftInteger, 0);
    for (int32_t q = 1; q <= kAnswers; ++q) AddField(fields, "Q" + std::to_string(q), aftString, 3);
    AddField(fields, "NOTES", aftMemo, 0);
    AddField(fields, "PHOTO", aftGraphic, 0);
    TKMRIndexDefs indexes;
    auto answers = Create(*session, "ANSWERS", fields, indexes);
    // Per-row commits here.
    for (int32_t i = 0; i < kPupils; ++i) {
      answers->InitRecord(answers->RecordBuffer, false);
      SetInt(*answers, "ID", i);
      for (int32_t q = 1; q <= kAnswers; ++q) SetText(*answers, "Q" + std::to_string(q), Answer(i, q));
      const std::string memo = Memo(i);
      // Both BLOBs are written while the row is still being filled, before the Post that stores
      // it.
      WriteBlob(*answers, "NOTES", std::vector<uint8_t>(memo.begin(), memo.end()), true);
      WriteBlob(*answers, "PHOTO", Graphic(i), true);
      answers->Post(true);
      ASSERT_EQ(answers->LastResult, 0);
    }
  }

  storagetest::TempDir dir_;
};

// Values are checked by ID rather than by position, so the same generators serve a walk along the
// index and one in table order.
TEST_F(EndToEndTest, AnEncryptedSchoolReopensWithEveryValue) {
  Build();
  if (HasFatalFailure()) return;
  auto session = Session();
  session->SetConnected(true);
  {
    auto opened = storagetest::OpenCursor(*session, "PUPILS");
    TKMRLocalCursor& pupils = *opened;
    pupils.SetIndexName("BYNAME");
    std::string previous;
    int32_t n = 0;
    pupils.First();
    while (pupils.GetRecord(grmNext) == grOK) {
      const int32_t i = GetInt(pupils, "ID");
      EXPECT_EQ(GetText(pupils, "SURNAME1"), Surname(i, 1));
      EXPECT_EQ(GetText(pupils, "SURNAME2"), Surname(i, 2));
      const std::string key = GetText(pupils, "SURNAME1") + "|" + GetText(pupils, "SURNAME2");
      // Compares the part before the '|', the first surname; equal neighbours are allowed. On the
      // first row previous is empty, find gives npos and the empty string sorts before any key.
      // The order is that of text, so Apellido10 comes before Apellido2.
      EXPECT_LE(previous.substr(0, previous.find('|', 0)), key.substr(0, key.find('|'))) << i;
      previous = key;
      ++n;
    }
    EXPECT_EQ(n, kPupils);
  }
  {
    auto opened = storagetest::OpenCursor(*session, "ANSWERS");
    TKMRLocalCursor& answers = *opened;
    int32_t n = 0;
    answers.First();
    while (answers.GetRecord(grmNext) == grOK) {
      const int32_t i = GetInt(answers, "ID");
      // ASSERT stops at the first wrong answer instead of reporting up to 130 for each row.
      for (int32_t q = 1; q <= kAnswers; ++q) ASSERT_EQ(GetText(answers, "Q" + std::to_string(q)), Answer(i, q));
      const std::string memo = Memo(i);
      EXPECT_EQ(ReadBlob(answers, "NOTES"), std::vector<uint8_t>(memo.begin(), memo.end())) << i;
      EXPECT_EQ(ReadBlob(answers, "PHOTO"), Graphic(i)) << i;
      ++n;
    }
    EXPECT_EQ(n, kPupils);
  }
  // The digests need the connected session, so they are taken before it disconnects; the peer then
  // opens the file after this process has let go of it.
  const std::string pupils = storagetest::TableDigest(*session, "PUPILS");
  const std::string answers = storagetest::TableDigest(*session, "ANSWERS");
  session->SetConnected(false);
  storagetest::PeerProcess peer(STORAGE_PEER);
  const std::string prefix = "cur.digest " + dir_.File("school.KMR") + " " + kPassword + " 1 ";
  EXPECT_EQ(peer.Ask(prefix + "PUPILS"), "ok " + pupils);
  EXPECT_EQ(peer.Ask(prefix + "ANSWERS"), "ok " + answers);
}

}  // namespace
