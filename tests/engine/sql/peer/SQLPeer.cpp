// A second process for the SQL tests, another user of one database file: it speaks the storage
// peer's line protocol (one command a line on standard input, one answer a line: "ok ...", or
// "err <native code>") and works through the components the program uses.
//   waits <tries> <sleep ms>               storage lock retries of this process
//   open <path> <password> [single]        database "BDID", multi-user (single-user with
//                                          "single"), silent
//   close
//   exec <statement>                       TKMRQuery.ExecSQL; answers "ok <rows affected>"
//   rows <select>                          "ok <row>;<row>;..." fields joined by "|"
//   start | commit | rollback              the database's transaction
//   tlock <table> <type> | tunlock <table> <type>   one try at a table lock ("ok 1|0")
//   rlock <table> <numero>                 edits the row of that numero: its record lock is held
//   runlock <table>                        cancels that edit, letting the lock go
//   crashat <k>                            the process is killed (SIGKILL) at its k-th file event
//   countevents                            counts file events from now; "events" answers the count
//   exit
// A "\n" inside a statement starts a new line of the query's text.
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/values/cursor/KMRCursor.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/storage/support/PeerLines.h"

namespace {

class SQLPeer {
 public:
  std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, a;
    in >> cmd;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::istringstream args(rest);
    if (cmd == "waits") {
      args >> StorageWaits().LockTries >> StorageWaits().LockSleepMs;
      return "ok";
    }
    if (cmd == "open") {
      std::string path, password, mode;
      args >> path >> password >> mode;
      database_ = std::make_unique<TKMRDatabase>();
      database_->SetName("BDID");
      database_->SetDatabaseName("BDID");
      database_->SetDatabaseFileName(path);
      database_->SetPassword(password);
      database_->SetMultiUser(mode != "single");
      database_->SetSilentMode(true);
      database_->SetSessionName("Default");
      database_->OpenConnection();
      return "ok";
    }
    if (cmd == "close") {
      tables_.clear();
      database_.reset();
      return "ok";
    }
    if (cmd == "exec" || cmd == "rows") return RunStatement(cmd == "exec", rest);
    if (cmd == "start") database_->StartTransaction();
    else if (cmd == "commit") database_->Commit();
    else if (cmd == "rollback") database_->Rollback();
    else if (cmd == "tlock" || cmd == "tunlock") {
      int type = 0;
      args >> a >> type;
      TKMRCursor* cursor = Table(a).Cursor();
      const bool r = cmd == "tlock" ? cursor->LockTable(static_cast<uint8_t>(type), 1, false, 20)
                                    : cursor->UnlockTable(static_cast<uint8_t>(type), false);
      return r ? "ok 1" : "ok 0";
    } else if (cmd == "rlock") {
      std::string numero;
      args >> a >> numero;
      TKMRTable& t = Table(a);
      if (!t.Locate("numero", rtl::OleVariant::FromString(numero), 0)) return "err 0 no such row";
      t.Edit();
    } else if (cmd == "runlock") {
      args >> a;
      Table(a).Cancel();
    } else if (cmd == "crashat") {
      int k = 0;
      args >> k;
      auto events = std::make_shared<int>(0);
      SetDatabaseFileObserver([events, k](TKMRFileEvent, int64_t, int64_t) {
        if (++*events >= k) kill(getpid(), SIGKILL);
      });
    } else if (cmd == "countevents") {
      events_ = 0;
      SetDatabaseFileObserver([this](TKMRFileEvent, int64_t, int64_t) { ++events_; });
    } else if (cmd == "events") {
      return "ok " + std::to_string(events_);
    } else {
      return "err 0 unknown command";
    }
    return "ok";
  }

 private:
  std::string RunStatement(bool exec, const std::string& text) {
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    query.SQL().Clear();
    for (size_t from = 0;;) {
      const size_t at = text.find("\\n", from);
      query.SQL().Add(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 2;
    }
    if (exec) {
      query.ExecSQL();
      return "ok " + std::to_string(query.RowsAffected());
    }
    query.Open();
    std::string out = "ok ";
    for (bool first = true; !query.Eof(); query.Next(), first = false) {
      if (!first) out += ";";
      for (int32_t i = 0; i < query.FieldCount(); ++i) out += (i ? "|" : "") + query.Fields()[i].AsString();
    }
    query.Close();
    return out;
  }
  TKMRTable& Table(const std::string& name) {
    auto& t = tables_[name];
    if (!t) {
      t = std::make_unique<TKMRTable>();
      t->SetDatabaseName("BDID");
      t->SetTableName(name);
      t->Open();
    }
    return *t;
  }

  std::unique_ptr<TKMRDatabase> database_;
  std::map<std::string, std::unique_ptr<TKMRTable>> tables_;
  int events_ = 0;
};

}  // namespace

int main() {
  KMRMainStart();
  {
    SQLPeer peer;
    storagetest::ServePeerLines([&](const std::string& line) { return peer.Run(line); });
  }
  KMRMainEnd();
  return 0;
}
