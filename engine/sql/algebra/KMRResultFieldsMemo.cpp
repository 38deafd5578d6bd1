/*
 * Remembers the definitions of the last result table and the columns behind them, so that a
 * repeated statement can skip making them. A caller asks Fields first and, after making a table,
 * hands its definitions to Remember. The stored columns and the names of all columns are kept
 * apart, because hidden columns matter only to KnowsNames.
 */
#include "engine/sql/algebra/KMRResultFieldsMemo.h"

#include "engine/values/definitions/KMRFieldDefs.h"

namespace {

// Whether a and b hold the very same items, in the same order.
bool SameItems(const TKMRFieldDefs& a, const TKMRFieldDefs& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int32_t i = 0; i < a.GetCount(); ++i)
    if (a.GetItem(i) != b.GetItem(i)) return false;
  return true;
}

}  // namespace

TKMRResultFieldsMemo& TKMRResultFieldsMemo::OfThread() {
  // One memo per thread, so its members are used without a lock.
  thread_local TKMRResultFieldsMemo memo;
  return memo;
}

bool TKMRResultFieldsMemo::Matches(const std::vector<TKMRFieldLink>& columns, bool byShown) const {
  size_t n = 0;
  for (const TKMRFieldLink& c : columns) {
    if (c.Hidden != 0) continue;
    // More stored columns than remembered; fewer are caught by the final count.
    if (n == columns_.size()) return false;
    const Column& known = columns_[n++];
    if (c.FieldType != known.FieldType || c.Size != known.Size ||
        c.BlobCompressionAlgorithm != known.BlobCompressionAlgorithm ||
        c.BlobCompressionMode != known.BlobCompressionMode || c.BlobBlockSize != known.BlobBlockSize ||
        (byShown ? c.ShownName() : c.Name) != known.Name)
      return false;
  }
  return n == columns_.size();
}

std::shared_ptr<TKMRFieldDefs> TKMRResultFieldsMemo::Fields(const std::vector<TKMRFieldLink>& columns,
                                                            bool byShown) {
  if (!fields_ || columns_.empty() || !Matches(columns, byShown)) return nullptr;
  // A count of 1 means only this memo still holds the list. Its items are compared too, since a
  // borrower may have changed the list before letting it go.
  if (lent_ && lent_.use_count() == 1 && SameItems(*lent_, *fields_)) return lent_;
  lent_ = std::make_shared<TKMRFieldDefs>();
  lent_->Assign(*fields_);
  return lent_;
}

bool TKMRResultFieldsMemo::KnowsNames(const std::vector<TKMRFieldLink>& columns) const {
  if (names_.empty() || columns.size() != names_.size()) return false;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Name != names_[i]) return false;
  return true;
}

void TKMRResultFieldsMemo::Remember(const std::vector<TKMRFieldLink>& columns, const TKMRFieldDefs& made,
                                    bool namesKnown, bool byShown) {
  // Done before the early return below, because the same stored columns can come with different
  // hidden ones.
  if (!namesKnown && !KnowsNames(columns)) {
    names_.clear();
    names_.reserve(columns.size());
    for (const TKMRFieldLink& c : columns) names_.push_back(c.Name);
  }
  // The remembered items themselves: nothing new to remember.
  if (fields_ && made.GetCount() > 0 && SameItems(*fields_, made)) return;
  // Left empty while it is being filled: a failure forgets rather than half remembers.
  fields_.reset();
  lent_.reset();
  columns_.clear();
  std::vector<Column> stored;
  stored.reserve(columns.size());
  for (const TKMRFieldLink& c : columns)
    if (c.Hidden == 0)
      stored.push_back({byShown ? c.ShownName() : c.Name, c.FieldType, c.Size, c.BlobCompressionAlgorithm, c.BlobCompressionMode, c.BlobBlockSize});
  // With three columns, one of them hidden, made must hold two definitions; on any other count the
  // memo stays empty and Fields gives nil.
  if (static_cast<int32_t>(stored.size()) != made.GetCount()) return;
  auto fields = std::make_shared<TKMRFieldDefs>();
  fields->Assign(made);
  // Set only once Assign has succeeded, so columns_ and fields_ describe the same table.
  columns_ = std::move(stored);
  fields_ = std::move(fields);
}
