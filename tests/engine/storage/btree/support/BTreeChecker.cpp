/*
 * Decides from first principles what a B-tree should hold, so that tests can compare a real tree
 * with it. One half orders records and stored keys column by column, and builds the key bytes a
 * record should have. The other half copies raw pages out of the page manager, walks them depth
 * first from the root, and gathers leaf entries, pages reached and sibling links into one shape.
 * Links are compared only after the walk, because the neighbours of a page are known only once its
 * whole level has been seen. The first broken rule is reported through gtest and ends the walk.
 */
#include "tests/engine/storage/btree/support/BTreeChecker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRVariant.h"

namespace btreetest {

namespace {

// A value of a record or key part: NULL, or its bytes up to size.
void LoadValue(TKMRVariant& v, const uint8_t* data, int32_t size, TKMRBaseFieldType type) {
  // Text stops at its first zero byte or at size, whichever comes first, so a prefix that fills
  // its whole part needs no terminator.
  switch (type) {
    case bftString:
    case bftChar: v.SetAsString(std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(size)))); break;
    case bftInteger: v.SetAsInteger(kmr_le::Get<int32_t>(data)); break;
    case bftLargeInt: v.SetAsLargeInt(kmr_le::Get<int64_t>(data)); break;
    default: v.SetData(data, size, true, type); break;
  }
}

int Sign(TKMRCompareResult r) { return r == crLess ? -1 : (r == crGreater ? 1 : 0); }

// One column of two values: NULL first, then the values; descending reversed.
int CompareColumn(const OracleColumn& c, bool null1, const uint8_t* d1, bool null2, const uint8_t* d2, int32_t size) {
  int r;
  if (null1 || null2) {
    // Two NULLs tie, which leaves the decision to the next column.
    r = null1 && null2 ? 0 : (null1 ? -1 : 1);
  } else if (c.Type == bftInteger) {
    const int32_t a = kmr_le::Get<int32_t>(d1), b = kmr_le::Get<int32_t>(d2);
    // Compared rather than subtracted, since the difference of two distant values, such as
    // -2000000000 and 2000000000, overflows 32 bits.
    r = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    TKMRVariant a, b;
    LoadValue(a, d1, size, c.Type);
    LoadValue(b, d2, size, c.Type);
    r = Sign(a.Compare(b, false, c.CaseInsensitive, false));
  }
  // The reversal covers the NULL rule too, so NULL comes last in a descending column.
  return c.Descending ? -r : r;
}

// A zero byte within size proves that the prefix holds the whole text. With a 20-byte prefix a
// text of 19 characters passes, while one of exactly 20 does not, as nothing shows that it ended
// there.
bool EndedInside(const uint8_t* data, int32_t size) { return std::memchr(data, 0, static_cast<size_t>(size)) != nullptr; }

int CompareIDs(const TKMRRecordID& a, const TKMRRecordID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  return a.SlotNo < b.SlotNo ? -1 : (a.SlotNo > b.SlotNo ? 1 : 0);
}

}  // namespace

int32_t KeyOracle::KeySize() const {
  int32_t size = 0;
  // A 20-byte prefix takes 23 bytes and a whole 4-byte value takes 5, so an index on both has
  // 28-byte keys.
  for (const OracleColumn& c : Columns) size += c.PartSize();
  return size;
}

std::vector<uint8_t> KeyOracle::StoredKey(const uint8_t* record) const {
  std::vector<uint8_t> key(static_cast<size_t>(KeySize()));
  StoredKeyInto(record, key.data());
  return key;
}

void KeyOracle::StoredKeyInto(const uint8_t* record, uint8_t* key) const {
  for (const OracleColumn& c : Columns) {
    // Clearing the part first makes every byte predictable, which a bytewise comparison of keys
    // needs: a NULL is a 1 followed by zeros, and a prefix part keeps its last two bytes zero.
    std::memset(key, 0, static_cast<size_t>(c.PartSize()));
    if (IsNullBit(c.FieldNo, record)) {
      key[0] = 1;
    } else {
      const int32_t n = c.MaxLength >= 0 ? c.MaxLength : c.MemorySize;
      std::memcpy(key + 1, record + c.RecordOffset, static_cast<size_t>(n));
    }
    key += c.PartSize();
  }
}

int KeyOracle::CompareRecords(const uint8_t* a, const TKMRRecordID* ida, const uint8_t* b,
                              const TKMRRecordID* idb) const {
  for (const OracleColumn& c : Columns) {
    const int r = CompareColumn(c, IsNullBit(c.FieldNo, a), a + c.RecordOffset, IsNullBit(c.FieldNo, b),
                                b + c.RecordOffset, c.MemorySize);
    if (r != 0) return r;
  }
  // Without both ids, records with equal column values compare as 0, which is how a search by
  // values alone is checked.
  return ida && idb ? CompareIDs(*ida, *idb) : 0;
}

