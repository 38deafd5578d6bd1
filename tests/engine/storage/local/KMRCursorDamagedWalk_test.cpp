// A walk over a damaged file ends: a small table with two indexes is written to a plain and to an
// encrypted file, then one byte of a record page's owner field or of an index entry is changed on
// disk, or an index page is copied over a record page (encrypted pages are decrypted, changed and
// sealed again with a right checksum, as a page damaged before its encryption would be). A walk
// in table order and along each index must stop within a bound, raising an engine error or
// giving readable rows, each once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/file/KMRFileHeader.h"
#include "engine/storage/file/KMRPageCrypto.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/storage/table/KMRTableData.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::GetInt;
using storagetest::GetText;
using storagetest::SetInt;
using storagetest::SetText;

namespace {

constexpr int32_t kRows = 60;
constexpr int32_t kPageSize = 1024;
constexpr int32_t kPageHeader = 40;
constexpr const char* kPassword = "Da\xF1" "ado-7";

std::string NameOf(int32_t id) { return "Pupil " + std::to_string((id * 37) % kRows) + std::string(40, 'x'); }

// Where the byte to damage lies.
enum class Damage {
  RecordPageOwner,  // the owner id of the table's second record page
  EntryRecordSlot,  // the slot of an index entry's record id: a slot the page does not use
  EntryRecordPage,  // the page of an index entry's record id: the index's own page
  EntryKey,         // a byte of an index entry's key
  PageCopiedOver,   // the primary index's page copied over the table's second record page
};

struct Case {
  const char* name;
  Damage damage;
  bool encrypted;
  int32_t primaryWalkCode;  // the error a walk along the primary index ends with; 0 none
};

class DamagedWalkTest : public testing::TestWithParam<Case> {
 protected:
  std::unique_ptr<TKMRLocalSession> Session() {
    auto s = std::make_unique<TKMRLocalSession>();
    s->DatabaseName = "damaged";
    s->DatabaseFileName = dir_.File("damaged.KMR");
    s->PageSize = kPageSize;
    if (GetParam().encrypted) {
      s->Password.Password = kPassword;
      s->Password.CryptoAlgorithm = caRijndael_256;
    }
    return s;
  }

  // The table ROWS (ID INTEGER primary, NAME STRING(60) indexed) with kRows rows; the root page
  // of its primary index.
  int32_t Build() {
    Session()->CreateDatabase();
    auto session = Session();
    session->SetConnected(true);
    TKMRFieldDefs fields;
    TKMRFieldDef* id = fields.AddFieldDef();
    id->Name = "ID";
    id->SetDataType(aftInteger, 0);
    TKMRFieldDef* name = fields.AddFieldDef();
    name->Name = "NAME";
    name->SetDataType(aftString, 60);
    TKMRIndexDefs indexes;
    TKMRIndexDef* pk = indexes.AddIndexDef();
    pk->Name = "PK";
    pk->Primary = 1;
    pk->Unique = 1;
    pk->BuildFromLists({"ID"}, {"ASC"}, {"CASE"});
    TKMRIndexDef* byName = indexes.AddIndexDef();
    byName->Name = "BYNAME";
    byName->BuildFromLists({"NAME"}, {"ASC"}, {"NO_CASE"});
    TKMRConstraintDefs constraints;
    {
      TKMRLocalCursor maker;
      maker.Session = session.get();
      maker.TableName = "ROWS";
      maker.CreateTable(fields, indexes, constraints);
    }
    auto rows = storagetest::OpenCursor(*session, "ROWS");
    for (int32_t i = 0; i < kRows; ++i) {
      rows->InitRecord(rows->RecordBuffer, false);
      SetInt(*rows, "ID", i);
      SetText(*rows, "NAME", NameOf(i));
      rows->Post(true);
      EXPECT_EQ(rows->LastResult, 0);
    }
    return rows->TableData->IndexManager->IndexDefs->FindByName("PK")->RootPage;
  }

  // Page p of the file with its data part in plain bytes; Seal writes it back.
  std::vector<uint8_t> Page(int32_t p) {
    const std::vector<uint8_t> file = storagetest::ReadFileBytes(dir_.File("damaged.KMR"));
    const size_t at = kPreambleSize + static_cast<size_t>(p) * kPageSize;
    std::vector<uint8_t> page(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + kPageSize));
    if (GetParam().encrypted) DecryptPageData(page[20], page.data() + kPageHeader, kPageSize - kPageHeader, kPassword);
    return page;
  }
  void Seal(int32_t p, std::vector<uint8_t> page) {
    if (GetParam().encrypted) {
      const uint32_t crc = CalcCRC32(0, page.data() + kPageHeader, kPageSize - kPageHeader);
      std::memcpy(page.data() + 14, &crc, 4);
      EncryptPageData(page[20], page.data() + kPageHeader, kPageSize - kPageHeader, kPassword);
    }
    std::vector<uint8_t> file = storagetest::ReadFileBytes(dir_.File("damaged.KMR"));
    std::memcpy(file.data() + kPreambleSize + static_cast<size_t>(p) * kPageSize, page.data(), page.size());
    storagetest::WriteFileBytes(dir_.File("damaged.KMR"), file);
  }
  int32_t PageCount() {
    return static_cast<int32_t>((storagetest::ReadFileBytes(dir_.File("damaged.KMR")).size() - kPreambleSize) /
                                kPageSize);
  }

