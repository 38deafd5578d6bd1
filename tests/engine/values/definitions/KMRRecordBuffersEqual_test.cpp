/*
 * Checks that record buffers are compared over exactly the given number of bytes, and that a null
 * buffer raises a code telling which side it was.
 */
#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"

namespace {

int32_t CodeOf(const void* a, const void* b, int32_t size) {
  try {
    RecordBuffersEqual(a, b, size);
  } catch (const EKMRException& e) {
    return e.NativeError();
  }
  return 0;
}

TEST(RecordBuffersEqual, ComparesBytesAndRefusesNilBuffers) {
  const uint8_t x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 5};
  EXPECT_TRUE(RecordBuffersEqual(x, y, 0));
  EXPECT_TRUE(RecordBuffersEqual(x, y, 3));
  EXPECT_FALSE(RecordBuffersEqual(x, y, 4));
  EXPECT_EQ(CodeOf(nullptr, y, 4), 10122);
  // The null check comes before the size is looked at.
  EXPECT_EQ(CodeOf(nullptr, nullptr, 0), 10122);
  EXPECT_EQ(CodeOf(x, nullptr, 4), 10123);
}

}  // namespace