int KeyOracle::CompareStored(const uint8_t* a, const uint8_t* b) const {
  int32_t offset = 0;
  for (const OracleColumn& c : Columns) {
    const uint8_t* p1 = a + offset;
    const uint8_t* p2 = b + offset;
    offset += c.PartSize();
    const int32_t size = c.MaxLength >= 0 ? c.MaxLength : c.MemorySize;
    // An undecided prefix ends the whole comparison, because later columns count only when this
    // one is truly equal. With a 20-byte prefix, texts of 3 and 25 characters tie even if their
    // first letters differ. A NULL on either side is still decided below.
    if (c.MaxLength >= 0 && p1[0] == 0 && p2[0] == 0 && !(EndedInside(p1 + 1, size) && EndedInside(p2 + 1, size)))
      return 0;
    const int r = CompareColumn(c, p1[0] == 1, p1 + 1, p2[0] == 1, p2 + 1, size);
    if (r != 0) return r;
  }
  return 0;
}

std::vector<uint8_t> PageData(TKMRPageManager& pm, int32_t sessionID, int32_t pageNo) {
  TKMRPage* page = pm.GetPage(sessionID, pageNo, false, ptAnyPage);
  // The bytes are copied before PutPage, so callers never read a page they have given back.
  std::vector<uint8_t> data(page->GetData(), page->GetData() + pm.PageDataSize);
  pm.PutPage(page);
  return data;
}

void WritePageData(TKMRPageManager& pm, int32_t sessionID, int32_t pageNo, const std::vector<uint8_t>& data) {
  TKMRPage* page = pm.GetPage(sessionID, pageNo, false, ptAnyPage);
  page->IsDirty = true;
  // The smaller size wins: a longer vector cannot run past the page, and a shorter one leaves the
  // rest of the page as it was.
  std::memcpy(page->GetData(), data.data(), std::min<size_t>(data.size(), pm.PageDataSize));
  pm.PutPage(page);
}

namespace {

// State of one walk. levels and levelLinks are indexed by depth and run in parallel, and both fill
// from left to right because children are visited in entry order.
struct Walker {
  TKMRPageManager& pm;
  int32_t session;
  int32_t keySize, refSize;
  const std::function<int(const TreeEntry&, const TreeEntry&)>& entryOrder;
  const std::function<int(const uint8_t*, const uint8_t*)>& keyOrder;
  TreeShape shape;
  std::vector<std::vector<int32_t>> levels;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> levelLinks;
  int32_t leafDepth = -1;
  bool failed = false;

  void Fail(const std::string& what, int32_t pageNo) {
    if (!failed) ADD_FAILURE() << "tree invariant broken: " << what << " (page " << pageNo << ")";
    failed = true;
  }

  // Visits a subtree; the range of its entries in shape.Entries: [first, last].
  bool Visit(int32_t pageNo, int32_t depth, bool root, size_t& first, size_t& last) {
    if (failed) return false;
    if (depth > 32) {
      Fail("deeper than 32 levels", pageNo);
      return false;
    }
    // Checked before the page is read, so a cycle or a child shared by two parents stops here
    // instead of repeating entries.
    if (!shape.Pages.insert(pageNo).second) {
      Fail("page reached twice", pageNo);
      return false;
    }
    // Bytes 0 and 1 are the root and leaf flags, 2 and 6 start the previous and next page numbers,
    // 12 the key size, 14 the entry count, and entries start at 18.
    const std::vector<uint8_t> d = PageData(pm, session, pageNo);
    const bool isRoot = d[0] == 1, isLeaf = d[1] == 1;
    const int32_t prev = kmr_le::Get<int32_t>(&d[2]), next = kmr_le::Get<int32_t>(&d[6]);
    const int32_t ks = kmr_le::Get<uint16_t>(&d[12]), count = kmr_le::Get<uint16_t>(&d[14]);
    if (d[0] > 1 || d[1] > 1 || isRoot != root) Fail("root or leaf flag", pageNo);
    if (d[11] != 0 || kmr_le::Get<uint16_t>(&d[16]) != 0) Fail("extra bytes", pageNo);
    if (ks != keySize) Fail("key size", pageNo);
    // A leaf entry is a key and its reference, a node entry a key and a 4-byte child page number.
    // With 4-byte keys and 2-byte references that is 6 and 8 bytes.
    const int32_t entrySize = keySize + (isLeaf ? refSize : 4);
    if (18 + count * entrySize > static_cast<int32_t>(d.size())) Fail("overfull", pageNo);
    if (!root && count == 0) Fail("empty non-root page", pageNo);
    if (!isLeaf && count == 0) Fail("empty node", pageNo);
    // Entries are read only after the header has passed, since a wrong count or key size would
    // send the reads below outside the copy.
    if (failed) return false;
    if (static_cast<int32_t>(levels.size()) <= depth) {
      levels.resize(static_cast<size_t>(depth) + 1);
      levelLinks.resize(static_cast<size_t>(depth) + 1);
    }
    levels[static_cast<size_t>(depth)].push_back(pageNo);
    levelLinks[static_cast<size_t>(depth)].push_back({prev, next});
    auto entry = [&](int32_t i) { return &d[static_cast<size_t>(18 + i * entrySize)]; };
    first = shape.Entries.size();
    if (isLeaf) {
      // The leftmost leaf sets the depth that all later leaves must match.
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) Fail("leaves at different depths", pageNo);
      for (int32_t i = 0; i < count; ++i) {
        TreeEntry e;
        std::memcpy(e.Key.data(), entry(i), static_cast<size_t>(keySize));
        std::memcpy(e.Ref.data(), entry(i) + keySize, static_cast<size_t>(refSize));
        // The previous entry may come from the leaf before, so order is checked across page
        // borders too. An equal entry also fails, so duplicates are caught.
        if (entryOrder && !shape.Entries.empty() && entryOrder(shape.Entries.back(), e) >= 0)
          Fail("entries out of order", pageNo);
        shape.Entries.push_back(std::move(e));
      }
      last = shape.Entries.size() - 1;
      return !failed;
    }
    for (int32_t i = 0; i < count; ++i) {
      size_t f = 0, l = 0;
      const size_t before = shape.Entries.size();
      if (!Visit(kmr_le::Get<int32_t>(entry(i) + keySize), depth + 1, false, f, l)) return false;
      // Every child must add an entry, otherwise the lookups at before - 1 and f below would hit
      // the wrong entry or none.
      if (shape.Entries.size() == before) {
        Fail("subtree without entries", pageNo);
        return false;
      }
      // The first separator has no left child to divide from, so its key is not checked. For the
      // others equality is allowed on both sides: between keys 5 and 9, separators 5 to 9 pass
      // while 4 and 10 fail.
      if (i > 0) {
        // The separator lies between the two children it divides.
        if (keyOrder(shape.Entries[before - 1].Key.data(), entry(i)) > 0) Fail("separator below its left child", pageNo);
        if (keyOrder(entry(i), shape.Entries[f].Key.data()) > 0) Fail("separator above its child", pageNo);
      }
    }
    last = shape.Entries.size() - 1;
    return !failed;
  }
};

}  // namespace

