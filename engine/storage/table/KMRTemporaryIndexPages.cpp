/*
 * Keeps page images in a map keyed by page number. Adding a page only hands out a number and a
 * buffer; its bytes enter the store with the first write.
 */
#include "engine/storage/table/KMRTemporaryIndexPages.h"

#include <cstring>

TKMRTemporaryIndexPages::TKMRTemporaryIndexPages(uint16_t pageSize) {
  PageSize = pageSize;
  PageHeaderSize = 0;
  PageDataSize = pageSize;
}

TKMRTemporaryIndexPages::~TKMRTemporaryIndexPages() = default;

void TKMRTemporaryIndexPages::InternalAddPage(TKMRPage* page) {
  // The lowest freed number goes out first: after 3 and 1 are freed, the next page gets 1.
  if (!free_.empty()) {
    page->PageNo = *free_.begin();
    free_.erase(free_.begin());
  } else {
    page->PageNo = next_++;
  }
  page->AllocBuffer();
}

void TKMRTemporaryIndexPages::InternalFreePage(int32_t pageNo) {
  store_.erase(pageNo);
  free_.insert(pageNo);
}

bool TKMRTemporaryIndexPages::InternalReadPage(TKMRPage* page) {
  if (!page->Buffer) page->AllocBuffer();
  auto it = store_.find(page->PageNo);
  // A page added but never written has no image yet, so the answer is false.
  if (it == store_.end()) return false;
  std::memcpy(page->Buffer, it->second.data(), PageSize);
  return true;
}

void TKMRTemporaryIndexPages::InternalWritePage(TKMRPage* page) {
  store_[page->PageNo].assign(page->Buffer, page->Buffer + PageSize);
}
