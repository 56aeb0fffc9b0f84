/*
 * Collects one search's lines up to its bestmove, and checks each line as it comes. A single
 * deadline is shared by every read, so the timeout bounds the whole search rather than each line.
 */
#include "e2e/search_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/uci_lines.h"

std::vector<std::string> read_search(EngineProcess& engine, std::chrono::milliseconds timeout) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> lines;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // A deadline already past turns into a zero wait, not a negative one.
    const auto line = engine.read_line(std::max(left, milliseconds(0)));
    if (!line) {
      ADD_FAILURE() << "no bestmove in time";
      return lines;
    }
    lines.push_back(*line);
    if (starts_with(*line, "bestmove")) {
      EXPECT_TRUE(is_bestmove_line(*line)) << *line;
      return lines;
    }
    EXPECT_TRUE(is_info_line(*line)) << *line;
  }
}
