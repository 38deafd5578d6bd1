// TKMRDatabaseCopier: compaction, repair and conversion of a database file by copying. A new
// file is created beside the old one with the same password, cipher, page size and pages per
// extent, and every table is copied into it table by table, record by record (CopyTable). The
// old file is never written to.
//
// Promises:
//   - The source is opened exclusively for the whole copy and stays so until the new file has
//     taken its name; a source that another program holds (the open falls back to a read-only
//     shared connection) is refused and left byte for byte as it was.
//   - The file name holds the old file or the complete new one at every moment: the new file
//     is flushed and renamed over the old name (os::ReplaceFileDurably), never deleted first.
//     A failure raises and keeps the old file; the new file is removed.
//   - Tables are listed strictly: a catalog that cannot be read aborts the copy.
//   - While the source is read its engine session accepts record pages whatever their owner
//     (the file flag), so that a page with a damaged header is still copied; the flag is
//     cleared again before the source closes.
//   - A repair first copies the original file to "<file>.bak" (flushed; the log names it), as
//     the repair open may rewrite the old file and the copy replaces it even when tables failed.
//   - A copy into the source file itself is refused.
//   - A compaction or conversion in place of a file without write permission is refused
//     (kCopyReadOnlyCode) before anything is created; a repair still replaces it.
// Errors: EKMRException 20303 (not enough free space; nothing created), 30449 (the new file
// cannot be created), 20199 (a table cannot be copied, compaction only), kCopyInUseCode,
// kCopyReadOnlyCode, kCopySelfTargetCode, kCopyReplaceCode, kCopyBackupCode; those of the source's open.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TKMRDatabase;

class TKMRDatabaseCopier {
 public:
  TKMRDatabaseCopier(TKMRDatabase& source, bool repair) : source_(source), repair_(repair) {}

  // Copies the closed source database into newFileName. With replaceSource, a successful copy
  // then takes the source file's name. Answers false when the user aborted, or (without the
  // repair flag) when something was logged; the new file is then removed.
  bool Run(const std::string& newFileName, std::string& log, bool replaceSource);

  // Raises kCopyInUseCode when another program holds the file open (its share mode refuses an
  // open without sharing).
  static void CheckNotInUse(const std::string& fileName);

  // Test seam: when set, lists the source's tables in place of TKMRDatabase::GetTableNamesStrict
  // (a test makes the catalog read fail through it). Nil restores the real listing.
  using TTableLister = std::function<void(TKMRDatabase& source, std::vector<std::string>& names)>;
  static void SetTableListerForTests(TTableLister lister);

 private:
  // Copies every table of the source into target, the open component of newFileName.
  bool CopyTables(TKMRDatabase& target, const std::string& newFileName, std::string& log);
  void Before();
  void Progress(int32_t percent, bool& cont);
  void After();

  TKMRDatabase& source_;
  bool repair_;
};
