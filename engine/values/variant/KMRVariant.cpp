#include "engine/values/variant/KMRVariant.h"

#include <cstring>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRTypesRoutines.h"
#include "engine/values/variant/KMRVariantConvert.h"
#include "platform/rtl/Exception.h"

namespace {

// The native text's bytes for a conversion source: the 8-bit or wide text with its terminator.
struct NativeSource {
  const void* data;
  int32_t size;
};

NativeSource SourceOf(const void* native, TKMRBaseFieldType type) {
  if (type == bftChar || type == bftString) {
    const auto& s = *static_cast<const std::string*>(native);
    return {s.c_str(), static_cast<int32_t>(s.size() + 1)};
  }
  if (IsWideBaseType(type)) {
    const auto& s = *static_cast<const std::u16string*>(native);
    return {s.c_str(), static_cast<int32_t>((s.size() + 1) * 2)};
  }
  int32_t n = FixedDataTypeSize(type);
  return {native, n > 0 ? n : -1};
}

bool NativeTextEmpty(const void* native, TKMRBaseFieldType type) {
  if (type == bftChar || type == bftString) return static_cast<const std::string*>(native)->empty();
  return static_cast<const std::u16string*>(native)->empty();
}

// The bytes a native text stores: up to its first zero character, with one terminator.
NativeSource NativeTextBytes(const void* native, TKMRBaseFieldType type) {
  if (type == bftChar || type == bftString) {
    const char* s = static_cast<const std::string*>(native)->c_str();
    return {s, static_cast<int32_t>(std::strlen(s) + 1)};
  }
  const char16_t* s = static_cast<const std::u16string*>(native)->c_str();
  size_t n = 0;
  while (s[n] != 0) ++n;
  return {s, static_cast<int32_t>((n + 1) * 2)};
}

// Own text buffers are allocated in steps of this many bytes, so that a value set again and
// again with texts of about one length (a column, row after row) keeps its block.
constexpr int32_t kTextBufferStep = 16;

int32_t TextBufferCapacity(int32_t size) {
  return size > INT32_MAX - kTextBufferStep ? size : (size + kTextBufferStep - 1) / kTextBufferStep * kTextBufferStep;
}

}  // namespace

bool TKMRVariant::OwnBufferHolds(int32_t size) const {
  if (Data == nullptr || Borrowed != 0 || size <= 0) return false;
  const int64_t capacity = EngineMemoryManager().GetMemSize(Data);
  // A block far larger than the new value is given back instead of being kept.
  return size <= capacity && capacity <= 2 * static_cast<int64_t>(size) + kTextBufferStep;
}

namespace {

}  // namespace

TKMRVariant::~TKMRVariant() {
  if (Data == nullptr || Borrowed != 0) return;
  try {
    EngineMemoryManager().FreeAndNillMem(Data);
  } catch (const std::exception&) {
    // A destructor cannot raise: a damaged block (an overrun, a foreign pointer) was released
    // as far as the memory manager could; the damage shows again at the next check of its own.
  }
}

void TKMRVariant::Clear(TKMRBaseFieldType dataType) {
  if (Data != nullptr && Borrowed == 0) {
    void* p = Data;
    Data = nullptr;
    DataSize = 0;
    NullFlag = kNull;
    DataType = dataType;
    EngineMemoryManager().FreeAndNillMem(p);
  }
  Data = nullptr;
  DataSize = 0;
  Borrowed = 0;
  NullFlag = kNull;
  DataType = dataType;
}

void TKMRVariant::CheckNotNull() const {
  if (IsNull()) RaiseKMR(30016, "Value is Null");
}

void TKMRVariant::TakeBuffer(void* block, int32_t size, TKMRBaseFieldType type) {
  Clear(type);
  Data = block;
  DataSize = size;
  NullFlag = 0;
}

