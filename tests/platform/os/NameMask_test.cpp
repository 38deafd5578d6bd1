/*
 * Pins down the mask rules with a table of names, masks and expected answers, and checks which
 * strings count as masks at all.
 */
#include "platform/os/NameMask.h"

#include <gtest/gtest.h>

namespace {

TEST(NameMask, WindowsWildcardsWithoutRegardToCase) {
  // A star may stand for nothing, so ".KMR" fits "*.KMR", while "KMR" lacks the dot. "*.*" and
  // "readme.*" also accept names without a dot. A question mark needs exactly one character, so
  // "ac" fails "a?c".
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"qvel16.KMR", "*.KMR", true},
      {"qvel16.kmr", "*.KMR", true},
      {"QVEL16.Kmr", "*.kmr", true},
      {"qvel16.KMR.bak", "*.KMR", false},
      {"qvel16.KMRX", "*.KMR", false},
      {"KMR", "*.KMR", false},
      {".KMR", "*.KMR", true},
      {"a.b.KMR", "*.KMR", true},
      {"anything", "*.*", true},
      {"with.dot", "*.*", true},
      {"", "*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abbbc", "a*c", true},
      {"abbbd", "a*c", false},
      {"interno.exe", "interno.exe", true},
      {"interno.exe", "INTERNO.EXE", true},
      {"interno.ex", "interno.exe", false},
      {"readme", "readme.*", true},
      {"aXbXc", "*X*X*", true},
      {"aXb", "*X*X*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

TEST(NameMask, Wildcards) {
  EXPECT_TRUE(os::HasWildcards("*.*"));
  EXPECT_TRUE(os::HasWildcards("a?"));
  EXPECT_FALSE(os::HasWildcards("plain.txt"));
}

}  // namespace
