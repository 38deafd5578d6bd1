#include "platform/data/FieldDefs.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"

namespace db {

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  if (Find(name) != nullptr) DatabaseErrorFmt(kSDuplicateFieldName, {name});
  NativeDataSize(type, size);  // rejects a negative size
  int32_t next = 1;
  for (const auto& d : items_) next = std::max(next, d->FieldNo + 1);
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = type;
  def->Size = type == ftGuid ? kGuidSize : size;
  def->Required = required;
  def->FieldNo = next;
  return Append(std::move(def));
}

}  // namespace db
