/*
 * Converts a dataset field between its native buffer layout and the typed values that callers read
 * and write. Readers fetch the bytes through ReadFieldData; text and plain numbers have direct
 * paths, while other conversions go through Value and FromNative. Typed values to write are
 * wrapped in a variant for SetValue, where ToNative fills a zeroed buffer for the dataset, or a
 * null pointer clears the field. Blob types bypass that buffer and use the dataset's blob streams.
 * The field keeps no record data itself, so reading or writing a value needs a dataset.
 */
#include "platform/data/Field.h"

#include <cmath>
#include <cstring>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/NativeBytes.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextEncoding.h"

namespace db {

namespace {

// A zero-filled native buffer of `size` bytes: on the stack for the usual sizes (only those bytes
// are cleared: a text field's value is read through one per row and field).
class NativeBuffer {
 public:
  // A size of zero or less still yields one byte, so data() never returns null, which a read would
  // take as a mere null test. 256 bytes still fit in small_; 257 go to the heap.
  explicit NativeBuffer(int32_t size) : size_(size > 0 ? static_cast<size_t>(size) : 1) {
    if (size_ > sizeof(small_)) {
      heap_.assign(size_, 0);
      data_ = heap_.data();
    } else {
      std::memset(small_, 0, size_);
      data_ = small_;
    }
  }
  uint8_t* data() { return data_; }

