// Pondering through the real binary: "go ponder" prints no bestmove until
// "ponderhit" (then the clock applies from that moment and the search goes
// on) or "stop" (then the bestmove comes at once); a search that ends by
// itself while pondering holds its bestmove; with the Ponder option the
// bestmove carries a legal reply to ponder on.
#include <gtest/gtest.h>

#include <sstream>

#include "board/fen.h"
#include "e2e/engine_process.h"
#include "e2e/search_reader.h"
#include "e2e/uci_lines.h"
#include "movegen/attack.h"
#include "movegen/movegen.h"
#include "movegen/pext.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* MIDDLEGAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
constexpr const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Starts "go <words>" once the engine is up, and returns the first info line
// of the search, so that it is known to be running.
std::string start_search(EngineProcess& engine, const std::string& position,
                         const std::string& words) {
  EXPECT_TRUE(engine.sync(milliseconds(60000)).empty());
  engine.send("position fen " + position);
  engine.send("go " + words);
  const auto first = engine.read_line(milliseconds(60000));
  EXPECT_TRUE(first && is_info_line(*first)) << first.value_or("nothing");
  return first.value_or("");
}

// The search keeps reporting while it ponders, but gives no bestmove.
std::vector<std::string> expect_pondering(EngineProcess& engine, milliseconds window) {
  const std::vector<std::string> lines = engine.drain(window);
  for (const std::string& line : lines) EXPECT_TRUE(is_info_line(line)) << line;
  return lines;
}

TEST(Ponder, PonderhitSearchesOnUnderTheClock) {
  EngineProcess engine;
  // A clock of two seconds: the search would have ended long before the
  // ponderhit if the clock applied while pondering.
  const std::string first = start_search(engine, MIDDLEGAME, "ponder wtime 2000 btime 2000");
  const std::vector<std::string> before = expect_pondering(engine, milliseconds(1500));
  const long long depth_before =
      info_number(before.empty() ? first : before.back(), "depth").value_or(0);
  engine.send("ponderhit");
  const auto hit = Clock::now();
  const std::vector<std::string> after = read_search(engine, milliseconds(2000));
  ASSERT_FALSE(after.empty());
  EXPECT_LT(ms_since(hit), 2000) << "past the clock after the ponderhit";
  // Not restarted: the iterations go on from where pondering left them.
  for (const std::string& line : after) {
    if (!is_info_line(line)) continue;
    EXPECT_GT(info_number(line, "depth").value_or(0), depth_before) << line;
  }
}

TEST(Ponder, StopAnswersAtOnce) {
  EngineProcess engine;
  start_search(engine, MIDDLEGAME, "ponder wtime 60000 btime 60000 winc 1000 binc 1000");
  expect_pondering(engine, milliseconds(300));
  engine.send("stop");
  const auto stop = Clock::now();
  const std::vector<std::string> lines = read_search(engine, milliseconds(1000));
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(ms_since(stop), 1000);
  EXPECT_TRUE(engine.sync().empty());
}

TEST(Ponder, AMateFoundWhilePonderingWaitsForPonderhitOrStop) {
  for (const char* release : {"ponderhit", "stop"}) {
    SCOPED_TRACE(release);
    EngineProcess engine;
    start_search(engine, MATE_IN_ONE, "ponder wtime 1000 btime 1000");
    // Mate in one: every iteration is quick and the search runs out of depth.
    const std::vector<std::string> last =
        engine.read_until_prefix("info depth 64 ", milliseconds(60000));
    ASSERT_TRUE(!last.empty() && starts_with(last.back(), "info depth 64 "));
    EXPECT_NE(last.back().find(" score mate 1 "), std::string::npos) << last.back();
    EXPECT_TRUE(expect_pondering(engine, milliseconds(300)).empty());
    engine.send(release);
    const auto sent = Clock::now();
    const std::vector<std::string> rest = read_search(engine, milliseconds(1000));
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "bestmove a1a8");
    EXPECT_LT(ms_since(sent), 1000);
  }
}

TEST(Ponder, PonderMoveIsLegalAndOnlyWhenAsked) {
  Attack::init_attacks();
  PEXT::init();
  EngineProcess engine;
  engine.send("position fen " + std::string(MIDDLEGAME));
  // A ponderhit without a ponder search changes nothing.
  engine.send("ponderhit");
  engine.send("go depth 6");
  engine.send("ponderhit");
  std::vector<std::string> lines = read_search(engine);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().find(" ponder "), std::string::npos) << lines.back();
  EXPECT_TRUE(engine.sync().empty());

  engine.send("setoption name Ponder value true");
  for (const char* fen : {MIDDLEGAME, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}) {
    engine.send("position fen " + std::string(fen));
    engine.send("go depth 8");
    lines = read_search(engine);
    ASSERT_FALSE(lines.empty());
    std::istringstream words(lines.back());
    std::string bestmove, best, ponder, reply;
    words >> bestmove >> best >> ponder >> reply;
    ASSERT_EQ(ponder, "ponder") << lines.back();
    Position position;
    std::string error;
    ASSERT_TRUE(fen::parse_fen(fen, position, error));
    std::vector<unsigned> legal;
    MoveGen::generate_legal(position, legal);
    bool found = false;
    for (unsigned move : legal)
      if (move_to_uci(move) == best) {
        position.make_move(move);
        found = true;
      }
    ASSERT_TRUE(found) << best;
    MoveGen::generate_legal(position, legal);
    bool reply_legal = false;
    for (unsigned move : legal) reply_legal |= move_to_uci(move) == reply;
    EXPECT_TRUE(reply_legal) << lines.back();
  }
}

}  // namespace
