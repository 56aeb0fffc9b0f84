// The depth argument of "bench".
#include <gtest/gtest.h>

#include "uci/bench.h"

namespace {

TEST(BenchCommand, DepthArgument) {
  struct Case {
    const char* text;
    int depth;
  };
  // Empty or non-numeric text gives the default depth. Other values are clamped to 1..64. Leading
  // digits are read and any text after them is dropped, and a leading space is skipped.
  const Case cases[] = {
      {"", Bench::DEFAULT_DEPTH},  {"7", 7},  {"0", 1},  {"-4", 1}, {"1000", 64},
      {"x", Bench::DEFAULT_DEPTH}, {"9x", 9}, {" 5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(Bench::depth_from(c.text), c.depth) << c.text;
}

}  // namespace
