/*
 * Checks the helpers that read, write or position a stream and turn a shortfall into an
 * EKMRException carrying the caller's own error code. The first test uses them where nothing
 * fails. The second runs a table of lambdas, each on a fresh eight-byte TKMRFaultyStream; a case
 * that needs a limit sets it in its lambda, and the loop then compares the code and the whole
 * message.
 */
#include "engine/foundation/KMRStreamChecked.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "tests/engine/foundation/support/KMRFaultyStream.h"

namespace {

TEST(CheckedStreamHelpers, MoveAndPositionWhenAllGoesWell) {
  TKMRFaultyStream s;
  WriteStreamChecked("abcdefgh", 8, s, 20001);
  SetStreamPositionChecked(s, 20002, 2);
  // The zeroed fourth byte ends the three bytes read as a C string.
  char text[4] = {};
  ReadStreamChecked(text, 3, s, 20003);
  EXPECT_STREQ(text, "cde");
  ReadStreamChecked(text, 0, s, 20003);
  SetStreamPositionChecked(s, 20002, 100);  // a memory stream may stand past its end
  EXPECT_EQ(s.Position(), 100);
}

TEST(CheckedStreamHelpers, RaiseTheCallersCode) {
  struct Case {
    const char* name;
    std::function<void(TKMRFaultyStream&)> run;
    int32_t code;
    std::string message;
  };
  // Messages give the position before the failed call, but the size after it. The code is padded
  // to five characters, so 77 gets three extra blanks.
  const Case cases[] = {
      {"short read",
       [](TKMRFaultyStream& s) {
         char b[10];
         // Only bytes 5, 6 and 7 remain, hence Bytes Read = 3.
         s.SetPosition(5);
         ReadStreamChecked(b, 10, s, 12345);
       },
       12345,
       "Cannot read from stream. Position = 5, Stream size = 8, Block size = 10, Bytes Read = 3 - Native error: 12345"},
      {"negative read count",
       [](TKMRFaultyStream& s) {
         char b[1];
         ReadStreamChecked(b, -1, s, 30100);
       },
       30100,
       "Cannot read from stream. Position = 0, Stream size = 8, Block size = -1, Bytes Read = 0 - Native error: 30100"},
      {"short write",
       [](TKMRFaultyStream& s) {
         // Two bytes land at 7 and 8, so the size in the message has grown to 9.
         s.writeBudget = 2;
         s.SetPosition(7);
         WriteStreamChecked("wxyz", 4, s, 20250);
       },
       20250,
       "Cannot write to stream. Position = 7, Stream size = 9, Block size = 4, Bytes Write = 2 - Native error: 20250"},
      {"negative write count", [](TKMRFaultyStream& s) { WriteStreamChecked("x", -2, s, 10001); }, 10001,
       "Cannot write to stream. Position = 0, Stream size = 8, Block size = -2, Bytes Write = 0 - Native error: 10001"},
      {"unreachable position",
       [](TKMRFaultyStream& s) {
         s.maxPosition = 8;
         s.SetPosition(3);
         SetStreamPositionChecked(s, 30500, 9);
       },
       30500, "Cannot set stream position to 9. Position = 3, Size = 8 - Native error: 30500"},
      {"negative position",
       [](TKMRFaultyStream& s) {
         s.SetPosition(6);
         SetStreamPositionChecked(s, 10200, -1);
       },
       10200, "Cannot set stream position to -1. Position = 6, Size = 8 - Native error: 10200"},
      {"small code keeps its blank padding",
       [](TKMRFaultyStream& s) { SetStreamPositionChecked(s, 77, -5); }, 77,
       "Cannot set stream position to -5. Position = 0, Size = 8 - Native error:    77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFaultyStream s;
    s.WriteBuffer("01234567", 8);
    s.SetPosition(0);
    try {
      c.run(s);
      // Without this a case that throws nothing would pass.
      ADD_FAILURE() << "no exception";
    } catch (const EKMRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
