/*
 * Keeps the rows of a table in memory and serves them to the dataset base class through record
 * buffers. rows_ owns the rows, while physical_, order_ and view_ hold plain pointers to them in
 * insertion order, in index order and as shown after range and filter. Changes mark the view
 * dirty, and EnsureView rebuilds it before a position is used; pos_ is the cursor into it, -1
 * before the first row and the row count after the last. Edits are made in a buffer, and
 * InternalPost copies them into a row and places it in the lists.
 */
#include "platform/data/ClientDataSet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/NativeBytes.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/data/Field.h"
#include "platform/data/MasterDataLink.h"
#include "platform/data/NameText.h"
#include "platform/rtl/Collation.h"

namespace db {

// A stored row: the data area of a record buffer and its BLOB values.
struct TClientDataSet::Row {
  int64_t id = 0;
  uint64_t seq = 0;          // place in insertion order (gaps allowed)
  int64_t viewIndex = -1;    // place in view_, -1 when not shown
  // Per field one flag byte, 0 for Null, then the value bytes. A BLOB field has its flag and four
  // reserved bytes here, its content in blobs.
  std::vector<uint8_t> data;
  std::vector<std::string> blobs;
};

// The start of every record buffer; the data area and the calculated fields follow.
struct TClientDataSet::Header {
  // The row shown in this buffer. During an insert it names the row before which the new one goes,
  // 0 for none, until InternalPost writes the new row's id here.
  int64_t id = 0;
  TBookmarkFlag flag = bfCurrent;
  std::vector<std::string> blobs;
};

namespace {

// A multiple of the 16-byte alignment used by AllocRecordBuffer, whose static_assert stops the
// build if Header outgrows this room.
constexpr int32_t kHeaderSize = 64;     // room for the header, keeps the data area aligned
constexpr int32_t kBookmarkSize = 12;                                 // tag (4) + row id (8)

// Shared by the datasets of the process and atomic, so that two datasets opened at once in
// different threads draw different tags.
std::atomic<uint32_t> gNextTag{1};

// Orders two values that are both not Null. The pointers may be unaligned, since a flag byte
// precedes the value in a row, so numbers are read through LoadNative and not through a cast
// pointer.
int CompareNative(TFieldType type, const uint8_t* a, const uint8_t* b, int32_t size, bool caseInsensitive) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (type) {
    // The length is bounded by the slot size, so a text that fills its slot without a terminator
    // is not read past its end.
    case ftString: case ftFixedChar: case ftGuid:
      return rtl::CollateCompare(std::string_view(reinterpret_cast<const char*>(a), strnlen(reinterpret_cast<const char*>(a), size_t(size))),
                                 std::string_view(reinterpret_cast<const char*>(b), strnlen(reinterpret_cast<const char*>(b), size_t(size))),
                                 caseInsensitive);
    case ftWideString: {
      auto view = [&](const uint8_t* p) {
        size_t n = 0;
        while (n < size_t(size) / 2 && LoadNative<char16_t>(p + 2 * n) != 0) ++n;
        // The characters are copied out because they may start at an odd address, where a char16_t
        // view could not be laid over them.
        std::u16string s(n, u'\0');
        std::memcpy(s.data(), p, n * 2);
        return s;
      };
      return rtl::CollateCompare(view(a), view(b), caseInsensitive);
    }
    case ftSmallint: return cmp(LoadNative<int16_t>(a), LoadNative<int16_t>(b));
    case ftWord: return cmp(LoadNative<uint16_t>(a), LoadNative<uint16_t>(b));
    // Any nonzero value counts as true, so a stored 1 and a stored -1 are equal.
    case ftBoolean: return cmp(LoadNative<int16_t>(a) != 0, LoadNative<int16_t>(b) != 0);
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return cmp(LoadNative<int32_t>(a), LoadNative<int32_t>(b));
    case ftLargeint: return cmp(LoadNative<int64_t>(a), LoadNative<int64_t>(b));
    case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return cmp(LoadNative<double>(a), LoadNative<double>(b));
    default: return std::memcmp(a, b, size_t(size)) < 0 ? -1 : (std::memcmp(a, b, size_t(size)) > 0 ? 1 : 0);
  }
}

}  // namespace

// --- BLOB values of a record buffer ------------------------------------------------------

