// TKMRTemporaryIndexPages: the page store of a disk table's temporary indexes: pages without a
// header, kept in memory for as long as the table object lives, never written to the database
// file. Indexes commit their changes here at once (the store is not rolled back with the table).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/storage/file/KMRPageManager.h"

class TKMRTemporaryIndexPages : public TKMRPageManager {
 public:
  explicit TKMRTemporaryIndexPages(uint16_t pageSize);
  ~TKMRTemporaryIndexPages() override;

  void InternalAddPage(TKMRPage* page) override;
  void InternalFreePage(int32_t pageNo) override;
  bool InternalReadPage(TKMRPage* page) override;
  void InternalWritePage(TKMRPage* page) override;
  int32_t GetTotalPageCount() override { return next_; }

 private:
  std::map<int32_t, std::vector<uint8_t>> store_;
  std::set<int32_t> free_;
  int32_t next_ = 0;
};
