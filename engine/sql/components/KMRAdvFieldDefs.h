// TKMRAdvFieldDefs: the ordered list of a table's extended field definitions. Names are found
// upper-cased (the program's 8-bit case mapping), so without regard to case.
//
// A table component takes the definitions it read as its stored ones at every open: the two
// lists then share their definitions instead of copying them. Shared definitions are never handed
// out: a list that hands out a definition (operator[], Add, FindFieldDef; not Read) first takes a copy of
// its own when it shares them, so a change through one list is never seen through another. Assign
// shares only a source that has handed out none of its definitions since it got them (a
// reference into it may still be kept); AssignShared shares in any case, for a caller that knows
// no reference into the source is kept.
//
// Errors: Delete of an unknown name raises EKMRException 30349 "Field '%s' not found".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/sql/components/KMRAdvFieldDef.h"

class TKMRAdvFieldDefs {
 public:
  TKMRAdvFieldDefs() = default;
  TKMRAdvFieldDefs(const TKMRAdvFieldDefs&) = delete;
  TKMRAdvFieldDefs& operator=(const TKMRAdvFieldDefs&) = delete;

  int32_t Count() const { return items_ ? static_cast<int32_t>(items_->size()) : 0; }
  // Position 0 .. Count - 1; outside raises the run-time list's index error.
  TKMRAdvFieldDef& operator[](int32_t index) const;
  // The same definition only to read: hands nothing out, so shared definitions stay shared.
  const TKMRAdvFieldDef& Read(int32_t index) const;
  // Appends a definition with the defaults of TKMRAdvFieldDef.
  TKMRAdvFieldDef& Add();
  void Clear() {
    items_.reset();
    lent_ = false;
  }
  // Clear, then source's definitions, each an own copy (or shared, see above).
  void Assign(const TKMRAdvFieldDefs& source);
  // Clear, then source's definitions, shared: no reference into source may be kept.
  void AssignShared(const TKMRAdvFieldDefs& source);
  void Delete(std::string_view name);
  TKMRAdvFieldDef* FindFieldDef(std::string_view name) const;
  // The position of the definition of that name, -1 when none.
  int32_t IndexOf(std::string_view name) const;

 private:
  using Items = std::vector<std::unique_ptr<TKMRAdvFieldDef>>;
  // The list's definitions, about to be handed out: its own from now on (copied when shared,
  // made when there are none).
  Items& Lend() const;

  // Null when empty; may be shared with other lists (see above).
  mutable std::shared_ptr<Items> items_;
  // A definition was handed out since the list got its definitions.
  mutable bool lent_ = false;
};