class TClientDataSet::BlobStream : public rtl::TStream {
 public:
  BlobStream(TClientDataSet& ds, TField& field, std::string* target, bool write)
      : ds_(ds), field_(field), target_(target), write_(write) {
    // A reader works on a snapshot, so later changes to the record do not reach it; a null target
    // reads as empty. A writer works directly on the string in the record buffer and must not
    // outlive that buffer.
    if (!write && target != nullptr) copy_ = *target;
  }
  ~BlobStream() override {
    // The field change is reported once, when the stream is destroyed, however many writes there
    // were. An exception from it is handled here, because one that leaves a destructor would end
    // the program.
    if (modified_) {
      try {
        ds_.FieldChanged(field_);
      } catch (...) {
        HandleCurrentException();
      }
    }
  }
  void SetSize(int64_t size) override {
    if (!write_) throw rtl::EWriteError();
    Data().resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    pos_ = std::min<int64_t>(pos_, size);
    modified_ = true;
  }
  int32_t Read(void* buffer, int32_t count) override {
    const std::string& d = Data();
    if (count <= 0 || pos_ >= static_cast<int64_t>(d.size())) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(d.size()) - pos_));
    std::memcpy(buffer, d.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (!write_ || count <= 0) return 0;
    std::string& d = Data();
    // Writing past the end, for example after a Seek beyond it, fills the gap with zero bytes:
    // position 10 in a 4-byte value leaves bytes 4 to 9 zero.
    if (static_cast<int64_t>(d.size()) < pos_ + count) d.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(d.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    modified_ = true;
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    const int64_t target = rtl::SeekTarget(offset, origin, pos_, [&] { return static_cast<int64_t>(Data().size()); });
    // A negative target leaves the position where it was and is returned to the caller.
    if (target >= 0) pos_ = target;
    return target;
  }

 private:
  std::string& Data() { return write_ ? *target_ : copy_; }

  TClientDataSet& ds_;
  TField& field_;
  std::string* target_;
  std::string copy_;
  bool write_;
  bool modified_ = false;
  int64_t pos_ = 0;
};

// --- construction ------------------------------------------------------------------------

TClientDataSet::TClientDataSet(TComponent* owner) : TDataSet(owner) {
  masterLink_ = std::make_unique<TMasterDataLink>(this);
  // The callbacks capture this, which is sound because the dataset owns the link and the link ends
  // with it.
  masterLink_->OnMasterChange = [this] { MasterChanged(); };
  masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
}

TClientDataSet::~TClientDataSet() {
  BeginDestroy();
  masterLink_->SetDataSource(nullptr);
  // Closing has to happen in this destructor: once the base class destructor runs, virtual calls
  // no longer reach the overrides of this class, and its row lists are gone.
  if (Active()) Close();
  if (open_) CloseCursor();
}

void TClientDataSet::CreateDataSet() {
  CheckInactive();
  if (FieldDefs().Count() == 0) {
    // Without definitions the structure is taken from the existing data fields; calculated and
    // other kinds are left out because they get no place in a stored row.
    for (TField* f : Fields())
      if (f->FieldKind() == TFieldKind::fkData) FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
  }
  if (FieldDefs().Count() == 0) DatabaseError(kSNoFieldDefs, this);
  // Must be set before Open, since InternalOpen refuses to run without it.
  created_ = true;
  Open();
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  // A pending edit or insert is dropped first, as its buffer refers by id to rows that are about
  // to go.
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
  rows_.clear();
  physical_.clear();
  order_.clear();
  view_.clear();
  viewDirty_ = true;
  pos_ = -1;
  First();
}

TDataSource* TClientDataSet::MasterSource() const { return masterLink_->DataSource(); }

void TClientDataSet::SetMasterSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(kSCircularDataLink, this);
  masterLink_->SetDataSource(source);
}

const std::string& TClientDataSet::MasterFields() const { return masterLink_->FieldNames(); }

void TClientDataSet::SetMasterFields(const std::string& names) { masterLink_->SetFieldNames(names); }

// --- buffers -----------------------------------------------------------------------------

TClientDataSet::Header& TClientDataSet::HeaderOf(TRecordBuffer buffer) const {
  // Valid only for a buffer from AllocRecordBuffer, which constructs the Header at its start.
  return *std::launder(reinterpret_cast<Header*>(buffer));
}

uint8_t* TClientDataSet::DataOf(TRecordBuffer buffer) const { return buffer + kHeaderSize; }

int32_t TClientDataSet::CalcFieldsOffset() { return kHeaderSize + dataSize_; }

TRecordBuffer TClientDataSet::AllocRecordBuffer() {
  static_assert(sizeof(Header) <= static_cast<size_t>(kHeaderSize));
  const size_t size = static_cast<size_t>(kHeaderSize + dataSize_ + CalcFieldsSize());
  auto* buffer = static_cast<TRecordBuffer>(::operator new(size, std::align_val_t{16}));
  // Zeroing comes before the Header is constructed, as it would otherwise overwrite the live
  // vector. Zero flag bytes also make the fields of a fresh buffer Null.
  std::memset(buffer, 0, size);
  auto* h = new (buffer) Header();
  h->blobs.resize(static_cast<size_t>(blobCount_));
  return buffer;
}

void TClientDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (buffer == nullptr) return;
  // The Header holds a vector of strings, so it needs its destructor before the raw memory is
  // released, and the release must name the same alignment as the allocation.
  HeaderOf(buffer).~Header();
  ::operator delete(buffer, std::align_val_t{16});
  buffer = nullptr;
}

void TClientDataSet::CopyRowToBuffer(const Row& row, TRecordBuffer buffer) {
  Header& h = HeaderOf(buffer);
  h.id = row.id;
  h.flag = bfCurrent;
  if (blobCount_ > 0) h.blobs = row.blobs;
  std::memcpy(DataOf(buffer), row.data.data(), static_cast<size_t>(dataSize_));
}

