#include "engine/storage/file/KMRSortedPageList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/file/KMRPage.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;

// Page objects of given numbers, owned by the pool (the list does not own its pages).
class PagePool {
 public:
  TKMRPage* operator()(int32_t no) {
    pages_.push_back(std::make_unique<TKMRPage>(nullptr));
    pages_.back()->PageNo = no;
    return pages_.back().get();
  }

 private:
  std::vector<std::unique_ptr<TKMRPage>> pages_;
};

TEST(SortedPageList, FindAnswersTheListAsItIsAfterEveryChange) {
  // Page numbers that share Find's remembered slots (multiples of 256 apart), and equal numbers:
  // after each change Find gives the first page of the number in list order, or nil.
  PagePool make;
  TKMRSortedPageList list;
  auto expectFind = [&](int32_t no) {
    TKMRPage* first = nullptr;
    for (int32_t i = 0; i < list.Count() && !first; ++i)
      if (list.Item(i)->PageNo == no) first = list.Item(i);
    EXPECT_EQ(list.Find(no), first) << "page " << no;
  };
  const std::vector<int32_t> numbers = {5, 261, 517, 7, 1029, 3};
  for (int32_t no : numbers) list.Add(make(no));
  for (int32_t no : numbers) expectFind(no);
  TKMRPage* second = make(261);
  list.Add(second);
  expectFind(261);
  list.DeleteAt(list.IndexOf(261));  // the first of the two goes
  EXPECT_EQ(list.Find(261), second);
  list.Delete(517);
  expectFind(517);
  expectFind(5);
  list.DeleteFirst(2);  // 3 and 5
  expectFind(3);
  expectFind(5);
  list.Add(make(7));  // after the 7 already there
  expectFind(7);
  list.Delete(7);  // the first 7 goes
  expectFind(7);
  list.AddSorted({make(1), make(1029)});
  for (int32_t no : {1, 7, 261, 1029}) expectFind(no);
  list.Clear();
  for (int32_t no : numbers) expectFind(no);
}


// The plain page list the hashed one must answer like: parallel arrays in ascending page order,
// binary search, every removal and insertion shifting the arrays, linear scans for stamps.
class ReferenceList {
 public:
  struct Entry {
    TKMRPage* Page;
    int64_t Stamp;
  };
  std::vector<int32_t> Keys;
  std::vector<Entry> Entries;
  int64_t Clock = 0;
  int64_t LastStamp = 0;

  int32_t Count() const { return static_cast<int32_t>(Keys.size()); }
  int32_t FindPosition(int32_t no) const {
    return static_cast<int32_t>(std::lower_bound(Keys.begin(), Keys.end(), no) - Keys.begin());
  }
  int32_t IndexOf(int32_t no) const {
    const int32_t i = FindPosition(no);
    return i < Count() && Keys[static_cast<size_t>(i)] == no ? i : -1;
  }
  TKMRPage* Find(int32_t no) const {
    const int32_t i = IndexOf(no);
    return i < 0 ? nullptr : Entries[static_cast<size_t>(i)].Page;
  }
  void Add(TKMRPage* page) {
    const auto at = std::upper_bound(Keys.begin(), Keys.end(), page->PageNo) - Keys.begin();
    Keys.insert(Keys.begin() + at, page->PageNo);
    Entries.insert(Entries.begin() + at, Entry{page, ++Clock});
  }
  void DeleteAt(int32_t i) {
    Keys.erase(Keys.begin() + i);
    Entries.erase(Entries.begin() + i);
  }
  // The error code the list raises, 0 when none.
  int32_t Delete(int32_t no) {
    if (Keys.empty()) return 20165;
    const int32_t i = IndexOf(no);
    if (i < 0) return 20166;
    DeleteAt(i);
    return 0;
  }
  int32_t Touch(TKMRPage* page) {
    for (Entry& e : Entries) {
      if (e.Page == page) {
        e.Stamp = ++Clock;
        return 0;
      }
    }
    return 20167;
  }
  bool Remove(TKMRPage* page) {
    for (int32_t i = 0; i < Count(); ++i) {
      if (Entries[static_cast<size_t>(i)].Page == page) {
        DeleteAt(i);
        return true;
      }
    }
    return false;
  }
  TKMRPage* FindOldest() {
    TKMRPage* oldest = nullptr;
    for (const Entry& e : Entries) {
      if (!oldest || e.Stamp < LastStamp) {
        oldest = e.Page;
        LastStamp = e.Stamp;
      }
    }
    return oldest;
  }
  TKMRPage* FindOlder() {
    for (const Entry& e : Entries) {
      if (e.Stamp < LastStamp) {
        LastStamp = e.Stamp;
        return e.Page;
      }
    }
    return nullptr;
  }
  TKMRPage* OldestUnpinned() const {
    const Entry* best = nullptr;
    for (const Entry& e : Entries) {
      if (e.Page->UseCount <= 0 && (!best || e.Stamp < best->Stamp)) best = &e;
    }
    return best ? best->Page : nullptr;
  }
};

struct ModelCase {
  const char* Name;
  int32_t Numbers;  // page numbers drawn from 0..Numbers-1: few numbers make equal entries
  int Steps;
  uint32_t Seed;
};

class SortedPageListModel : public ::testing::TestWithParam<ModelCase> {};

