/*
 * Orders the pseudo-legal moves of one node and hands them out through next(), which walks a fixed
 * run of stages: up to two forced moves (the table move, or preferred root moves), good captures
 * and promotions, killers and counter moves strong enough to go early (main mode only), the other
 * quiets, then captures deferred as losing. Each stage builds its list on first arrival, and SEE
 * is computed only as captures are drawn. The capture stage always runs first and fills the check
 * squares that quiet scoring reads. lastStage, lastScore and lastSee describe the move just
 * returned.
 */
#include "search/movepicker.h"

#include <algorithm>
#include <climits>

#include "movegen/attack.h"
#include "movegen/pext.h"

namespace {

// Ordering values by piece type (most valuable victim, least valuable attacker).
constexpr int ORDER_VALUE[6] = {100, 320, 330, 500, 900, 20000};

// A capture scores victim × 10 minus attacker on this base: pawn takes queen 9000 - 100 + 1000000
// = 1008900, queen takes pawn 1000 - 900 + 1000000 = 1000100.
constexpr int CAPTURE_BASE = 1000000;
constexpr int EN_PASSANT_VICTIM = 1000;  // a pawn, as 10 x its order value
constexpr int RECAPTURE_BONUS = 180000;
constexpr int CHECKING_CAPTURE_BONUS = 275000;
// A quiet promotion adds 16 × the promoted piece's order value, so a queen promotion (1014400)
// sorts above pawn takes queen.
constexpr int PROMOTION_BASE = 1000000;
constexpr int CHECKING_PROMOTION_BASE = 1275000;
// Subtracted from a capture that fails SEE when it is deferred; the lower score shows only in
// lastScore.
constexpr int BAD_CAPTURE_PENALTY = 200000;

// Quiet bonuses rank first killer, counter move, quiet check, second killer, with history terms
// added on top.
constexpr int KILLER1_BONUS = 320000;
constexpr int KILLER2_BONUS = 220000;
constexpr int COUNTER_MOVE_BONUS = 280000;
constexpr int QUIET_CHECK_BONUS = 240000;

// A killer or counter move goes ahead of the other quiet moves only above this.
constexpr int REFUTATION_MIN_SCORE = 321999;

// A checking capture may lose this much material and still count as good.
constexpr int CHECKING_CAPTURE_MARGIN = -80;

// Castling counts as quiet here, unlike is_quiet_move of the history code.
constexpr bool is_quiet(unsigned move) {
  return !move_is_capture(move) && !move_is_promotion(move);
}

// The piece type that stands on the destination after the move.
constexpr int arrival_type(unsigned move) {
  return move_is_promotion(move) ? move_promotion(move) : piece_type(move_piece(move));
}

}  // namespace

// Rebuilds our pieces and the occupancy as after the move and looks outward from the enemy king: a
// piece attacks the king exactly when the king's attack set of its type reaches it. All sliders
// are tested on the new occupancy, so discovered checks are found too; a board without an enemy
// king never gives check.
bool move_gives_check(const Position& position, unsigned move) {
  const int piece = move_piece(move);
  const Color us = piece_color(piece);
  const Color them = ~us;
  const Bitboard enemyKing = position.pieces(them, KING);
  if (!enemyKing) return false;
  const int king = lsb(enemyKing);

  const int from = move_from(move);
  const int to = move_to(move);
  Bitboard own[5];
  for (int type = PAWN; type <= QUEEN; ++type) own[type] = position.pieces(us, type);
  // own has no king slot, so a king's origin and arrival are left out; a king never gives check
  // itself.
  if (piece_type(piece) != KING) own[piece_type(piece)] &= ~square_bb(from);
  if (arrival_type(move) != KING) own[arrival_type(move)] |= square_bb(to);

  Bitboard occupancy = (position.occupied & ~square_bb(from)) | square_bb(to);
  if (move_is_en_passant(move)) occupancy &= ~square_bb(us == WHITE ? to - 8 : to + 8);
  if (move_is_castling(move)) {
    // The rook goes from its start square to the f- or d-file square; the
    // king may land on the rook's square, so the origins leave first.
    const int index = castling_index_of(to);
    const int rookFrom = position.castling.rook_square[index];
    const int rookTo = castling_rook_to(index);
    own[ROOK] = (own[ROOK] & ~square_bb(rookFrom)) | square_bb(rookTo);
    occupancy = (position.occupied & ~(square_bb(from) | square_bb(rookFrom))) | square_bb(to) |
                square_bb(rookTo);
  }

  return (Attack::pawn_attacks(them, king) & own[PAWN]) ||
         (Attack::knightAttacks[king] & own[KNIGHT]) ||
         (PEXT::bishop_attacks_pext(king, occupancy) & (own[BISHOP] | own[QUEEN])) ||
         (PEXT::rook_attacks_pext(king, occupancy) & (own[ROOK] | own[QUEEN]));
}

