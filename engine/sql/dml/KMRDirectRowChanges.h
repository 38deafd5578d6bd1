// TKMRDirectRowChanges: the row changes of one statement on its target table, made straight
// through the table's cursor (and so through the table's record, index and BLOB managers, with
// the cursor's own locks and checks) on a record buffer of its own, instead of through the table
// component's Insert, Edit, Delete and Post with their field objects, record buffers and
// re-reads of the rows around.
//
// A row is changed directly only where that gives what the component gives: every value plain
// enough for TKMRDirectColumn. Otherwise Insert and Update answer false with nothing changed, and
// the caller changes that row through the component as before (the same values, the same
// errors); so do Update and Delete for a record that cannot be read. The checks are those of the
// component's path, in its order: the values as they are stored, the required fields ("Field '%s'
// must have a value"), then the cursor's post (AUTOINC values, constraints, unique keys, locks),
// whose failures raise the same EKMREngineError.
//
// The table component is not moved: its cursor's position is put back after every row. Only
// tables of the database file are changed directly (not those of "MEMORY" or of the temporary
// database), never through a read-only component, nor a table with a required BLOB or memo field
// (Usable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sql/dml/KMRDirectColumn.h"
#include "platform/data/DataSetTypes.h"

class TKMRCursor;
class TKMRTable;
class TKMRVariant;

namespace db {
class TField;
}

class TKMRDirectRowChanges {
 public:
  // fields: the target's field objects the values of a row go to, in order.
  TKMRDirectRowChanges(TKMRTable& target, const std::vector<db::TField*>& fields);
  ~TKMRDirectRowChanges();
  TKMRDirectRowChanges(const TKMRDirectRowChanges&) = delete;
  TKMRDirectRowChanges& operator=(const TKMRDirectRowChanges&) = delete;

  // Whether rows of the target may be changed directly at all.
  bool Usable() const { return usable_; }
  // The number of values a row takes.
  size_t Width() const { return width_; }
  // A new row of values (nil for none: NULL), the other fields taking their defaults.
  bool Insert(const std::vector<const TKMRVariant*>& values);
  // The row of bookmark takes values.
  bool Update(const db::TBookmark& bookmark, const std::vector<const TKMRVariant*>& values);
  // The row of bookmark goes.
  bool Delete(const db::TBookmark& bookmark);

  // For tests that compare both ways: while set, no table is changed directly (process-wide).
  static void SetRowByRowOnly(bool value);

 private:
  // Reads the record of bookmark into the buffer (its id stamped behind it); false when it is gone.
  bool ReadRecord(const db::TBookmark& bookmark);
  // Stores the values into the buffer; false at the first one a field object must store.
  bool StoreValues(const std::vector<const TKMRVariant*>& values);
  // Raises the component's error for the first required field left NULL.
  void CheckRequired() const;
  // Stores the values and posts the row (a new one when append): false, the change cancelled,
  // at the first value a field object must store; any failure cancels the change and raises.
  bool StoreAndPost(const std::vector<const TKMRVariant*>& values, bool append);

  TKMRTable& target_;
  TKMRCursor* cursor_ = nullptr;
  bool usable_ = false;
  size_t width_ = 0;
  std::vector<TKMRDirectColumn> columns_;  // one per value
  // The required fields the component checks before a post: their columns and names.
  std::vector<TKMRDirectColumn> required_;
  std::vector<const db::TField*> requiredFields_;
  uint8_t* buffer_ = nullptr;  // the record buffer of the changes (the cursor's allocation)
  uint8_t* old_ = nullptr;     // an update's record as read (made by the first update)
};
