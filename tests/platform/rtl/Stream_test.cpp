/*
 * Checks what TStream builds on top of a derived class: position, size and transfers that must be
 * complete. VectorStream supplies the four basic operations over a vector and can limit how much
 * one call moves, which lets the cases provoke partial transfers. ReadBuffer and WriteBuffer turn
 * anything short of the requested count into EReadError or EWriteError.
 */
#include "platform/rtl/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Exception.h"

namespace {

// The smallest stream: a vector, with a cap on the bytes a single call moves.
class VectorStream : public rtl::TStream {
 public:
  std::vector<uint8_t> data;
  int64_t position = 0;
  int32_t cap = 1 << 30;

  void SetSize(int64_t n) override { data.resize(static_cast<size_t>(n)); }
  int32_t Read(void* buffer, int32_t count) override {
    const int64_t left = static_cast<int64_t>(data.size()) - position;
    // The position may lie past the end, making left negative; the outer max turns that, and a
    // negative count, into 0 so that the position does not go backwards.
    const auto n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({count, left, cap})));
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
  }
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = std::min(count, cap);
    if (n <= 0) return 0;
    // Grows the vector before copying. If the position is past the end, resize fills the gap with
    // zeros.
    if (position + n > static_cast<int64_t>(data.size())) data.resize(static_cast<size_t>(position + n));
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(n));
    position += n;
    return n;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    const int64_t base = origin == rtl::soBeginning ? 0 : origin == rtl::soCurrent ? position : static_cast<int64_t>(data.size());
    // A target before the start is refused and the position stays as it was; one past the end is
    // allowed.
    if (base + offset < 0) return -1;
    return position = base + offset;
  }
};

TEST(TStream, SizeAndPositionAreBuiltOnSeek) {
  VectorStream s;
  s.data.assign(42, 0);
  s.SetPosition(5);
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 42);
  EXPECT_EQ(s.GetSize(), 42);
  EXPECT_EQ(s.Position(), 5);  // the size is found without moving
}

TEST(TStream, WholeTransfers) {
  VectorStream s;
  s.WriteBuffer("abcdef", 6);
  s.SetPosition(1);
  char text[4] = {};
  s.ReadBuffer(text, 3);
  EXPECT_STREQ(text, "bcd");
  s.ReadBuffer(text, 0);  // nothing to move
  s.WriteBuffer(text, 0);

  struct Case {
    const char* name;
    int64_t position;
    int64_t count;
    int32_t cap;
    bool read;
  };
  // The stream holds six bytes, so reading 3 from position 4 finds 2 and fails. With a cap of 2
  // the data is there, yet a request for 3 must still raise: a partial transfer is not continued
  // by a second call.
  const Case failures[] = {
      {"read past the end", 4, 3, 1 << 30, true},
      {"negative read", 0, -1, 1 << 30, true},
      {"short read", 0, 3, 2, true},
      {"short write", 0, 3, 2, false},
      {"negative write", 0, -1, 1 << 30, false},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because the stream is shared and the previous cap and position would
    // carry over.
    s.cap = c.cap;
    s.SetPosition(c.position);
    char buffer[8] = {};
    try {
      if (c.read)
        s.ReadBuffer(buffer, c.count);
      else
        s.WriteBuffer(buffer, c.count);
      ADD_FAILURE() << "no exception";
    } catch (const rtl::EReadError& e) {
      // Each handler also checks the direction, so a read that raised the write error would be
      // caught.
      EXPECT_TRUE(c.read);
      EXPECT_EQ(e.Message(), "Stream read error");
    } catch (const rtl::EWriteError& e) {
      EXPECT_FALSE(c.read);
      EXPECT_EQ(e.Message(), "Stream write error");
    }
  }
}

}  // namespace