MovePicker::MovePicker(Position& position, unsigned ttMove, const PickerHeuristics& heuristics,
                       const Config& config)
    : position_(position), heuristics_(heuristics) {
  init(config, ttMove);
  // Quiescence and capture-only pickers mostly never reach a quiet move.
  if (!tacticalOnly_ || includeChecks_) locate_quiet_rows();
}

MovePicker::MovePicker(Position& position, unsigned ttMove, const PickerHeuristics& heuristics)
    : MovePicker(position, ttMove, heuristics, Config{}) {}

MovePicker::MovePicker(Position& position, bool includeChecks, unsigned ttMove,
                       const PickerHeuristics& heuristics)
    : MovePicker(position, ttMove, heuristics,
                 Config{MODE_QUIESCENCE, 0, 0, NO_SQUARE, includeChecks}) {}

// Root pickers draw from the given list, skip init (no evasion switch, no table-move test) and
// force a preferred move only if it is in the list; not being MODE_MAIN, they skip the refutation
// stage.
MovePicker::MovePicker(Position& position, const std::vector<unsigned>& rootMoves,
                       unsigned firstMove, unsigned secondMove, const PickerHeuristics& heuristics)
    : position_(position), heuristics_(heuristics) {
  locate_quiet_rows();
  mode_ = MODE_ROOT;
  MoveGen::prepare_generation_context(position_, ctx_);
  useRootList_ = true;
  rootCount_ = int(std::min<std::size_t>(rootMoves.size(), MAX_MOVES));
  std::copy_n(rootMoves.begin(), rootCount_, rootMoves_);
  const unsigned* begin = rootMoves_;
  const unsigned* end = rootMoves_ + rootCount_;
  for (const unsigned preferred : {firstMove, secondMove})
    if (preferred != MOVE_NONE && std::find(begin, end, preferred) != end) add_forced(preferred);
}

void MovePicker::init(const Config& config, unsigned ttMove) {
  mode_ = config.mode;
  depth_ = config.depth;
  seeThreshold_ = config.seeThreshold;
  targetSquare_ = config.targetSquare;
  includeChecks_ = config.includeChecks;
  tacticalOnly_ = mode_ == MODE_QUIESCENCE || mode_ == MODE_RECAPTURES;
  MoveGen::prepare_generation_context(position_, ctx_);
  // An evasion picker is no longer MODE_MAIN, so it skips the refutation stage.
  if (mode_ == MODE_MAIN && ctx_.in_check) {
    mode_ = MODE_EVASION;
    seeThreshold_ = 0;
  }
  // A table move is forced only if it can be played here and the mode would have produced it
  // anyway.
  if (ttMove != MOVE_NONE && MoveGen::is_pseudo_legal(position_, ttMove, ctx_) &&
      mode_accepts_forced_move(ttMove))
    add_forced(ttMove);
}