// Random Add, Touch, Delete, Remove, DeleteAt, DeleteFirst, AddSorted, Clear, FindOldest,
// FindOlder (from a LastStamp set at random too) and pin changes against the reference: every
// answer, error and the list in page order with its stamps agree at every step.
TEST_P(SortedPageListModel, AnswersLikeTheSortedArrays) {
  const ModelCase& c = GetParam();
  std::mt19937 rng(c.Seed);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  PagePool make;
  TKMRSortedPageList list;
  ReferenceList ref;
  auto anyListed = [&]() -> TKMRPage* {
    return ref.Count() == 0 ? nullptr : ref.Entries[static_cast<size_t>(pick(ref.Count()))].Page;
  };
  for (int step = 0; step < c.Steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int32_t op = pick(100);
    if (op < 30) {
      TKMRPage* p = make(pick(c.Numbers));
      list.Add(p);
      ref.Add(p);
    } else if (op < 50) {
      // A listed page, or one that is not listed.
      TKMRPage* p = pick(10) == 0 || ref.Count() == 0 ? make(pick(c.Numbers)) : anyListed();
      ASSERT_EQ(NativeErrorOf([&] { list.Touch(p); }), ref.Touch(p));
    } else if (op < 58) {
      const int32_t no = pick(c.Numbers);
      std::string message;
      const int32_t code = NativeErrorOf([&] { list.Delete(no); }, &message);
      ASSERT_EQ(code, ref.Delete(no));
      if (code == 20166) {
        EXPECT_NE(message.find("key = " + std::to_string(no) + ", itemCount = " + std::to_string(ref.Count())),
                  std::string::npos)
            << message;
      }
    } else if (op < 66) {
      TKMRPage* p = pick(8) == 0 || ref.Count() == 0 ? make(pick(c.Numbers)) : anyListed();
      ASSERT_EQ(list.Remove(p), ref.Remove(p));
    } else if (op < 70 && ref.Count() > 0) {
      const int32_t i = pick(ref.Count());
      list.DeleteAt(i);
      ref.DeleteAt(i);
    } else if (op < 72) {
      const int32_t n = pick(std::max(ref.Count() / 4, 1) + 1);
      list.DeleteFirst(n);
      for (int32_t i = 0; i < std::min(n, ref.Count()); ++i) ref.DeleteAt(0);
    } else if (op < 75) {
      std::vector<TKMRPage*> sorted;
      for (int32_t i = pick(6); i > 0; --i) sorted.push_back(make(pick(c.Numbers)));
      std::stable_sort(sorted.begin(), sorted.end(), [](TKMRPage* a, TKMRPage* b) { return a->PageNo < b->PageNo; });
      list.AddSorted(sorted);
      for (TKMRPage* p : sorted) ref.Add(p);
    } else if (op < 76 && pick(4) == 0) {
      list.Clear();
      ref.Keys.clear();
      ref.Entries.clear();
    } else if (op < 82) {
      ASSERT_EQ(list.FindOldest(), ref.FindOldest());
      ASSERT_EQ(list.FindOlder(), ref.FindOlder());
    } else if (op < 86) {
      const int64_t stamp = static_cast<int64_t>(rng() % static_cast<uint32_t>(ref.Clock + 2));
      list.LastStamp = stamp;
      ref.LastStamp = stamp;
      ASSERT_EQ(list.FindOlder(), ref.FindOlder());
      ASSERT_EQ(list.FindOlder(), ref.FindOlder());
    } else if (op < 94) {
      // Pin or unpin a listed page; the first unpinned page in stamp order is the one eviction
      // takes.
      if (TKMRPage* p = anyListed()) p->UseCount = p->UseCount > 0 ? 0 : 1;
      ASSERT_EQ(list.FirstByStamp([](const TKMRPage* p) { return p->UseCount <= 0; }), ref.OldestUnpinned());
    } else {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t no = pick(c.Numbers + 2) - 1;
        ASSERT_EQ(list.Find(no), ref.Find(no)) << no;
        ASSERT_EQ(list.IndexOf(no), ref.IndexOf(no)) << no;
        ASSERT_EQ(list.FindPosition(no), ref.FindPosition(no)) << no;
      }
    }
    ASSERT_EQ(list.Count(), ref.Count());
    ASSERT_EQ(list.Clock(), ref.Clock);
    ASSERT_EQ(list.LastStamp, ref.LastStamp);
    // The page-order view now and then, so that changes also pile up between two walks.
    if (pick(3) == 0) {
      for (int32_t i = 0; i < ref.Count(); ++i) {
        ASSERT_EQ(list.Item(i), ref.Entries[static_cast<size_t>(i)].Page) << "position " << i;
        ASSERT_EQ(list.StampAt(i), ref.Entries[static_cast<size_t>(i)].Stamp) << "position " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SortedPageListModel,
                         ::testing::Values(ModelCase{"EqualNumbers", 12, 20000, 1},
                                           ModelCase{"FewEqual", 300, 20000, 2},
                                           ModelCase{"ManyNumbers", 100000, 30000, 3}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.Name); });

// A scan through a full cache: pages read in ascending order, each released (touched) and the
// least recently used one removed, as the page manager evicts. The list keeps its capacity and
// answers by number throughout.
TEST(SortedPageList, ScanThroughAFullListKeepsTheNewestPages) {
  constexpr int32_t kCapacity = 50;
  PagePool make;
  TKMRSortedPageList list;
  for (int32_t no = 0; no < 400; ++no) {
    TKMRPage* p = make(no);
    list.Add(p);
    list.Touch(p);
    if (list.Count() > kCapacity) {
      TKMRPage* oldest = list.FindOldest();
      ASSERT_EQ(oldest->PageNo, no - kCapacity);
      ASSERT_TRUE(list.Remove(oldest));
    }
  }
  ASSERT_EQ(list.Count(), kCapacity);
  for (int32_t no = 0; no < 400; ++no) EXPECT_EQ(list.Find(no) != nullptr, no >= 400 - kCapacity) << no;
  for (int32_t i = 0; i < kCapacity; ++i) EXPECT_EQ(list.Item(i)->PageNo, 400 - kCapacity + i);
}

}  // namespace
