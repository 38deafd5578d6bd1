// TKMRMetaObjectDefs: the base of the definition lists of a table (TKMRFieldDefs, TKMRIndexDefs,
// TKMRConstraintDefs). The list holds its items in order; names are found without regard to case
// (upper-cased by the program's case mapping). A position outside the list raises the run-time
// list's index error.
//
// Items are shared between lists (TKMRSharedDef): Assign and CopyLoaded from a list of the same
// kind take the source's items instead of copying them, which is what a cursor does with its
// table's lists at every open. The list of items itself is shared too until one of the lists
// holding it changes: that list first takes its own copy of the list (every item then held twice),
// so taking another list's items costs one reference, whatever their number. Items are read
// through GetItem / FindByName (const); a list changes an item only through EditItem, which first
// puts an own copy in place of an item another list holds too, so no list ever sees another's
// changes.
//
// Stored form: the item count, int32 (write 10158 / read 10159), then each item's own form.
// LoadFromStream clears the list, reads the count into LoadedCount and then that many items, each
// made by the list; a count that the stream cannot hold raises 10159 before anything is read.
//
// Errors (EKMRException):
//   30339 "The method '%s' not overrided in class '%s'"  InternalAddCreated on a list that does
//         not make items (the base and the constraint list)
//   10424 "Duplicate field name %s"  Assign from a list with two items of one name; the items
//         copied before the duplicate stay
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/definitions/KMRSharedDef.h"
#include "engine/values/definitions/KMRTableDefMetaObject.h"
#include "platform/rtl/Stream.h"

class TKMRMetaObjectDefs {
 public:
  int32_t LoadedCount = 0;

  TKMRMetaObjectDefs() = default;
  TKMRMetaObjectDefs(const TKMRMetaObjectDefs&) = delete;
  TKMRMetaObjectDefs& operator=(const TKMRMetaObjectDefs&) = delete;
  virtual ~TKMRMetaObjectDefs() = default;

  // Slots in order. Inline: the cursors ask for it at every field read.
  int32_t GetCount() const { return items_ ? static_cast<int32_t>(items_->size()) : 0; }
  // Appends; the list owns the item from then on.
  virtual void Add(std::unique_ptr<TKMRMetaObjectDef> item);
  // Makes a new item of the list's kind, adds it and returns it.
  virtual TKMRMetaObjectDef* InternalAddCreated();
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream) const;
  // This list holds source's items (shared when source is of this list's kind, else copied); a
  // repeated name raises 10424, unless source's names are known to be unique already.
  virtual void Assign(const TKMRMetaObjectDefs& source);
  // This list made what source was made by a load: every item taken in order and LoadedCount
  // taken, without Assign's check of the names (a loaded list was never checked either).
  virtual void CopyLoaded(const TKMRMetaObjectDefs& source);
  // This list holds source's items in order, shared, without a check of the names; LoadedCount
  // stays. Source must be of this list's kind.
  void ShareItems(const TKMRMetaObjectDefs& source);
  virtual void Delete(int32_t index);
  // index 0 .. Count.
  virtual void Insert(int32_t index, std::unique_ptr<TKMRMetaObjectDef> item);
  virtual void Move(int32_t curIndex, int32_t newIndex);
  virtual void Clear();
  // Room for count items without growing (nothing else changes).
  void Reserve(int32_t count) { OwnItems().reserve(static_cast<size_t>(count > 0 ? count : 0)); }

  int32_t Count() const { return GetCount(); }
  // Inline: the record managers ask for field definitions per field of every record they read.
  const TKMRMetaObjectDef* GetItem(int32_t index) const {
    if (!items_ || index < 0 || static_cast<size_t>(index) >= items_->size()) CheckIndex(index, GetCount());
    return (*items_)[static_cast<size_t>(index)].get();
  }
  // The item at index, to be changed: an item another list holds too is first replaced by an own
  // copy. The pointer is for changes made now (a later Assign of this list shares the item).
  TKMRMetaObjectDef* EditItem(int32_t index);
  // Puts item at index; the old item is freed.
  void SetItem(int32_t index, std::unique_ptr<TKMRMetaObjectDef> item);
  // The first item of that name (case-insensitive), -1 / nil when none.
  int32_t IndexOfName(std::string_view name) const;
  const TKMRMetaObjectDef* FindByName(std::string_view name) const;
  // The first item with that ObjectID, -1 / nil when none.
  int32_t IndexOfID(int32_t objectID) const;
  const TKMRMetaObjectDef* FindByID(int32_t objectID) const;

  // What the list holds, as a value: equal to an earlier stamp of this very list object only while
  // no item has been added, removed, moved or replaced since (an EditItem that puts an own copy in
  // place of a shared item counts as a replacement). Stamps of different list objects never match,
  // whatever their addresses. Not synchronised, like the list.
  struct Stamp {
    uint64_t List = 0;
    uint64_t Changes = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp CurrentStamp() const {
    if (listID_ == 0) TakeListID();
    return Stamp{listID_, listChanges_};
  }

  // The class name the messages give.
  virtual std::string ClassName() const { return "TKMRMetaObjectDefs"; }

 protected:
  // A new, empty item of the list's kind; the base raises 30339.
  virtual std::unique_ptr<TKMRMetaObjectDef> CreateItem() const;
  // An own copy of item, for EditItem: an item of the list's kind assigned from it.
  virtual std::unique_ptr<TKMRMetaObjectDef> CloneItem(const TKMRMetaObjectDef& item) const;
  // Assign's sharing: the list is cleared, then takes source's items (their names already
  // checked, or checked here: 10424 with the items before the repeated one kept).
  void ShareChecked(const TKMRMetaObjectDefs& source);
  // Appends source's item at index, shared.
  void AddShared(const TKMRMetaObjectDefs& source, int32_t index);
  // The smallest stored form of one item, to check stored counts against the stream.
  virtual int64_t MinStoredItemSize() const { return 5; }
  void CheckIndex(int32_t index, int32_t limit) const;
  // Rises with every change of the list's membership or order (not with changes inside an item).
  uint64_t ListChanges() const { return listChanges_; }

  using ItemList = std::vector<TKMRSharedDef>;
  // The items in order (none without a list).
  const ItemList& Items() const { return items_ ? *items_ : kNoItems; }
  // The list's own list of items, to be changed: a list of items another list holds too is first
  // copied (its items then held twice); an empty one is made when there is none.
  ItemList& OwnItems();

 private:
  static inline const ItemList kNoItems{};
  // Shared with the lists that took this list's items; changed only while this list alone holds it.
  std::shared_ptr<ItemList> items_;
  uint64_t listChanges_ = 0;
  // Names this list object in its stamps; taken from a process-wide count when first asked for.
  mutable uint64_t listID_ = 0;
  void TakeListID() const;
  // The names are known to be unique (checked by an Assign); any change that may add or rename
  // an item clears it. Set on a source too, which is const to Assign.
  mutable bool namesUnique_ = false;
};
