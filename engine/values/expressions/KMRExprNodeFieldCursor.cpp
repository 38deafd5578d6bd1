// Field references bound to engine cursors: finding the field, binding, reading memo fields; the
// record-buffer swap of the cursor; the outer cursor of subqueries.
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRStream.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprRecordBufferSwap.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// The stream mode of a BLOB stream opened for reading (0 is the write mode, which starts empty).
constexpr uint8_t kBlobReadMode = 1;

int32_t FindName(TKMRCursor& cursor, const std::string& name) {
  if (name.empty()) return -1;
  const int32_t physical = cursor.FieldDefs.IndexOfName(name);
  if (physical >= 0) return physical;
  if (const TKMRFieldDef* visible = cursor.VisibleFieldDefs.FindByName(name)) return visible->FieldNo;
  return -1;
}

// Closes the BLOB streams of a field that a read opened, on every path.
class BlobCloser {
 public:
  BlobCloser(TKMRCursor& cursor, int32_t fieldNo) : cursor_(cursor), fieldNo_(fieldNo) {}
  BlobCloser(const BlobCloser&) = delete;
  BlobCloser& operator=(const BlobCloser&) = delete;
  ~BlobCloser() noexcept(false) {
    if (std::uncaught_exceptions() > 0) {
      try {
        cursor_.ClosePhysicalBlob(fieldNo_);
      } catch (...) {
      }
    } else {
      cursor_.ClosePhysicalBlob(fieldNo_);
    }
  }

 private:
  TKMRCursor& cursor_;
  int32_t fieldNo_;
};

}  // namespace

TKMRRecordBufferSwap::TKMRRecordBufferSwap(TKMRCursor* cursor, void* buffer) {
  if (cursor == nullptr || buffer == nullptr) return;
  cursor_ = cursor;
  saved_ = cursor->RecordBuffer;
  cursor->RecordBuffer = buffer;
}

TKMRRecordBufferSwap::~TKMRRecordBufferSwap() {
  if (cursor_ != nullptr) cursor_->RecordBuffer = saved_;
}

int32_t TKMRExprNodeField::FindInCursor(TKMRCursor* cursor) {
  if (cursor == nullptr) return -1;
  const int32_t n = FindName(*cursor, FieldName);
  return n >= 0 ? n : FindName(*cursor, ColumnName);
}

void TKMRExprNodeField::BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor) {
  if (cursor == nullptr) RaiseKMR(30202, "Value is Null");
  if (op != nullptr) Operator = nullptr;
  if (outerCursor != nullptr) Cursor = nullptr;
  int32_t n = -1;
  if (IsOuter != 0) {
    n = FindInCursor(outerCursor);
    if (n >= 0) {
      Cursor = outerCursor;
    } else if (BindToOperator(op)) {
      Operator = op;
      return;
    } else {
      return;
    }
  } else {
    Operator = nullptr;
    Cursor = nullptr;
    n = FindInCursor(cursor);
    if (n >= 0) {
      Cursor = cursor;
    } else {
      n = FindInCursor(outerCursor);
      if (n >= 0) Cursor = outerCursor;
    }
  }
  if (Operator == nullptr && Cursor == nullptr) RaiseKMR(30115, "Field '%s' not found", {FieldName});
  const TKMRFieldDef* def = Cursor->FieldDefs.GetItem(n);
  FieldNo = n;
  Offset = def->MemoryOffset;
  DeclaredType = def->AdvancedType;
  Size = def->MemorySize;
  StorageType = AdvancedToBaseType(DeclaredType);
  SetRecordBuffer(Cursor->RecordBuffer, IsOuter != 0);
}

void TKMRExprNodeField::ReadMemo(bool wide) {
  if (Cursor == nullptr) RaiseKMR(30196, "Dataset and AO not assigned");
  std::string bytes;
  {
    // Only the cursor's own record is its current one, to be read again first in browse state; a
    // buffer of another reader (the record search's) holds the record it has just read. The stream
    // is closed with the buffer still in place, so that what it cached for the buffer goes too.
    const bool browsing = RecordBuffer == Cursor->RecordBuffer;
    TKMRRecordBufferSwap swap(Cursor, RecordBuffer);
    TKMRStream* stream = Cursor->OpenPhysicalBlob(browsing, kBlobReadMode, FieldNo);
    BlobCloser closer(*Cursor, FieldNo);
    if (stream != nullptr) {
      stream->SetPosition(0);
      const int64_t size = stream->Size();
      if (size > 0x7FFFFFFF) RaiseKMR(10002, "Error getting field data - %s", {std::string("memo too large")});
      bytes.resize(static_cast<size_t>(size));
      int32_t done = 0;
      while (done < static_cast<int32_t>(bytes.size())) {
        const int32_t got = stream->Read(bytes.data() + done, static_cast<int32_t>(bytes.size()) - done);
        if (got <= 0) break;
        done += got;
      }
      bytes.resize(static_cast<size_t>(done));
    }
  }
  if (wide) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    Value.Clear(bftWideString);
    Value.SetAsWideString(text);
  } else {
    Value.Clear(bftString);
    Value.SetAsString(bytes);
  }
}

void TKMRExprNodeSubquery::BindToCursor(TKMRCursor* cursor, TKMRExprAO*, TKMRCursor*) {
  OuterCursor = cursor;
  SetRecordBuffer(cursor != nullptr ? cursor->RecordBuffer : nullptr, true);
}