void TClientDataSet::CopyBufferToRow(TRecordBuffer buffer, Row& row) {
  row.data.assign(DataOf(buffer), DataOf(buffer) + dataSize_);
  row.blobs = HeaderOf(buffer).blobs;
}

// Returns null for a field without a stored column. The pointer goes into slots_, so it holds
// until the dataset is opened again.
const TClientDataSet::Slot* TClientDataSet::SlotOf(const TField& field) const {
  auto it = slotByNo_.find(field.FieldNo());
  return it == slotByNo_.end() ? nullptr : &slots_[it->second];
}

// --- opening -----------------------------------------------------------------------------

void TClientDataSet::InternalOpen() {
  if (!created_) DatabaseError(kSDataSetNotCreated, this);
  slots_.clear();
  slotByNo_.clear();
  dataSize_ = 0;
  blobCount_ = 0;
  for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& def = FieldDefs()[i];
    Slot s{def.DataType, dataSize_, 0, -1};
    if (IsBlobFieldType(def.DataType)) {
      s.size = 4;
      s.blob = blobCount_++;
    } else {
      s.size = NativeDataSize(def.DataType, def.Size);
      if (s.size == 0) DatabaseErrorFmt(kSUnknownFieldType, {def.Name}, this);
    }
    // One byte more than the value, for the Null flag. A 4-byte integer followed by a BLOB gets
    // offsets 0 and 5, and dataSize_ becomes 10.
    dataSize_ += 1 + s.size;
    slotByNo_[def.FieldNo] = slots_.size();
    slots_.push_back(s);
  }
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(kBookmarkSize);
  // A new tag per opening makes bookmarks from an earlier opening fail in DecodeBookmark, even
  // where a row id matches by chance.
  tag_ = gNextTag.fetch_add(1);
  rows_.clear();
  physical_.clear();
  order_.clear();
  view_.clear();
  pos_ = -1;
  open_ = true;
  // Allocated after the slot loop because the buffer size depends on dataSize_ and blobCount_.
  // Visible uses this buffer to show a row to the filter without touching the buffers of the base
  // class.
  scratch_ = AllocRecordBuffer();
  try {
    ResolveIndex();
    if (masterLink_->Active() && !masterLink_->Fields().empty()) {
      rangeFields_ = DetailFields();
      masterValues_.clear();
      // The master's values are copied, so the range stays the same until MasterChanged reads them
      // anew.
      for (TField* f : masterLink_->Fields()) masterValues_.push_back(f->Value());
      rangeActive_ = true;
    }
  } catch (...) {
    // A bad index or link field name must not leave a half-open cursor or the scratch buffer
    // behind; the error itself still goes to the caller.
    InternalClose();
    throw;
  }
  viewDirty_ = true;
}

