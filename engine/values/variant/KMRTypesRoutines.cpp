/*
 * Gives the byte size of a value of each base type and makes heap copies of such values.
 * FixedDataTypeSize answers 0 for a type without a fixed size; GetDataTypeSize handles the types
 * that depend on a declared length and turns a remaining 0 into an error. CopyDataToNewMemory
 * measures text by its terminator and uses that error as its signal to copy nothing.
 */
#include "engine/values/variant/KMRTypesRoutines.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/Checked.h"

int32_t FixedDataTypeSize(TKMRBaseFieldType baseType) {
  switch (baseType) {
    case bftShortInt:
    case bftByte: return 1;
    case bftSmallInt:
    case bftWord:
    case bftLogical: return 2;
    case bftInteger:
    case bftCardinal:
    case bftSingle:
    case bftDate:
    case bftTime: return 4;
    case bftLargeInt:
    case bftFloat:
    case bftDateTime:
    case bftCurrency: return 8;
    case bftExtended: return 10;
    default: return 0;
  }
}

int32_t GetDataTypeSize(TKMRBaseFieldType baseType, int32_t declaredSize) {
  switch (baseType) {
    case bftChar:
    case bftString:
    case bftBytes:
    case bftVarBytes: return rtl::CheckedAdd(declaredSize, 1);
    case bftWideChar:
    // The extra unit is added before doubling, so it counts as two bytes: a declared size of 20
    // gives 42, against 21 for 8-bit text.
    case bftWideString: return rtl::CheckedMul(rtl::CheckedAdd(declaredSize, 1), 2);
    case bftBlob:
    case bftMemo:
    case bftWideMemo: return 10;
    default: {
      const int32_t fixed = FixedDataTypeSize(baseType);
      if (fixed == 0) RaiseKMR(30050, "Unknown DataType: '%s'", {BaseTypeName(baseType)});
      return fixed;
    }
  }
}

namespace {

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

// On success the caller owns newData. An empty byte value gives null with size 0, while a type
// without a size gives null and leaves size unchanged, so test newData before using size.
void CopyDataToNewMemory(TKMRBaseFieldType baseType, const void* source, void*& newData, int32_t& size,
                         int32_t sourceSize) {
  newData = nullptr;
  int64_t bytes;
  switch (baseType) {
    case bftChar:
    case bftString:
      bytes = static_cast<int64_t>(std::strlen(static_cast<const char*>(source))) + 1;
      break;
    case bftWideChar:
    case bftWideString:
      bytes = (static_cast<int64_t>(WideLength(static_cast<const char16_t*>(source))) + 1) * 2;
      break;
    case bftBytes:
    case bftVarBytes:
      if (sourceSize >= 0) {
        bytes = sourceSize;
        if (bytes == 0) {
          size = 0;
          return;
        }
        break;
      }
      // Bytes with a negative sourceSize are sized as declared length 0, which copies one byte.
      [[fallthrough]];
    default:
      try {
        bytes = GetDataTypeSize(baseType, 0);
      } catch (const EKMRException&) {
        return;  // a type without a size: no copy, and the caller sees nil
      }
      break;
  }
  if (bytes > INT32_MAX) rtl::RaiseIntOverflow();
  // The block owns the memory until Release passes it to the caller.
  TKMRMemoryBlock block(bytes);
  std::memcpy(block.Get(), source, static_cast<size_t>(bytes));
  size = static_cast<int32_t>(bytes);
  newData = block.Release();
}
