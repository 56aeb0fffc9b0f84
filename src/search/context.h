// The search state of one thread, which every search function receives: its
// learning tables, pawn hash, per-ply stack and counters, the record of the
// running search; and the search functions that share it (quiescence, the
// main search below the root, the root search). Internal to the search module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/pawnhash.h"
#include "search/score.h"
#include "search/search.h"
#include "search/tt.h"

namespace Search {

constexpr int MAX_PLY = 128;
// Beyond this ply a node returns its static evaluation.
constexpr int PLY_CEILING = MAX_PLY - 1;

struct StackEntry {
  unsigned move = MOVE_NONE;  // move being searched from this ply (0 during a null move)
  unsigned ttMove = MOVE_NONE;
  unsigned excludedMove = MOVE_NONE;  // skipped by the singular-extension test
  int staticEval = SCORE_NONE;
  int moveScore = 0;
  int reduction = 0;
  int extension = 0;
  bool inCheck = false;
  bool afterNullMove = false;
  int moveCount = 0;
  int doubleExtensions = 0;
};

constexpr int CORRECTION_SIZE = 16384;  // entries per side, indexed by the key's low 14 bits

// The learning tables of one thread. They live as long as the thread's
// state, carry over between searches and are zeroed by a new game. Flat
// layouts shared with the move picker:
//   historyHeuristic     [side][from][to]
//   captureHistory       [side][mover type][to][captured type]
//   continuationHistory* [previous piece][previous to][piece][to]
struct LearningTables {
  std::int32_t historyHeuristic[2 * 64 * 64];
  std::int32_t captureHistory[2 * 6 * 64 * 6];
  std::int32_t continuationHistory[12 * 64 * 12 * 64];
  std::int32_t continuationHistory2[12 * 64 * 12 * 64];
  std::int32_t continuationHistory4[12 * 64 * 12 * 64];
  unsigned killerMoves[MAX_PLY][2];
  unsigned counterMove[2][64][64];
  std::int32_t pawnCorrHist[2][CORRECTION_SIZE];
  std::int32_t nonPawnCorrHist[2][CORRECTION_SIZE];
  std::int32_t contCorrHist[12][64];
};

// A count that its own thread bumps and other threads may read at any time:
// a relaxed load and store, which cost what a plain increment does.
class SharedCount {
 public:
  std::uint64_t operator++() {
    const std::uint64_t n = value.load(std::memory_order_relaxed) + 1;
    value.store(n, std::memory_order_relaxed);
    return n;
  }
  void operator+=(std::uint64_t add) {
    value.store(value.load(std::memory_order_relaxed) + add, std::memory_order_relaxed);
  }
  void operator=(std::uint64_t n) { value.store(n, std::memory_order_relaxed); }
  operator std::uint64_t() const { return value.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value{0};
};

// Steady-clock ticks of the ponderhit of a ponder search; 0 while none has come.
extern std::atomic<std::int64_t> ponderHitTicks;

struct SearchContext {
  using Clock = std::chrono::steady_clock;

  // What the thread keeps from search to search.
  LearningTables learn;
  PawnHash::Table pawnTable;
  // 0 for the main thread, which owns the clock, the reports and the result;
  // helpers count from 1.
  int threadIndex = 0;
  // The flag that ends this thread's search: the process-wide stop flag for
  // the main thread; for helpers the flag the main thread raises when its
  // search is over.
  const std::atomic<bool>* stopFlag = &stopSearch;

  // The running search. Everything from here on is reset by begin_search.
  SearchLimits limits;
  InfoCallback onInfo;
  Clock::time_point start_time;
  SharedCount nodes;
  bool aborted = false;
  int completed_depth = 0;
  int seldepth = 0;

  // Tablebase probing: the search probes positions of at most tbCardinality
  // pieces (0: never), at a remaining depth of at least tbProbeDepth unless
  // fewer pieces than that remain; tbRule50 makes cursed wins and blessed
  // losses draws. tbRootScore is the proven score of a root found in the
  // tables (SCORE_NONE otherwise).
  int tbCardinality = 0;
  int tbProbeDepth = 1;
  bool tbRule50 = true;
  int tbRootScore = SCORE_NONE;
  SharedCount tbhits;

  // The last completed iteration.
  int last_seldepth = 0;
  unsigned last_best_move = MOVE_NONE;
  int last_score = 0;
  std::vector<unsigned> last_pv;

  unsigned pv_table[MAX_PLY][MAX_PLY] = {};
  int pv_length[MAX_PLY] = {};
  StackEntry stack[MAX_PLY + 4];

  // Resets the record of the running search for a new one; the learning
  // tables and the pawn hash stay.
  void begin_search(const SearchLimits& searchLimits, InfoCallback callback);
  bool is_helper() const { return threadIndex != 0; }

