#include "engine/sql/components/KMRDatabaseCopier.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRStoredTableCopy.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/variant/KMRUniqueName.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/EngineDialogs.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "platform/rtl/Format.h"

namespace {

// The most memory the new file's page cache may take while the copy runs.
constexpr int64_t kCopyCacheBytes = int64_t{64} << 20;
// The source's page cache while it is copied: its pages are read once, in order (in runs read
// ahead), so a small cache serves as well as a large one and keeps reusing its page buffers
// instead of touching new memory for every page read.
constexpr int32_t kSourceCachePages = 1000;

constexpr const char* kNoFreeSpace =
    "There is not enough free space on drive to perform required operation with the database file.";

// Restores a setting of the source component on every path.
template <typename T>
class TSettingScope {
 public:
  TSettingScope(T (TKMRDatabase::*get)() const, void (TKMRDatabase::*set)(T), TKMRDatabase& db)
      : db_(db), set_(set), saved_((db.*get)()) {}
  ~TSettingScope() { (db_.*set_)(saved_); }
  TSettingScope(const TSettingScope&) = delete;
  TSettingScope& operator=(const TSettingScope&) = delete;

 private:
  TKMRDatabase& db_;
  void (TKMRDatabase::*set_)(T);
  T saved_;
};

TKMRDatabaseCopier::TTableLister& TableLister() {
  static TKMRDatabaseCopier::TTableLister lister;
  return lister;
}

// Sets the source session's file flag (record pages are read whatever their owner) for the
// length of the copy and clears it again, also when the copy fails.
class TIgnorePageOwnerScope {
 public:
  explicit TIgnorePageOwnerScope(TKMRDatabase& source) : session_(source.EngineSession()) {
    if (session_) session_->SetFileFlag(true);
  }
  ~TIgnorePageOwnerScope() {
    if (session_) session_->SetFileFlag(false);
  }
  TIgnorePageOwnerScope(const TIgnorePageOwnerScope&) = delete;
  TIgnorePageOwnerScope& operator=(const TIgnorePageOwnerScope&) = delete;

 private:
  TKMRLocalSession* session_;
};

}  // namespace

void TKMRDatabaseCopier::SetTableListerForTests(TTableLister lister) { TableLister() = std::move(lister); }

void TKMRDatabaseCopier::Before() {
  {
    const TKMRDatabase::TNotifyEvent& event = repair_ ? source_.BeforeRepair : source_.BeforeCompact;
    if (event) {
      event(source_);
      return;
    }
  }
  const db::TEngineDialogs& dialogs = db::EngineDialogs();
  if (source_.SilentMode() || !dialogs.MakeWaitWindow) return;
  source_.WaitWindow = dialogs.MakeWaitWindow();
  if (!source_.WaitWindow) return;
  source_.WaitWindow->SetPosition(0);
  source_.WaitWindow->Start(repair_ ? "Repairing Database..." : "Compacting Database...");
}

void TKMRDatabaseCopier::Progress(int32_t percent, bool& cont) {
  const TKMRDatabase::TKMRProgressEvent& event = repair_ ? source_.OnRepairProgress : source_.OnCompactProgress;
  if (event) {
    event(source_, percent, cont);
    return;
  }
  if (!source_.WaitWindow) return;
  source_.WaitWindow->SetPosition(percent);
  cont = !source_.WaitWindow->Aborted();
}

void TKMRDatabaseCopier::After() {
  const TKMRDatabase::TNotifyEvent& event = repair_ ? source_.AfterRepair : source_.AfterCompact;
  if (event) {
    event(source_);
    return;
  }
  if (!source_.WaitWindow) return;
  std::unique_ptr<db::TWaitProgress> window = std::move(source_.WaitWindow);
  window->Finish();
}

