/*
 * Copies a dataset's records in a single run of TCopyRun. Run remembers the source's position,
 * lets CopyAll do the work and goes back afterwards. CopyAll first tries to move stored bytes;
 * otherwise it pairs the fields once and then loops over CopyRecord, MoveNext and ReportProgress.
 * These share recordNo_, which is one-based and already counts the next record when MoveNext and
 * ReportProgress run. Tolerated failures go to the log and turn result_ false.
 */
#include "engine/sql/components/KMRRecordCopier.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRCopyFieldValue.h"
#include "engine/sql/components/KMRStoredTableCopy.h"
#include "platform/data/Field.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kLineBreak = "\r\n";
constexpr int32_t kMaxProgressInterval = 30;

std::string MessageOf(const std::exception& e) { return e.what(); }

// The source field of the definition at position i.
db::TField* SourceField(db::TDataSet& source, int32_t i) {
  // With equal counts, fields and definitions are taken to match by position; otherwise the name
  // decides, and nil means a definition without a field.
  if (source.FieldCount() == source.FieldDefs().Count()) return &source.Fields()[i];
  return source.FindField(source.FieldDefs()[i].Name);
}

// Good for one run only, as the counters and the result are not reset. It refers to the caller's
// copy, log and flag, which must outlive it.
class TCopyRun {
 public:
  TCopyRun(const TKMRRecordCopy& copy, std::string& log, bool& cont)
      : copy_(copy), source_(*copy.Source), dest_(copy.Dest), log_(log), cont_(cont) {}

  bool Run() {
    source_.CheckBrowseMode();
    try {
      source_.Refresh();
    } catch (const std::exception&) {
      // A source that cannot be refreshed is copied as it stands.
    }
    const db::TBookmark bookmark = source_.GetBookmark();
    try {
      CopyAll();
    } catch (...) {
      try {
        Return(bookmark);
      } catch (const std::exception&) {
        // The copy's own error is the one to report.
      }
      throw;
    }
    // Outside the try block, so a failure to go back after a complete copy is raised.
    Return(bookmark);
    return result_;
  }

 private:
  void Return(const db::TBookmark& bookmark) {
    if (!bookmark.empty()) source_.GotoBookmark(bookmark);
  }

  void CopyAll() {
    const int64_t span = copy_.EndPercent - copy_.StartPercent;
    count_ = source_.RecordCount();
    // Records per percent, rounded up past the quotient: 1000 records over 0 to 100 give 11. The
    // test avoids a division by zero.
    step_ = span != 0 ? count_ / span + 1 : 1;
    // Comes before the nil check because a copy into StoredInto needs no Dest.
    if ((copy_.StoredCopy || copy_.StoredInto) && CopyStored()) return;
    if (dest_ == nullptr) throw EKMRException(10319, kKMRNilPointer);
    PairFields();
    source_.First();
    while (!source_.Eof()) {
      CopyRecord();
      ++recordNo_;
      if (!MoveNext()) return;
      if (!ReportProgress()) return;
    }
  }

  // The records as stored bytes, when the storage can; false when it cannot (nothing copied).
  // Progress as below: after each record that has another one behind it.
  bool CopyStored() {
    const auto progress = [this](int64_t n) {
      // Puts recordNo_ where the field-by-field loop would have it after n records, so
      // ReportProgress serves both ways.
      recordNo_ = n + 1;
      return n >= count_ || ReportProgress();
    };
    if (copy_.StoredInto) {
      copy_.StoredInto->TakeStoredRecords(source_, progress);
      return true;
    }
    int64_t copied = 0;
    return CopyStoredRecords(source_, *dest_, progress, copied);
  }