  void Damage(int32_t indexRoot) {
    if (GetParam().damage == Damage::RecordPageOwner || GetParam().damage == Damage::PageCopiedOver) {
      int32_t seen = 0;
      for (int32_t p = 0; p < PageCount(); ++p) {
        std::vector<uint8_t> page = Page(p);
        if (page[8] != 10 || ++seen < 2) continue;
        if (GetParam().damage == Damage::PageCopiedOver) page = Page(indexRoot);
        else page[22] ^= 0x01;
        Seal(p, page);
        return;
      }
      FAIL() << "the table has fewer than two record pages";
    }
    std::vector<uint8_t> leaf = Page(indexRoot);
    uint8_t* data = leaf.data() + kPageHeader;
    ASSERT_EQ(data[1], 1) << "the primary index is one root leaf";
    uint16_t keySize, count;
    std::memcpy(&keySize, data + 12, 2);
    std::memcpy(&count, data + 14, 2);
    ASSERT_GT(count, 20);
    uint8_t* entry = data + 18 + static_cast<size_t>(count / 2) * (keySize + 6u);
    switch (GetParam().damage) {
      case Damage::EntryRecordSlot: entry[keySize + 5] ^= 0x40; break;
      case Damage::EntryRecordPage: std::memcpy(entry + keySize, &indexRoot, 4); break;
      default: entry[keySize - 1] ^= 0x10; break;
    }
    Seal(indexRoot, leaf);
  }

  // Walks the table along the index (empty: table order) forwards or backwards; every row seen
  // must be one that was written, and no row may come twice. Stops at an engine error.
  void Walk(TKMRLocalSession& session, const std::string& index, bool forward) {
    SCOPED_TRACE("index '" + index + "', " + (forward ? "forward" : "backward"));
    std::unique_ptr<TKMRLocalCursor> rows;
    try {
      rows = storagetest::OpenCursor(session, "ROWS");
      if (!index.empty()) rows->SetIndexName(index);
      std::set<int32_t> seen;
      if (forward) rows->First(); else rows->Last();
      for (int32_t step = 0; step <= 2 * kRows; ++step) {
        if (rows->GetRecord(forward ? grmNext : grmPrior) != grOK) return;
        const int32_t id = GetInt(*rows, "ID");
        ASSERT_TRUE(id >= 0 && id < kRows) << id;
        ASSERT_EQ(GetText(*rows, "NAME"), NameOf(id));
        ASSERT_TRUE(seen.insert(id).second) << "row " << id << " came twice";
      }
      FAIL() << "the walk did not end";
    } catch (const EKMRException&) {
      // A damaged record stops the walk with its error.
    }
  }

  storagetest::TempDir dir_;
};

TEST_P(DamagedWalkTest, EveryWalkEnds) {
  const int32_t root = Build();
  if (HasFatalFailure()) return;
  Damage(root);
  if (HasFatalFailure()) return;
  std::unique_ptr<TKMRLocalSession> session;
  try {
    session = Session();
    session->SetConnected(true);
  } catch (const EKMRException&) {
    return;
  }
  for (const char* index : {"", "PK", "BYNAME"})
    for (bool forward : {true, false}) Walk(*session, index, forward);
}

// The walk along the primary index reports the damage it meets with its own error, or gives
// every row when the damage leaves each entry at its record.
TEST_P(DamagedWalkTest, APrimaryWalkReportsTheDamage) {
  const int32_t root = Build();
  if (HasFatalFailure()) return;
  Damage(root);
  if (HasFatalFailure()) return;
  auto session = Session();
  session->SetConnected(true);
  auto rows = storagetest::OpenCursor(*session, "ROWS");
  rows->SetIndexName("PK");
  int32_t n = 0;
  const int32_t code = storagetest::NativeErrorOf([&] {
    rows->First();
    while (rows->GetRecord(grmNext) == grOK && n <= kRows) ++n;
  });
  EXPECT_EQ(code, GetParam().primaryWalkCode);
  if (code == 0) {
    EXPECT_EQ(n, kRows);
  }
}

const Case kCases[] = {
    {"OwnerPlain", Damage::RecordPageOwner, false, kIndexRecordMissingCode},
    {"OwnerEncrypted", Damage::RecordPageOwner, true, kIndexRecordMissingCode},
    {"SlotPlain", Damage::EntryRecordSlot, false, kIndexRecordMissingCode},
    {"SlotEncrypted", Damage::EntryRecordSlot, true, kIndexRecordMissingCode},
    {"PagePlain", Damage::EntryRecordPage, false, kIndexRecordMissingCode},
    {"PageEncrypted", Damage::EntryRecordPage, true, kIndexRecordMissingCode},
    {"CopyPlain", Damage::PageCopiedOver, false, kIndexRecordMissingCode},
    {"CopyEncrypted", Damage::PageCopiedOver, true, kIndexRecordMissingCode},
    {"KeyPlain", Damage::EntryKey, false, 0},
    {"KeyEncrypted", Damage::EntryKey, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Damages, DamagedWalkTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
