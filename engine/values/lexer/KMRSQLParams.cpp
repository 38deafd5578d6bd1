/*
 * Parameters live in separate heap objects owned by the list, so a reference from AddParam or
 * Items stays valid while the list grows, until Clear or destruction.
 */
#include "engine/values/lexer/KMRSQLParams.h"

#include "engine/values/lexer/KMRLexerAsciiCase.h"
#include "platform/rtl/List.h"

TKMRSQLParam& TKMRSQLParams::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TKMRSQLParam& TKMRSQLParams::AddParam() {
  items_.push_back(std::make_unique<TKMRSQLParam>());
  return *items_.back();
}

TKMRSQLParam* TKMRSQLParams::FindParam(std::string_view name) const {
  for (const auto& p : items_) {
    if (SameTextAscii(p->Name, name)) return p.get();
  }
  return nullptr;
}