  // The source and destination field of every source definition, found once for all records.
  void PairFields() {
    const int32_t n = source_.FieldDefs().Count();
    from_.assign(static_cast<size_t>(n), nullptr);
    to_.assign(static_cast<size_t>(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
      db::TField* from = SourceField(source_, i);
      from_[static_cast<size_t>(i)] = from;
      if (!from) continue;
      db::TField* to = copy_.MatchField ? copy_.MatchField(*from) : nullptr;
      // A MatchField that returns nil also falls back to the field of the same name.
      to_[static_cast<size_t>(i)] = to ? to : dest_->FindField(from->FieldName());
    }
  }

  void CopyRecord() {
    dest_->Append();
    for (int32_t i = 0; i < static_cast<int32_t>(from_.size()); ++i) {
      db::TField* from = from_[static_cast<size_t>(i)];
      if (!from) {
        const std::string name = source_.FieldDefs()[i].Name;
        const std::string text = rtl::Format("Cannot copy table \"%s\": the type of field '%s' is not supported by this build",
                                             {copy_.TableName, name});
        log_ += text + kLineBreak;
        if (!copy_.IgnoreErrors) {
          // Takes the destination out of insert mode before the error leaves.
          CancelDest();
          RaiseKMR(10499, text);
        }
        result_ = false;
        continue;
      }
      db::TField* to = to_[static_cast<size_t>(i)];
      if (!to) continue;
      try {
        CopyFieldValue(*from, *to);
      } catch (const std::exception& e) {
        log_ += rtl::Format("Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s",
                            {copy_.TableName, recordNo_, from->FieldName(), MessageOf(e)}) +
                kLineBreak;
        try {
          to->Clear();
        } catch (const std::exception&) {
          // The field keeps what it had; the log tells.
        }
        if (!copy_.IgnoreErrors) {
          CancelDest();
          // The inner handler has ended by now, so this rethrows the copy error, not one from
          // Clear.
          throw;
        }
        result_ = false;
      }
    }
    try {
      dest_->Post();
    } catch (const std::exception& e) {
      log_ += rtl::Format("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                          {copy_.TableName, recordNo_, MessageOf(e)}) +
              kLineBreak + kLineBreak;
      CancelDest();
      if (!copy_.IgnoreErrors) throw;
      result_ = false;
    }
  }

  void CancelDest() {
    try {
      dest_->Cancel();
    } catch (const std::exception&) {
      // Cancelling an insert only drops its buffer; nothing was written.
    }
  }

  // Moves to the record numbered recordNo_; false when no record is left to copy.
  bool MoveNext() {
    // A Next that reaches the end also returns true; the caller's Eof test then ends the loop.
    try {
      source_.Next();
      return true;
    } catch (const std::exception&) {
    }
    // After a failed Next the record is sought by number. If Next fails behind record 2, number 3
    // is tried, then 4, until one can be reached or count_ is passed.
    while (recordNo_ <= count_) {
      try {
        source_.SetRecNo(static_cast<int32_t>(recordNo_));
        return true;
      } catch (const std::exception&) {
        log_ += rtl::Format("Record #%d corrupted and skipped.", {recordNo_}) + kLineBreak;
        ++recordNo_;
      }
    }
    return false;
  }

  bool ReportProgress() {
    if (!copy_.Progress || count_ == 0) return true;
    // Subtracting 2 makes the first report follow record 1. With a step of 11 the next ones follow
    // records 12 and 23; a step of 101 is capped to 30, giving 31 and 61.
    if ((recordNo_ - 2) % std::min<int64_t>(step_, kMaxProgressInterval) != 0) return true;
    // For 200 records over 50 to 100, after record 51 the share is 51 * 50 / 200 = 12.75, reported
    // as 63.
    const double share = static_cast<double>(recordNo_ - 1) * (copy_.EndPercent - copy_.StartPercent) /
                         static_cast<double>(count_);
    copy_.Progress(source_, copy_.StartPercent + static_cast<int32_t>(std::nearbyint(share)), cont_);
    // The flag belongs to the caller and is not set here, so it has to be true beforehand unless
    // the handler sets it.
    if (cont_) return true;
    log_ += std::string("Terminated by User.") + kLineBreak;
    result_ = false;
    return false;
  }

  const TKMRRecordCopy& copy_;
  db::TDataSet& source_;
  db::TDataSet* dest_;
  std::string& log_;
  bool& cont_;
  bool result_ = true;
  int64_t recordNo_ = 1;
  int64_t count_ = 0;
  int64_t step_ = 1;
  // Parallel lists, one entry per source definition; nil marks a missing field.
  std::vector<db::TField*> from_, to_;
};

}  // namespace

bool CopyRecords(const TKMRRecordCopy& copy, std::string& log, bool& cont) {
  return TCopyRun(copy, log, cont).Run();
}
