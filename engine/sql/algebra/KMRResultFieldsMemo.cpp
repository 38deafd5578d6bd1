#include "engine/sql/algebra/KMRResultFieldsMemo.h"

#include "engine/values/definitions/KMRFieldDefs.h"

TKMRResultFieldsMemo& TKMRResultFieldsMemo::OfThread() {
  thread_local TKMRResultFieldsMemo memo;
  return memo;
}

bool TKMRResultFieldsMemo::Matches(const std::vector<TKMRFieldLink>& columns) const {
  size_t n = 0;
  for (const TKMRFieldLink& c : columns) {
    if (c.Hidden != 0) continue;
    if (n == columns_.size()) return false;
    const Column& known = columns_[n++];
    if (c.FieldType != known.FieldType || c.Size != known.Size ||
        c.BlobCompressionAlgorithm != known.BlobCompressionAlgorithm ||
        c.BlobCompressionMode != known.BlobCompressionMode || c.BlobBlockSize != known.BlobBlockSize ||
        c.Name != known.Name)
      return false;
  }
  return n == columns_.size();
}

std::shared_ptr<TKMRFieldDefs> TKMRResultFieldsMemo::Fields(const std::vector<TKMRFieldLink>& columns) const {
  if (!fields_ || columns_.empty() || !Matches(columns)) return nullptr;
  auto fields = std::make_shared<TKMRFieldDefs>();
  fields->Assign(*fields_);
  return fields;
}

bool TKMRResultFieldsMemo::KnowsNames(const std::vector<TKMRFieldLink>& columns) const {
  if (names_.empty() || columns.size() != names_.size()) return false;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Name != names_[i]) return false;
  return true;
}

void TKMRResultFieldsMemo::Remember(const std::vector<TKMRFieldLink>& columns, const TKMRFieldDefs& made,
                                    bool namesKnown) {
  if (!namesKnown && !KnowsNames(columns)) {
    names_.clear();
    names_.reserve(columns.size());
    for (const TKMRFieldLink& c : columns) names_.push_back(c.Name);
  }
  // The remembered items themselves: nothing new to remember.
  if (fields_ && fields_->GetCount() == made.GetCount() && made.GetCount() > 0) {
    bool same = true;
    for (int32_t i = 0; i < made.GetCount() && same; ++i) same = fields_->GetItem(i) == made.GetItem(i);
    if (same) return;
  }
  // Left empty while it is being filled: a failure forgets rather than half remembers.
  fields_.reset();
  columns_.clear();
  std::vector<Column> stored;
  stored.reserve(columns.size());
  for (const TKMRFieldLink& c : columns)
    if (c.Hidden == 0)
      stored.push_back({c.Name, c.FieldType, c.Size, c.BlobCompressionAlgorithm, c.BlobCompressionMode, c.BlobBlockSize});
  if (static_cast<int32_t>(stored.size()) != made.GetCount()) return;
  auto fields = std::make_shared<TKMRFieldDefs>();
  fields->Assign(made);
  columns_ = std::move(stored);
  fields_ = std::move(fields);
}
