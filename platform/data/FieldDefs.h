// TFieldDef / TFieldDefs: the definitions a dataset's fields are made from. FieldNo is the
// definition's own number (1-based, given when added, kept when others are removed): a field
// takes it from its definition, never from its position. Updated says whether the list reflects
// the dataset (a property change marks it stale; the dataset reads it again on demand).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/NamedList.h"
#include "platform/rtl/BlockRecycler.h"

namespace db {

// Made and freed by the dozen at every open of a dataset: the blocks are kept for the next ones.
class TFieldDef : public rtl::TRecycledObject<TFieldDef> {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  int32_t FieldNo = 0;
  int32_t Precision = 0;
};

class TFieldDefs : public TNamedList<TFieldDef> {
 public:
  // Adds a definition numbered after the highest so far; a duplicate name raises.
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);

  // Adds a run of definitions as Add adds each (the same numbers, the same duplicate error), the
  // highest number read once and a long list's names indexed once instead of at every add. While
  // it lives the list changes only through it, but for the number of the definition it added last.
  class Appender {
   public:
    // expected: how many it will add (room made for them at once). The names of the list's
    // definitions do not change while it lives.
    explicit Appender(TFieldDefs& defs, int32_t expected = 0);
    TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);

   private:
    // Up to this many names a new one is checked against the list one by one; a longer list is
    // indexed (its names hashed once) instead.
    static constexpr int32_t kScanLimit = 16;
    bool Taken(const std::string& name);

    TFieldDefs& defs_;
    std::optional<TNameIndex> names_;
    // The NameBit of every name of the list: a short list is scanned only for a name whose bit
    // is set.
    uint64_t nameBits_ = 0;
    int32_t next_ = 1;
    const TFieldDef* last_ = nullptr;
  };

  bool Updated = false;

 private:
  // The definition, numbered fieldNo, at the end (the name is known to be new).
  TFieldDef& AddNumbered(const std::string& name, TFieldType type, int32_t size, bool required, int32_t fieldNo);
};

}  // namespace db
