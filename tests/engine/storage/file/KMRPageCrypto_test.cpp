// The cached page cipher gives the bytes and answers of the one-shot page encryption, call after
// call, across cipher ids and passwords.
#include "engine/storage/file/KMRPageCrypto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Byte i is seed + 7 * i, cut to 8 bits: seed 3 gives 3, 10, 17 and so on. As 7 is odd, no value
// repeats within 256 bytes. Size 0 gives an empty vector; a negative size must not be passed, as
// the cast would make it huge.
std::vector<uint8_t> Pattern(int32_t size, uint8_t seed) {
  std::vector<uint8_t> b(static_cast<size_t>(size));
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// One cipher object lives through all cases in table order, so a key wrongly kept from the case
// before shows up as a difference from EncryptPageData.
TEST(PageCipherTest, SameBytesAsTheOneShotFunctions) {
  TKMRPageCipher cached;
  struct Case {
    uint8_t id;
    const char* password;
    int32_t size;
  };
  // Repeated ids and passwords use the kept key; changes rekey; an odd size exercises the tail.
  const Case cases[] = {{0, "pw", 4056}, {0, "pw", 4056}, {1, "pw", 4056}, {1, "other", 256}, {2, "pw", 4056},
                        {3, "pw", 1000}, {4, "pw", 4056}, {5, "pw", 4056}, {6, "pw", 333},   {7, "pw", 4056},
                        {0, "pw", 4056}, {9, "pw", 4056}, {0, "", 64},     {0, "pw", 0}};
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << int(c.id) << ", password '" << c.password << "', size " << c.size);
    std::vector<uint8_t> plain = Pattern(c.size, seed++);
    std::vector<uint8_t> expected = plain;
    ASSERT_TRUE(EncryptPageData(c.id, expected.data(), c.size, c.password));

    // The 0xEE filling makes a call that answers true without writing fail the comparison. At size
    // 0 the vectors are empty and data() may be null, yet the answer must still be true.
    std::vector<uint8_t> copied(plain.size(), 0xEE);
    ASSERT_TRUE(cached.Encrypt(c.id, plain.data(), copied.data(), c.size, c.password));
    EXPECT_EQ(copied, expected);
    std::vector<uint8_t> inPlace = plain;
    ASSERT_TRUE(cached.Encrypt(c.id, inPlace.data(), inPlace.data(), c.size, c.password));
    EXPECT_EQ(inPlace, expected);

    // Decrypt works in place, straight after encrypting with the same id and password, so it also
    // covers the change of direction.
    ASSERT_TRUE(cached.Decrypt(c.id, inPlace.data(), c.size, c.password));
    EXPECT_EQ(inPlace, plain);

    // A run of pages encrypted together: each as the one-shot function gives it alone.
    constexpr size_t kPages = 11;
    std::vector<std::vector<uint8_t>> pages, images(kPages, std::vector<uint8_t>(plain.size(), 0xEE));
    const uint8_t* sources[kPages];
    uint8_t* dests[kPages];
    // Seeds 17 apart make the pages differ: the first case uses 2, 19, up to 172, so swapped pages
    // would be noticed.
    for (size_t i = 0; i < kPages; ++i) pages.push_back(Pattern(c.size, static_cast<uint8_t>(seed + 17 * i)));
    for (size_t i = 0; i < kPages; ++i) {
      sources[i] = pages[i].data();
      dests[i] = images[i].data();
    }
    ASSERT_TRUE(cached.EncryptPages(c.id, sources, dests, kPages, c.size, c.password));
    for (size_t i = 0; i < kPages; ++i) {
      std::vector<uint8_t> one = pages[i];
      ASSERT_TRUE(EncryptPageData(c.id, one.data(), c.size, c.password));
      EXPECT_EQ(images[i], one) << "page " << i;
    }
  }
}

TEST(PageCipherTest, BadArgumentsAnswerFalseAndLeaveTheBuffer) {
  TKMRPageCipher cached;
  std::vector<uint8_t> b = Pattern(16, 3), original = b;
  EXPECT_FALSE(cached.Encrypt(0, b.data(), b.data(), -1, "pw"));
  EXPECT_FALSE(cached.Decrypt(0, b.data(), -1, "pw"));
  EXPECT_FALSE(cached.Encrypt(0, nullptr, b.data(), 16, "pw"));
  EXPECT_FALSE(cached.Decrypt(0, nullptr, 16, "pw"));
  EXPECT_EQ(b, original);
  // Id 8 is no bad argument: Decrypt accepts it and leaves the bytes as they are.
  EXPECT_TRUE(cached.Decrypt(8, b.data(), 16, "pw"));
  EXPECT_EQ(b, original);
  // Only the second source is null, so the unchanged buffer shows that the first page was not
  // written before the refusal.
  const uint8_t* sources[2] = {b.data(), nullptr};
  uint8_t* dests[2] = {b.data(), b.data()};
  EXPECT_FALSE(cached.EncryptPages(0, sources, dests, 2, 16, "pw"));
  // With a count of 1 the null source is out of range, leaving the negative size as the reason to
  // refuse.
  EXPECT_FALSE(cached.EncryptPages(0, sources, dests, 1, -1, "pw"));
  EXPECT_EQ(b, original);
}

}  // namespace