void TKMRVariant::Assign(const TKMRVariant& source, bool copy) {
  if (&source == this) return;
  // A copy into the own block when it holds it: a value assigned again and again (a parameter,
  // row after row) keeps its block.
  if (copy && !source.IsNull() && source.Data != Data && OwnBufferHolds(source.DataSize)) {
    std::memmove(Data, source.Data, static_cast<size_t>(source.DataSize));
    DataType = source.DataType;
    DataSize = source.DataSize;
    NullFlag = 0;
    return;
  }
  // Only an own block needs giving back (most values assigned, NULL ones, hold none).
  if (Data != nullptr && Borrowed == 0) Clear(bftUnknown);
  Data = nullptr;
  DataSize = 0;
  Borrowed = 0;
  NullFlag = kNull;
  DataType = source.DataType;
  // A NULL source: no bytes are taken; the value is NULL with the source's type.
  if (source.IsNull()) return;
  if (copy) {
    TKMRMemoryBlock block(source.DataSize);
    std::memcpy(block.Get(), source.Data, static_cast<size_t>(source.DataSize));
    Data = block.Release();
  } else {
    Data = source.Data;
    Borrowed = kBorrowed;
  }
  DataSize = source.DataSize;
  NullFlag = 0;
}

void TKMRVariant::SetData(const void* buffer, int32_t size, bool copy, TKMRBaseFieldType dataType) {
  if (!copy) {
    Clear(bftUnknown);
    Data = const_cast<void*>(buffer);
  } else if (Data == nullptr || Borrowed != 0 || (DataSize != size && !OwnBufferHolds(size))) {
    TKMRMemoryBlock block(size);
    if (size > 0) std::memcpy(block.Get(), buffer, static_cast<size_t>(size));
    TakeBuffer(block.Release(), size, dataType);
    return;
  } else if (size > 0 && Data != buffer) {
    std::memmove(Data, buffer, static_cast<size_t>(size));
  }
  DataType = dataType;
  DataSize = size;
  NullFlag = 0;
  Borrowed = copy ? 0 : kBorrowed;
}

bool TKMRVariant::GetData(void* dest, int32_t limit) const {
  if (IsNull()) return false;
  if (limit != -1 && limit < DataSize) RaiseKMR(20056, "Buffer size exceeded");
  if (IsStringBaseType(DataType) && DataSize <= 1) return false;
  std::memcpy(dest, Data, static_cast<size_t>(DataSize));
  return true;
}

int32_t TKMRVariant::CharLength() const {
  if (!IsStringBaseType(DataType) || IsNull()) return -1;
  if (IsWideBaseType(DataType)) return DataSize / 2 - 1;
  return DataSize - 1;
}

bool TKMRVariant::IsNumeric() const { return IsNumericBaseType(DataType); }
bool TKMRVariant::IsString() const { return IsStringBaseType(DataType); }
bool TKMRVariant::IsWide() const { return IsWideBaseType(DataType); }
bool TKMRVariant::IsBlob() const { return IsBlobBaseType(DataType); }
bool TKMRVariant::IsDateTime() const { return IsDateTimeBaseType(DataType); }

inline void TKMRVariant::SetOwnText(const void* bytes, int32_t size, TKMRBaseFieldType type) {
  if (!OwnBufferHolds(size)) {
    Clear(type);
    Data = TKMRMemoryBlock(TextBufferCapacity(size)).Release();
  }
  std::memcpy(Data, bytes, static_cast<size_t>(size));
  DataType = type;
  DataSize = size;
  NullFlag = 0;
}

void TKMRVariant::SetDataOfType(const void* native, TKMRBaseFieldType type) {
  const bool text = IsStringBaseType(type);
  // In place: an own buffer of this type and of the type's size is overwritten (a text has no
  // fixed size: its size is not looked up).
  if (!text && DataType == type && Data != nullptr && Borrowed == 0) {
    const int32_t fixed = FixedDataTypeSize(type);
    if (fixed != 0 && DataSize == fixed) {
      std::memcpy(Data, native, static_cast<size_t>(DataSize));
      NullFlag = 0;
      return;
    }
  }
  if (text && (DataType == type || DataType == bftUnknown) && !NativeTextEmpty(native, type)) {
    // A text of the value's own type (or into a value without one): into the own block when it
    // holds it, else a new block with room to spare.
    const NativeSource src = NativeTextBytes(native, type);
    SetOwnText(src.data, src.size, type);
    return;
  }
  Clear(DataType == bftUnknown ? type : DataType);
  if (text && NativeTextEmpty(native, type)) return;  // the engine keeps no empty texts
  if (DataType == type) {
    void* block = nullptr;
    int32_t size = 0;
    const void* source = native;
    if (type == bftChar || type == bftString) source = static_cast<const std::string*>(native)->c_str();
    else if (IsWideBaseType(type)) source = static_cast<const std::u16string*>(native)->c_str();
    CopyDataToNewMemory(type, source, block, size);
    if (block == nullptr) return;  // a type without a native form: the value stays NULL
    Data = block;
    DataSize = size;
  } else {
    NativeSource src = SourceOf(native, type);
    int32_t size = 0;
    TKMRMemoryBlock block = ConvertBuffer(src.data, src.size, type, DataType, size);
    Data = block.Release();
    DataSize = size;
  }
  NullFlag = 0;
  Borrowed = 0;
}

