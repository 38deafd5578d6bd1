// TKMRPinnedPage: a page pinned through a page manager for the scope of one operation; the page
// is handed back with PutPage when the holder goes, also on exceptions.
#pragma once

#include "engine/storage/file/KMRPageManager.h"

class TKMRPinnedPage {
 public:
  TKMRPinnedPage(TKMRPageManager* pageManager, TKMRPage* page) : pageManager_(pageManager), page_(page) {}
  ~TKMRPinnedPage() {
    if (page_) pageManager_->PutPage(page_);
  }
  TKMRPinnedPage(const TKMRPinnedPage&) = delete;
  TKMRPinnedPage& operator=(const TKMRPinnedPage&) = delete;

  TKMRPage* operator->() const { return page_; }
  TKMRPage* Get() const { return page_; }

 private:
  TKMRPageManager* pageManager_;
  TKMRPage* page_;
};