// No repeats, and every later stage skips forced moves, so none comes out twice.
void MovePicker::add_forced(unsigned move) {
  if (forcedCount_ < 2 && !is_forced(move)) forced_[forcedCount_++] = move;
}

bool MovePicker::is_forced(unsigned move) const {
  return (forcedCount_ > 0 && forced_[0] == move) || (forcedCount_ > 1 && forced_[1] == move);
}

bool MovePicker::is_refutation(unsigned move) const {
  for (int i = 0; i < refutationCount_; ++i)
    if (refutations_[i].move == move) return true;
  return false;
}

// Mirrors the later filters: a quiet quiescence move must be a non-losing check, threshold
// captures admit a quiet promotion without SEE, recaptures must hit the target square and pass the
// threshold.
bool MovePicker::mode_accepts_forced_move(unsigned move) const {
  switch (mode_) {
    case MODE_QUIESCENCE:
      return !is_quiet(move) || (includeChecks_ && move_gives_check(position_, move) &&
                                 Attack::see_ge(position_, move, 0));
    case MODE_THRESHOLD_CAPTURES:
      return move_is_capture(move) ? Attack::see_ge(position_, move, seeThreshold_)
                                   : move_is_promotion(move);
    case MODE_RECAPTURES:
      return move_is_capture(move) && move_to(move) == targetSquare_ &&
             Attack::see_ge(position_, move, seeThreshold_);
    default:
      return true;
  }
}

// Fills, per piece type, the squares from which it would attack the enemy king at the current
// occupancy.
void MovePicker::compute_check_squares() {
  const Bitboard enemyKing = position_.pieces(ctx_.them, KING);
  if (!enemyKing) return;  // all stay empty: nothing gives check
  const int king = lsb(enemyKing);
  checkSquares_[PAWN] = Attack::pawn_attacks(ctx_.them, king);
  checkSquares_[KNIGHT] = Attack::knightAttacks[king];
  checkSquares_[BISHOP] = PEXT::bishop_attacks_pext(king, position_.occupied);
  checkSquares_[ROOK] = PEXT::rook_attacks_pext(king, position_.occupied);
  checkSquares_[QUEEN] = checkSquares_[BISHOP] | checkSquares_[ROOK];
  checkSquares_[KING] = 0;
  // A move the direct test rejects gives check only by opening a line to the
  // king, which needs its origin to be the first piece on one of the king's
  // rays; castling and en passant (a second piece moves) and a king that our
  // pieces already attack (hand-made boards) always take the full test.
  const Color us = ctx_.us;
  const Bitboard queens = position_.pieces(us, QUEEN);
  const bool alreadyAttacked = (checkSquares_[PAWN] & position_.pieces(us, PAWN)) ||
                               (checkSquares_[KNIGHT] & position_.pieces(us, KNIGHT)) ||
                               (checkSquares_[BISHOP] & (position_.pieces(us, BISHOP) | queens)) ||
                               (checkSquares_[ROOK] & (position_.pieces(us, ROOK) | queens));
  // Slider attack sets include the first piece on each ray, so only these origins can uncover a
  // line.
  discoveryOrigins_ = alreadyAttacked ? ALL_SQUARES : checkSquares_[QUEEN];
}

// The direct test through checkSquares decides most checking moves; the full
// test catches discovered checks and the rest, and runs only for the moves
// that could be one of those (see compute_check_squares).
bool MovePicker::gives_check(unsigned move) const {
  // Castling arrives as a king, whose check squares are empty, so it always reaches the flag test.
  if (checkSquares_[arrival_type(move)] & square_bb(move_to(move))) return true;
  const bool mayDiscover = (discoveryOrigins_ & square_bb(move_from(move))) ||
                           (move & (MOVE_FLAG_CASTLING | MOVE_FLAG_EN_PASSANT));
  return mayDiscover && move_gives_check(position_, move);
}