void TKMRVariant::GetDataOfType(void* native, TKMRBaseFieldType type) const {
  const bool text = IsStringBaseType(type);
  const bool wide = IsWideBaseType(type);
  if (IsNull()) {
    if (!text) RaiseKMR(30016, "Value is Null");
    if (wide) static_cast<std::u16string*>(native)->clear();
    else static_cast<std::string*>(native)->clear();
    return;
  }
  const void* bytes = Data;
  int32_t size = DataSize;
  TKMRMemoryBlock converted;
  if (DataType != type) {
    converted = ConvertBuffer(Data, DataSize, DataType, type, size);
    bytes = converted.Get();
  }
  if (wide) {
    auto& s = *static_cast<std::u16string*>(native);
    s.clear();
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i + 1 < size; i += 2) {
      char16_t c;
      std::memcpy(&c, p + i, 2);
      if (c == 0) break;
      s.push_back(c);
    }
  } else if (text) {
    const char* p = static_cast<const char*>(bytes);
    static_cast<std::string*>(native)->assign(p, strnlen(p, static_cast<size_t>(size)));
  } else {
    // The native variable has the type's fixed size; a shorter buffer fills only its start.
    const int32_t fixed = FixedDataTypeSize(type);
    const int32_t n = fixed != 0 ? fixed : size;
    if (size < n) std::memset(native, 0, static_cast<size_t>(n));
    std::memcpy(native, bytes, static_cast<size_t>(size < n ? size : n));
  }
}

void TKMRVariant::ConvertTo(TKMRBaseFieldType type) {
  if (DataType == type) return;
  if (IsNull()) {
    Clear(type);
    return;
  }
  if (DataType == bftMemo && type == bftString) {
    TKMRMemoryBlock block(static_cast<int64_t>(DataSize) + 1);
    std::memcpy(block.Get(), Data, static_cast<size_t>(DataSize));
    block.Bytes()[DataSize] = 0;
    const int32_t size = DataSize + 1;
    TakeBuffer(block.Release(), size, bftString);
    return;
  }
  int32_t size = 0;
  TKMRMemoryBlock block = ConvertBuffer(Data, DataSize, DataType, type, size);
  TakeBuffer(block.Release(), size, type);
}

void TKMRVariant::ChangeType(TKMRBaseFieldType type) {
  if (IsNull()) {
    if (Data != nullptr) Clear(type);
    else DataType = type;
    return;
  }
  try {
    ConvertTo(type);
  } catch (const rtl::Exception&) {
    Clear(type);
  }
}

// ---- Typed accessors -------------------------------------------------------------------------