 private:
  size_t size_;
  alignas(8) uint8_t small_[256];
  std::vector<uint8_t> heap_;
  // May point at small_ inside this very object, so keep the buffer as a local and do not copy or
  // move it.
  uint8_t* data_;
};

// The text of a native text buffer of `size` bytes: up to its first zero byte.
std::string NativeText(const uint8_t* p, int32_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  const size_t limit = size > 0 ? static_cast<size_t>(size) : 0;
  // The search is bounded by size, so a value that fills its buffer without a zero byte is read
  // whole: with size 4, "AB" and two zeros give "AB", while "ABCD" gives all four characters.
  const void* end = std::memchr(text, '\0', limit);
  return std::string(text, end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit);
}

constexpr int32_t kMinDay = 1;        // 0001-01-01
constexpr int32_t kMaxDay = 3652059;  // 9999-12-31

[[noreturn]] void ConvertError(const std::string& message) { throw rtl::EConvertError(message); }

// The day number of a date-time value (0001-01-01 is day 1); a value outside 0001-9999 raises.
int32_t DayOf(rtl::TDateTime v) {
  // Before 1899-12-30 the fraction still counts forward: -693593.5 is 0001-01-01 12:00.
  if (!std::isfinite(v) || v <= -693594.0 || v >= 2958466.0)
    ConvertError(rtl::Format("%g is not a valid date", {v}));
  // Day numbers run 693594 ahead of date values: 0.0 is day 693594 and 2958465.0 is day 3652059.
  // The result is checked again because the conversion to whole milliseconds settles which day a
  // value close to midnight falls on.
  const int32_t day = rtl::DateTimeToTimeStamp(v).Date;
  if (day < kMinDay || day > kMaxDay) ConvertError(rtl::Format("%g is not a valid date", {v}));
  return day;
}

// Drops the day and returns milliseconds since midnight: 2.25 gives 21600000.
int32_t MillisecondsOf(rtl::TDateTime v) {
  if (!std::isfinite(v)) ConvertError("Invalid time");
  return rtl::DateTimeToTimeStamp(rtl::TimeOf(v)).Time;
}

// Variant errors of a conversion surface as the run-time's conversion error.
template <typename Fn>
auto Converting(Fn fn) -> decltype(fn()) {
  // Only EVariantError is translated; a database error raised inside fn passes through unchanged.
  try {
    return fn();
  } catch (const rtl::EVariantError& e) {
    throw rtl::EConvertError(e.Message());
  }
}

// The readers' conversions through the field's value. Out of line: a plain number or text read
// then sets up none of a variant's frame.
[[gnu::noinline]] std::string ValueAsString(const TField& field) {
  const rtl::OleVariant v = field.Value();
  if (v.IsNull()) return {};
  // Date, time and date-time fields all arrive as the same kind of date variant, so the field
  // type, not the variant, must pick the format.
  switch (field.DataType()) {
    case ftBoolean: return v.AsBoolean() ? "True" : "False";
    case ftFloat: case ftBCD: return rtl::FloatToStr(v.AsDouble());
    case ftCurrency: return rtl::CurrToStr(v.AsCurrency());
    case ftDate: return rtl::DateToStr(v.AsDate());
    case ftTime: return rtl::TimeToStr(v.AsDate());
    case ftDateTime: case ftTimeStamp: return rtl::DateTimeToStr(v.AsDate());
    default: return Converting([&] { return v.AsString(); });
  }
}

// A field without a dataset has no data: "Field '%s' not found". Kept out of line, so that the
// reads below carry no frame for it.
[[noreturn, gnu::noinline, gnu::cold]] void NoDataSet(const TField& field) {
  DatabaseErrorFmt(kSFieldNotFound, {field.FieldName()});
}

// GetData, inlined into the typed getters that read every row's values through it.
[[gnu::always_inline]] inline bool ReadFieldData(const TField& field, void* buffer) {
  TDataSet* dataSet = field.DataSet();
  if (dataSet == nullptr) NoDataSet(field);
  // False means that the field is null; a null buffer asks only that question and copies nothing.
  return dataSet->GetFieldData(const_cast<TField&>(field), buffer);
}

[[gnu::noinline]] int32_t ValueAsInteger(const TField& field) {
  const rtl::OleVariant v = field.Value();
  if (v.IsNull()) return 0;
  // NaN and infinity have no integer value, so they are refused before the variant tries to
  // convert them.
  if (v.VarType() == rtl::varDouble && !std::isfinite(v.AsDouble())) ConvertError("Invalid floating point value");
  return Converting([&] { return v.AsInteger(); });
}

[[gnu::noinline]] double ValueAsFloat(const TField& field) {
  const rtl::OleVariant v = field.Value();
  if (v.IsNull()) return 0;
  return Converting([&] { return v.AsDouble(); });
}

}  // namespace

TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {
  IgnoreSiblingNotifications();
  // A GUID field has a fixed size, set here because its owner need not call SetSize; SetSize keeps
  // the same rule by ignoring the size it is given.
  if (type == ftGuid) size_ = kGuidSize;
}

TField::~TField() {
  if (dataSet_ != nullptr) {
    // The dataset must drop its pointer before the field goes away. Unlike SetDataSet, this does
    // not require the dataset to be inactive.
    dataSet_->RemoveField(this);
    dataSet_ = nullptr;
  }
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
}

void TField::SetFieldName(std::string name) {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  fieldName_ = std::move(name);
}

void TField::SetSize(int32_t size) {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  // The result is not used. The call comes before the assignment, so if it raises for this type
  // and size, the field keeps its old size.
  NativeDataSize(dataType_, size);
  size_ = dataType_ == ftGuid ? kGuidSize : size;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  kind_ = kind;
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  // The new dataset is joined before the old one is left: if AddField raises, the field still
  // belongs to the old dataset and dataSet_ is unchanged. Passing nullptr only detaches.
  if (dataSet != nullptr) dataSet->AddField(this);
  if (dataSet_ != nullptr) dataSet_->RemoveField(this);
  dataSet_ = dataSet;
}

// The native value is not passed on to the handler, and nothing is returned, so a handler can
// refuse a value only by raising.
void TField::Validate(const void*) {
  if (OnValidate) OnValidate(*this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

// --- native access -----------------------------------------------------------------------

bool TField::GetData(void* buffer) const { return ReadFieldData(*this, buffer); }

void TField::SetData(const void* buffer) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(kSFieldNotFound, {fieldName_});
  if (IsBlob()) {
    // No length comes with the buffer, so blob content is taken as text up to its first zero byte.
    // Use SetAsString or SetAsBytes for content that may contain zeros.
    SetBlobContent(buffer == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(buffer)));
    return;
  }
  dataSet_->SetFieldData(*this, buffer);
}

bool TField::IsNull() const {
  // An empty blob counts as null. The test reads the whole content, so it costs as much as
  // fetching the value.
  if (IsBlob()) return BlobContent().empty();
  return !GetData(nullptr);
}

std::string TField::BlobContent() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(kSFieldNotFound, {fieldName_});
  auto stream = dataSet_->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
  if (!stream) return {};
  std::string out(static_cast<size_t>(stream->Size()), '\0');
  // Size and position are separate, so the stream is rewound to make sure that the read covers the
  // content from its first byte.
  stream->SetPosition(0);
  if (!out.empty()) stream->ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
  return out;
}

