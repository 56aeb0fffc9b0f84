// Colour symmetry of the whole evaluation: the position with colours swapped
// and the board flipped (ranks mirrored, side to move, castling rights and
// en-passant square flipped with it) is the same position seen from the other
// side. Every stage of the trace negates, and the full and the lazy
// evaluation, which speak for the side to move, are equal. Checked over the
// perft suite, positions from the engine's own games, and the positions that
// random legal moves reach from both.
#include <fstream>
#include <random>

#include "eval_fixture.h"
#include "movegen/movegen.h"

namespace evaltest {
namespace {

using Eval::Score;

// The FENs of a data file: the first field of each line that is not a
// comment, fields separated by ';'.
std::vector<std::string> data_fens(const char* name) {
  std::ifstream file(std::string(QV_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(file.good()) << name;
  std::vector<std::string> fens;
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#') fens.push_back(line.substr(0, line.find(';')));
  return fens;
}

// Each start position, and the positions after 4, 8, ..., 64 random legal
// moves from it (fewer when a game ends earlier), several walks each.
std::vector<std::string> walk_positions(const std::vector<std::string>& starts, int walks,
                                        std::mt19937& rng) {
  std::vector<std::string> fens;
  for (const std::string& start : starts) {
    fens.push_back(start);
    for (int w = 0; w < walks; ++w) {
      Position pos;
      std::string error;
      if (!pos.set_from_fen(start, error)) continue;
      for (int ply = 1; ply <= 64; ++ply) {
        std::vector<unsigned> moves;
        MoveGen::generate_legal(pos, moves);
        if (moves.empty()) break;
        pos.make_move(moves[rng() % moves.size()]);
        if (ply % 4 == 0) fens.push_back(pos.to_fen());
      }
    }
  }
  return fens;
}

// Positions that random play seldom reaches: several queens of one side, en
// passant captures, castling rights on one wing only.
const char* const HAND_FENS[] = {
    "4k3/8/8/8/8/8/8/Q2QK2Q w - - 0 1",
    "3qk3/8/8/2Q5/8/8/3Q4/4K3 b - - 0 1",
    "r3k2r/ppp2ppp/2n5/3qp3/1Q6/2N1Q3/PPP2PPP/R3K2R w Kq - 0 1",
    "1q2k1q1/8/8/3q4/8/8/2Q2Q2/4K3 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b Qk d3 0 3",
};

class EvalSymmetryTest : public EvalTest {
 protected:
  // Compares the position with its flip and returns false at the first
  // difference, with a message saying where.
  bool symmetric(const std::string& text, std::string& difference) {
    const std::string mirrored = flip_fen(text);
    const Position pos = from_fen(text), flipped = from_fen(mirrored);
    evaluate_trace_string(pos, table);
    const std::vector<Eval::TraceRecord> original(Eval::g_evalTracePts,
                                                  Eval::g_evalTracePts + Eval::g_evalTraceN);
    evaluate_trace_string(flipped, table);
    if (int(original.size()) != Eval::g_evalTraceN) {
      difference = "trace length";
      return false;
    }
    for (std::size_t i = 0; i < original.size(); ++i) {
      const Eval::TraceRecord& f = Eval::g_evalTracePts[i];
      if (f.mg != -original[i].mg || f.eg != -original[i].eg) {
        difference = std::string("stage ") + original[i].name + ": (" +
                     std::to_string(original[i].mg) + ", " + std::to_string(original[i].eg) +
                     ") against (" + std::to_string(f.mg) + ", " + std::to_string(f.eg) + ")";
        return false;
      }
    }
    const int full = evaluate(pos, table);
    if (evaluate(flipped, table) != full) {
      difference = "full evaluation";
      return false;
    }
    // Windows around the score and far from it, so that both the lazy
    // estimate and the full evaluation answer.
    for (int offset = -1400; offset <= 1400; offset += 100) {
      for (const int width : {1, 200}) {
        const int alpha = full + offset, beta = alpha + width;
        const EvalResult a = evaluate_result(pos, alpha, beta, table);
        const EvalResult b = evaluate_result(flipped, alpha, beta, table);
        if (a.score != b.score || a.full != b.full) {
          difference =
              "lazy evaluation in [" + std::to_string(alpha) + ", " + std::to_string(beta) + "]";
          return false;
        }
      }
    }
    return true;
  }
};

TEST_F(EvalSymmetryTest, FlippedPositionsScoreTheSameForTheSideToMove) {
  std::mt19937 rng(20261213);
  std::vector<std::string> starts = data_fens("perft_suite.txt");
  const std::vector<std::string> games = data_fens("game_positions.txt");
  starts.insert(starts.end(), games.begin(), games.end());
  std::vector<std::string> fens = walk_positions(starts, 3, rng);
  fens.insert(fens.end(), std::begin(HAND_FENS), std::end(HAND_FENS));
  EXPECT_GT(fens.size(), 2000u);

  int failures = 0;
  for (const std::string& text : fens) {
    std::string difference;
    if (symmetric(text, difference)) continue;
    ADD_FAILURE() << text << " / " << flip_fen(text) << ": " << difference;
    if (++failures == 10) break;  // enough to see what breaks
  }
}

// The flip of a flip is the position itself, en-passant square and castling
// rights included, so the comparison above compares the right positions.
TEST_F(EvalSymmetryTest, FlipIsItsOwnInverse) {
  for (const char* text : HAND_FENS) {
    const Position pos = from_fen(text);
    EXPECT_EQ(from_fen(flip_fen(flip_fen(text))).to_fen(), pos.to_fen()) << text;
    const Position flipped = from_fen(flip_fen(text));
    EXPECT_EQ(flipped.side, ~pos.side) << text;
    EXPECT_EQ(flipped.ep_square, pos.ep_square == NO_SQUARE ? NO_SQUARE : pos.ep_square ^ 56)
        << text;
  }
}

}  // namespace
}  // namespace evaltest