int MovePicker::promotion_bonus(unsigned move) {
  return move_is_promotion(move) ? 16 * ORDER_VALUE[move_promotion(move)] : 0;
}

// Example: rook takes knight scores 10×320 - 500 + 1000000 = 1002700, plus a quarter of its
// capture history, the recapture bonus and any promotion bonus.
int MovePicker::capture_score(const Position& position, unsigned move,
                              const PickerHeuristics& heuristics) {
  const int to = move_to(move);
  const int mover = piece_type(move_piece(move));
  const int victimPiece = position.piece_on(to);
  int victim = EN_PASSANT_VICTIM;
  int capturedType = PAWN;
  if (!move_is_en_passant(move) && victimPiece != NO_PIECE) {
    capturedType = piece_type(victimPiece);
    victim = 10 * ORDER_VALUE[capturedType];
  }
  int score = victim - ORDER_VALUE[mover] + CAPTURE_BASE;
  if (heuristics.captureHistory)
    score +=
        heuristics.captureHistory[((position.side * 6 + mover) * 64 + to) * 6 + capturedType] / 4;
  if (heuristics.prevMove1 != MOVE_NONE && to == move_to(heuristics.prevMove1))
    score += RECAPTURE_BONUS;
  return score + promotion_bonus(move);
}

// Offsets follow continuation_index, so score_quiet adds row[piece × 64 + to]; a missing table or
// previous move points at NO_CONTINUATION, not null, because all three rows are read without a
// test.
void MovePicker::locate_quiet_rows() {
  const PickerHeuristics& h = heuristics_;
  historyRow_ = h.historyHeuristic ? h.historyHeuristic + position_.side * 4096 : nullptr;
  const std::int32_t* tables[3] = {h.continuationHistory, h.continuationHistory2,
                                   h.continuationHistory4};
  const unsigned previous[3] = {h.prevMove1, h.prevMove2, h.prevMove4};
  for (int i = 0; i < 3; ++i)
    continuationRows_[i] =
        tables[i] && previous[i] != MOVE_NONE
            ? tables[i] + (move_piece(previous[i]) * 64 + move_to(previous[i])) * 768
            : NO_CONTINUATION;
}

// The quiet list scores every generated quiet move, so its body is compiled
// into that loop.
[[gnu::always_inline]] inline int MovePicker::score_quiet(unsigned move) const {
  // Example: a first killer with history 2000 and continuation entries 1000, 0, -400 scores 320000
  // + 2000 + 500 + 0 - 200 = 322300, just above REFUTATION_MIN_SCORE; a second killer gets there
  // only as a check, since the history terms add at most 81920.
  const PickerHeuristics& h = heuristics_;
  int score = move == h.killer1       ? KILLER1_BONUS
              : move == h.killer2     ? KILLER2_BONUS
              : move == h.counterMove ? COUNTER_MOVE_BONUS
                                      : 0;
  const int from = move_from(move);
  const int to = move_to(move);
  if (historyRow_) score += historyRow_[from * 64 + to];
  const int column = move_piece(move) * 64 + to;
  for (const std::int32_t* row : continuationRows_) score += row[column] / 2;
  if (gives_check(move)) score += QUIET_CHECK_BONUS;
  return score;
}

int MovePicker::quiet_score(unsigned move) const { return score_quiet(move); }

// The moves a stage draws from: the root list, or freshly generated ones.
int MovePicker::source_moves(unsigned* buffer, MoveGen::GenerationType type) {
  if (useRootList_) {
    std::copy_n(rootMoves_, rootCount_, buffer);
    return rootCount_;
  }
  return int(MoveGen::generate_pseudo_legal(position_, buffer, MAX_MOVES, type, ctx_));
}