void TField::SetBlobContent(std::string_view bytes) {
  // dataSet_ is not checked here: SetData, SetValue and SetAsString each do so before calling, and
  // a new caller must too.
  auto stream = dataSet_->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  // Truncating first keeps the tail of a longer old value from surviving: writing 3 bytes over 10
  // leaves 3. With empty bytes this alone clears the blob.
  stream->SetSize(0);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

rtl::OleVariant TField::FromNative(const uint8_t* p) const {
  using rtl::OleVariant;
  switch (dataType_) {
    case ftString: case ftFixedChar: case ftGuid:
      return OleVariant::FromString(NativeText(p, DataSize()));
    case ftWideString: {
      const auto* w = reinterpret_cast<const char16_t*>(p);
      // DataSize counts bytes and a character takes two, so the scan for the terminator is limited
      // to half of it.
      const size_t max = static_cast<size_t>(DataSize()) / 2;
      size_t n = 0;
      while (n < max && LoadNative<char16_t>(p + 2 * n) != 0) ++n;
      std::u16string s(n, u'\0');
      std::memcpy(s.data(), w, n * 2);
      return OleVariant::FromOleStr(std::move(s));
    }
    case ftSmallint: return OleVariant::FromSmallInt(LoadNative<int16_t>(p));
    // Widened to a 32-bit integer, because an unsigned value such as 65535 does not fit the
    // variant's small integer.
    case ftWord: return OleVariant::FromInteger(LoadNative<uint16_t>(p));
    case ftInteger: case ftAutoInc: return OleVariant::FromInteger(LoadNative<int32_t>(p));
    case ftLargeint: return OleVariant::FromInt64(LoadNative<int64_t>(p));
    case ftBoolean: return OleVariant::FromBoolean(LoadNative<int16_t>(p) != 0);
    case ftFloat: case ftBCD: return OleVariant::FromDouble(LoadNative<double>(p));
    case ftCurrency: return OleVariant::FromCurrency(LoadNative<double>(p));
    // Stored as a day number: day 693594 becomes 0.0, which is 1899-12-30.
    case ftDate: return OleVariant::FromDate(static_cast<double>(LoadNative<int32_t>(p)) - rtl::kDateDelta);
    // Stored as milliseconds since midnight: 43200000 becomes 0.5, which is noon.
    case ftTime: return OleVariant::FromDate(static_cast<double>(LoadNative<int32_t>(p)) / rtl::kMSecsPerDay);
    case ftDateTime: {
      const double ms = LoadNative<double>(p);
      rtl::TimeStamp ts;
      // Stored as day number times 86400000 plus the milliseconds of the day. 129600000 splits
      // into day 1 and 43200000, noon of 0001-01-01. Rounding down rather than towards zero keeps
      // the time part from going negative.
      ts.Date = static_cast<int32_t>(std::floor(ms / rtl::kMSecsPerDay));
      ts.Time = static_cast<int32_t>(ms - static_cast<double>(ts.Date) * rtl::kMSecsPerDay);
      return OleVariant::FromDate(rtl::TimeStampToDateTime(ts));
    }
    case ftTimeStamp: {
      const auto ts = LoadNative<TSQLTimeStamp>(p);
      rtl::TDateTime v;
      if (!rtl::TryEncodeDateTime(ts.Year, ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second,
                                  static_cast<int>(ts.Fractions), v))
        ConvertError("Invalid SQL time stamp");
      return OleVariant::FromDate(v);
    }
    case ftBytes: case ftVarBytes: return OleVariant::ByteArray(p, static_cast<size_t>(size_));
    default: AccessError("Variant");
  }
}

bool TField::ToNative(const rtl::OleVariant& v, uint8_t* out) const {
  // A false result means null, and SetValue then clears the field. The caller must supply a zeroed
  // buffer of DataSize() bytes, since the text and byte cases write neither terminator nor
  // padding.
  if (v.IsEmptyOrNull()) return false;
  const bool isText = v.VarType() == rtl::varString || v.VarType() == rtl::varOleStr;
  // Empty text is null for every type handled here, so an empty string and null cannot be told
  // apart once written.
  if (isText && rtl::VarToStr(v).empty()) return false;
  return Converting([&]() -> bool {
    switch (dataType_) {
      case ftString: case ftFixedChar: case ftGuid: {
        std::string s = rtl::VarToStr(v);
        // Longer text is cut without an error: with size_ 5, "abcdefg" is stored as "abcde".
        const size_t n = std::min(s.size(), static_cast<size_t>(size_));
        std::memcpy(out, s.data(), n);
        return true;
      }
      case ftWideString: {
        std::u16string s = rtl::VarToWideStr(v);
        // size_ counts characters here while the copy counts bytes, hence the doubling: 10
        // characters take 20 bytes.
        const size_t n = std::min(s.size(), static_cast<size_t>(size_));
        std::memcpy(out, s.data(), n * 2);
        return true;
      }
      case ftSmallint: StoreNative<int16_t>(out, v.AsSmallInt()); return true;
      case ftWord: StoreNative<uint16_t>(out, v.AsWord()); return true;
      case ftInteger: case ftAutoInc: StoreNative<int32_t>(out, v.AsInteger()); return true;
      case ftLargeint: StoreNative<int64_t>(out, v.AsInt64()); return true;
      case ftBoolean: {
        bool b;
        if (isText) {
          const std::string s = rtl::VarToStr(v);
          // Setting bit 32 folds ASCII capitals to small letters ('T' is 84, 84 | 32 is 116), so
          // "TRUE" and "True" both match. Text other than true or false is refused, numbers
          // included.
          if (s.size() == 4 && (s[0] | 32) == 't' && (s[1] | 32) == 'r' && (s[2] | 32) == 'u' && (s[3] | 32) == 'e')
            b = true;
          else if (s.size() == 5 && (s[0] | 32) == 'f' && (s[1] | 32) == 'a' && (s[2] | 32) == 'l' &&
                   (s[3] | 32) == 's' && (s[4] | 32) == 'e')
            b = false;
          else
            DatabaseErrorFmt(kSInvalidFieldValue, {s, DisplayName()});
        } else {
          b = v.AsBoolean();
        }
        // True is stored as -1, but FromNative accepts anything other than zero as true.
        StoreNative<int16_t>(out, b ? -1 : 0);
        return true;
      }
      case ftFloat: case ftBCD: {
        const double d = v.AsDouble();
        if (!std::isfinite(d)) DatabaseErrorFmt(kSFieldValueError, {DisplayName()});
        StoreNative<double>(out, d);
        return true;
      }
      case ftCurrency: StoreNative<double>(out, v.AsCurrency()); return true;
      case ftDate: StoreNative<int32_t>(out, DayOf(v.AsDate())); return true;
      case ftTime: StoreNative<int32_t>(out, MillisecondsOf(v.AsDate())); return true;
      case ftDateTime: {
        const rtl::TDateTime d = v.AsDate();
        DayOf(d);  // range check
        const rtl::TimeStamp ts = rtl::DateTimeToTimeStamp(d);
        // The inverse of the split in FromNative: day 1 at noon is stored as 86400000 + 43200000 =
        // 129600000.
        StoreNative<double>(out, static_cast<double>(ts.Date) * rtl::kMSecsPerDay + ts.Time);
        return true;
      }
      case ftTimeStamp: {
        const rtl::TDateTime d = v.AsDate();
        // Called only for its range check, so that an impossible date raises before it is split
        // into parts.
        DayOf(d);
        int y, mo, da, h, mi, s, ms;
        rtl::DecodeDateTime(d, y, mo, da, h, mi, s, ms);
        TSQLTimeStamp ts{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(da),
                         static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s),
                         static_cast<uint32_t>(ms)};
        StoreNative(out, ts);
        return true;
      }
      case ftBytes: case ftVarBytes: {
        std::vector<uint8_t> bytes;
        if (v.IsArray())
          bytes = v.AsBytes();
        else {
          const std::string s = rtl::VarToStr(v);
          bytes.assign(s.begin(), s.end());
        }
        // Extra bytes are cut at size_, and a shorter value leaves the zeros of the caller's
        // buffer behind it.
        std::memcpy(out, bytes.data(), std::min(bytes.size(), static_cast<size_t>(size_)));
        return true;
      }
      default: AccessError("Variant");
    }
  });
}

