/*
 * Tells how an index sorts a given field and finds an index that serves a list of fields,
 * splitting the lists and comparing field names with SameName.
 */
#include "platform/data/IndexDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/NameText.h"

namespace db {

namespace {

bool ListHas(const std::string& list, const std::string& name) {
  for (const auto& n : SplitNames(list))
    if (SameName(n, name)) return true;
  return false;
}

}  // namespace

bool TIndexDef::IsDescending(const std::string& name) const {
  // A non-empty list overrides the option altogether: with DescFields "B" and ixDescending set,
  // field A still sorts ascending.
  return DescFields.empty() ? (Options & ixDescending) != 0 : ListHas(DescFields, name);
}

bool TIndexDef::IsCaseInsensitive(const std::string& name) const {
  return CaseInsFields.empty() ? (Options & ixCaseInsensitive) != 0 : ListHas(CaseInsFields, name);
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  if (Find(name) != nullptr) DatabaseErrorFmt(kSDuplicateIndexName, {name});
  auto def = std::make_unique<TIndexDef>();
  def->Name = name;
  def->Fields = fields;
  def->Options = options;
  return Append(std::move(def));
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
  const auto wanted = SplitNames(fields);
  for (const auto& d : items_) {
    const auto have = SplitNames(d->Fields);
    // An empty request matches no index and so ends in the raise below.
    if (wanted.empty() || have.size() < wanted.size()) continue;
    bool match = true;
    // Position counts: an index on "City;Name" serves "city" but not "Name".
    for (size_t i = 0; i < wanted.size() && match; ++i) match = SameName(wanted[i], have[i]);
    if (match) return *d;
  }
  DatabaseErrorFmt(kSNoIndexForFields, {fields});
}

}  // namespace db
