/*
 * The data type decides whether the returned view borrows from value or from holder, which must
 * then outlive it.
 */
#include "engine/values/expressions/KMRExprText.h"

#include <cstring>

std::string_view AnsiTextOf(const TKMRVariant& value, std::string& holder) {
  if (value.IsNull()) return {};
  const char* bytes = static_cast<const char*>(value.Data);
  // A negative size cast directly would become a huge length.
  const size_t size = value.DataSize < 0 ? 0 : static_cast<size_t>(value.DataSize);
  switch (value.DataType) {
    case bftChar:
    case bftString: return {bytes, strnlen(bytes, size)};
    case bftMemo: return {bytes, size};
    default:
      holder = value.GetAsString();
      return holder;
  }
}
