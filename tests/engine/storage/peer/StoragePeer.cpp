// A second process for the storage tests, driven line by line over its standard input; every
// command answers one line on standard output ("ok ...", or "err <native code>").
//   waits <tries> <sleep ms>            lock retries of this process
//   create <path> <password|-> <cipher>
//   open <path> <password|-> <exclusive 0|1>
//   lockheader | unlockheader           the header lock byte ("ok 1" granted, "ok 0" refused)
//   lockbyte <offset> | unlockbyte <offset>
//   add <value>                         a new page filled with value; answers its number
//   write <page> <value>                fills an existing page with value
//   free <page>                         releases a page (freed at the commit)
//   commit
//   crashafter <k>                      the process ends at once after its k-th file write
//   crashatevent <k>                    ... after its k-th file event of any kind (write, flush,
//                                       size change, removal, rename, folder flush)
//   exit
// Catalog commands (one database object and one session of this process):
//   db.create <path> <password|-> <slots>
//   db.connect <path> <password|-> <multi 0|1> <exclusive 0|1>   answers "ok <SessionID> <ReadOnly 0|1>"
//   db.disconnect
//   db.add <name> | db.delete <name> | db.rename <old> <new>     catalog changes (stand-in tables)
//   db.addmany <prefix> <n>                                       adds <prefix>0 .. <prefix>n-1
//   db.names                                                      "ok <name>,<name>,..."
//   db.locktables | db.unlocktables                               the catalog lock
//   db.tlock <name> <type> | db.tunlock <name> <type>             one try at a table lock ("ok 1|0")
//   db.rlock <name> <page> <slot>                                 one try at a record lock
// Disk table commands (a table of DiskTableDriver's shape):
//   db.tcreate <name> | db.topen <name>
//   db.tinsert <k> <name> <blob size> | db.tupdate <k> <name> <blob size> | db.tdelete <k>
//   db.tcontents                                                  "ok <k>:<name>:<blob size>;..."
//   db.topenx <name> | db.tclose | db.tempty                      exclusive open, close, empty
//   db.trenamefield <old> <new>                                   a field renamed in the metadata
//   db.tkeys                                                      "ok <k>,<k>,..." read under read locks
//   db.ttlock <type> | db.ttunlock <type>                         one try at the table's lock ("ok 1|0")
//   db.trlock <k> | db.trunlock <k>                               one try at the record lock of key k
// Session and cursor commands:
//   cur.digest <path> <password|-> <cipher> <table>   "ok <records> <hash>" of storagetest::TableDigest
//   cur.workload <path> <password|-> <cipher>         storagetest::RunWorkload
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/CursorWorkload.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/file/KMRRetry.h"
#include "platform/os/DurableReplace.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/PeerLines.h"

