/*
 * Supports component tests by swapping the engine's dialogs for scripted ones, building database
 * components on a given file, and turning exceptions into values a test can compare. The dialog
 * callbacks share the queues and the record of a ScriptedDialogs object: each prompt is recorded
 * first, then takes the front answer of its queue. The database helpers build on MakeDatabase,
 * which only sets properties; opening or creating the file is a separate step.
 */
#include "tests/engine/sql/components/support/ComponentTestSupport.h"

#include <fstream>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/storage/file/KMRFileHeader.h"

namespace comptest {

// The current dialogs are copied before they are replaced, so the destructor can put them back.
// The installed callbacks capture this object, so they must not be called after it is gone.
ScriptedDialogs::ScriptedDialogs() : saved_(db::EngineDialogs()) {
  db::TEngineDialogs dialogs;
  // Returns an empty pointer, so there is no wait window, and nothing is recorded in ShownWindows.
  dialogs.MakeWaitWindow = [] { return std::unique_ptr<db::TWaitProgress>(); };
  dialogs.AskPassword = [this](const std::string& name, std::string& password) {
    ShownWindows.push_back({"password", name});
    if (Passwords.empty()) {
      ADD_FAILURE() << "unscripted password prompt";
      return false;
    }
    const std::string answer = Passwords.front();
    Passwords.pop_front();
    // A cancelled prompt still uses up its scripted answer, but leaves the caller's password
    // unchanged.
    if (answer == "<cancel>") return false;
    password = answer;
    return true;
  };
  dialogs.ShowMessage = [this](db::TEngineMessageKind kind, const std::string& text) {
    switch (kind) {
      case db::TEngineMessageKind::Information: ShownWindows.push_back({"information", text}); return true;
      case db::TEngineMessageKind::Warning: ShownWindows.push_back({"warning", text}); return true;
      case db::TEngineMessageKind::Confirmation: break;
    }
    ShownWindows.push_back({"confirmation", text});
    if (Confirmations.empty()) {
      ADD_FAILURE() << "unscripted question: " << text;
      return false;
    }
    const bool answer = Confirmations.front();
    Confirmations.pop_front();
    return answer;
  };
  db::SetEngineDialogs(std::move(dialogs));
}

ScriptedDialogs::~ScriptedDialogs() { db::SetEngineDialogs(saved_); }

std::unique_ptr<TKMRDatabase> ComponentTest::MakeDatabase(const std::string& path, const std::string& password,
                                                          const std::string& name) {
  auto database = std::make_unique<TKMRDatabase>();
  database->SetName(name);
  database->SetDatabaseName(name);
  database->SetDatabaseFileName(path);
  database->SetPassword(password);
  database->SetMultiUser(false);
  database->SetExclusive(false);
  database->SetMaxConnections(100);
  database->SetSessionName("Default");
  return database;
}

std::unique_ptr<TKMRDatabase> ComponentTest::OpenSharedDatabase(const std::string& path, const std::string& password,
                                                                const std::string& name) {
  std::unique_ptr<TKMRDatabase> database = MakeDatabase(path, password, name);
  database->SetMultiUser(true);
  database->SetSilentMode(true);
  database->OpenConnection();
  return database;
}

void ComponentTest::CreateFile(const std::string& path, const std::string& password) {
  auto database = MakeDatabase(path, password, "Creator");
  database->SetCryptoAlgorithm(1);
  database->CreateDatabase();
}

// Only EKMRException is turned into a code; other exceptions pass through to the test. When
// nothing is thrown, message keeps its old content.
int32_t NativeErrorOf(const std::function<void()>& f, std::string* message) {
  try {
    f();
  } catch (const EKMRException& e) {
    if (message != nullptr) *message = e.what();
    return e.NativeError();
  }
  return 0;
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void PatchHeader(const std::string& path, uint8_t state, double version) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t bytes[kDatabaseHeaderSize];
  file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  TKMRDatabaseHeader header;
  header.Load(bytes);
  header.State = state;
  header.Version = version;
  header.Store(bytes);
  // Reading moved the file position past the header, so go back to overwrite it in place. A seek
  // is also required when a stream changes from reading to writing.
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace comptest