// Keeps captures and promotions (for recaptures only captures on the target), skipping forced
// moves. A checking capture is marked SEE_PENDING_CHECK so next_good_capture may accept it with a
// looser margin.
void MovePicker::prepare_captures() {
  capturesReady_ = true;
  compute_check_squares();
  unsigned buffer[MAX_MOVES];
  const int count = source_moves(buffer, MoveGen::GEN_NOISY);
  // prepare_quiets gets only the room the captures leave, so both lists together stay within
  // MAX_MOVES.
  for (int i = 0; i < count && captureCount_ < MAX_MOVES; ++i) {
    const unsigned move = buffer[i];
    if (is_forced(move)) continue;
    if (mode_ == MODE_RECAPTURES ? !move_is_capture(move) || move_to(move) != targetSquare_
                                 : is_quiet(move))
      continue;
    ScoredMove& entry = moves_[captureCount_++];
    entry.move = move;
    entry.see = SEE_NONE;
    const bool check = gives_check(move);
    if (move_is_capture(move)) {
      entry.score = capture_score(position_, move, heuristics_);
      if (check) {
        entry.score += CHECKING_CAPTURE_BONUS;
        entry.see = SEE_PENDING_CHECK;
      }
    } else {
      entry.score = promotion_bonus(move) + (check ? CHECKING_PROMOTION_BASE : PROMOTION_BASE);
    }
  }
  stable_insertion_sort(moves_, captureCount_);
}

// The checking margin drops by 4 per depth above 4, at most 32, in main mode: at depth 8 with
// threshold 0 it is -96, so a checking capture losing 90 is good while a non-checking one is
// deferred.
const MovePicker::ScoredMove* MovePicker::next_good_capture() {
  const bool strict = mode_ == MODE_THRESHOLD_CAPTURES || mode_ == MODE_RECAPTURES;
  int checkMargin = CHECKING_CAPTURE_MARGIN;
  if (mode_ == MODE_MAIN) checkMargin -= std::min(4 * std::max(0, depth_ - 4), 32);
  const int checkThreshold = std::min(seeThreshold_, checkMargin);

  while (captureCursor_ < captureCount_) {
    const int index = captureCursor_++;
    ScoredMove& entry = moves_[index];
    if (!move_is_capture(entry.move)) return &entry;  // a quiet promotion
    const bool checking = entry.see == SEE_PENDING_CHECK;
    entry.see = Attack::see_gain(position_, entry.move);
    if (entry.see >= seeThreshold_ || (!strict && checking && entry.see >= checkThreshold))
      return &entry;
    if (strict) continue;  // discarded for good
    entry.score -= BAD_CAPTURE_PENALTY;
    badCaptures_[badCount_++] = std::uint8_t(index);
  }
  return nullptr;
}

// Candidates come as first killer, counter move, second killer; each must be quiet, not forced,
// not a repeat and pseudo-legal.
void MovePicker::prepare_refutations() {
  refutationsReady_ = true;
  ScoredMove candidates[3];
  int count = 0;
  for (const unsigned move : {heuristics_.killer1, heuristics_.counterMove, heuristics_.killer2}) {
    if (move == MOVE_NONE || is_forced(move) || !is_quiet(move)) continue;
    bool duplicate = false;
    for (int i = 0; i < count; ++i) duplicate |= candidates[i].move == move;
    if (duplicate || !MoveGen::is_pseudo_legal(position_, move, ctx_)) continue;
    candidates[count++] = {move, quiet_score(move), SEE_NONE};
  }
  stable_insertion_sort(candidates, count);
  // Only strong candidates that do not hang material go early; the rest wait
  // for the quiet stage like any other quiet move.
  for (int i = 0; i < count; ++i) {
    // The first failure ends the stage, so the candidates behind it wait for the quiet stage too.
    if (candidates[i].score <= REFUTATION_MIN_SCORE ||
        !Attack::see_ge(position_, candidates[i].move, 0))
      break;
    refutations_[refutationCount_++] = candidates[i];
  }
}

