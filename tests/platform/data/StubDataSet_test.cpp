// A dataset that overrides every virtual operation a descendant of the framework's dataset may
// override, under the names the engine's components use. It must compile; its one test only
// makes and frees it, so the set of overridable operations cannot shrink unnoticed.
#include <gtest/gtest.h>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"
#include "platform/rtl/Exception.h"

namespace {

// Overrides split into two kinds: some hand the call straight to the base, the others give a
// fixed, minimal answer. The cursor state is one flag, set by InternalOpen, cleared by
// InternalClose and read back by IsCursorOpen. GetRecord reports the end in every mode, so an
// opened stub has no rows. Each member is marked override, so dropping or changing one of these
// virtuals in the base stops the build. The test then opens the stub twice, once under an owner
// that is loading and once on its own.
class StubDataSet final : public db::TDataSet {
 public:
  using TDataSet::TDataSet;
  // Public operations.
  void SetActive(bool value) override { TDataSet::SetActive(value); }
  void Post() override { TDataSet::Post(); }
  void Cancel() override { TDataSet::Cancel(); }
  bool BookmarkValid(const uint8_t* b) override { return TDataSet::BookmarkValid(b); }
  int32_t CompareBookmarks(const uint8_t* a, const uint8_t* b) override { return TDataSet::CompareBookmarks(a, b); }
  bool Locate(const std::string& f, const rtl::OleVariant& v, db::TLocateOptions o) override { return TDataSet::Locate(f, v, o); }
  rtl::OleVariant Lookup(const std::string& k, const rtl::OleVariant& v, const std::string& r) override {
    return TDataSet::Lookup(k, v, r);
  }
  void SetFiltered(bool v) override { TDataSet::SetFiltered(v); }
  void SetFilterText(const std::string& v) override { TDataSet::SetFilterText(v); }
  void SetFilterOptions(db::TFilterOptions v) override { TDataSet::SetFilterOptions(v); }
  // The handler arrives by value, so it is moved on to the base instead of being copied a second
  // time.
  void SetOnFilterRecord(TFilterRecordEvent h) override { TDataSet::SetOnFilterRecord(std::move(h)); }
  db::TDataSource* GetDataSource() override { return nullptr; }
  void GetDetailLinkFields(std::vector<db::TField*>& m, std::vector<db::TField*>& d) override { TDataSet::GetDetailLinkFields(m, d); }
  // Answers that there is no data for any field and leaves the caller's buffer untouched, so the
  // buffer must not be read after a false result.
  bool GetFieldData(db::TField&, void*) override { return false; }
  void SetFieldData(db::TField& f, const void* b) override { TDataSet::SetFieldData(f, b); }
  void DataConvert(db::TField& f, const void* s, void* d, bool n) override { TDataSet::DataConvert(f, s, d, n); }
  std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField& f, db::TBlobStreamMode m) override { return TDataSet::CreateBlobStream(f, m); }
  void CloseBlob(db::TField& f) override { TDataSet::CloseBlob(f); }
  bool GetIsIndexField(db::TField& f) override { return TDataSet::GetIsIndexField(f); }
  bool PSIsSQLSupported() override { return false; }
  bool PSIsSQLBased() override { return false; }
  std::string PSGetQuoteChar() override { return "`"; }
  // Stays false even after PSStartTransaction, which fits, since starting and ending a transaction
  // do nothing here.
  bool PSInTransaction() override { return false; }
  void PSStartTransaction() override {}
  void PSEndTransaction(bool) override {}
  // Must keep forwarding: the test expects the EAbstractError that the base raises for a dataset
  // unable to run statements.
  int32_t PSExecuteStatement(const std::string& s, const db::TParams& p) override { return TDataSet::PSExecuteStatement(s, p); }
  bool PSUpdateRecord(db::TUpdateKind, db::TDataSet*) override { return false; }
  void PSReset() override {}
  std::string PSGetTableName() override { return {}; }
  std::string PSGetKeyFields() override { return {}; }
  db::TIndexDefs* PSGetIndexDefs() override { return TDataSet::PSGetIndexDefs(); }
  db::TIndexDef* PSGetDefaultOrder() override { return nullptr; }
  void PSSetParams(const db::TParams&) override {}
  void PSSetCommandText(const std::string&) override {}