void TClientDataSet::InternalClose() {
  if (scratch_ != nullptr) FreeRecordBuffer(scratch_);
  rows_.clear();
  physical_.clear();
  order_.clear();
  view_.clear();
  keys_.clear();
  rangeActive_ = false;
  rangeFields_.clear();
  masterValues_.clear();
  pos_ = -1;
  open_ = false;
  created_ = false;  // the rows are gone: a new CreateDataSet is needed
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

void TClientDataSet::InternalHandleException() { HandleCurrentException(); }

// --- order, range and view ---------------------------------------------------------------

const std::vector<TClientDataSet::Row*>& TClientDataSet::Ordered() const { return keys_.empty() ? physical_ : order_; }

// Compares by the index fields in turn; the first difference decides. 0 means equal in all of
// them, and Less then breaks the tie.
int TClientDataSet::CompareKeys(const Row& a, const Row& b) const {
  for (const Key& k : keys_) {
    const Slot& s = slots_[static_cast<size_t>(k.slot)];
    const uint8_t* pa = a.data.data() + s.offset;
    const uint8_t* pb = b.data.data() + s.offset;
    int c;
    if (pa[0] == 0 || pb[0] == 0)
      c = (pa[0] != 0) - (pb[0] != 0);  // Null first
    else if (s.blob >= 0)
      c = a.blobs[size_t(s.blob)].compare(b.blobs[size_t(s.blob)]);
    else
      c = CompareNative(s.type, pa + 1, pb + 1, s.size, k.caseInsensitive);
    // Descending turns the Null rule around as well, so Nulls come last in such a key.
    if (c != 0) return k.descending ? -c : c;
  }
  return 0;
}

bool TClientDataSet::Less(const Row* a, const Row* b) const {
  const int c = CompareKeys(*a, *b);
  // Rows with equal keys keep insertion order, also under a descending key. As seq differs between
  // rows, the order is total, and lower_bound finds exactly one place for a row.
  return c != 0 ? c < 0 : a->seq < b->seq;
}

void TClientDataSet::ResolveIndex() {
  keys_.clear();
  std::vector<std::string> names;
  const TIndexDef* def = nullptr;
  // The field list has precedence over the named index. Only a named index can bring descending or
  // case-insensitive keys; a plain list sorts ascending and with case.
  if (!indexFieldNames_.empty()) {
    names = SplitNames(indexFieldNames_);
  } else if (!indexName_.empty()) {
    def = IndexDefs().Find(indexName_);
    if (def == nullptr) DatabaseErrorFmt(kSIndexNotFound, {indexName_}, this);
    names = SplitNames(def->Fields);
  }
  for (const auto& n : names) {
    const TFieldDef* fd = FieldDefs().Find(n);
    if (fd == nullptr) DatabaseErrorFmt(kSFieldNotFound, {n}, this);
    Key k{static_cast<int32_t>(slotByNo_.at(fd->FieldNo)), false, false};
    if (def != nullptr) {
      k.descending = def->IsDescending(n);
      k.caseInsensitive = def->IsCaseInsensitive(n);
    }
    keys_.push_back(k);
  }
  SortOrder();
}

void TClientDataSet::SortOrder() {
  order_.clear();
  // Without keys order_ stays empty, and Ordered falls back to physical_.
  if (keys_.empty()) return;
  order_ = physical_;
  std::stable_sort(order_.begin(), order_.end(), [this](const Row* a, const Row* b) { return Less(a, b); });
  viewDirty_ = true;
}

// Pairs the master's link fields with fields of this dataset: the result at place i belongs to
// master field i, which Visible and DoOnNewRecord rely on.
std::vector<TField*> TClientDataSet::DetailFields() {
  std::vector<TField*> out;
  const auto& master = masterLink_->Fields();
  // An index with enough keys supplies the detail fields by position, so their names may differ
  // from the master's. Otherwise fields with the master's names are used, and FieldByName deals
  // with a missing one.
  if (!keys_.empty() && keys_.size() >= master.size()) {
    for (size_t i = 0; i < master.size(); ++i) {
      const Slot* want = &slots_[size_t(keys_[i].slot)];
      for (TField* f : Fields())
        if (!f->Calculated() && SlotOf(*f) == want) {
          out.push_back(f);
          break;
        }
    }
  } else {
    for (TField* m : master) out.push_back(&FieldByName(m->FieldName()));
  }
  return out;
}

// Decides whether a row belongs in the view: first the range given by the master, then the filter.
// With neither in force the row passes without being copied.
bool TClientDataSet::Visible(const Row& row) {
  if (!rangeActive_ && !(Filtered() && OnFilterRecord())) return true;
  CopyRowToBuffer(row, scratch_);
  if (rangeActive_) {
    for (size_t i = 0; i < rangeFields_.size() && i < masterValues_.size(); ++i) {
      const Slot* s = SlotOf(*rangeFields_[i]);
      const uint8_t* p = row.data.data() + s->offset;
      const rtl::OleVariant& m = masterValues_[i];
      // Null matches only Null: two Nulls go on to the next field, one Null alone hides the row.
      if (p[0] == 0 || m.IsEmptyOrNull()) {
        if ((p[0] == 0) != m.IsEmptyOrNull()) return false;
        continue;
      }
      const rtl::OleVariant v = rangeFields_[i]->ValueFromNative(p + 1);
      if (IsTextFieldType(rangeFields_[i]->DataType())) {
        if (rtl::VarToStr(v) != rtl::VarToStr(m)) return false;
      } else if (v.AsDouble() != m.AsDouble()) {
        return false;
      }
    }
  }
  return RecordFilterAccepts(scratch_);
}

// Brings the place numbers up to date from index from on; entries before it must already be right,
// since seq continues from its predecessor. Places 0, 5, 6 with a row inserted at index 1 become
// 0, 1, 2, 3.
void TClientDataSet::Renumber(std::vector<Row*>& list, size_t from, bool physical) {
  for (size_t i = from; i < list.size(); ++i) {
    if (physical)
      list[i]->seq = i == 0 ? 0 : list[i - 1]->seq + 1;  // strictly rising, whatever gaps lie before
    else
      list[i]->viewIndex = static_cast<int64_t>(i);
  }
}

void TClientDataSet::EnsureView() {
  if (!viewDirty_) return;
  // The cursor is remembered as a row and not as a number, since the same row may get another
  // index in the rebuilt view.
  Row* current = (pos_ >= 0 && pos_ < static_cast<int64_t>(view_.size())) ? view_[size_t(pos_)] : nullptr;
  const bool atEnd = pos_ >= static_cast<int64_t>(view_.size()) && !view_.empty();
  // Rows that drop out of the view must lose their old index, because other methods take a
  // viewIndex of 0 or more as shown.
  for (Row* r : view_) r->viewIndex = -1;
  view_.clear();
  for (Row* r : Ordered())
    if (Visible(*r)) view_.push_back(r);
  Renumber(view_, 0, false);
  viewDirty_ = false;
  // The cursor follows its row if that is still shown, and stays behind the end if it was there.
  // Otherwise the number is kept within the new size: index 3 stays 3 in a view of six rows and
  // becomes 2, past the end, in a view of two.
  if (current != nullptr && current->viewIndex >= 0)
    pos_ = current->viewIndex;
  else if (atEnd)
    pos_ = static_cast<int64_t>(view_.size());
  else
    pos_ = std::min<int64_t>(pos_, static_cast<int64_t>(view_.size()));
}

void TClientDataSet::IndexChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  Row* current = nullptr;
  // Looked up after CheckBrowseMode, which settles a pending edit. The pointer survives the new
  // sort, because sorting moves only pointers and rows_ keeps the row itself.
  if (!IsEmpty()) current = RowOf(HeaderOf(ActiveBuffer()).id);
  ResolveIndex();
  // The detail fields depend on the index keys, so an active range has to pair them again before
  // the view is rebuilt.
  if (rangeActive_) rangeFields_ = DetailFields();
  viewDirty_ = true;
  EnsureView();
  if (current != nullptr && current->viewIndex >= 0) {
    pos_ = current->viewIndex;
    Resync({false, false});
  } else {
    First();
  }
}