void TField::AccessError(const char* typeName) const { DatabaseErrorFmt(kSFieldAccessError, {DisplayName(), typeName}); }

// --- readers -----------------------------------------------------------------------------

rtl::OleVariant TField::Value() const {
  if (IsBlob()) {
    std::string bytes = BlobContent();
    if (bytes.empty()) return rtl::OleVariant::Null();
    // Only these two memo types read as text; other blob types, ftOraClob among them, give a byte
    // array.
    if (dataType_ == ftMemo || dataType_ == ftFmtMemo) return rtl::OleVariant::FromString(std::move(bytes));
    return rtl::OleVariant::ByteArray(bytes.data(), bytes.size());
  }
  NativeBuffer buf(DataSize());
  if (!ReadFieldData(*this, buf.data())) return rtl::OleVariant::Null();
  return FromNative(buf.data());
}

std::string TField::AsString() const {
  switch (dataType_) {
    case ftString: case ftFixedChar: case ftGuid: {
      const int32_t size = DataSize();
      NativeBuffer buf(size);
      if (!ReadFieldData(*this, buf.data())) return {};
      return NativeText(buf.data(), size);
    }
    case ftMemo: case ftFmtMemo: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return BlobContent();
    case ftBytes: case ftVarBytes: {
      NativeBuffer buf(DataSize());
      if (!GetData(buf.data())) return {};
      // Binary fields return all size_ bytes, zeros included, where text fields stop at the first
      // zero.
      return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(size_));
    }
    default:
      break;
  }
  return ValueAsString(*this);
}