TreeShape CheckTree(TKMRPageManager& pm, int32_t sessionID, int32_t rootPageNo, int32_t keySize, int32_t refSize,
                    const std::function<int(const TreeEntry&, const TreeEntry&)>& entryOrder,
                    const std::function<int(const uint8_t*, const uint8_t*)>& keyOrder) {
  // Visit copies keys and references into the fixed arrays of TreeEntry, so wider ones must be
  // refused before the walk.
  if (keySize > static_cast<int32_t>(TreeEntry::kMaxKey) || refSize > 8) {
    ADD_FAILURE() << "key or reference too wide for the checker";
    return {};
  }
  Walker w{pm, sessionID, keySize, refSize, entryOrder, keyOrder, {}, {}, {}, -1, false};
  w.shape.Entries.reserve(1024);
  size_t first = 0, last = 0;
  w.Visit(rootPageNo, 0, true, first, last);
  if (w.failed) return w.shape;
  w.shape.Depth = static_cast<int32_t>(w.levels.size());
  // Each level is one chain, in the order of the tree.
  for (size_t d = 0; d < w.levels.size(); ++d) {
    const auto& pages = w.levels[d];
    const auto& links = w.levelLinks[d];
    for (size_t i = 0; i < pages.size(); ++i) {
      // For a level visited as pages 7, 3, 9 the links must be (-1, 3), (7, 9) and (3, -1).
      const int32_t prev = i == 0 ? -1 : pages[i - 1];
      const int32_t next = i + 1 == pages.size() ? -1 : pages[i + 1];
      if (links[i].first != prev || links[i].second != next) {
        w.Fail("level chain differs from the tree order", pages[i]);
        return w.shape;
      }
    }
  }
  return w.shape;
}

int32_t CheckPageTree(storagetest::MemoryPageManager& pm, int32_t sessionID, int32_t rootPageNo,
                      const std::map<int32_t, uint16_t>& model) {
  // Keys compare as signed numbers, the same order the model's map iterates in, so entry i and the
  // i-th map element belong together.
  auto order = [](const uint8_t* a, const uint8_t* b) {
    const int32_t x = kmr_le::Get<int32_t>(a), y = kmr_le::Get<int32_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  TreeShape shape = CheckTree(
      pm, sessionID, rootPageNo, 4, 2,
      [&](const TreeEntry& a, const TreeEntry& b) { return order(a.Key.data(), b.Key.data()); }, order);
  EXPECT_EQ(shape.Entries.size(), model.size());
  // EXPECT_EQ does not stop the function, so this return keeps the loop from indexing past the
  // entries.
  if (shape.Entries.size() != model.size()) return shape.Depth;
  size_t i = 0;
  for (const auto& [page, value] : model) {
    EXPECT_EQ(kmr_le::Get<int32_t>(shape.Entries[i].Key.data()), page);
    EXPECT_EQ(kmr_le::Get<uint16_t>(shape.Entries[i].Ref.data()), value);
    ++i;
  }
  // Equality of the sets catches both a page left allocated outside the tree and a tree page that
  // is no longer allocated.
  EXPECT_EQ(pm.LivePages(), shape.Pages);
  return shape.Depth;
}

}  // namespace btreetest