void TClientDataSet::SetIndexName(const std::string& name) {
  indexName_ = name;
  indexFieldNames_.clear();
  IndexChanged();
}

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
  indexFieldNames_ = names;
  indexName_.clear();
  IndexChanged();
}

void TClientDataSet::MasterChanged() {
  // While closed nothing is recorded; InternalOpen picks up the master's values itself.
  if (!Active()) return;
  CheckBrowseMode();
  rangeFields_ = DetailFields();
  masterValues_.clear();
  for (TField* f : masterLink_->Fields()) masterValues_.push_back(f->Value());
  rangeActive_ = true;
  viewDirty_ = true;
  First();
}

void TClientDataSet::MasterDisabled() {
  rangeActive_ = false;
  rangeFields_.clear();
  masterValues_.clear();
  if (!Active()) return;
  viewDirty_ = true;
  First();
}

void TClientDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields = masterLink_->Fields();
  detailFields = masterLink_->Active() ? DetailFields() : std::vector<TField*>();
}

void TClientDataSet::SetFilterText(const std::string& value) {
  // Filter expressions are refused, only the empty text is accepted; rows are filtered through
  // OnFilterRecord.
  if (!value.empty()) DatabaseError(kSFilterTextUnsupported, this);
  TDataSet::SetFilterText(value);
}

void TClientDataSet::SetFiltered(bool value) {
  if (Active() && value != Filtered()) {
    CheckBrowseMode();
    viewDirty_ = true;
  }
  TDataSet::SetFiltered(value);
}

void TClientDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) {
    CheckBrowseMode();
    viewDirty_ = true;
  }
  TDataSet::SetOnFilterRecord(std::move(handler));
  if (Active() && !Filtered()) Resync({});
}

void TClientDataSet::InternalRefresh() { viewDirty_ = true; }

// --- navigation --------------------------------------------------------------------------

TGetResult TClientDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  EnsureView();
  const int64_t count = static_cast<int64_t>(view_.size());
  switch (mode) {
    case TGetMode::gmCurrent:
      if (pos_ < 0 || pos_ >= count) {
        if (doCheck) DatabaseError(kSRecordNotFound, this);
        return TGetResult::grError;
      }
      break;
    case TGetMode::gmNext:
      if (pos_ >= count) return TGetResult::grEOF;
      // Stepping off the end leaves the cursor at the row count: with three rows it goes from 2 to
      // 3 and reports EOF, and a further gmNext leaves it there. gmPrior mirrors this at -1.
      if (++pos_ >= count) return TGetResult::grEOF;
      break;
    case TGetMode::gmPrior:
      if (pos_ < 0) return TGetResult::grBOF;
      if (--pos_ < 0) return TGetResult::grBOF;
      break;
  }
  CopyRowToBuffer(*view_[size_t(pos_)], buffer);
  // Calculated values are not part of a stored row, so they are computed anew for each fetched
  // record.
  if (CalcFieldsSize() > 0 || OnCalcFields) GetCalcFields(buffer);
  return TGetResult::grOK;
}

void TClientDataSet::InternalFirst() {
  EnsureView();
  // The cursor goes before the first row, not onto it, so that the next gmNext fetches row 0.
  pos_ = -1;
}

void TClientDataSet::InternalLast() {
  EnsureView();
  pos_ = static_cast<int64_t>(view_.size());
}

// Accepts a bookmark only with the tag of this opening and the id of a row that still exists. Such
// a row may be hidden by range or filter, so callers also look at viewIndex.
bool TClientDataSet::DecodeBookmark(const uint8_t* bookmark, int64_t& id) const {
  if (bookmark == nullptr || LoadNative<uint32_t>(bookmark) != tag_) return false;
  id = LoadNative<int64_t>(bookmark + 4);
  return RowOf(id) != nullptr;
}

TClientDataSet::Row* TClientDataSet::RowOf(int64_t id) const {
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second.get();
}

void TClientDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  int64_t id = 0;
  if (!DecodeBookmark(bookmark, id)) DatabaseError(kSBookmarkNotFound, this);
  EnsureView();
  Row* row = RowOf(id);
  if (row->viewIndex < 0) DatabaseError(kSRecordNotFound, this);
  pos_ = row->viewIndex;
}

void TClientDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  EnsureView();
  Row* row = RowOf(HeaderOf(buffer).id);
  // A row that is gone or hidden leaves the cursor where it was, without an error.
  if (row != nullptr && row->viewIndex >= 0) pos_ = row->viewIndex;
}

