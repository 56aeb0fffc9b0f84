// Two engine processes play complete games against each other over pipes
// with real clocks. Every bestmove is checked against the legal moves of the
// position; games end at mate, stalemate, threefold repetition, the fifty-move
// rule, insufficient material or a move cap. Any illegal, missing or
// malformed output, a time forfeit, a crash or a hang fails the test. The
// games with pondering are played as a GUI plays them: each engine ponders on
// the reply it predicted while the other thinks, then gets "ponderhit" when
// the prediction came true, or "stop" and a new "go" when it did not.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>

#include "board/fen.h"
#include "e2e/engine_process.h"
#include "e2e/uci_lines.h"
#include "movegen/attack.h"
#include "movegen/movegen.h"
#include "movegen/pext.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct TimeControl {
  long long initial_ms;
  long long increment_ms;
  int moves_per_period;  // > 0: the initial time is added again after this many moves
};

struct Opening {
  const char* name;
  const char* fen;
  TimeControl time_control;
};

const Opening OPENINGS[] = {
    {"start position", fen::START_FEN, {1500, 15, 0}},
    {"sicilian", "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", {1500, 15, 0}},
    {"italian, moves to go",
     "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
     {1000, 0, 12}},
    {"racing pawns", "4k3/P7/8/8/8/8/7p/4K3 w - - 0 1", {1500, 15, 0}},
    // With both engines thinking at once, a clock worn down to a few
    // milliseconds would turn any delay of the scheduler into a forfeit: the
    // increment keeps a margin.
    {"start position, increment", fen::START_FEN, {1000, 50, 0}},
};

constexpr int MAX_PLIES = 120;
// Beyond the clock, how long to wait for a bestmove before calling it a hang.
constexpr milliseconds HANG_MARGIN(3000);

void start_engine(EngineProcess& engine, bool ponder) {
  engine.send("uci");
  const std::vector<std::string> block = engine.read_until("uciok");
  ASSERT_FALSE(block.empty());
  ASSERT_EQ(block.back(), "uciok");
  engine.send("setoption name Hash value 8");
  // The machine may be loaded (parallel tests, sanitizer builds): keep back
  // more than the default for the pipe and the scheduler, as one would under a
  // busy match manager; more when both engines think at once.
  engine.send(std::string("setoption name Move Overhead value ") + (ponder ? "300" : "100"));
  if (ponder) engine.send("setoption name Ponder value true");
  engine.send("ucinewgame");
  ASSERT_TRUE(engine.sync().empty());
}

// The reason the game is over, or an empty text while it goes on.
std::string adjudicate(Position& position, int plies) {
  if (!position.has_any_legal_move())
    return position.in_check(position.side) ? "checkmate" : "stalemate";
  if (position.is_threefold_repetition()) return "threefold repetition";
  if (position.halfmove_clock >= 100) return "fifty-move rule";
  if (position.has_insufficient_material()) return "insufficient material";
  if (plies >= MAX_PLIES) return "move cap";
  return "";
}

unsigned find_legal_move(Position& position, const std::string& text) {
  std::vector<unsigned> legal;
  MoveGen::generate_legal(position, legal);
  for (unsigned move : legal)
    if (move_to_uci(move) == text) return move;
  return MOVE_NONE;
}

// One engine's side of the table: its predicted reply while it ponders.
struct Player {
  EngineProcess* engine;
  std::string pondering_on;  // empty when not pondering
};

// Reads up to the engine's "bestmove" line, accepting only info lines before
// it; returns the words after "bestmove" (empty on a failure).
std::vector<std::string> read_bestmove(EngineProcess& engine, Clock::time_point deadline,
                                       const std::string& moves) {
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    const auto line = engine.read_line(std::max(left, milliseconds(0)));
    if (!line) {
      ADD_FAILURE() << "no bestmove (crash or hang) after" << moves;
      return {};
    }
    if (starts_with(*line, "bestmove ")) {
      if (!is_bestmove_line(*line)) break;
      std::istringstream words(line->substr(9));
      return {std::istream_iterator<std::string>(words), {}};
    }
    if (!is_info_line(*line)) break;
  }
  ADD_FAILURE() << "malformed output after" << moves;
  return {};
}

// Ends a search that is pondering on a move that was not played; its
// bestmove is read and dropped, and nothing may follow it.
bool drop_ponder_search(Player& player, const std::string& moves) {
  player.engine->send("stop");
  player.pondering_on.clear();
  if (read_bestmove(*player.engine, Clock::now() + HANG_MARGIN, moves).empty()) return false;
  const std::vector<std::string> stray = player.engine->sync();
  if (!stray.empty()) ADD_FAILURE() << "output after a stopped ponder search: " << stray.front();
  return stray.empty();
}

std::string clock_words(const long long clock[2], const TimeControl& tc, int moves_made) {
  std::string go = "wtime " + std::to_string(clock[WHITE]) + " btime " +
                   std::to_string(clock[BLACK]) + " winc " + std::to_string(tc.increment_ms) +
                   " binc " + std::to_string(tc.increment_ms);
  if (tc.moves_per_period > 0)
    go += " movestogo " + std::to_string(tc.moves_per_period - moves_made % tc.moves_per_period);
  return go;
}