bool TKMRDatabaseCopier::CopyTables(TKMRDatabase& target, const std::string& newFileName, std::string& log) {
  std::vector<std::string> names;
  if (TableLister())
    TableLister()(source_, names);
  else
    source_.GetTableNamesStrict(names);
  // A compaction makes its tables in the new file's system session and writes them all with one
  // commit at the end (or one each time they fill kCopyCacheBytes): the file means nothing before
  // it is whole and flushed under its name.
  TKMRNewFileTables made(target);
  bool cont = true;
  const int32_t n = static_cast<int32_t>(names.size());
  for (int32_t i = 0; i < n && cont; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    try {
      TKMRTable table;
      table.SetTableName(name);
      table.SetDatabaseName(source_.DatabaseName());
      table.SetSessionName(source_.SessionName());
      // A repair opens the table once to repair what the open can (CopyTable opens it anyway).
      if (repair_) {
        table.OpenForRepair();
        table.Open();
        table.Close();
      }
      table.OnCopyProgress = [this](db::TDataSet&, int32_t percent, bool& goOn) { Progress(percent, goOn); };
      table.BeforeCopy = [](db::TDataSet&) {};
      table.AfterCopy = [](db::TDataSet&) {};
      const int32_t start = i * 100 / n;
      const int32_t end = (i + 1) * 100 / n;
      if (repair_)
        table.CopyTable(name, log, cont, newFileName, source_.Password(), true, false, true, start, end);
      else
        table.CopyTableIntoNewFile(target, log, cont, start, end);
      made.CommitBeyond(kCopyCacheBytes);
    } catch (const std::exception& e) {
      const std::string text =
          rtl::Format("Problem occured while copying table '%s': '%s'", {name, std::string(e.what())});
      log += text;
      if (!repair_) throw EKMRException(20199, text);
    }
  }
  if (!cont) return false;
  made.Commit();
  bool last = true;
  Progress(100, last);
  return true;
}

void TKMRDatabaseCopier::CheckNotInUse(const std::string& fileName) {
  os::File probe;
  if (!probe.Open(fileName, os::FileAccess::Read, os::FileShare::None, os::FileCreation::OpenExisting) &&
      probe.LastError() == EBUSY)
    RaiseKMR(kCopyInUseCode, "Database file '%s' is in use by another program and cannot be copied now", {fileName});
}

