// Helpers of the catalog tests (and of the storage peer): a session that a database object can
// attach, a password record, and a stand-in for the disk table that gives the catalog what it
// needs of a table: a catalog entry and a table-locks file with the database's slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/values/cursor/KMRBaseSession.h"

namespace storagetest {

class TestSession : public TKMRBaseSession {
 public:
  explicit TestSession(bool multiUser = false, bool exclusive = false) {
    MultiUser = multiUser;
    Exclusive = exclusive;
  }
  void Rollback() override { ++Rollbacks; }
  int32_t Rollbacks = 0;
};

TKMRPassword MakePassword(const std::string& text);

// Keeps the engine's retry counts but makes every storage sleep return at once, counting them
// and summing the milliseconds asked for, while the object lives.
class InstantSleeps {
 public:
  InstantSleeps();
  ~InstantSleeps();
  InstantSleeps(const InstantSleeps&) = delete;
  InstantSleeps& operator=(const InstantSleeps&) = delete;
  int64_t Count() const { return *count_; }
  int64_t Millis() const { return *millis_; }

 private:
  std::shared_ptr<int64_t> count_ = std::make_shared<int64_t>(0);
  std::shared_ptr<int64_t> millis_ = std::make_shared<int64_t>(0);
  std::function<void(int32_t)> previous_;
};

// Creates the table's locks file and its catalog entry inside the catalog lock, and commits the
// system session, as the disk table does. Answers the table id.
int32_t AddStandInTable(TKMRDiskDatabaseData& db, const std::string& name);

}  // namespace storagetest