namespace {

// Crash tests of the journal:
//   crashat <k> <prefix>   the process ends at its k-th file event from now (a write, flush or
//                          size change of a database file or journal, a journal's removal or the
//                          flush of its folder). prefix -2: killed, every write reached the file;
//                          -1: the power fails, the writes since each file's last flush are
//                          lost; n >= 0: as -1, but the newest write keeps its first n bytes
//   holdat <k>             at its k-th file event from now the process answers "held" and waits
//                          for a line before it goes on
//   recovered              "ok 1" when the last open played a journal back, else "ok 0"
std::string RunCrashCommand(std::unique_ptr<TKMRDiskPageManager>& pm, const std::string& cmd, std::istringstream& in) {
  if (cmd == "crashat") {
    int k = 0;
    int64_t prefix = -2;
    in >> k >> prefix;
    if (prefix >= -1) SetPowerLossRecording(true);
    auto events = std::make_shared<int>(0);
    SetDatabaseFileObserver([events, k, prefix](TKMRFileEvent, int64_t, int64_t) {
      if (++*events < k) return;
      if (prefix >= -1) SimulatePowerLoss(prefix);
      _exit(9);
    });
    return "ok";
  }
  if (cmd == "holdat") {
    int k = 0;
    in >> k;
    auto events = std::make_shared<int>(0);
    SetDatabaseFileObserver([events, k](TKMRFileEvent, int64_t, int64_t) {
      if (++*events != k) return;
      std::cout << "held" << std::endl;
      std::string line;
      std::getline(std::cin, line);
    });
    return "ok";
  }
  if (cmd == "recovered") return pm->RecoveredAtOpen ? "ok 1" : "ok 0";
  return "err 0 unknown command";
}

std::string Run(std::unique_ptr<TKMRDiskPageManager>& pm, const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "waits") {
    in >> StorageWaits().LockTries >> StorageWaits().LockSleepMs;
    return "ok";
  }
  if (cmd == "create" || cmd == "open") {
    std::string path, password;
    int extra = 0;
    in >> path >> password >> extra;
    TKMRPassword pwd;
    pwd.Password = password == "-" ? "" : password;
    pm = std::make_unique<TKMRDiskPageManager>();
    if (cmd == "create") {
      pwd.CryptoAlgorithm = static_cast<uint8_t>(extra);
      pm->CreateDatabaseFile(path, pwd, 8, 4096);
      return "ok";
    }
    bool readOnly = false, needsRepair = false, multiUser = false;
    pm->OpenDatabaseFile(path, pwd, readOnly, needsRepair, extra != 0, multiUser);
    return std::string("ok ") + (needsRepair ? "1" : "0");
  }
  if (cmd == "lockheader") return pm->LockHeader() ? "ok 1" : "ok 0";
  if (cmd == "unlockheader") return pm->UnlockHeader() ? "ok 1" : "ok 0";
  if (cmd == "lockbyte" || cmd == "unlockbyte") {
    int64_t offset = 0;
    in >> offset;
    bool r = cmd == "lockbyte" ? pm->File->LockByte(1, offset) : pm->File->UnlockByte(1, offset);
    return r ? "ok 1" : "ok 0";
  }
  if (cmd == "add") {
    int value = 0;
    in >> value;
    TKMRPage* p = pm->AddPage(0, ptTableRecord);
    std::memset(p->GetData(), value, pm->PageDataSize);
    int32_t n = p->PageNo;
    pm->PutPage(p);
    return "ok " + std::to_string(n);
  }
  if (cmd == "write") {
    int page = 0, value = 0;
    in >> page >> value;
    TKMRPage* p = pm->GetPage(0, page, false, ptTableRecord);
    std::memset(p->GetData(), value, pm->PageDataSize);
    p->IsDirty = true;
    pm->PutPage(p);
    return "ok";
  }
  if (cmd == "free") {
    int page = 0;
    in >> page;
    pm->FreePage(0, page);
    return "ok";
  }
  if (cmd == "commit") {
    pm->Commit(0);
    return "ok";
  }
  if (cmd == "crashafter") {
    int k = 0;
    in >> k;
    auto writes = std::make_shared<int>(0);
    SetDatabaseFileObserver([writes, k](TKMRFileEvent event, int64_t, int64_t) {
      if (event == TKMRFileEvent::Write && ++*writes >= k) _exit(9);
    });
    return "ok";
  }
  if (cmd == "crashatevent") {
    int k = 0;
    in >> k;
    auto events = std::make_shared<int>(0);
    SetDatabaseFileObserver([events, k](TKMRFileEvent, int64_t, int64_t) {
      if (++*events >= k) _exit(9);
    });
    os::SetReplaceObserver([events, k](os::ReplaceEvent, const std::string&) {
      if (++*events >= k) _exit(9);
    });
    return "ok";
  }
  return RunCrashCommand(pm, cmd, in);
}

// ---- catalog commands ----

struct CatalogPeer {
  std::unique_ptr<TKMRDiskDatabaseData> db;
  std::unique_ptr<storagetest::TestSession> session;
  std::map<std::string, std::unique_ptr<TKMRTableLocksFile>> locks;
  std::unique_ptr<storagetest::DiskTableDriver> table;

  TKMRTableLocksFile& LocksOf(const std::string& name) {
    auto& f = locks[name];
    if (!f) {
      f = std::make_unique<TKMRTableLocksFile>(db->DiskPageManager.get());
      f->OpenFile(db->FindTableEntry(name).TableLocksStart);
    }
    return *f;
  }

