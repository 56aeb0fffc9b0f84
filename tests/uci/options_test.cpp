// "setoption": splitting, trimming, clamping and fallbacks, as one script of
// commands on one engine, each row with the option values it must leave.
#include <gtest/gtest.h>

#include "search/history.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "uci/engine_fixture.h"

namespace {

// Records the size of each transposition-table request and refuses those
// above 32 MB, so large Hash values are checked without taking the memory.
std::uint64_t lastRequestMb = 0;

// Records every request in whole megabytes, since the shift rounds down, before deciding on it;
// the script reads this value to tell a rebuild from a mere clearing of the table in use.
TT::Buckets record_and_allow_32_mb(std::size_t count) {
  lastRequestMb = (count * sizeof(TT::Bucket)) >> 20;
  // Above 32 MB an empty allocation comes back, so the engine sees a refusal. Exactly 32 MB still
  // passes, which lets the "Hash value 32 MB" row build a real table.
  if (lastRequestMb > 32) return TT::allocate_buckets(0);
  return TT::allocate_buckets(count);
}

// One step of the script: a command, then the values the engine must report once it has run. The
// values are cumulative, because every step runs on the same engine in order.
struct OptionStep {
  const char* command;
  int hash_mb;
  // lastRequestMb is reset to 0 before each command, so 0 here means no allocation request was
  // made.
  std::uint64_t requested_mb;  // 0: the table must not be rebuilt
  int multipv;
  int move_overhead;
  int min_thinking;
  int slow_mover;
  std::vector<std::string> output;
};

// Each row's expectations are what the earlier rows left. Hash 0 is clamped up to 1 and 100000
// down to 4096; the 4096 MB request is refused, so the message reports the 1 MB table kept.
// Lower-case "hash", a missing "name" and a missing option name change nothing. MultiPV is clamped
// to 1..8, while values too large for an int keep 5. "\t+5x" reads its leading 5. Slow Mover is
// clamped to 10..500, Move Overhead to 0..5000 and Minimum Thinking Time to at most 5000. "Move
// Overhead" with two blanks matches no option.
const OptionStep OPTION_SCRIPT[] = {
    {"setoption name Hash value 0", 1, 1, 1, 30, 20, 100, {}},
    {"setoption name Hash value 100000",
     4096,
     4096,
     1,
     30,
     20,
     100,
     {"info string could not allocate 4096 MB for the hash table, using 1 MB"}},
    {"setoption name Hash value 8", 8, 8, 1, 30, 20, 100, {}},
    // The size in use is only emptied, never rebuilt.
    {"setoption name Hash", 8, 0, 1, 30, 20, 100, {}},
    {"setoption name Hash value abc", 8, 0, 1, 30, 20, 100, {}},
    {"setoption name Hash value 32 MB", 32, 32, 1, 30, 20, 100, {}},
    {"setoption name   Hash   value   16  ", 16, 16, 1, 30, 20, 100, {}},
    {"setoption name hash value 4", 16, 0, 1, 30, 20, 100, {}},
    {"setoption Hash value 4", 16, 0, 1, 30, 20, 100, {}},
    {"setoption name value 4", 16, 0, 1, 30, 20, 100, {}},
    {"setoption name MultiPV value 9", 16, 0, 8, 30, 20, 100, {}},
    {"setoption name MultiPV value 0", 16, 0, 1, 30, 20, 100, {}},
    {"setoption name MultiPV value 3", 16, 0, 3, 30, 20, 100, {}},
    {"setoption name MultiPV value abc", 16, 0, 3, 30, 20, 100, {}},
    {"setoption name MultiPV value \t+5x", 16, 0, 5, 30, 20, 100, {}},
    {"setoption name MultiPV value 2147483648", 16, 0, 5, 30, 20, 100, {}},
    {"setoption name MultiPV value 99999999999999999999", 16, 0, 5, 30, 20, 100, {}},
    {"setoption name MultiPV value -2147483648", 16, 0, 1, 30, 20, 100, {}},
    {"setoption name MultiPV value - 4", 16, 0, 1, 30, 20, 100, {}},
    // The name ends where the first "value" starts, blank or not.
    {"setoption name MultiPVvalue 4", 16, 0, 4, 30, 20, 100, {}},
    {"   setoption   name MultiPV value 2   ", 16, 0, 2, 30, 20, 100, {}},
    {"setoption name Slow Mover value 5", 16, 0, 2, 30, 20, 10, {}},
    {"setoption name Slow Mover value 600", 16, 0, 2, 30, 20, 500, {}},
    {"setoption name Slow Mover value 250", 16, 0, 2, 30, 20, 250, {}},
    {"setoption name Move Overhead value -20", 16, 0, 2, 0, 20, 250, {}},
    {"setoption name Move Overhead value 5001", 16, 0, 2, 5000, 20, 250, {}},
    {"setoption name Move  Overhead value 5", 16, 0, 2, 5000, 20, 250, {}},
    {"setoption name Move Overhead value 100", 16, 0, 2, 100, 20, 250, {}},
    {"setoption name Move Overhead value", 16, 0, 2, 100, 20, 250, {}},
    {"setoption name Minimum Thinking Time value 7000", 16, 0, 2, 100, 5000, 250, {}},
    {"setoption name Minimum Thinking Time value x", 16, 0, 2, 100, 5000, 250, {}},
    {"setoption name Minimum Thinking Time value 50", 16, 0, 2, 100, 50, 250, {}},
    {"setoption name NoSuchOption value 1", 16, 0, 2, 100, 50, 250, {}},
};

TEST(SetOption, Script) {
  EngineFixture engine;
  // Drops the start-up lines, so each step's output holds only that command's lines.
  engine.take_output();
  // Installed after the engine is built, so the start-up table is made by the real allocator and
  // never recorded.
  TT::set_allocator(record_and_allow_32_mb);
  for (const OptionStep& step : OPTION_SCRIPT) {
    SCOPED_TRACE(step.command);
    lastRequestMb = 0;
    EXPECT_EQ(engine.command(step.command), step.output);
    EXPECT_EQ(engine.engine.hash_size_mb(), step.hash_mb);
    EXPECT_EQ(lastRequestMb, step.requested_mb);
    EXPECT_EQ(engine.engine.multipv_lines(), step.multipv);
    EXPECT_EQ(engine.engine.time_settings().move_overhead_ms, step.move_overhead);
    EXPECT_EQ(engine.engine.time_settings().min_thinking_ms, step.min_thinking);
    EXPECT_EQ(engine.engine.time_settings().slow_mover, step.slow_mover);
  }
  // The allocator and the table are global. The script leaves a 16 MB table behind the recording
  // allocator, so both are put back to a real 1 MB table for the tests that follow.
  TT::set_allocator(nullptr);
  TT::init_tt(1);
}

// The twelve search parameters reach the search module by name, unclamped,
// with 0 for a value that is not a number.
TEST(SetOption, SearchParametersPassUnclamped) {
  // Pairs each option name with the global atomic it must set and the default written back once
  // the parameter is checked.
  struct Case {
    const char* name;
    std::atomic<int>* parameter;
    int default_value;
  };
  const Case parameters[] = {
      {"Contempt", &Search::g_contempt, 0},
      {"SeeCaptureMargin", &Search::g_seeCaptureMargin, 32},
      {"SeeCaptureDepth", &Search::g_seeCaptureDepth, 6},
      {"SeeQuietMargin", &Search::g_seeQuietMargin, 40},
      {"SeeQuietDepth", &Search::g_seeQuietDepth, 10},
      {"SeeEndgameGuard", &Search::g_seeEndgameGuard, 0},
      {"SeeCaptHistDiv", &Search::g_seeCaptHistDiv, 512},
      {"SeeQuietHistDiv", &Search::g_seeQuietHistDiv, 512},
      {"CorrPawnWeight", &Search::g_corrPawnWeight, 2},
      {"CorrNonPawnWeight", &Search::g_corrNonPawnWeight, 1},
      {"CorrContWeight", &Search::g_corrContWeight, 1},
      {"CorrWeightScale", &Search::g_corrWeightScale, 2},
  };
  // Unlike the clamped options, "x" and "" store 0 instead of keeping the value, and -2147483648
  // passes through unclamped. " 7 8" reads its leading 7 and ignores the rest.
  const std::pair<const char*, int> values[] = {
      {"500", 500}, {"-2147483648", -2147483648}, {"x", 0}, {"", 0}, {" 7 8", 7}};
  EngineFixture engine;
  for (const Case& p : parameters) {
    SCOPED_TRACE(p.name);
    // The last value leaves 7 behind, and the misspelled-name checks below rely on that.
    for (const auto& [text, expected] : values) {
      EXPECT_TRUE(
          engine.command(std::string("setoption name ") + p.name + " value " + text).empty());
      EXPECT_EQ(p.parameter->load(), expected) << text;
    }
    // Case and spelling matter.
    for (const char* other : {"x value 3", " x value 3", "s value 3"}) {
      engine.command(std::string("setoption name ") + p.name + other);
      EXPECT_EQ(p.parameter->load(), 7) << other;
    }
    // Writes the default back through the engine. The atomics live in the search module and
    // outlast this engine, so a leftover 7 would reach later parameters and tests.
    engine.command(std::string("setoption name ") + p.name + " value " +
                   std::to_string(p.default_value));
  }
}

// The check options take "true" and "false" exactly; anything else keeps the
// current value.
TEST(SetOption, CheckOptions) {
  EngineFixture engine;
  engine.take_output();
  // Expected ponder and WDL settings after each command, cumulative like the option script.
  struct Step {
    const char* command;
    bool ponder, wdl;
  };
  // "TRUE", "0" and a missing value keep Ponder on. " false " is trimmed and accepted, which turns
  // UCI_ShowWDL off.
  const Step steps[] = {
      {"setoption name Ponder value true", true, false},
      {"setoption name UCI_ShowWDL value true", true, true},
      {"setoption name Ponder value TRUE", true, true},
      {"setoption name Ponder value 0", true, true},
      {"setoption name Ponder", true, true},
      {"setoption name UCI_ShowWDL value  false ", true, false},
      {"setoption name Ponder value false", false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_TRUE(engine.command(step.command).empty());
    EXPECT_EQ(engine.engine.ponder_enabled(), step.ponder);
    EXPECT_EQ(engine.engine.wdl_shown(), step.wdl);
  }
}

// Threads: clamped to at least one, a value that is not a number keeps the
// count; the search module runs on the count the engine reports, and a
// search on it ends in one bestmove.
TEST(SetOption, Threads) {
  EngineFixture engine;
  engine.take_output();
  struct Step {
    const char* command;
    int threads;
  };
  // 0 and -7 are clamped to 1. "abc" and a missing value keep 3, lower-case "threads" is ignored,
  // and "  2 " is trimmed to 2.
  const Step steps[] = {
      {"setoption name Threads value 3", 3},   {"setoption name Threads value abc", 3},
      {"setoption name Threads", 3},           {"setoption name Threads value 0", 1},
      {"setoption name Threads value -7", 1},  {"setoption name threads value 2", 1},
      {"setoption name Threads value  2 ", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_TRUE(engine.command(step.command).empty());
    EXPECT_EQ(engine.engine.thread_count(), step.threads);
    // Both counts are checked, so a setting that reaches only the engine's own record, and not the
    // search module, fails.
    EXPECT_EQ(Search::thread_count(), step.threads);
  }
  // wait_for collects the search's lines up to the one starting with "bestmove ". That line shows
  // a multi-threaded search on the new count finishes normally.
  engine.send("go depth 5");  // its lines, bestmove included, are read below
  const std::vector<std::string> search = engine.wait_for("bestmove ");
  ASSERT_FALSE(search.empty());
  // rfind with position 0 can only match at the start, so this checks that the last line begins
  // with "bestmove ".
  EXPECT_EQ(search.back().rfind("bestmove ", 0), 0u);
  // The thread count is held by the search module, so it is set back to one for the tests that
  // follow.
  engine.command("setoption name Threads value 1");
}

// ucinewgame starts a new game, but the MultiPV and Slow Mover values set before it must survive.
TEST(SetOption, UcinewgameKeepsTheOptions) {
  EngineFixture engine;
  engine.command("setoption name MultiPV value 4");
  engine.command("setoption name Slow Mover value 80");
  engine.command("ucinewgame");
  EXPECT_EQ(engine.engine.multipv_lines(), 4);
  EXPECT_EQ(engine.engine.time_settings().slow_mover, 80);
}

}  // namespace

namespace {

// The tablebase options: the path loads at once and reports in one line (two
// when something could not be used); the spins are clamped, a value that is
// not a number keeps the current one; the check takes only "true" and "false".
TEST(SetOption, TablebaseOptions) {
  // Tablebase files kept under the test data directory. The loaded-tables message in the steps
  // below describes what this folder holds.
  const std::string tables = std::string(QV_TEST_DATA_DIR) + "/syzygy";
  struct Step {
    std::string command;
    int probe_depth;
    int probe_limit;
    bool rule50;
    std::string path;
    std::vector<std::string> output;
  };
  // SyzygyProbeDepth is clamped to 1..100 and SyzygyProbeLimit to 0..7, so 8 leaves 7 and -1 gives
  // 0. "<empty>" clears the path without a message. In a ":"-separated path, a missing folder is
  // reported on its own line, and the folders that exist still load. An empty value unloads the
  // tables with one line. "<empty>" after that prints nothing, since nothing is loaded.
  const Step steps[] = {
      {"setoption name SyzygyProbeDepth value 0", 1, 7, true, "", {}},
      {"setoption name SyzygyProbeDepth value 101", 100, 7, true, "", {}},
      {"setoption name SyzygyProbeDepth value x", 100, 7, true, "", {}},
      {"setoption name SyzygyProbeDepth value 4", 4, 7, true, "", {}},
      {"setoption name SyzygyProbeLimit value 8", 4, 7, true, "", {}},
      {"setoption name SyzygyProbeLimit value -1", 4, 0, true, "", {}},
      {"setoption name SyzygyProbeLimit value 5", 4, 5, true, "", {}},
      {"setoption name Syzygy50MoveRule value false", 4, 5, false, "", {}},
      {"setoption name Syzygy50MoveRule value False", 4, 5, false, "", {}},
      {"setoption name Syzygy50MoveRule value true", 4, 5, true, "", {}},
      {"setoption name SyzygyPath value <empty>", 4, 5, true, "", {}},
      {"setoption name SyzygyPath value " + tables,
       4,
       5,
       true,
       tables,
       {"info string Syzygy tablebases: found 8 WDL and 8 DTZ tables, up to 4 pieces"}},
      {"setoption name SyzygyPath value /nowhere:" + tables,
       4,
       5,
       true,
       "/nowhere:" + tables,
       {"info string Syzygy tablebases: found 8 WDL and 8 DTZ tables, up to 4 pieces",
        "info string Syzygy tablebases: could not use /nowhere (no such folder)"}},
      {"setoption name SyzygyPath value",
       4,
       5,
       true,
       "",
       {"info string Syzygy tablebases unloaded"}},
      {"setoption name SyzygyPath value <empty>", 4, 5, true, "", {}},
  };
  EngineFixture engine;
  engine.take_output();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(engine.command(step.command), step.output);
    EXPECT_EQ(Tablebase::probeDepth.load(), step.probe_depth);
    EXPECT_EQ(Tablebase::probeLimit.load(), step.probe_limit);
    EXPECT_EQ(Tablebase::rule50.load(), step.rule50);
    EXPECT_EQ(engine.engine.tablebase_path(), step.path);
  }
  // The probe settings are global atomics in the tablebase module, so the depth and limit changed
  // by the steps are set back to 1 and 7. The rule-50 flag ends true and the path ends empty, as
  // the last steps leave them.
  engine.command("setoption name SyzygyProbeDepth value 1");
  engine.command("setoption name SyzygyProbeLimit value 7");
}

}  // namespace