bool TClientDataSet::BookmarkValid(const uint8_t* bookmark) {
  int64_t id = 0;
  if (!open_ || !DecodeBookmark(bookmark, id)) return false;
  EnsureView();
  return RowOf(id)->viewIndex >= 0;
}

int32_t TClientDataSet::CompareBookmarks(const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return TDataSet::CompareBookmarks(a, b);
  const int64_t ida = LoadNative<int64_t>(a + 4);
  const int64_t idb = LoadNative<int64_t>(b + 4);
  EnsureView();
  const Row* ra = RowOf(ida);
  const Row* rb = RowOf(idb);
  // Hidden and deleted rows sort behind the shown ones, and among themselves by id, so the
  // comparison gives a definite answer for them too.
  const int64_t ka = ra != nullptr && ra->viewIndex >= 0 ? ra->viewIndex : INT64_MAX;
  const int64_t kb = rb != nullptr && rb->viewIndex >= 0 ? rb->viewIndex : INT64_MAX;
  if (ka != kb) return ka < kb ? -1 : 1;
  return ida < idb ? -1 : (ida > idb ? 1 : 0);
}

void TClientDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  // The layout that DecodeBookmark and CompareBookmarks read: the tag in bytes 0 to 3, the row id
  // in bytes 4 to 11.
  std::memcpy(data, &tag_, 4);
  std::memcpy(data + 4, &HeaderOf(buffer).id, 8);
}

void TClientDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  if (data == nullptr) return;
  HeaderOf(buffer).id = LoadNative<int64_t>(data + 4);
}

TBookmarkFlag TClientDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return HeaderOf(buffer).flag; }

void TClientDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) { HeaderOf(buffer).flag = value; }

bool TClientDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  Row* row = RowOf(HeaderOf(ActiveBuffer()).id);
  if (row == nullptr) return false;
  // The copy comes from the stored row and not from the active buffer, so edits not yet posted are
  // missing from it.
  CopyRowToBuffer(*row, buffer);
  return true;
}

int32_t TClientDataSet::GetRecordCount() {
  if (!open_) return 0;
  EnsureView();
  return static_cast<int32_t>(view_.size());
}

// Returns the 1-based place in the view, or -1 during an insert, when closed and for a row that is
// not shown.
int32_t TClientDataSet::GetRecNo() {
  if (!Active() || State() == TDataSetState::dsInsert) return -1;
  TRecordBuffer buffer = State() == TDataSetState::dsCalcFields ? calcBuffer_ : GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  EnsureView();
  const Row* row = RowOf(HeaderOf(buffer).id);
  return row != nullptr && row->viewIndex >= 0 ? static_cast<int32_t>(row->viewIndex + 1) : -1;
}

void TClientDataSet::SetRecNoImpl(int32_t value) {
  CheckBrowseMode();
  EnsureView();
  // A number outside 1 to the row count, or the current one, is ignored without an error and
  // without scroll events.
  if (value < 1 || value > static_cast<int32_t>(view_.size()) || value == GetRecNo()) return;
  DoBeforeScroll();
  pos_ = value - 1;
  Resync({false, true});
  DoAfterScroll();
}

// --- editing -----------------------------------------------------------------------------

void TClientDataSet::InternalInitRecord(TRecordBuffer buffer) {
  Header& h = HeaderOf(buffer);
  h.id = 0;
  for (auto& b : h.blobs) b.clear();
  // Zeroing sets the flag bytes to 0, so a new record starts with all its stored fields Null.
  std::memset(DataOf(buffer), 0, static_cast<size_t>(dataSize_));
}

void TClientDataSet::DoOnNewRecord() {
  if (masterLink_->Active() && !masterLink_->Fields().empty()) {
    const auto detail = DetailFields();
    const auto& master = masterLink_->Fields();
    // The link values are filled in before the inherited step, so a new detail record already
    // belongs to the current master when that step runs.
    for (size_t i = 0; i < detail.size() && i < master.size(); ++i) detail[i]->SetValue(master[i]->Value());
  }
  TDataSet::DoOnNewRecord();
}

// Enters a new row into the insertion order and, with an index, into the index order. The view is
// only marked dirty, since range and filter still have to judge the row.
void TClientDataSet::PlaceRow(Row* row, TRecordBuffer buffer) {
  // Insertion order: Append at the end, Insert before the record it was inserted at.
  size_t at = physical_.size();
  const Header& h = HeaderOf(buffer);
  if (h.flag == bfInserted && h.id != 0) {
    if (const Row* before = RowOf(h.id)) {
      auto it = std::find(physical_.begin(), physical_.end(), before);
      if (it != physical_.end()) at = static_cast<size_t>(it - physical_.begin());
    }
  }
  physical_.insert(physical_.begin() + static_cast<int64_t>(at), row);
  // The numbers must be right before the index search below, because Less uses seq for rows with
  // equal keys.
  Renumber(physical_, at, true);
  if (!keys_.empty()) {
    auto it = std::lower_bound(order_.begin(), order_.end(), row, [this](const Row* a, const Row* b) { return Less(a, b); });
    order_.insert(it, row);
  }
  viewDirty_ = true;
}

