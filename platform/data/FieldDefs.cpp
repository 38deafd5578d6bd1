/*
 * Builds the list of field definitions, refusing a name already present and numbering each new one
 * after the highest in use. Add works both out from the list every time, while an Appender carries
 * them from one add to the next. Both end in AddNumbered, which relies on its caller for the name
 * check.
 */
#include "platform/data/FieldDefs.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"

namespace db {

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  if (Find(name) != nullptr) DatabaseErrorFmt(kSDuplicateFieldName, {name});
  // Goes by the highest number, not the count: with 1 and 5 left in the list, the next is 6.
  int32_t next = 1;
  for (const auto& d : items_) next = std::max(next, d->FieldNo + 1);
  return AddNumbered(name, type, size, required, next);
}

TFieldDef& TFieldDefs::AddNumbered(const std::string& name, TFieldType type, int32_t size, bool required,
                                   int32_t fieldNo) {
  NativeDataSize(type, size);  // rejects a negative size
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = type;
  def->Size = type == ftGuid ? kGuidSize : size;
  def->Required = required;
  def->FieldNo = fieldNo;
  return Append(std::move(def));
}

TFieldDefs::Appender::Appender(TFieldDefs& defs, int32_t expected) : defs_(defs) {
  expected = std::max(expected, 0);
  // The coming definitions count too: 10 present and 10 expected exceed 16, so the index is built
  // at once. The lambda returns a reference because the index keeps views into each definition's
  // own Name.
  if (defs.Count() + expected > kScanLimit)
    names_.emplace(defs.Count(), [&defs](int32_t i) -> const std::string& { return defs[i].Name; }, expected);
  for (const auto& d : defs.items_) {
    next_ = std::max(next_, d->FieldNo + 1);
    nameBits_ |= NameBit(d->Name);
  }
  // A dataset's definitions are made anew at every open: room for them at once.
  defs.items_.reserve(defs.items_.size() + static_cast<size_t>(expected));
}

bool TFieldDefs::Appender::Taken(const std::string& name) {
  if (!names_ && defs_.Count() >= kScanLimit)
    names_.emplace(defs_.Count(), [this](int32_t i) -> const std::string& { return defs_[i].Name; });
  if (names_) return names_->Find(name) >= 0;
  return (nameBits_ & NameBit(name)) != 0 && defs_.IndexOf(name) >= 0;
}

TFieldDef& TFieldDefs::Appender::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  if (Taken(name)) DatabaseErrorFmt(kSDuplicateFieldName, {name});
  // Read back only now, as the caller may have renumbered the last definition: added as 3 and
  // changed to 7, it makes the next one 8.
  if (last_ != nullptr) next_ = std::max(next_, last_->FieldNo + 1);
  TFieldDef& def = defs_.AddNumbered(name, type, size, required, next_);
  // Indexes def.Name, not name: the view must outlive this call, and the caller's string may not.
  if (names_) names_->Add(def.Name, defs_.Count() - 1);
  nameBits_ |= NameBit(def.Name);
  last_ = &def;
  return def;
}

}  // namespace db
