// The "bench" command, on the command line and in the command loop: one line
// per position, the totals "<nodes> nodes <nps> nps" last, the node count the
// same on every run and equal to the benchmark tool's search signature at the
// same depth.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/engine_process.h"
#include "e2e/search_reader.h"
#include "e2e/uci_lines.h"
#include "e2e/uci_output.h"

namespace {

using std::chrono::milliseconds;

// Small: the sanitizer builds search some fifty times slower.
constexpr const char* DEPTH = "3";
constexpr milliseconds BENCH_TIMEOUT(120000);

// Every line up to the end of output, as a process prints it before it exits.
std::vector<std::string> read_all(EngineProcess& process) {
  std::vector<std::string> lines;
  while (const auto line = process.read_line(BENCH_TIMEOUT)) lines.push_back(*line);
  return lines;
}

// The node count of a bench's last line; fails the test when it has none.
std::string bench_nodes(const std::vector<std::string>& lines) {
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return "";
  EXPECT_TRUE(UciOutput::is_bench_totals(lines.back())) << lines.back();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(starts_with(lines[i], "info string bench ")) << lines[i];
  return lines.back().substr(0, lines.back().find(' '));
}

// Runs "quorvanta bench <depth>" with its input left open and silent: it must
// not wait for input, and exits with status 0 by itself.
std::vector<std::string> command_line_bench() {
  EngineProcess engine(QV_ENGINE_PATH, {"bench", DEPTH});
  std::vector<std::string> lines = read_all(engine);
  EXPECT_EQ(engine.wait_exit(BENCH_TIMEOUT), 0);
  return lines;
}

// One run on the command line, one in the loop of an engine in another state,
// and the benchmark tool: three equal counts.
TEST(Bench, SameCountOnTheCommandLineInTheLoopAndAsTheSearchSignature) {
  const std::vector<std::string> first = command_line_bench();
  const std::string nodes = bench_nodes(first);
  // One line per position, the total time, the totals.
  EXPECT_EQ(count_starting_with(first, "info string bench position "), 40);
  EXPECT_EQ(first.size(), 42u);

  EngineProcess engine;
  // A table size other than the bench's, and a search to cancel: neither may
  // change the count.
  engine.send("setoption name Hash value 4");
  engine.send("setoption name MultiPV value 3");
  engine.send("go infinite");
  engine.send(std::string("bench ") + DEPTH);
  std::vector<std::string> lines = engine.sync(BENCH_TIMEOUT);
  while (!lines.empty() && is_info_line(lines.front())) lines.erase(lines.begin());
  EXPECT_EQ(count_starting_with(lines, "bestmove"), 0);
  EXPECT_EQ(bench_nodes(lines), nodes);
  // The engine plays on afterwards.
  engine.send("position startpos");
  engine.send("go depth 3");
  const std::vector<std::string> search = read_search(engine, BENCH_TIMEOUT);
  ASSERT_FALSE(search.empty());
  EXPECT_TRUE(starts_with(search.back(), "bestmove ")) << search.back();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);

  setenv("QUORVANTA_BENCH_DEPTH", DEPTH, 1);
  EngineProcess tool(QV_BENCH_TOOL_PATH, {"search"});
  const std::vector<std::string> table = read_all(tool);
  EXPECT_EQ(tool.wait_exit(BENCH_TIMEOUT), 0);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back(), "signature " + nodes);
}

}  // namespace