void TKMRVariant::SetAsShortInt(int8_t v) { SetNative(v, bftShortInt); }
int8_t TKMRVariant::GetAsShortInt() const { return GetNative<int8_t>(bftShortInt); }
void TKMRVariant::SetAsSmallInt(int16_t v) { SetNative(v, bftSmallInt); }
int16_t TKMRVariant::GetAsSmallInt() const { return GetNative<int16_t>(bftSmallInt); }
void TKMRVariant::SetAsInteger(int32_t v) { SetNative(v, bftInteger); }
int32_t TKMRVariant::GetAsInteger() const { return GetNative<int32_t>(bftInteger); }
void TKMRVariant::SetAsLargeInt(int64_t v) { SetNative(v, bftLargeInt); }
int64_t TKMRVariant::GetAsLargeInt() const { return GetNative<int64_t>(bftLargeInt); }
void TKMRVariant::SetAsByte(uint8_t v) { SetNative(v, bftByte); }
uint8_t TKMRVariant::GetAsByte() const { return GetNative<uint8_t>(bftByte); }
void TKMRVariant::SetAsWord(uint16_t v) { SetNative(v, bftWord); }
uint16_t TKMRVariant::GetAsWord() const { return GetNative<uint16_t>(bftWord); }
void TKMRVariant::SetAsCardinal(uint32_t v) { SetNative(v, bftCardinal); }
uint32_t TKMRVariant::GetAsCardinal() const { return GetNative<uint32_t>(bftCardinal); }
void TKMRVariant::SetAsString(const std::string& v) {
  // SetDataOfType's text case without its look at the type: a text that is not empty, into a text
  // value or a value without a type.
  if (!v.empty() && (DataType == bftString || DataType == bftUnknown)) {
    const char* text = v.c_str();
    SetOwnText(text, static_cast<int32_t>(std::strlen(text) + 1), bftString);
    return;
  }
  SetDataOfType(&v, bftString);
}
std::string TKMRVariant::GetAsString() const { return GetNative<std::string>(bftString); }
void TKMRVariant::SetAsWideString(const std::u16string& v) { SetDataOfType(&v, bftWideString); }
std::u16string TKMRVariant::GetAsWideString() const { return GetNative<std::u16string>(bftWideString); }
void TKMRVariant::SetAsSingle(float v) { SetNative(v, bftSingle); }
float TKMRVariant::GetAsSingle() const { return GetNative<float>(bftSingle); }
void TKMRVariant::SetAsFloat(double v) { SetNative(v, bftFloat); }
double TKMRVariant::GetAsFloat() const { return GetNative<double>(bftFloat); }
void TKMRVariant::SetAsExtended(long double v) { SetNative(v, bftExtended); }
long double TKMRVariant::GetAsExtended() const { return GetNative<long double>(bftExtended); }
void TKMRVariant::SetAsDateDay(int32_t day) { SetNative(day, bftDate); }
int32_t TKMRVariant::GetAsDateDay() const { return GetNative<int32_t>(bftDate); }
void TKMRVariant::SetAsDate(rtl::TDateTime v) { SetAsDateDay(DateTimeToDate(v)); }
rtl::TDateTime TKMRVariant::GetAsDate() const { return DateToDateTime(GetAsDateDay()); }
void TKMRVariant::SetAsTimeMs(int32_t ms) { SetNative(ms, bftTime); }
int32_t TKMRVariant::GetAsTimeMs() const { return GetNative<int32_t>(bftTime); }
void TKMRVariant::SetAsTime(rtl::TDateTime v) { SetAsTimeMs(DateTimeToTime(v)); }
rtl::TDateTime TKMRVariant::GetAsTime() const { return TimeToDateTime(GetAsTimeMs()); }
void TKMRVariant::SetAsStoredDateTime(const TKMRStoredDateTime& v) { SetNative(v, bftDateTime); }
TKMRStoredDateTime TKMRVariant::GetAsStoredDateTime() const { return GetNative<TKMRStoredDateTime>(bftDateTime); }
void TKMRVariant::SetAsDateTime(rtl::TDateTime v) {
  TKMRStoredDateTime st;
  DateTimeToStoredDateTime(v, st);
  SetAsStoredDateTime(st);
}
rtl::TDateTime TKMRVariant::GetAsDateTime() const { return StoredDateTimeToDateTime(GetAsStoredDateTime()); }
void TKMRVariant::SetAsLogical(bool v) { SetNative<int16_t>(v ? -1 : 0, bftLogical); }
bool TKMRVariant::GetAsLogical() const { return GetNative<int16_t>(bftLogical) != 0; }
void TKMRVariant::SetAsCurrency(double v) { SetNative(v, bftCurrency); }
double TKMRVariant::GetAsCurrency() const { return GetNative<double>(bftCurrency); }