// Takes a row out of all three lists without freeing it. A row must pass through here before it is
// destroyed, or EnsureView would follow a dangling pointer in view_.
void TClientDataSet::UnplaceRow(Row* row) {
  physical_.erase(std::find(physical_.begin(), physical_.end(), row));
  if (!keys_.empty()) order_.erase(std::find(order_.begin(), order_.end(), row));
  if (row->viewIndex >= 0) {
    view_.erase(view_.begin() + row->viewIndex);
    // The following rows moved up by one, so their indexes are corrected at once; the view remains
    // usable without a rebuild.
    Renumber(view_, static_cast<size_t>(row->viewIndex), false);
    row->viewIndex = -1;
  }
}

// Stores the active buffer as a new row or over the existing one, then places the cursor on it.
// The new row's id becomes known to the buffer only at the end of the insert branch.
void TClientDataSet::InternalPost() {
  TDataSet::InternalPost();
  if (ReadOnly) DatabaseError(kSDataSetReadOnly, this);
  TRecordBuffer buffer = ActiveBuffer();
  EnsureView();
  const int64_t oldPos = pos_;
  Row* row;
  if (State() == TDataSetState::dsInsert) {
    auto owned = std::make_unique<Row>();
    row = owned.get();
    row->id = nextId_++;
    CopyBufferToRow(buffer, *row);
    rows_.emplace(row->id, std::move(owned));
    PlaceRow(row, buffer);
    // Only now, after PlaceRow, which still needs the id of the row the insert was made at.
    HeaderOf(buffer).id = row->id;
  } else {
    row = RowOf(HeaderOf(buffer).id);
    if (row == nullptr) DatabaseError(kSRecordNotFound, this);
    // The row leaves the lists before its bytes change. With the new key still at its old place,
    // order_ would not be sorted and the binary search below could go wrong.
    UnplaceRow(row);
    CopyBufferToRow(buffer, *row);
    // Back to its own place in insertion order, then into the index.
    auto it = std::lower_bound(physical_.begin(), physical_.end(), row,
                               [](const Row* a, const Row* b) { return a->seq < b->seq; });
    // seq is untouched by an edit, so the search by it finds the row's former place again.
    physical_.insert(it, row);
    if (!keys_.empty()) {
      auto o = std::lower_bound(order_.begin(), order_.end(), row, [this](const Row* a, const Row* b) { return Less(a, b); });
      order_.insert(o, row);
    }
    viewDirty_ = true;
  }
  // With the cursor at -1 EnsureView does not follow the row that happens to stand at the old
  // index; the position is set from the posted row afterwards.
  pos_ = -1;
  EnsureView();
  // A posted row may fall outside range or filter. The cursor then stays at the old index, limited
  // to 0 and the row count, where a neighbouring row may stand.
  pos_ = row->viewIndex >= 0 ? row->viewIndex : std::min<int64_t>(std::max<int64_t>(oldPos, 0), static_cast<int64_t>(view_.size()));
}

void TClientDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  // Any flag other than bfInserted makes PlaceRow put the row at the end.
  if (append) SetBookmarkFlag(buffer, bfEOF);
  InternalPost();
}

void TClientDataSet::InternalDelete() {
  if (ReadOnly) DatabaseError(kSDataSetReadOnly, this);
  EnsureView();
  Row* row = RowOf(HeaderOf(ActiveBuffer()).id);
  if (row == nullptr) DatabaseError(kSRecordNotFound, this);
  const int64_t at = row->viewIndex;
  UnplaceRow(row);
  rows_.erase(row->id);
  // The next row has moved into the freed index: after deleting index 2 of five rows, index 2
  // shows the former index 3. After deleting the last row the cursor stands behind the end.
  if (at >= 0) pos_ = at;
}

// Searches the shown rows by comparing stored bytes, which needs exact matches on stored fields
// that are no BLOBs. Options, a closed dataset and calculated or BLOB key fields go to the general
// search of the base class.
bool TClientDataSet::Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, TLocateOptions options) {
  if (options != 0 || !open_) return TDataSet::Locate(keyFields, keyValues, options);
  const std::vector<TField*> fields = FieldList(keyFields);
  std::vector<rtl::OleVariant> values;
  if (keyValues.IsArray() && keyValues.ArrayElementType() == rtl::varVariant)
    values = keyValues.Items();
  else
    values.push_back(keyValues);
  if (values.size() != fields.size())
    DatabaseErrorFmt(kSFieldCountMismatch, {static_cast<int64_t>(fields.size()), static_cast<int64_t>(values.size())}, this);
  struct Probe {
    const Slot* slot;
    bool null;
    std::vector<uint8_t> bytes;  // the slot's value bytes
  };
  std::vector<Probe> probes;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Slot* s = fields[i]->Calculated() ? nullptr : SlotOf(*fields[i]);
    if (s == nullptr || s->blob >= 0) return TDataSet::Locate(keyFields, keyValues, options);
    Probe p{s, false, std::vector<uint8_t>(static_cast<size_t>(s->size), 0)};
    // The value is converted once into the field's native bytes instead of reading each row's
    // field as a variant. Where the conversion returns false, the search looks for Null.
    p.null = !fields[i]->NativeFromValue(values[i], p.bytes.data());
    probes.push_back(std::move(p));
  }
  DoBeforeScroll();
  // Settles a pending edit before the view is brought up to date, so the search sees the posted
  // row in its place.
  CheckBrowseMode();
  SetFound(false);
  EnsureView();
  for (const Row* row : view_) {
    bool match = true;
    for (const Probe& p : probes) {
      const uint8_t* v = row->data.data() + p.slot->offset;
      // A Null probe matches only a row whose flag is 0. Any other probe needs the flag set and
      // equal bytes over the full slot, padding included.
      if (p.null ? v[0] != 0 : (v[0] == 0 || std::memcmp(v + 1, p.bytes.data(), p.bytes.size()) != 0)) {
        match = false;
        break;
      }
    }
    if (match) {
      CursorPosChanged();
      pos_ = row->viewIndex;
      Resync({true, true});
      SetFound(true);
      DoAfterScroll();
      break;
    }
  }
  return Found();
}

