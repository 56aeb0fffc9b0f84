// Search speed and the search signature: the bench positions (shared with the
// engine's "bench" command), each searched from a new game to a fixed depth
// with one principal variation. The total node count is deterministic for a
// given build of the search and is printed last as the signature; the
// release, sanitizer and portable builds must all print the same one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "board/move.h"
#include "search/search.h"
#include "uci/bench.h"

namespace {

int bench_depth() {
  // QUORVANTA_BENCH_DEPTH lets CI compare signatures at a shallower depth.
  if (const char* text = std::getenv("QUORVANTA_BENCH_DEPTH")) {
    const int depth = std::atoi(text);
    if (depth > 0) return depth;
  }
  return Bench::DEFAULT_DEPTH;
}

}  // namespace

void run_search_bench(int threads) {
  const int depth = bench_depth();
  const int running = Search::set_thread_count(threads);
  if (running != threads) std::printf("could start only %d of %d threads\n", running, threads);
  std::printf("| # | depth | nodes | best move | score |\n");
  std::printf("|---:|---:|---:|---|---:|\n");
  const Bench::Totals totals = Bench::run_search_bench(depth, [](const Bench::PositionResult& r) {
    if (!r.error.empty())
      std::printf("| %d | | %s | | |\n", r.index, r.error.c_str());
    else
      std::printf("| %d | %d | %llu | %s | %d |\n", r.index, r.depth,
                  static_cast<unsigned long long>(r.nodes), move_to_uci(r.best_move).c_str(),
                  r.score);
  });
  std::printf("\n| total nodes | seconds | nodes per second |\n|---:|---:|---:|\n");
  std::printf("| %llu | %.3f | %.0f |\n", static_cast<unsigned long long>(totals.nodes),
              totals.seconds, totals.seconds > 0 ? totals.nodes / totals.seconds : 0.0);
  std::printf("signature %llu\n", static_cast<unsigned long long>(totals.nodes));
  std::fflush(stdout);
  Search::set_thread_count(1);
}
