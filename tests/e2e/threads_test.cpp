// The Threads option through the real binary: searches on one to four
// threads, thread counts changed between and during searches, a new game
// after more threads searching like a fresh engine, and the resident memory
// after many table resizes, new games and short searches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "e2e/engine_process.h"
#include "e2e/search_reader.h"
#include "e2e/uci_lines.h"

namespace {

constexpr const char* MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

std::string threads(int count) { return "setoption name Threads value " + std::to_string(count); }

// The nodes of the last info line of a search.
long long last_nodes(const std::vector<std::string>& search) {
  for (auto line = search.rbegin(); line != search.rend(); ++line)
    if (const auto nodes = info_number(*line, "nodes")) return *nodes;
  return -1;
}

TEST(Threads, EveryCountSearchesToTheEndWithOneLegalBestmove) {
  EngineProcess engine;
  for (const int count : {2, 3, 4, 1}) {
    SCOPED_TRACE(count);
    engine.send(threads(count));
    EXPECT_TRUE(engine.sync().empty());
    for (const char* go : {"go depth 7", "go movetime 150", "go wtime 400 btime 400"}) {
      SCOPED_TRACE(go);
      engine.send(MIDDLEGAME);
      engine.send(go);
      const std::vector<std::string> search = read_search(engine);
      ASSERT_FALSE(search.empty());
      EXPECT_EQ(count_starting_with(search, "bestmove"), 1);
      EXPECT_TRUE(is_bestmove_line(search.back())) << search.back();
    }
  }
}

// The node limit counts the nodes of every thread: four threads stop near
// the limit, not near four times it.
TEST(Threads, TheNodeLimitCoversEveryThread) {
  EngineProcess engine;
  engine.send(threads(4));
  engine.send(MIDDLEGAME);
  engine.send("go nodes 200000");
  const std::vector<std::string> search = read_search(engine);
  ASSERT_FALSE(search.empty());
  const long long nodes = last_nodes(search);
  EXPECT_GT(nodes, 0);
  EXPECT_LE(nodes, 200000 + 4 * 1024);
}

// A thread count set during a search cancels it silently and is answered at
// once; the next search runs on the new count.
TEST(Threads, ACountSetDuringASearchCancelsItSilently) {
  EngineProcess engine;
  engine.send(MIDDLEGAME);
  for (const int count : {2, 4, 1, 3, 1}) {
    SCOPED_TRACE(count);
    engine.send("go infinite");
    const auto first = engine.read_line();
    ASSERT_TRUE(first.has_value());
    engine.send(threads(count));
    const std::vector<std::string> lines = engine.sync(std::chrono::milliseconds(2000));
    EXPECT_EQ(count_starting_with(lines, "bestmove"), 0);
    EXPECT_EQ(count_starting_with(lines, "info string"), 0);
    engine.send("go depth 4");
    EXPECT_EQ(count_starting_with(read_search(engine), "bestmove"), 1);
  }
}

// After searches on two threads, one thread and a new game search exactly as
// a fresh engine does: every thread's tables were emptied.
TEST(Threads, ANewGameAfterMoreThreadsSearchesLikeAFreshEngine) {
  EngineProcess fresh;
  fresh.send(MIDDLEGAME);
  fresh.send("go depth 9");
  const std::vector<std::string> expected = read_search(fresh);
  ASSERT_FALSE(expected.empty());

  EngineProcess used;
  used.send(threads(2));
  for (const char* go : {"go depth 9", "go nodes 30000"}) {
    used.send(MIDDLEGAME);
    used.send(go);
    read_search(used);
  }
  used.send(threads(1));
  used.send("ucinewgame");
  used.send(MIDDLEGAME);
  used.send("go depth 9");
  const std::vector<std::string> again = read_search(used);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back(), expected.back());
  EXPECT_EQ(last_nodes(again), last_nodes(expected));
}

// The bench searches on one thread whatever the option says, and the
// option's helpers are back afterwards.
TEST(Threads, TheBenchSearchesOnOneThread) {
  std::string totals[2];
  for (const int count : {1, 3}) {
    EngineProcess engine;
    engine.send(threads(count));
    engine.send("bench 4");
    const std::vector<std::string> lines = engine.sync(std::chrono::seconds(60));
    ASSERT_FALSE(lines.empty());
    totals[count == 1 ? 0 : 1] = lines.back().substr(0, lines.back().find(" nodes "));
    engine.send(MIDDLEGAME);
    engine.send("go depth 6");
    EXPECT_EQ(count_starting_with(read_search(engine), "bestmove"), 1);
  }
  EXPECT_EQ(totals[0], totals[1]);
}

// The sanitizers reserve more address space than the limit below allows, and
// their shadow memory counts in the resident set.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// On a machine that cannot start the threads asked for (here: a process
// limited to 600 MB of address space), the engine says so in one line and
// searches on the threads it has.
TEST(Threads, ThreadsThatCannotStartAreReportedInOneLineAndTheEngineGoesOn) {
  EngineProcess engine("/bin/sh",
                       {"-c", std::string("ulimit -v 600000 && exec ") + QV_ENGINE_PATH});
  engine.send(threads(1024));
  const std::vector<std::string> lines = engine.sync(std::chrono::seconds(30));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(starts_with(lines[0], "info string could not start 1024 threads, using "))
      << lines[0];
  for (const char* go : {"go depth 6", "go movetime 100"}) {
    engine.send(MIDDLEGAME);
    engine.send(go);
    EXPECT_EQ(count_starting_with(read_search(engine), "bestmove"), 1);
  }
  engine.send(threads(2));
  EXPECT_TRUE(engine.sync().empty());
  engine.send("go depth 6");
  EXPECT_EQ(count_starting_with(read_search(engine), "bestmove"), 1);
}

// The resident set of a process in megabytes, from /proc.
long long resident_mb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long long kb = 0;
      fields >> kb;
      return kb / 1024;
    }
  return -1;
}

// Match managers set the Hash before every game: a hundred rounds of it, with
// new games and short searches between, keep the resident memory at the
// tables plus a few megabytes per thread. Every fourth round goes through
// another size first, so the tables are really rebuilt.
TEST(Threads, ResidentMemoryStaysNearTheTablesAfterManyResizes) {
  struct Case {
    int hash_mb, threads;
  };
  for (const Case c : {Case{16, 1}, Case{16, 2}, Case{64, 1}, Case{64, 2}}) {
    SCOPED_TRACE("Hash " + std::to_string(c.hash_mb) + ", Threads " + std::to_string(c.threads));
    EngineProcess engine;
    engine.send(threads(c.threads));
    for (int round = 0; round < 100; ++round) {
      if (round % 4 == 0) engine.send("setoption name Hash value " + std::to_string(round % 8 + 1));
      engine.send("setoption name Hash value " + std::to_string(c.hash_mb));
      engine.send("ucinewgame");
      engine.send("position startpos moves e2e4");
      engine.send("go nodes 2000");
      ASSERT_EQ(count_starting_with(read_search(engine), "bestmove"), 1);
    }
    ASSERT_TRUE(engine.sync().empty());
    // The tables (hash table, the main thread's pawn hash of an eighth of
    // it), each thread's learning tables and small pawn hash (about 10 MB),
    // and the program itself.
    const long long limit = c.hash_mb + c.hash_mb / 8 + 12 * c.threads + 24;
    const long long resident = resident_mb(engine.pid());
    EXPECT_GT(resident, c.hash_mb);
    EXPECT_LE(resident, limit);
  }
}
#endif

}  // namespace