// --- field data --------------------------------------------------------------------------

bool TClientDataSet::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  if (field.Calculated()) return GetCalcFieldData(field, record, buffer);
  const Slot* s = SlotOf(field);
  if (s == nullptr) DatabaseErrorFmt(kSFieldNotFound, {field.FieldName()}, this);
  // BLOB fields are Null exactly when their content is empty; the flag byte is not consulted here.
  if (s->blob >= 0) return !HeaderOf(record).blobs[size_t(s->blob)].empty();
  const uint8_t* p = DataOf(record) + s->offset;
  if (p[0] == 0) return false;
  // A null buffer only asks whether there is a value. The copy is limited to the smaller of the
  // slot and the field size, so neither side is overrun.
  if (buffer != nullptr) std::memcpy(buffer, p + 1, static_cast<size_t>(std::min(s->size, field.DataSize())));
  return true;
}

void TClientDataSet::SetFieldData(TField& field, const void* buffer) {
  CheckFieldWriteState();
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) DatabaseError(kSNotEditing, this);
  if (field.Calculated()) {
    SetCalcFieldData(field, record, buffer);
    FieldChanged(field);
    return;
  }
  if (field.ReadOnly && State() != TDataSetState::dsSetKey) DatabaseErrorFmt(kSFieldReadOnly, {field.DisplayName()}, this);
  const Slot* s = SlotOf(field);
  if (s == nullptr) DatabaseErrorFmt(kSFieldNotFound, {field.FieldName()}, this);
  // Validation runs before the first byte is changed, so a refused value leaves the record as it
  // was.
  field.Validate(buffer);
  uint8_t* p = DataOf(record) + s->offset;
  // The whole slot is cleared first, so no rest of a longer old text remains and a Null leaves
  // only zero bytes.
  std::memset(p + 1, 0, static_cast<size_t>(s->size));
  p[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) {
    const auto* src = static_cast<const uint8_t*>(buffer);
    size_t n = static_cast<size_t>(std::min(s->size, field.DataSize()));
    // Texts stop at their terminator and keep one; the bytes after it stay zero, so that equal
    // texts are equal bytes (Locate compares them so).
    if (s->type == ftString || s->type == ftFixedChar || s->type == ftGuid) {
      // At most n - 1 bytes are taken, so a slot of 11 bytes holds 10 characters and its last byte
      // stays zero as the terminator.
      n = strnlen(reinterpret_cast<const char*>(src), n - 1);
    } else if (s->type == ftWideString) {
      // The same for two-byte characters: with 22 bytes chars stops at 10, 20 bytes are copied and
      // the last pair stays zero.
      size_t chars = 0;
      while (chars + 1 < n / 2 && (src[2 * chars] != 0 || src[2 * chars + 1] != 0)) ++chars;
      n = chars * 2;
    }
    std::memcpy(p + 1, src, n);
  }
  FieldChanged(field);
}

std::unique_ptr<rtl::TStream> TClientDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const Slot* s = SlotOf(field);
  if (s == nullptr || s->blob < 0) DatabaseErrorFmt(kSNotBlobField, {field.DisplayName()}, this);
  TRecordBuffer record = GetActiveRecordBuffer();
  if (mode == TBlobStreamMode::bmRead) {
    // Without an active record the reader gets a null target and delivers an empty value instead
    // of an error; a writer in that case is refused below.
    std::string* value = record != nullptr ? &HeaderOf(record).blobs[size_t(s->blob)] : nullptr;
    return std::make_unique<BlobStream>(*this, field, value, false);
  }
  CheckFieldWriteState();
  if (ReadOnly) DatabaseError(kSDataSetReadOnly, this);
  if (record == nullptr) DatabaseError(kSNotEditing, this);
  uint8_t* p = DataOf(record) + s->offset;
  p[0] = 1;
  return std::make_unique<BlobStream>(*this, field, &HeaderOf(record).blobs[size_t(s->blob)], true);
}

bool TClientDataSet::GetIsIndexField(TField& field) {
  const Slot* s = SlotOf(field);
  for (const Key& k : keys_)
    if (&slots_[size_t(k.slot)] == s) return true;
  return false;
}

}  // namespace db
