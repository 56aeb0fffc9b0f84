// The search's long-lived learning state and the rules that write it: quiet,
// capture and continuation histories, killers, counter moves, the correction
// histories of the static evaluation and the late-move-reduction table; the
// twelve tunable parameters; the draw score. The learning tables belong to
// each thread's search state (LearningTables); they are zeroed at set-up and
// by a new game, and carry over between searches.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "eval/pawnhash.h"
#include "search/context.h"
#include "search/movepicker.h"
#include "search/score.h"

namespace Search {

constexpr int HISTORY_MAX = 32768;
constexpr int CORRECTION_MAX = 16384;
constexpr int MAX_QUIETS = 96;

// Late-move reductions by depth and move number: built once, read by every thread.
extern int lmrTable[64][64];

// Zeroes every learning table.
void clear_learning_tables(LearningTables& tables);

// Tunable parameters. The front end may write them while a search runs, so
// they are atomics; each use site reads one once, relaxed.
extern std::atomic<int> g_seeCaptureMargin;
extern std::atomic<int> g_seeCaptureDepth;
extern std::atomic<int> g_seeQuietMargin;
extern std::atomic<int> g_seeQuietDepth;
extern std::atomic<int> g_seeEndgameGuard;
extern std::atomic<int> g_seeCaptHistDiv;
extern std::atomic<int> g_seeQuietHistDiv;
extern std::atomic<int> g_corrPawnWeight;
extern std::atomic<int> g_corrNonPawnWeight;
extern std::atomic<int> g_corrContWeight;
extern std::atomic<int> g_corrWeightScale;
extern std::atomic<int> g_contempt;

inline int param(const std::atomic<int>& p) { return p.load(std::memory_order_relaxed); }

// A quiet move: no capture, promotion or castling.
constexpr bool is_quiet_move(unsigned m) { return (m & 0x8F0000u) == 0 && !move_is_capture(m); }

// The value of a draw at `ply`: the contempt with the sign of the side that
// moves there (the root side values a draw at -contempt), kept clear of the
// mate range whatever the contempt.
inline int draw_score(int ply) {
  const int c = int(std::clamp<std::int64_t>(param(g_contempt), -EVAL_LIMIT, EVAL_LIMIT));
  return (ply & 1) ? c : -c;
}

// The score of a tablebase result (Tablebase::Wdl, 0 loss .. 4 win) at `ply`,
// and the bound it is: a win is at least a win in the fewest plies, a loss at
// most a loss in the fewest; cursed wins and blessed losses are draws under
// the fifty-move rule and wins or losses without it.
struct TablebaseScore {
  int score;
  TT::Bound bound;
};
inline TablebaseScore tablebase_score(int wdl, int ply, bool rule50) {
  const int decisive = rule50 ? 1 : 0;  // how far from 2 (a draw) a result must be to count
  if (wdl - 2 > decisive) return {TB_WIN_VALUE - ply, TT::BOUND_LOWER};
  if (2 - wdl > decisive) return {ply - TB_WIN_VALUE, TT::BOUND_UPPER};
  return {draw_score(ply), TT::BOUND_EXACT};
}

// The bounded update: rewards and penalties shrink as the entry nears the bound.
inline void apply_gravity(std::int32_t& entry, int bonus, bool reward) {
  const int decay = entry * bonus / HISTORY_MAX;
  const int value = reward ? entry + bonus - decay : entry - bonus - decay;
  entry = std::clamp(value, -HISTORY_MAX, HISTORY_MAX);
}

inline int history_index(Color us, unsigned m) {
  return (us * 64 + move_from(m)) * 64 + move_to(m);
}
inline int continuation_index(unsigned previous, unsigned m) {
  return (move_piece(previous) * 64 + move_to(previous)) * 768 + move_piece(m) * 64 + move_to(m);
}
// The mover's and the victim's type of a capture as the capture history
// indexes them (victim 0 for en passant), read before the move is made.
int capture_history_index(const Position& pos, Color us, unsigned m);

// The move played `back` plies before `ply` on the search line; 0 near the
// root or for a null move.
inline unsigned previous_move(const SearchContext& ctx, int ply, int back) {
  return ply >= back ? ctx.stack[ply - back].move : MOVE_NONE;
}

// Learning after a node whose best move is `best`.
void update_move_heuristics(const Position& pos, SearchContext& ctx, int ply, Color us,
                            unsigned best, int depth, bool cutoff, const unsigned* quiets,
                            int quietCount);
// Pulls the correction entries of the node towards bestScore - rawEval.
void update_corr_hist(const Position& pos, SearchContext& ctx, int ply, int rawEval, int bestScore,
                      int depth);
// The raw static evaluation adjusted by the correction histories.
int corrected_eval(const Position& pos, SearchContext& ctx, int ply, int raw);

// The position's entries in the two keyed correction histories: by side to
// move and the low bits of the pawn and of the non-pawn key.
inline std::int32_t& pawn_correction(LearningTables& learn, const Position& pos) {
  return learn.pawnCorrHist[pos.side][pos.pawn_key & (CORRECTION_SIZE - 1)];
}
inline std::int32_t& non_pawn_correction(LearningTables& learn, const Position& pos) {
  return learn.nonPawnCorrHist[pos.side][pos.non_pawn_key & (CORRECTION_SIZE - 1)];
}

// Hints the processor to fetch what the node of a position just reached will
// read from the larger tables: its transposition-table bucket, its pawn-hash
// entry and its two keyed correction entries. Nothing is read or written.
inline void prefetch_node(SearchContext& ctx, const Position& pos) {
  TT::prefetch(pos.key);
  PawnHash::prefetch(ctx.pawnTable, pos.pawn_key);
  __builtin_prefetch(&pawn_correction(ctx.learn, pos));
  __builtin_prefetch(&non_pawn_correction(ctx.learn, pos));
}
// The learning tables as the move picker reads them at this node.
PickerHeuristics picker_heuristics(const SearchContext& ctx, int ply, Color us);

}  // namespace Search