void MovePicker::prepare_quiets() {
  quietsReady_ = true;
  // In quiescence only quiet checks could qualify; without them there is
  // nothing to generate.
  if (tacticalOnly_ && !includeChecks_) return;
  unsigned buffer[MAX_MOVES];
  const int count = source_moves(buffer, MoveGen::GEN_QUIETS);
  const int room = MAX_MOVES - captureCount_;
  for (int i = 0; i < count && quietCount_ < room; ++i) {
    const unsigned move = buffer[i];
    if (!is_quiet(move) || is_forced(move) || is_refutation(move)) continue;
    // Tactical modes keep only quiet checks with SEE at least 0, the test a forced quiet move
    // passes.
    if (tacticalOnly_ && !(gives_check(move) && Attack::see_ge(position_, move, 0))) continue;
    quiets_[++quietCount_] = {move, score_quiet(move)};
  }
  // Slot 0 lies outside the sorted range; next() raises the cursor before reading, so this
  // MOVE_NONE entry is never returned.
  quiets_[0] = {MOVE_NONE, INT_MAX};
  stable_insertion_sort<true>(quiets_ + 1, quietCount_);
}

// Each case returns a move or advances stage_ and breaks out of the switch, so the loop tries the
// next stage in the same call; after STAGE_END every call returns MOVE_NONE.
unsigned MovePicker::next() {
  for (;;) {
    switch (stage_) {
      case STAGE_FORCED:
        if (forcedCursor_ < forcedCount_) {
          lastStage = STAGE_FORCED;
          lastScore = 0;
          lastSee = SEE_NONE;
          return forced_[forcedCursor_++];
        }
        stage_ = STAGE_GOOD_CAPTURES;
        break;

      case STAGE_GOOD_CAPTURES:
        if (!capturesReady_) prepare_captures();
        if (const ScoredMove* entry = next_good_capture()) {
          lastStage = STAGE_GOOD_CAPTURES;
          lastScore = entry->score;
          lastSee = entry->see;
          return entry->move;
        }
        // Threshold and recapture pickers end here, having dropped their failures; evasion,
        // quiescence and root pickers skip the refutations. A quiescence picker without checks
        // finds no quiets and so still reaches its deferred losing captures.
        stage_ = mode_ == MODE_THRESHOLD_CAPTURES || mode_ == MODE_RECAPTURES ? STAGE_END
                 : mode_ == MODE_MAIN                                         ? STAGE_REFUTATIONS
                                                                              : STAGE_QUIETS;
        break;

      case STAGE_REFUTATIONS:
        if (!refutationsReady_) prepare_refutations();
        if (refutationCursor_ < refutationCount_) {
          const ScoredMove& entry = refutations_[refutationCursor_++];
          lastStage = STAGE_REFUTATIONS;
          lastScore = entry.score;
          lastSee = SEE_NONE;
          return entry.move;
        }
        stage_ = STAGE_QUIETS;
        break;

      case STAGE_QUIETS:
        if (!quietsReady_) prepare_quiets();
        if (quietCursor_ < quietCount_) {
          const QuietMove& entry = quiets_[++quietCursor_];
          lastStage = STAGE_QUIETS;
          lastScore = entry.score;
          lastSee = SEE_NONE;
          return entry.move;
        }
        stage_ = STAGE_BAD_CAPTURES;
        break;

      case STAGE_BAD_CAPTURES:
        if (badCursor_ < badCount_) {
          // Deferred captures come back in their sorted order, with the SEE computed when they
          // were drawn.
          const ScoredMove& entry = moves_[badCaptures_[badCursor_++]];
          lastStage = STAGE_BAD_CAPTURES;
          lastScore = entry.score;
          lastSee = entry.see;
          return entry.move;
        }
        stage_ = STAGE_END;
        break;

      default:
        lastStage = STAGE_END;
        lastScore = 0;
        lastSee = SEE_NONE;
        return MOVE_NONE;
    }
  }
}