// Plays one game; returns how it ended (empty after a failure). With
// `ponder`, each engine ponders on the reply it predicts.
// Counts how often the predicted reply was played.
struct PonderCount {
  int hits = 0, misses = 0;
};

std::string play_game(EngineProcess* engines[2], const Opening& opening, int& plies, bool ponder,
                      PonderCount& count) {
  Position position;
  std::string error;
  if (!fen::parse_fen(opening.fen, position, error)) {
    ADD_FAILURE() << error;
    return "";
  }
  Player players[2] = {{engines[WHITE], ""}, {engines[BLACK], ""}};
  const TimeControl& tc = opening.time_control;
  long long clock[2] = {tc.initial_ms, tc.initial_ms};
  int moves_made[2] = {0, 0};
  std::string moves, last_move;
  const std::string position_command = std::string("position fen ") + opening.fen;
  for (plies = 0;; ++plies) {
    const std::string result = adjudicate(position, plies);
    if (!result.empty()) {
      // A GUI stops the pondering engine when the game is over.
      for (Player& player : players)
        if (!player.pondering_on.empty() && !drop_ponder_search(player, moves)) return "";
      return result;
    }

    const int side = position.side;
    Player& mover = players[side];
    auto start = Clock::now();
    if (!mover.pondering_on.empty() && mover.pondering_on == last_move) {
      // The prediction came true: the clock runs from the ponderhit.
      mover.engine->send("ponderhit");
      mover.pondering_on.clear();
      ++count.hits;
    } else {
      if (!mover.pondering_on.empty()) {
        ++count.misses;
        if (!drop_ponder_search(mover, moves)) return "";
      }
      // Nothing may be left over from the previous search.
      const std::vector<std::string> stray = mover.engine->sync();
      if (!stray.empty()) {
        ADD_FAILURE() << "unexpected output: " << stray.front();
        return "";
      }
      mover.engine->send(position_command + (moves.empty() ? "" : " moves" + moves));
      start = Clock::now();
      mover.engine->send("go " + clock_words(clock, tc, moves_made[side]));
    }

    const auto deadline = start + milliseconds(clock[side]) + HANG_MARGIN;
    const std::vector<std::string> reply = read_bestmove(*mover.engine, deadline, moves);
    if (reply.empty()) return "";
    const long long used = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    clock[side] -= used;
    if (clock[side] < 0) {
      ADD_FAILURE() << "time forfeit: " << used << " ms used, " << clock[side] + used
                    << " ms on the clock, after" << moves;
      return "";
    }
    clock[side] += tc.increment_ms;
    if (tc.moves_per_period > 0 && ++moves_made[side] % tc.moves_per_period == 0)
      clock[side] += tc.initial_ms;

    const std::string& bestmove = reply[0];
    const unsigned move = find_legal_move(position, bestmove);
    if (move == MOVE_NONE) {
      ADD_FAILURE() << "illegal move " << bestmove << " after" << moves;
      return "";
    }
    position.make_move(move);
    moves += " " + bestmove;
    last_move = bestmove;
    if (!ponder) continue;
    if (reply.size() != 3 || reply[1] != "ponder") continue;
    // The predicted reply must be legal; the engine ponders on it while the
    // other side thinks.
    if (find_legal_move(position, reply[2]) == MOVE_NONE) {
      ADD_FAILURE() << "illegal ponder move " << reply[2] << " after" << moves;
      return "";
    }
    mover.engine->send(position_command + " moves" + moves + " " + reply[2]);
    mover.engine->send("go ponder " + clock_words(clock, tc, moves_made[side]));
    mover.pondering_on = reply[2];
  }
}

void play_games(bool ponder, const std::vector<std::size_t>& openings) {
  Attack::init_attacks();
  PEXT::init();
  EngineProcess first, second;
  ASSERT_NO_FATAL_FAILURE(start_engine(first, ponder));
  ASSERT_NO_FATAL_FAILURE(start_engine(second, ponder));
  for (const std::size_t i : openings) {
    SCOPED_TRACE(OPENINGS[i].name);
    // Colours alternate from game to game.
    EngineProcess* engines[2] = {i % 2 ? &second : &first, i % 2 ? &first : &second};
    for (EngineProcess* engine : engines) engine->send("ucinewgame");
    int plies = 0;
    PonderCount count;
    const std::string result = play_game(engines, OPENINGS[i], plies, ponder, count);
    ASSERT_FALSE(result.empty());
    std::printf("[ game     ] %s: %s after %d plies", OPENINGS[i].name, result.c_str(), plies);
    if (ponder) std::printf(", %d ponderhits, %d misses", count.hits, count.misses);
    std::printf("\n");
  }
  for (EngineProcess* engine : {&first, &second}) {
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(), 0);
  }
}

TEST(Game, TwoEnginesPlayCompleteGames) { play_games(false, {0, 1, 2, 3}); }

// The one with moves to go, and one with a real increment.
TEST(Game, TwoEnginesPlayCompleteGamesWhilePondering) { play_games(true, {2, 4}); }

}  // namespace
