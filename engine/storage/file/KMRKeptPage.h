// TKMRKeptPage: a session's own changed page remembered by its address between two operations
// that each pin and release it (one insert after another into the same record page), so that the
// next one takes it again without looking its number up. The page manager hands the address back
// only while no page has left any session's list and no page was freed since the page was kept:
// until then a page in a session's list stays there, at that address, and is the page GetPage
// gives for its number. It pins nothing, so commits, rollbacks and other sessions see the page
// exactly as without it.
#pragma once

#include <cstdint>

class TKMRPage;

struct TKMRKeptPage {
  TKMRPage* Page = nullptr;  // nil: nothing kept
  int32_t PageNo = -1;
  int32_t SessionID = -1;
  // The page manager's count of pages leaving session lists when the page was kept.
  uint64_t LeftCount = 0;

  void Clear() { Page = nullptr; }
};