 protected:
  // Pure virtual.
  db::TRecordBuffer AllocRecordBuffer() override { return new uint8_t[8]{}; }
  // Pairs with the array new in AllocRecordBuffer, hence delete[]. The pointer comes by reference
  // and is nulled, so the caller holds no dangling buffer and a second call deletes null, which
  // does nothing.
  void FreeRecordBuffer(db::TRecordBuffer& b) override {
    delete[] b;
    b = nullptr;
  }
  // With grEOF for each mode no row can ever be fetched. IsEmpty and Eof in the test rest on this
  // answer.
  db::TGetResult GetRecord(db::TRecordBuffer, db::TGetMode, bool) override { return db::TGetResult::grEOF; }
  // The reported size is 0 although AllocRecordBuffer hands out 8 zeroed bytes, so a buffer is a
  // real allocation even for a record without data.
  int32_t GetRecordSize() override { return 0; }
  void GetBookmarkData(db::TRecordBuffer, uint8_t*) override {}
  void SetBookmarkData(db::TRecordBuffer, const uint8_t*) override {}
  db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer) override { return db::bfCurrent; }
  void SetBookmarkFlag(db::TRecordBuffer, db::TBookmarkFlag) override {}
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalGotoBookmark(const uint8_t*) override {}
  void InternalSetToRecord(db::TRecordBuffer) override {}
  void InternalInitRecord(db::TRecordBuffer) override {}
  // Sets the flag that IsCursorOpen reports. No field definitions or buffers are prepared here.
  void InternalOpen() override { open_ = true; }
  void InternalClose() override { open_ = false; }
  void InternalInitFieldDefs() override {}
  void InternalDelete() override {}
  void InternalHandleException() override {}
  bool IsCursorOpen() override { return open_; }
  // With a base behaviour.
  void OpenCursor(bool infoQuery) override { TDataSet::OpenCursor(infoQuery); }
  void CloseCursor() override { TDataSet::CloseCursor(); }
  void InitRecord(db::TRecordBuffer b) override { TDataSet::InitRecord(b); }
  void ClearCalcFields(db::TRecordBuffer b) override { TDataSet::ClearCalcFields(b); }
  bool GetCurrentRecord(db::TRecordBuffer b) override { return TDataSet::GetCurrentRecord(b); }
  // Agrees with GetRecord, which never delivers a row.
  int32_t GetRecordCount() override { return 0; }
  int32_t GetRecNo() override { return TDataSet::GetRecNo(); }
  void SetRecNoImpl(int32_t v) override { TDataSet::SetRecNoImpl(v); }
  void InternalInsert() override {}
  void InternalEdit() override {}
  void InternalCancel() override {}
  void InternalAddRecord(db::TRecordBuffer b, bool a) override { TDataSet::InternalAddRecord(b, a); }
  void InternalRefresh() override {}
  void InternalPost() override { TDataSet::InternalPost(); }
  bool FindRecord(bool r, bool f) override { return TDataSet::FindRecord(r, f); }
  bool GetCanModify() override { return true; }
  void DataEvent(db::TDataEvent e, intptr_t i) override { TDataSet::DataEvent(e, i); }
  void DefChanged() override {}
  void DoOnNewRecord() override { TDataSet::DoOnNewRecord(); }
  void InitFieldDefs() override { TDataSet::InitFieldDefs(); }
  void UpdateIndexDefs() override {}
  int32_t CalcFieldsOffset() override { return 0; }
  bool RecordsStayAsRead() override { return TDataSet::RecordsStayAsRead(); }

 private:
  // False from the start, so a new stub counts as closed until InternalOpen runs.
  bool open_ = false;
};

TEST(StubDataSet, OverridesCompileAndAnEmptyCursorOpens) {
  db::TComponent owner;
  // Created with an owner and not deleted in the test: the component passed to the constructor is
  // responsible for freeing it.
  auto* ds2 = new StubDataSet(&owner);
  owner.BeginLoading();
  ds2->Open();  // while loading only recorded
  EXPECT_FALSE(ds2->Active());
  // Ending the load carries out the recorded open, so Active turns true without another call to
  // Open.
  owner.EndLoading();
  EXPECT_TRUE(ds2->Active());
  ds2->Close();
  // The second stub has no owner and lives on the stack, so its Open takes effect at once.
  StubDataSet ds;
  // Called while the dataset is still closed: the refusal does not depend on an open cursor.
  EXPECT_THROW(ds.PSExecuteStatement("delete from t", db::TParams()), rtl::EAbstractError);
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  ds.Close();
}

}  // namespace