std::u16string TField::AsWideString() const {
  // Every type but ftWideString is read as narrow text first and then widened.
  if (dataType_ != ftWideString) return rtl::AnsiToWide(AsString());
  const rtl::OleVariant v = Value();
  return v.IsNull() ? std::u16string() : v.AsOleStr();
}

// Returns false both for a null field and for a type outside this list, leaving number untouched.
// Callers therefore select the type first and read false as null. IsFloat tells which of the two
// number members holds the value.
bool TField::ReadPlainNumber(PlainNumber& number) const {
  switch (dataType_) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: case ftFloat: break;
    default: return false;
  }
  // At most 8 bytes for these types; only the bytes read need clearing.
  alignas(8) uint8_t buf[8] = {};
  if (!ReadFieldData(*this, buf)) return false;
  switch (dataType_) {
    case ftSmallint: number = {LoadNative<int16_t>(buf), 0, false}; break;
    case ftWord: number = {LoadNative<uint16_t>(buf), 0, false}; break;
    case ftLargeint: number = {LoadNative<int64_t>(buf), 0, false}; break;
    case ftFloat: number = {0, LoadNative<double>(buf), true}; break;
    default: number = {LoadNative<int32_t>(buf), 0, false}; break;
  }
  return true;
}

int32_t TField::AsInteger() const {
  // A whole number of 32 bits or fewer reads as itself.
  switch (dataType_) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: {
      PlainNumber number;
      // The cast loses nothing, as the types selected above have at most 32 bits. ftLargeint and
      // ftFloat are left to ValueAsInteger, since their values may not fit.
      return ReadPlainNumber(number) ? static_cast<int32_t>(number.Whole) : 0;
    }
    default:
      break;
  }
  return ValueAsInteger(*this);
}

int64_t TField::AsLargeInt() const {
  const rtl::OleVariant v = Value();
  if (v.IsNull()) return 0;
  if (v.VarType() == rtl::varDouble && !std::isfinite(v.AsDouble())) ConvertError("Invalid floating point value");
  return Converting([&] { return v.AsInt64(); });
}

double TField::AsFloat() const {
  switch (dataType_) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: case ftFloat: {
      PlainNumber number;
      if (!ReadPlainNumber(number)) return 0;
      // A 64-bit whole number above 2^53 can lose its last digits: 9007199254740993 reads as
      // 9007199254740992.
      return number.IsFloat ? number.Float : static_cast<double>(number.Whole);
    }
    default:
      break;
  }
  return ValueAsFloat(*this);
}

double TField::AsCurrency() const {
  const rtl::OleVariant v = Value();
  if (v.IsNull()) return 0;
  return Converting([&] { return v.AsCurrency(); });
}

bool TField::AsBoolean() const {
  const rtl::OleVariant v = Value();
  if (v.IsNull()) return false;
  if (v.VarType() == rtl::varString) {
    const std::string s = v.AsString();
    // Only these exact spellings are matched here; other text, such as "tRUE", is left to the
    // variant's own conversion.
    if (s == "True" || s == "true" || s == "TRUE") return true;
    if (s == "False" || s == "false" || s == "FALSE") return false;
  }
  return Converting([&] { return v.AsBoolean(); });
}

