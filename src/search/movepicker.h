// Staged move picker: hands one node's moves out one at a time, best first,
// generating and scoring lazily: the hash move, winning captures, killer and
// counter-move refutations, quiet moves by history, losing captures last.
// A configuration selects the node kind (main, root, quiescence, evasion,
// threshold captures, recaptures). Lives on the stack, allocates nothing.
// Returned moves are pseudo-legal, not necessarily legal.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "movegen/movegen.h"

// The search's learning tables as the picker reads them; a null pointer
// disables that term.
struct PickerHeuristics {
  const std::int32_t* historyHeuristic = nullptr;  // [side][from * 64 + to]
  const std::int32_t* captureHistory = nullptr;    // [side][mover type][to][captured type]
  const std::int32_t* continuationHistory =
      nullptr;  // [prev piece * 64 + prev to][piece * 64 + to]
  const std::int32_t* continuationHistory2 = nullptr;  // same, keyed by the move two plies back
  const std::int32_t* continuationHistory4 = nullptr;  // same, keyed by the move four plies back
  unsigned killer1 = 0;
  unsigned killer2 = 0;
  unsigned counterMove = 0;
  unsigned prevMove1 = 0;  // 0 = none or null move
  unsigned prevMove2 = 0;
  unsigned prevMove4 = 0;
};

// True if the move, made on the position, attacks the enemy king (direct or
// discovered; for castling, by the king or by the rook). False without an
// enemy king.
bool move_gives_check(const Position& position, unsigned move);

class MovePicker {
 public:
  static constexpr int MODE_MAIN = 0;
  static constexpr int MODE_ROOT = 1;
  static constexpr int MODE_QUIESCENCE = 2;
  static constexpr int MODE_EVASION = 3;
  static constexpr int MODE_THRESHOLD_CAPTURES = 4;
  static constexpr int MODE_RECAPTURES = 5;

  static constexpr int STAGE_FORCED = 0;
  static constexpr int STAGE_GOOD_CAPTURES = 1;
  static constexpr int STAGE_REFUTATIONS = 2;
  static constexpr int STAGE_QUIETS = 3;
  static constexpr int STAGE_BAD_CAPTURES = 4;
  static constexpr int STAGE_END = 5;

  // The exchange value field when none was computed, and the mark of a
  // checking capture whose exchange value is still to come.
  static constexpr int SEE_NONE = -1000000000;
  static constexpr int SEE_PENDING_CHECK = -999999999;

  static constexpr int MAX_MOVES = 256;

  struct Config {
    int mode = MODE_MAIN;
    int depth = 0;                 // remaining depth (mode 0 only)
    int seeThreshold = 0;          // exchange threshold for good captures
    int targetSquare = NO_SQUARE;  // recapture square (mode 5)
    bool includeChecks = false;    // quiescence: also quiet checks
  };

  struct ScoredMove {
    unsigned move;
    int score;
    int see;
  };
  // A quiet move carries no exchange value; the smaller entry makes the
  // quiet list's sort cheaper.
  struct QuietMove {
    unsigned move;
    int score;
  };

  // Non-root nodes. Mode 0 turns into mode 3 (threshold 0) when in check.
  MovePicker(Position& position, unsigned ttMove, const PickerHeuristics& heuristics,
             const Config& config);
  // Mode 0 at depth 0.
  MovePicker(Position& position, unsigned ttMove, const PickerHeuristics& heuristics);
  // Quiescence (mode 2), no in-check switch.
  MovePicker(Position& position, bool includeChecks, unsigned ttMove,
             const PickerHeuristics& heuristics);
  // Root (mode 1): the first 256 root moves; firstMove, then secondMove, go
  // first when they are in the list.
  MovePicker(Position& position, const std::vector<unsigned>& rootMoves, unsigned firstMove,
             unsigned secondMove, const PickerHeuristics& heuristics);

  MovePicker(const MovePicker&) = delete;
  MovePicker& operator=(const MovePicker&) = delete;

  // The next move, 0 when exhausted. Afterwards lastStage, lastScore and
  // lastSee describe the move returned.
  unsigned next();

