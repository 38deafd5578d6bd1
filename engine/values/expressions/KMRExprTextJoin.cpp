/*
 * Folds child values into one reused buffer, tracking type, null state and text length separately
 * until the target is set once at the end. Takes decides where the run stops. The child that stops
 * it is already evaluated, so its value is returned along with its index.
 */
#include "engine/values/expressions/KMRExprTextJoin.h"

#include <cstdint>
#include <cstring>

#include "engine/values/expressions/KMRExprNode.h"
#include "engine/values/variant/KMRVariant.h"

bool TKMRExprTextJoin::Takes(const TKMRVariant& v) { return v.DataType == bftChar || v.DataType == bftString; }

const TKMRVariant* TKMRExprTextJoin::Join(TKMRVariant& target, const TKMRVariant& first, TKMRExprNode& node,
                                          size_t& i, size_t last) {
  TKMRBaseFieldType type = first.DataType;
  bool isNull = first.IsNull();
  size_t kept = 0;  // the running text's length, up to its terminator
  auto take = [&](const TKMRVariant& v) {
    bytes_.assign(static_cast<const char*>(v.Data), static_cast<size_t>(v.DataSize));
    kept = strnlen(bytes_.data(), bytes_.size());
  };
  if (!isNull) take(first);
  const TKMRVariant* stop = nullptr;
  for (; i < last; ++i) {
    const TKMRVariant& next = node.Child(i)->GetValue();
    if (!Takes(next)) {
      stop = &next;
      break;
    }
    if (next.IsNull()) continue;
    const char* bytes = static_cast<const char*>(next.Data);
    if (isNull) {
      take(next);
      type = next.DataType;
      isNull = false;
      continue;
    }
    const size_t added = strnlen(bytes, static_cast<size_t>(next.DataSize));
    if (kept + added + 1 > static_cast<size_t>(INT32_MAX)) {
      stop = &next;  // past the size of a value: the general way raises its own error
      break;
    }
    type = type == bftChar && next.DataType == bftChar ? bftChar : bftString;
    // Two empty texts make NULL, so the next non-null term is copied whole instead of appended.
    if (kept + added == 0) {
      isNull = true;
      continue;
    }
    // Cutting to kept drops the old terminator and whatever follows it: "ab" with its terminator
    // shrinks from 3 bytes to 2, and adding "c" and a new terminator gives 4.
    bytes_.resize(kept);
    bytes_.append(bytes, added);
    bytes_.push_back('\0');
    kept += added;
  }
  if (isNull) target.Clear(type);
  else target.SetData(bytes_.data(), static_cast<int32_t>(bytes_.size()), false, type);
  return stop;
}
