// TKMRKeyLookupScan: reads of a table only the rows whose field holds one of a few given values,
// each found by one key search down a unique index of that field alone, instead of a walk of the
// whole table (and the record bitmap its filter would build). A join whose other input came out
// small reads its table input so.
//
// Exactness: the index holds every full value of the field (no shorter indexed prefix) and at
// most one row per key it compares equal; a value whose very bytes a row holds compares equal to
// that row's key, so the search for it finds that row, or no row holds it. Only a row holding the
// value's very bytes is kept (a row the index merely compares equal, another case or an ignored
// character, is left out), and only when the filter given passes for it: the rows kept are those
// a walk of the table testing the filter and that equality keeps, each once.
//
// Only the table's cursor is put on the index (and its filter taken off it while the scan
// serves); Restore puts both back. The rows found are shown as the table's own read would show
// them (the record kept for each when the table has no BLOB or memo field, else read again by
// its id under the statement's read lock).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRFoundRows.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRVariant.h"

class TKMROperandTable;
class TKMRExpression;

class TKMRKeyLookupScan {
 public:
  // A scan of table's physical field fieldNo, an integer or 8-bit text field, over a permanent
  // unique index whose one ascending column is that field; nil when there is none or the cursor
  // has a range, a distinct setting or a filter other than filter (the table operator's own,
  // which the scan takes over: nil for none).
  static std::unique_ptr<TKMRKeyLookupScan> Plan(TKMROperandTable& table, int32_t fieldNo, TKMRExpression* filter);
  ~TKMRKeyLookupScan();

  // Finds the row of each of keys (non-NULL values of the field's base type; one the field
  // cannot hold finds nothing) that passes the filter, in the order of keys, each row once. The cursor leaves
  // its filter and goes onto the index at the first call.
  void Find(const std::deque<TKMRVariant>& keys);
  void First() { Show(0); }
  void Next() {
    if (!eof_) Show(at_ + 1);
  }
  bool Eof() const { return eof_; }
  // The cursor back on its index and filter, as before the first Find.
  void Restore();

 private:
  TKMRKeyLookupScan(TKMROperandTable& table, int32_t fieldNo, std::string index, TKMRExpression* filter);
  // Writes key into the search buffer; false when the field cannot hold it.
  bool SetSearchKey(const TKMRVariant& key);
  // Whether the record in record_ holds the search key's very bytes.
  bool HoldsSearchKey() const;
  void Show(size_t i);

  TKMROperandTable& table_;
  int32_t fieldNo_;
  std::string index_, before_;   // the scan's index; the cursor's before the first Find
  TKMRExpression* filter_;       // the cursor's filter the scan tests; not owned
  bool serving_ = false;         // the cursor is on the scan's index, without its filter
  std::vector<uint8_t> search_;  // the key search buffer
  std::vector<uint8_t> record_;  // a record read
  TKMRFoundRows found_;
  size_t at_ = 0;
  bool eof_ = true;
};
