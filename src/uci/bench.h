// The search bench: a fixed set of varied positions, each searched from a new
// game to a fixed depth with one principal variation and one thread. Its total
// node count is deterministic for a given build of the search, the search
// signature. Shared by the engine's "bench" command and the benchmark tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Bench {

constexpr int DEFAULT_DEPTH = 13;
// The table size the bench searches with (the engine's default Hash).
constexpr int HASH_MB = 64;

struct PositionResult {
  int index = 0;      // 1-based
  int count = 0;      // positions in the bench
  std::string error;  // a FEN that could not be read (never, for a sound build)
  int depth = 0;
  std::uint64_t nodes = 0;
  unsigned best_move = 0;
  int score = 0;
  double seconds = 0;  // searching only: clearing the tables is not counted
};

struct Totals {
  std::uint64_t nodes = 0;
  double seconds = 0;
  std::uint64_t nodes_per_second() const {
    return seconds > 0 ? std::uint64_t(double(nodes) / seconds) : nodes;
  }
};

// The depth a "bench" argument asks for: a number, limited to 1..64, or
// DEFAULT_DEPTH when the text is empty or not a number.
int depth_from(const std::string& text);

// Searches every bench position to `depth` on the calling thread, starting a
// new game (tables cleared) for each, and hands each result to `report`. The
// search tables must be set up and sized by the caller.
Totals run_search_bench(int depth, const std::function<void(const PositionResult&)>& report);

}  // namespace Bench
