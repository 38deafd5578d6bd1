#include "engine/foundation/KMRExactCast.h"

#include <gtest/gtest.h>

namespace {

struct Shape {
  virtual ~Shape() = default;
};
struct Square : Shape {};
struct BigSquare : Square {};
struct Circle : Shape {};

// The answer is dynamic_cast's for every kind of object: the exact class, a class derived from
// the target (never told by its name), an unrelated class and nil.
TEST(ExactCast, AnswersAsDynamicCast) {
  Square square;
  BigSquare big;
  Circle circle;
  struct Case {
    const char* name;
    Shape* object;
    Square* expected;
  };
  const Case cases[] = {
      {"exact class", &square, &square},
      {"derived class", &big, &big},
      {"other class", &circle, nullptr},
      {"nil", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExactCast<Square>(c.object), c.expected);
    EXPECT_EQ(ExactCast<Square>(c.object), dynamic_cast<Square*>(c.object));
  }
}

}  // namespace