  // Calls f on each capture or promotion the capture stage has still to hand
  // out, in order and before their exchange test; lets the caller fetch
  // ahead for them.
  template <class F>
  void for_each_pending_capture(F f) const {
    for (int i = captureCursor_; i < captureCount_; ++i) f(moves_[i].move);
  }

  int lastStage = STAGE_FORCED;
  int lastScore = 0;
  int lastSee = SEE_NONE;

  static int capture_score(const Position& position, unsigned move,
                           const PickerHeuristics& heuristics);
  // Needs the checking squares, which the capture stage computes. Pickers
  // that never hand out quiet moves (tactical modes without quiet checks)
  // leave out the history terms.
  int quiet_score(unsigned move) const;
  // The quiet history of a move plus its three continuation entries, each
  // taken whole: the weight the search gives a quiet move when it prunes and
  // reduces. Read from the rows the picker located for this node, so not
  // available from tactical pickers either.
  int history_sum(unsigned move) const {
    const int column = move_piece(move) * 64 + move_to(move);
    return historyRow_[move_from(move) * 64 + move_to(move)] + continuationRows_[0][column] +
           continuationRows_[1][column] + continuationRows_[2][column];
  }
  static int promotion_bonus(unsigned move);
  bool mode_accepts_forced_move(unsigned move) const;
  // Descending by score; equal scores keep their order. Guarded: moves[-1]
  // exists and scores at least as high as every entry, so that it ends the
  // shifting without a bounds test.
  template <bool Guarded = false, class Entry>
  static void stable_insertion_sort(Entry* moves, int count) {
    for (int i = 1; i < count; ++i) {
      const Entry entry = moves[i];
      int j = i;
      for (; (Guarded || j > 0) && moves[j - 1].score < entry.score; --j) moves[j] = moves[j - 1];
      moves[j] = entry;
    }
  }

 private:
  void init(const Config& config, unsigned ttMove);
  void locate_quiet_rows();
  void add_forced(unsigned move);
  bool is_forced(unsigned move) const;
  bool is_refutation(unsigned move) const;
  void compute_check_squares();
  bool gives_check(unsigned move) const;
  int score_quiet(unsigned move) const;
  int source_moves(unsigned* buffer, MoveGen::GenerationType type);
  void prepare_captures();
  const ScoredMove* next_good_capture();
  void prepare_refutations();
  void prepare_quiets();

  Position& position_;
  PickerHeuristics heuristics_;
  // The rows quiet_score reads, fixed for the node: the side's history row
  // (null without history) and, per continuation table, the row of its
  // previous move (a row of zeros without the table or the move).
  static constexpr std::int32_t NO_CONTINUATION[768] = {};
  const std::int32_t* historyRow_ = nullptr;
  const std::int32_t* continuationRows_[3] = {NO_CONTINUATION, NO_CONTINUATION, NO_CONTINUATION};
  MoveGen::GenerationContext ctx_;
  Bitboard checkSquares_[6] = {};
  // Origins from which a move may give check other than directly; every
  // square until compute_check_squares has run.
  Bitboard discoveryOrigins_ = ALL_SQUARES;

  int mode_ = MODE_MAIN;
  int depth_ = 0;
  int seeThreshold_ = 0;
  int targetSquare_ = NO_SQUARE;
  bool tacticalOnly_ = false;
  bool includeChecks_ = false;

  bool useRootList_ = false;
  int rootCount_ = 0;
  unsigned rootMoves_[MAX_MOVES];

  unsigned forced_[2] = {};
  int forcedCount_ = 0;
  int forcedCursor_ = 0;

  ScoredMove refutations_[3];
  int refutationCount_ = 0;
  int refutationCursor_ = 0;

  // Captures and promotions; the quiet list shares their limit of MAX_MOVES.
  ScoredMove moves_[MAX_MOVES];
  int captureCount_ = 0;
  int captureCursor_ = 0;
  // The quiet list is quiets_[1..quietCount_]; quiets_[0] guards its sort.
  QuietMove quiets_[MAX_MOVES + 1];
  int quietCount_ = 0;
  int quietCursor_ = 0;

  std::uint8_t badCaptures_[MAX_MOVES];
  int badCount_ = 0;
  int badCursor_ = 0;

  int stage_ = STAGE_FORCED;
  bool capturesReady_ = false;
  bool refutationsReady_ = false;
  bool quietsReady_ = false;
};