  int elapsed_ms() const {
    return int(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_time).count());
  }
  // The milliseconds the time limits are measured against: from the start of
  // the search, or from the ponderhit of a ponder search; -1 while a ponder
  // search waits for its ponderhit (no time limit applies yet).
  int limit_clock_ms() const {
    if (!limits.ponder) return elapsed_ms();
    const std::int64_t hit = ponderHitTicks.load(std::memory_order_relaxed);
    if (hit == 0) return -1;
    const Clock::time_point origin{Clock::duration(hit)};
    return int(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count());
  }
};

// Whether the thread's search is to end now. The main thread heeds the stop
// flag only once its first iteration has completed, so a search always has a
// move to report; a helper heeds its own flag at once.
inline bool stop_seen(const SearchContext& ctx) {
  return (ctx.completed_depth > 0 || ctx.is_helper()) &&
         ctx.stopFlag->load(std::memory_order_relaxed);
}

// Root result of one iteration (or one MultiPV line).
struct RootResult {
  bool valid = false;
  unsigned bestMove = MOVE_NONE;
  int score = 0;
  std::vector<unsigned> pv;
};

// The aspiration window of one iteration: narrow around the previous score,
// widened on the failing side with a doubling step, fully open once too wide.
struct AspirationWindow {
  int alpha = -INFINITE_SCORE;
  int beta = INFINITE_SCORE;
  int delta = 16;

  AspirationWindow(int depth, int prevScore, bool useAspiration);
  // Returns false when the score lies inside the window; otherwise widens it.
  bool widen(int score);
};

// The soft time budget after a completed iteration: the soft limit scaled by
// best-move stability (0..8), a best move that changed late, and a score drop.
int soft_budget(const SearchLimits& limits, int budget, int depth, int stability, unsigned prevBest,
                int score, int prevScore);

int quiescence(Position& pos, SearchContext& ctx, int alpha, int beta, int ply, int qsDepth);
int negamax(Position& pos, SearchContext& ctx, int depth, int alpha, int beta, int ply);
RootResult search_root(Position& pos, SearchContext& ctx, const std::vector<unsigned>& rootMoves,
                       int depth, int alpha, int beta, unsigned prevBest);
RootResult run_aspiration_search(Position& pos, SearchContext& ctx,
                                 const std::vector<unsigned>& rootMoves, int depth, int prevScore,
                                 unsigned prevBest, bool useAspiration);

// Node-entry steps shared by quiescence and the main search: the abort test,
// seldepth, the ply ceiling, the node and time limit check, mate-distance
// pruning and the draw tests. Returns true with `score` set when the node is
// decided here; alpha and beta come back narrowed.
bool enter_node(Position& pos, SearchContext& ctx, int& alpha, int& beta, int ply, bool quiescent,
                int& score);

// Mate and tablebase scores are stored relative to the node and read back
// relative to the root.
inline int score_to_tt(int score, int ply) {
  return score > TB_THRESHOLD ? score + ply : score < -TB_THRESHOLD ? score - ply : score;
}
inline int score_from_tt(int score, int ply) {
  return score > TB_THRESHOLD ? score - ply : score < -TB_THRESHOLD ? score + ply : score;
}
inline bool is_mate_score(int score) { return score > EVAL_LIMIT || score < -EVAL_LIMIT; }
// A mate or a tablebase score: a proven result, which the pruning steps
// neither return from a reduced search nor take as a margin to prune against.
inline bool is_decisive_score(int score) { return score > TB_THRESHOLD || score < -TB_THRESHOLD; }

// The uncorrected static evaluation of a node: the one the table stored (a
// full evaluation), else the evaluation, lazy when far outside the window.
inline EvalResult raw_static_eval(SearchContext& ctx, const Position& pos, int ttEval, int alpha,
                                  int beta) {
  return ttEval != SCORE_NONE ? EvalResult{ttEval, true}
                              : evaluate_result(pos, alpha, beta, ctx.pawnTable);
}

// Empties the child's principal-variation row before a child search.
inline void prepare_child_pv(SearchContext& ctx, int ply) {
  if (ply + 1 <= PLY_CEILING) {
    ctx.pv_length[ply + 1] = ply + 1;
    ctx.pv_table[ply + 1][ply + 1] = MOVE_NONE;
  }
}
// Row `ply` becomes `move` followed by the child's row.
void update_pv(SearchContext& ctx, int ply, unsigned move);

// Asks for the table bucket of the position after `m` as soon as the move is
// picked, so that the fetch overlaps the pruning tests and the making of the
// move that come before the child probes the table. The key is the child's
// but for the terms of a castling rook and of a new en-passant square: a
// wrong guess only turns into a wasted fetch.
inline void prefetch_child(const Position& pos, unsigned m) {
  const int from = move_from(m), to = move_to(m), piece = move_piece(m);
  const int arrival =
      move_is_promotion(m) ? make_piece(piece_color(piece), move_promotion(m)) : piece;
  const int captured = pos.board[to];
  std::uint64_t key = pos.key ^ Zobrist::side_to_move ^ Zobrist::piece_square[piece][from] ^
                      Zobrist::piece_square[arrival][to];
  if (captured != NO_PIECE) key ^= Zobrist::piece_square[captured][to];
  if (pos.ep_square != NO_SQUARE) key ^= Zobrist::ep_file[file_of(pos.ep_square)];
  if (const unsigned rights = pos.castling_rights) {
    const unsigned lost = pos.castling.rights_lost[from] | pos.castling.rights_lost[to];
    key ^= Zobrist::castling[rights] ^ Zobrist::castling[rights & ~lost];
  }
  TT::prefetch(key);
}

// A pseudo-legal move needs a test when it could expose its own king: en
// passant, a king move, or a move of a pinned piece.
inline bool needs_legality_test(unsigned m, Bitboard pinned) {
  return move_is_en_passant(m) || piece_type(move_piece(m)) == KING ||
         (pinned & square_bb(move_from(m)));
}

}  // namespace Search