bool TKMRDatabaseCopier::Run(const std::string& newFileName, std::string& log, bool replaceSource) {
  source_.BindSession(true);
  if (source_.Connected()) db::DatabaseError(kKMRDatabaseOpen, &source_);
  const std::string sourceFile = source_.DatabaseFileName();
  if (os::CanonicalPath(newFileName) == os::CanonicalPath(sourceFile))
    RaiseKMR(kCopySelfTargetCode, "Cannot copy database file '%s' into itself", {sourceFile});
  // A file without write permission opens read-only, which looks like a file another program
  // holds: it is refused here with its own reason, before anything is created.
  if (replaceSource && !repair_ && os::IsReadOnlyFile(sourceFile))
    RaiseKMR(kCopyReadOnlyCode, "Database file '%s' is read-only and cannot be replaced by its compacted copy",
             {sourceFile});
  log.clear();
  TSettingScope<bool> exclusive(&TKMRDatabase::Exclusive, &TKMRDatabase::SetExclusive, source_);
  TSettingScope<bool> silent(&TKMRDatabase::SilentMode, &TKMRDatabase::SetSilentMode, source_);
  Before();
  struct AfterScope {
    TKMRDatabaseCopier& copier;
    ~AfterScope() {
      try {
        copier.After();
      } catch (...) {
        // The window's end cannot change the copy's outcome.
      }
    }
  } after{*this};

  // Free space: the copy is at most as large as the source.
  std::error_code error;
  const auto sourceSize = std::filesystem::file_size(sourceFile, error);
  const int64_t freeBytes = os::FreeDiskSpace(newFileName);
  if (!error && freeBytes >= 0 && static_cast<int64_t>(sourceSize) > freeBytes) throw EKMRException(20303, kNoFreeSpace);

  bool created = false;
  bool result = false;
  auto removeNew = [&] {
    if (created) os::RemoveFileDurably(newFileName);
  };
  try {
    {
      TKMRDatabase target;
      target.SetDatabaseFileName(newFileName);
      target.SetDatabaseName(MakeUniqueName("TempDatabase"));
      target.SetSessionName(source_.SessionName());
      target.SetPassword(source_.Password());
      target.SetCryptoAlgorithm(source_.CryptoAlgorithm());
      target.SetPageSize(source_.PageSize());
      target.SetExtentSize(source_.ExtentSize());
      target.SetMaxConnections(source_.MaxConnections());
      target.SetSilentMode(true);
      try {
        created = true;
        // A copy that replaces the source is not flushed yet: it means nothing until
        // ReplaceFileDurably flushes it and gives it the source's name (a failure removes it).
        if (replaceSource)
          target.CreateUnflushedDatabase();
        else
          target.CreateDatabase();
        target.OpenConnection();
      } catch (const std::exception& e) {
        const std::string text = rtl::Format("Create database error: '%s'", {std::string(e.what())});
        log += text;
        if (!repair_) throw EKMRException(30449, text);
        removeNew();
        return false;
      }

      // The new file is not under its final name until the end: its commits need no journal and
      // no flush (ReplaceFileDurably flushes it once before the rename).
      // Its pages stay cached up to the source's size (within kCopyCacheBytes): the indexes,
      // built after the records, read them back from memory instead of from the file.
      if (auto* disk = dynamic_cast<TKMRDiskDatabaseData*>(target.EngineSession()->DatabaseData()))
        if (TKMRDiskPageManager* pages = disk->DiskPageManager.get()) {
          pages->Journaled = false;
          if (!error && pages->PageSize > 0) {
            const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(sourceSize), kCopyCacheBytes) / pages->PageSize;
            pages->CacheCapacity = static_cast<int32_t>(std::max<int64_t>(pages->CacheCapacity, wanted));
          }
        }

      CheckNotInUse(sourceFile);
      source_.SetExclusive(true);
      source_.SetSilentMode(true);
      source_.OpenConnection();
      struct CloseSource {
        TKMRDatabase& db;
        ~CloseSource() {
          try {
            db.CloseConnection();
          } catch (...) {
            // Closing a source that was only read cannot lose anything.
          }
        }
      } closeSource{source_};
      // Another program that took the file in between makes the open fall back to a shared
      // read-only one. (A repair also copies a file that opens read-only for its damage.)
      if (source_.ReadOnly() && !repair_)
        RaiseKMR(kCopyInUseCode, "Database file '%s' is in use by another program and cannot be copied now",
                 {sourceFile});
      if (auto* disk = dynamic_cast<TKMRDiskDatabaseData*>(source_.EngineSession()->DatabaseData()))
        if (TKMRDiskPageManager* pages = disk->DiskPageManager.get())
          pages->CacheCapacity = std::min(pages->CacheCapacity, kSourceCachePages);

      bool copied = false;
      {
        TIgnorePageOwnerScope ignoreOwner(source_);
        copied = CopyTables(target, newFileName, log);
      }
      // The free pages at the end go while the file is still without journal: no flush of its
      // own, no second open.
      if (copied) target.EngineSession()->TruncateFreeTail();
      target.CloseConnection();
      if (copied) result = repair_ || log.empty();
      if (result && replaceSource) {
        if (const int e = os::ReplaceFileDurably(newFileName, sourceFile))
          RaiseKMR(kCopyReplaceCode, "Cannot replace the database file '%s': %s", {sourceFile, os::ErrorText(e)});
        created = false;
      }
    }
  } catch (...) {
    removeNew();
    throw;
  }
  if (!result) removeNew();
  return result;
}
