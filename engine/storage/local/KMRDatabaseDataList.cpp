/*
 * Keeps the process's list of database objects and installs the functions that make their table
 * objects. The constructor sets those functions first, then Restart makes and lists the two
 * process-wide databases. Shutdown empties the list and frees both, after which Restart can make
 * them anew.
 */
#include "engine/storage/local/KMRDatabaseDataList.h"

#include <algorithm>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/storage/memory/KMRMemoryTableData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRDatabaseDataList::TKMRDatabaseDataList() {
  // Every database kind makes its table objects here.
  if (!TKMRDiskDatabaseData::DiskTableFactory()) {
    // Reached only when no disk factory is set, so one installed earlier stays; the two factories
    // below are replaced regardless.
    TKMRDiskDatabaseData::DiskTableFactory() = [](TKMRDiskDatabaseData& database, TKMRCursor&) {
      return new TKMRDiskTableData(&database);
    };
  }
  TKMRMemoryDatabaseData::MemoryTableFactory() = [](TKMRProcessDatabaseData& database, TKMRCursor&) {
    return new TKMRMemoryTableData(&database);
  };
  TKMRTemporaryDatabaseData::TemporaryTableFactory() = [](TKMRProcessDatabaseData& database, TKMRCursor& cursor) {
    return new TKMRTemporaryTableData(&database, cursor.MemoryOnly != 0);
  };
  Restart();
}

TKMRDatabaseDataList::~TKMRDatabaseDataList() { Shutdown(); }

void TKMRDatabaseDataList::Add(TKMRDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  items_.push_back(database);
}

void TKMRDatabaseDataList::Remove(TKMRDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = std::find(items_.begin(), items_.end(), database);
  // An object that is not listed, for instance because Shutdown has emptied the list, is ignored.
  if (it != items_.end()) items_.erase(it);
}

void TKMRDatabaseDataList::Shutdown() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Cleared before the two databases are freed, so the list is not left pointing at them.
  items_.clear();
  memory_.reset();
  temporary_.reset();
}

void TKMRDatabaseDataList::Restart() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Each database is tested separately, so a call while both exist adds no second entry.
  if (!memory_) {
    memory_ = std::make_unique<TKMRMemoryDatabaseData>();
    items_.push_back(memory_.get());
  }
  if (!temporary_) {
    temporary_ = std::make_unique<TKMRTemporaryDatabaseData>();
    items_.push_back(temporary_.get());
  }
}

TKMRDatabaseDataList& DatabaseDataList() {
  // Never destroyed: sessions and tables freed while the process ends still find it.
  static auto* list = new TKMRDatabaseDataList();
  return *list;
}
