/*
 * Checks that Format expands its placeholders from a list of typed arguments and raises
 * EConvertError when text and arguments do not fit. Decimal and thousand separators follow the
 * program's settings, so 3.5 appears as 3,50.
 */
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"

namespace {

using rtl::Format;

TEST(Format, Placeholders) {
  struct Case {
    std::string got;
    // Width pads with blanks to a total, while precision counts digits without the sign: %.5d of
    // -5 gives -00005. A '*' takes the width from the arguments, so {4, 7} prints 7 in four
    // columns. 2.25 is exact in binary, and its tie goes to the even digit, 2,2.
    const char* want;
  } cases[] = {
      {Format("%d", {42}), "42"},
      {Format("%d", {-42}), "-42"},
      {Format("%.5d", {30005}), "30005"},
      {Format("%.5d", {5}), "00005"},
      {Format("%.5d", {-5}), "-00005"},
      {Format("%5d", {5}), "    5"},
      {Format("%-5d|", {5}), "5    |"},
      {Format("%x", {255}), "FF"},
      {Format("%.4x", {255}), "00FF"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%s and %s", {"a", std::string("b")}), "a and b"},
      {Format("%.2s", {"abcdef"}), "ab"},
      {Format("%8s", {"ab"}), "      ab"},
      {Format("%f", {3.5}), "3,50"},
      {Format("%.1f", {2.25}), "2,2"},
      {Format("%g", {3.5}), "3,5"},
      {Format("%g", {1e20}), "1E020"},
      {Format("%n", {1234567.5}), "1.234.567,50"},
      {Format("%e", {1.5}), "1,50000000000000E+000"},
      {Format("100%%", {}), "100%"},
      {Format("%1:s %0:s", {"a", "b"}), "b a"},
      {Format("%*d", {4, 7}), "   7"},
      {Format("%u", {uint64_t{18446744073709551615ull}}), "18446744073709551615"},
      {Format("%d", {INT64_MIN}), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, BadFormatsRaise) {
  EXPECT_THROW(Format("%d", {}), rtl::EConvertError);
  EXPECT_THROW(Format("%d", {"x"}), rtl::EConvertError);
  EXPECT_THROW(Format("%s", {1}), rtl::EConvertError);
  // Kinds are not converted: an integer is refused by %f just as text is by %d.
  EXPECT_THROW(Format("%f", {1}), rtl::EConvertError);
  EXPECT_THROW(Format("%", {1}), rtl::EConvertError);
  EXPECT_THROW(Format("%q", {1}), rtl::EConvertError);
  EXPECT_THROW(Format("%.5", {1}), rtl::EConvertError);   // no type after the precision
  EXPECT_THROW(Format("%2:d", {1}), rtl::EConvertError);  // an index past the arguments
  EXPECT_THROW(Format("%d %d", {1}), rtl::EConvertError);
}

}  // namespace
