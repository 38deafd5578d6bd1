// Helpers of the component tests: the component layer started for a test, a temporary folder,
// the engine's windows scripted (every question answered from a script, every window shown
// recorded), a fresh encrypted database file, and the native code of an engine error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/components/KMRMain.h"
#include "platform/data/EngineDialogs.h"
#include "tests/platform/rtl/support/ScratchDir.h"

class TKMRDatabase;

namespace comptest {

// Installs scripted windows for its lifetime and puts the previous ones back afterwards.
class ScriptedDialogs {
 public:
  struct Shown {
    std::string kind;  // "information", "confirmation", "warning", "password"
    std::string text;
  };

  ScriptedDialogs();
  ~ScriptedDialogs();

  // Answers of the confirmations (Yes true) and the password prompts (nullopt-like: cancel when
  // the text is "<cancel>"), used in order; an unscripted question fails the test.
  std::deque<bool> Confirmations;
  std::deque<std::string> Passwords;
  std::vector<Shown> ShownWindows;

 private:
  db::TEngineDialogs saved_;
};

// The component layer from SetUp to TearDown, with a temporary folder.
class ComponentTest : public testing::Test {
 protected:
  void SetUp() override { KMRMainStart(); }
  void TearDown() override { KMRMainEnd(); }

  std::string FilePath(const std::string& name = "datos.KMR") const { return dir_.File(name); }

  // A database component of the data module's shape on path (not opened).
  static std::unique_ptr<TKMRDatabase> MakeDatabase(const std::string& path, const std::string& password = "secreto",
                                                    const std::string& name = "BDID");
  // The same, opened multi-user and silent, as a program sharing the file with others opens it.
  static std::unique_ptr<TKMRDatabase> OpenSharedDatabase(const std::string& path,
                                                          const std::string& password = "secreto",
                                                          const std::string& name = "BDID");
  // An empty encrypted database file.
  static void CreateFile(const std::string& path, const std::string& password = "secreto");

  testsupport::ScratchDir dir_{"quorvel-components-"};
};

// Runs f and answers the native code of the EKMRException it raised, 0 when none; the message
// goes to message when given.
int32_t NativeErrorOf(const std::function<void()>& f, std::string* message = nullptr);
// Runs f and answers the message of the exception it raised ("" when none).
std::string MessageOf(const std::function<void()>& f);

// Rewrites the state byte and version of a database file's header.
void PatchHeader(const std::string& path, uint8_t state, double version);

}  // namespace comptest