rtl::TDateTime TField::AsDateTime() const {
  const rtl::OleVariant v = Value();
  // Null reads as 0, which is also the valid date 1899-12-30, so call IsNull where the difference
  // matters.
  if (v.IsNull()) return 0;
  return Converting([&] { return v.AsDate(); });
}

std::vector<uint8_t> TField::AsBytes() const {
  if (IsBlob()) {
    const std::string s = BlobContent();
    return {s.begin(), s.end()};
  }
  const rtl::OleVariant v = Value();
  if (v.IsNull()) return {};
  if (v.IsArray()) return v.AsBytes();
  // Other types give the bytes of their text form: an integer field holding 42 returns the two
  // characters '4' and '2'.
  const std::string s = AsString();
  return {s.begin(), s.end()};
}

// --- writers -----------------------------------------------------------------------------

void TField::SetValue(const rtl::OleVariant& value) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(kSFieldNotFound, {fieldName_});
  if (IsBlob()) {
    if (value.IsEmptyOrNull()) {
      SetBlobContent({});
    } else if (value.IsArray()) {
      const auto bytes = value.AsBytes();
      SetBlobContent(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      SetBlobContent(rtl::VarToStr(value));
    }
    return;
  }
  NativeBuffer buf(DataSize());
  // ToNative may raise, and it runs before SetFieldData, so a value that cannot be converted
  // leaves the record as it was.
  if (ToNative(value, buf.data()))
    dataSet_->SetFieldData(*this, buf.data());
  else
    dataSet_->SetFieldData(*this, nullptr);
}

void TField::SetAsString(std::string_view value) {
  // Blobs are handled before the empty-text test, because their empty value is written through the
  // stream and not as a null buffer.
  if (IsBlob()) {
    if (dataSet_ == nullptr) DatabaseErrorFmt(kSFieldNotFound, {fieldName_});
    SetBlobContent(value);
    return;
  }
  if (value.empty()) {
    SetData(nullptr);
    return;
  }
  // These types are parsed by the field's type with the run-time's text functions, the
  // counterparts of the formatters in ValueAsString. Whole numbers and booleans are left to
  // ToNative.
  switch (dataType_) {
    case ftFloat: case ftBCD: SetAsFloat(rtl::StrToFloat(value)); return;
    case ftCurrency: SetAsCurrency(rtl::StrToCurr(value)); return;
    case ftDate: SetAsDateTime(rtl::StrToDate(value)); return;
    case ftTime: SetAsDateTime(rtl::StrToTime(value)); return;
    case ftDateTime: case ftTimeStamp: SetAsDateTime(rtl::StrToDateTime(value)); return;
    default: SetValue(rtl::OleVariant::FromString(std::string(value)));
  }
}

void TField::SetAsWideString(std::u16string_view value) {
  if (dataType_ == ftWideString)
    SetValue(rtl::OleVariant::FromOleStr(std::u16string(value)));
  else
    SetAsString(rtl::WideToAnsi(value));
}

void TField::SetAsInteger(int32_t value) { SetValue(rtl::OleVariant::FromInteger(value)); }
void TField::SetAsLargeInt(int64_t value) { SetValue(rtl::OleVariant::FromInt64(value)); }

void TField::SetAsFloat(double value) {
  // Text fields are exempt, since they store the number's text and need no finite value.
  if (!std::isfinite(value) && !IsTextFieldType(dataType_)) DatabaseErrorFmt(kSFieldValueError, {DisplayName()});
  SetValue(rtl::OleVariant::FromDouble(value));
}

void TField::SetAsCurrency(double value) { SetValue(rtl::OleVariant::FromCurrency(value)); }
void TField::SetAsBoolean(bool value) { SetValue(rtl::OleVariant::FromBoolean(value)); }
void TField::SetAsDateTime(rtl::TDateTime value) { SetValue(rtl::OleVariant::FromDate(value)); }

void TField::SetAsBytes(const std::vector<uint8_t>& value) {
  // An empty list becomes null, which clears an ordinary field and empties a blob.
  SetValue(value.empty() ? rtl::OleVariant::Null() : rtl::OleVariant::ByteArray(value.data(), value.size()));
}

}  // namespace db
