// Probing the loaded tables: the win/draw/loss probe of the search and the
// ranking of the root moves. The position is handed to the library as its
// eight bitboards.
#include "search/tablebase.h"

#include <tbprobe.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Tablebase {

std::atomic<int> probeDepth{1};
std::atomic<int> probeLimit{7};
std::atomic<bool> rule50{true};

static_assert(WDL_LOSS == TB_LOSS && WDL_BLESSED_LOSS == TB_BLESSED_LOSS && WDL_DRAW == TB_DRAW &&
              WDL_CURSED_WIN == TB_CURSED_WIN && WDL_WIN == TB_WIN);

namespace {

struct Bitboards {
  std::uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool whiteToMove;
};

Bitboards bitboards_of(const Position& pos) {
  const auto both = [&pos](int type) {
    return pos.piece_bb[make_piece(WHITE, type)] | pos.piece_bb[make_piece(BLACK, type)];
  };
  return {pos.color_bb[WHITE],
          pos.color_bb[BLACK],
          both(KING),
          both(QUEEN),
          both(ROOK),
          both(BISHOP),
          both(KNIGHT),
          both(PAWN),
          pos.ep_square == NO_SQUARE ? 0u : unsigned(pos.ep_square),
          pos.side == WHITE};
}

// Whether a position since the last capture or pawn move occurred twice: the
// distance-to-zeroing ranking is then stricter, so that a won game makes
// progress instead of repeating.
bool repeated_since_zeroing(const Position& pos) {
  const auto& history = pos.key_history;
  const int n = int(history.size());
  const int first = std::max(0, n - 1 - pos.halfmove_clock);
  for (int i = first; i < n; ++i)
    for (int j = first; j < i; ++j)
      if (history[i] == history[j]) return true;
  return false;
}

// The library's root probes share state between calls: one at a time.
std::mutex rootProbeMutex;

// The promotion type of a library move in this engine's piece types.
int promotion_type(unsigned tbPromotes) {
  switch (tbPromotes) {
    case TB_PROMOTES_QUEEN:
      return QUEEN;
    case TB_PROMOTES_ROOK:
      return ROOK;
    case TB_PROMOTES_BISHOP:
      return BISHOP;
    case TB_PROMOTES_KNIGHT:
      return KNIGHT;
    default:
      return 0;
  }
}

bool same_move(unsigned m, TbMove tbMove) {
  return move_from(m) == int(TB_MOVE_FROM(tbMove)) && move_to(m) == int(TB_MOVE_TO(tbMove)) &&
         move_promotion(m) == promotion_type(TB_MOVE_PROMOTES(tbMove));
}

// The library's rank of a root move: at least RANK_WIN for a win within the
// fifty-move rule (any win when the rule is off), above 0 for a cursed win, 0
// for a draw, and the mirror images for losses.
constexpr int RANK_MAX = 1000;

int wdl_of_rank(int rank, bool useRule50) {
  const int bound = useRule50 ? RANK_MAX - 100 : 1;
  if (rank >= bound) return WDL_WIN;
  if (rank > 0) return WDL_CURSED_WIN;
  if (rank == 0) return WDL_DRAW;
  if (rank > -bound) return WDL_BLESSED_LOSS;
  return WDL_LOSS;
}

}  // namespace

int probe_wdl(const Position& pos) {
  if (pos.castling_rights != 0 || pos.halfmove_clock != 0 || popcount(pos.occupied) > largest())
    return PROBE_FAILED;
  const Bitboards b = bitboards_of(pos);
  const unsigned result = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                       b.knights, b.pawns, 0, 0, b.ep, b.whiteToMove);
  return result == TB_RESULT_FAILED ? PROBE_FAILED : int(result);
}

RootRanking rank_root_moves(const Position& pos, const std::vector<unsigned>& candidates,
                            bool useRule50) {
  RootRanking ranking;
  if (candidates.empty() || pos.castling_rights != 0 || popcount(pos.occupied) > largest())
    return ranking;
  const Bitboards b = bitboards_of(pos);
  // About 100 KB: kept off the stack of the search thread.
  auto moves = std::make_unique<TbRootMoves>();
  const unsigned rule50Clock = unsigned(std::clamp(pos.halfmove_clock, 0, 1000));
  std::lock_guard<std::mutex> lock(rootProbeMutex);
  int ok = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                             b.pawns, rule50Clock, 0, b.ep, b.whiteToMove,
                             repeated_since_zeroing(pos), useRule50, moves.get());
  if (!ok)
    ok = tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                           b.pawns, rule50Clock, 0, b.ep, b.whiteToMove, useRule50, moves.get());
  if (!ok || moves->size == 0) return ranking;

  // Every candidate must have its rank, or the ranking is not trusted.
  std::vector<int> ranks;
  for (const unsigned m : candidates) {
    unsigned i = 0;
    while (i < moves->size && i < TB_MAX_MOVES && !same_move(m, moves->moves[i].move)) ++i;
    if (i == moves->size || i == TB_MAX_MOVES) return ranking;
    ranks.push_back(moves->moves[i].tbRank);
  }
  const int bestRank = *std::max_element(ranks.begin(), ranks.end());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (ranks[i] == bestRank) ranking.best.push_back(candidates[i]);
  ranking.in_tables = true;
  ranking.wdl = wdl_of_rank(bestRank, useRule50);
  return ranking;
}

}  // namespace Tablebase
