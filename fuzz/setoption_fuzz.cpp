// The "setoption" command on any text after the word. It prints nothing but,
// for Hash, the one line about memory it could not have (the fuzzed engine
// runs short of memory), for Threads one line about threads it could not
// start, and for SyzygyPath at most two lines about the tables; the front
// end's and the tablebase options stay within their ranges.
#include <string>
#include <vector>

#include "harness.h"
#include "search/tablebase.h"

namespace {

using FuzzHarness::require;

}  // namespace

QV_FUZZ_TARGET(setoption) {
  UciEngine& engine = FuzzHarness::engine();
  engine.handle_line("setoption " + FuzzHarness::first_line(data, size));
  const std::vector<std::string> output = FuzzHarness::take_output();
  const bool tablebases =
      !output.empty() && output[0].rfind("info string Syzygy tablebases", 0) == 0;
  require(output.size() <= (tablebases ? 2u : 1u), "too many lines for one setoption");
  for (const std::string& line : output)
    require(tablebases ? line.rfind("info string Syzygy tablebases", 0) == 0
                       : line.rfind("info string could not allocate ", 0) == 0 ||
                             line.rfind("info string could not start ", 0) == 0,
            "setoption printed something other than a memory fallback or a tablebase report");
  require(1 <= engine.hash_size_mb() && engine.hash_size_mb() <= 4096, "Hash out of range");
  require(1 <= engine.thread_count() && engine.thread_count() <= FuzzHarness::MAX_THREADS,
          "Threads out of range");
  require(1 <= engine.multipv_lines() && engine.multipv_lines() <= 8, "MultiPV out of range");
  const TimeMan::Options& time = engine.time_settings();
  require(0 <= time.move_overhead_ms && time.move_overhead_ms <= 5000,
          "Move Overhead out of range");
  require(0 <= time.min_thinking_ms && time.min_thinking_ms <= 5000,
          "Minimum Thinking Time out of range");
  require(10 <= time.slow_mover && time.slow_mover <= 500, "Slow Mover out of range");
  require(1 <= Tablebase::probeDepth && Tablebase::probeDepth <= 100,
          "SyzygyProbeDepth out of range");
  require(0 <= Tablebase::probeLimit && Tablebase::probeLimit <= 7,
          "SyzygyProbeLimit out of range");
  return 0;
}