  std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, path, password, a, b;
    in >> cmd;
    if (cmd == "db.create") {
      int slots = 0;
      in >> path >> password >> slots;
      TKMRDiskDatabaseData fresh(path, storagetest::MakePassword(password == "-" ? "" : password), slots);
      fresh.CreateDatabase();
      return "ok";
    }
    if (cmd == "db.connect") {
      int multi = 0, exclusive = 0;
      in >> path >> password >> multi >> exclusive;
      db = std::make_unique<TKMRDiskDatabaseData>(path, storagetest::MakePassword(password == "-" ? "" : password));
      session = std::make_unique<storagetest::TestSession>(multi != 0, exclusive != 0);
      db->ConnectSession(*session);
      return "ok " + std::to_string(session->SessionID) + (db->ReadOnly ? " 1" : " 0");
    }
    // Disk table commands: one table of the driver's shape at a time.
    if (cmd == "db.tcreate" || cmd == "db.topen") {
      in >> a;
      if (!table) table = std::make_unique<storagetest::DiskTableDriver>(*db, *session);
      if (cmd == "db.tcreate") table->Create(a);
      else table->Open(a);
      return "ok";
    }
    if (cmd == "db.tinsert" || cmd == "db.tupdate") {
      int k = 0, size = 0;
      in >> k >> a >> size;
      const bool done = cmd == "db.tinsert" ? table->Insert(k, a, size) : table->Update(k, a, size);
      return done ? "ok" : "err 0";
    }
    if (cmd == "db.tdelete") {
      int k = 0;
      in >> k;
      return table->Delete(k) ? "ok" : "err 0";
    }
    if (cmd == "db.tcontents") return "ok " + table->Contents();
    if (cmd == "db.topenx") {
      in >> a;
      if (!table) table = std::make_unique<storagetest::DiskTableDriver>(*db, *session);
      table->Open(a, true);
      return "ok";
    }
    if (cmd == "db.tclose") {
      table->Close();
      return "ok";
    }
    if (cmd == "db.trenamefield") {
      in >> a >> b;
      table->Table->RenameField(a, b);
      return "ok";
    }
    if (cmd == "db.tempty") {
      table->Table->EmptyTable(table->Cursor());
      return "ok";
    }
    if (cmd == "db.tkeys") {
      std::string out = "ok ";
      for (int32_t k : table->Keys()) out += (out.size() > 3 ? "," : "") + std::to_string(k);
      return out;
    }
    if (cmd == "db.ttlock" || cmd == "db.ttunlock") {
      int type = 0;
      in >> type;
      const auto t = static_cast<TKMRTableLockType>(type);
      const bool r = cmd == "db.ttlock" ? table->Table->LockTable(session->SessionID, t, 1, 0, true)
                                        : table->Table->UnlockTable(session->SessionID, t, false);
      return r ? "ok 1" : "ok 0";
    }
    if (cmd == "db.trlock" || cmd == "db.trunlock") {
      int k = 0;
      in >> k;
      const TKMRRecordID id = table->Find(k);
      const bool r = cmd == "db.trlock" ? table->Table->LockRecord(session->SessionID, id, 1, 0)
                                        : table->Table->UnlockRecord(session->SessionID, id);
      return r ? "ok 1" : "ok 0";
    }
    if (cmd == "db.disconnect") {
      table.reset();
      locks.clear();
      db->DisconnectSession(*session);
      db.reset();
      return "ok";
    }
    if (cmd == "db.add") {
      in >> a;
      storagetest::AddStandInTable(*db, a);
      return "ok";
    }
    if (cmd == "db.addmany") {
      int n = 0;
      in >> a >> n;
      for (int i = 0; i < n; ++i) storagetest::AddStandInTable(*db, a + std::to_string(i));
      return "ok";
    }
    if (cmd == "db.delete") {
      in >> a;
      db->DeleteTableEntry(a);
      return "ok";
    }
    if (cmd == "db.rename") {
      in >> a >> b;
      db->RenameTableEntry(a, b);
      return "ok";
    }
    if (cmd == "db.names") {
      std::vector<std::string> names;
      db->GetTableNames(names);
      std::string out = "ok ";
      for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
      return out;
    }
    if (cmd == "db.locktables") return db->LockTables() ? "ok 1" : "ok 0";
    if (cmd == "db.unlocktables") return db->UnlockTables() ? "ok 1" : "ok 0";
    if (cmd == "db.tlock" || cmd == "db.tunlock") {
      int type = 0;
      in >> a >> type;
      auto t = static_cast<TKMRTableLockType>(type);
      bool r = cmd == "db.tlock" ? db->TableLockManager->LockTable(session->SessionID, t, LocksOf(a), 1, 0, false, false)
                                 : db->TableLockManager->UnlockTable(session->SessionID, t, LocksOf(a), false, false);
      return r ? "ok 1" : "ok 0";
    }
    if (cmd == "db.rlock") {
      int page = 0, slot = 0;
      in >> a >> page >> slot;
      TKMRRecordLockID id{page, static_cast<uint16_t>(slot)};
      return db->TableLockManager->LockRecord(session->SessionID, LocksOf(a), id, 1, 0) ? "ok 1" : "ok 0";
    }
    return "err 0 unknown command";
  }
};

// ---- session and cursor commands ----

std::string RunCursorCommand(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, path, password, table;
  int cipher = 0;
  in >> cmd >> path >> password >> cipher >> table;
  if (cmd != "cur.digest" && cmd != "cur.workload") return "err 0 unknown command";
  TKMRLocalSession session;
  session.DatabaseName = "peer";
  session.DatabaseFileName = path;
  session.Password.Password = password == "-" ? "" : password;
  session.Password.CryptoAlgorithm = static_cast<TKMRCryptoAlgorithm>(cipher);
  session.SetConnected(true);
  if (cmd == "cur.workload") {
    storagetest::RunWorkload(session);
    return "ok";
  }
  return "ok " + storagetest::TableDigest(session, table);
}

}  // namespace

int main() {
  CatalogPeer catalog;
  std::unique_ptr<TKMRDiskPageManager> pm;
  storagetest::ServePeerLines([&](const std::string& line) {
    if (line.rfind("cur.", 0) == 0) return RunCursorCommand(line);
    return line.rfind("db.", 0) == 0 ? catalog.Run(line) : Run(pm, line);
  });
  return 0;
}
