// The stop flag, the tunable parameters, and the update rules of the
// learning tables.
#include "search/history.h"

#include <cstring>
#include <string>

#include "eval/pawnhash.h"
#include "search/search.h"
#include "search/tt.h"

namespace Search {

// The process-wide stop flag: a main thread's SearchContext points stopFlag here by default, and
// request_stop, clear_stop and stop_requested act on this flag alone.
std::atomic<bool> stopSearch{false};

int lmrTable[64][64];

std::atomic<int> g_seeCaptureMargin{32};
std::atomic<int> g_seeCaptureDepth{6};
std::atomic<int> g_seeQuietMargin{40};
std::atomic<int> g_seeQuietDepth{10};
std::atomic<int> g_seeEndgameGuard{0};
std::atomic<int> g_seeCaptHistDiv{512};
std::atomic<int> g_seeQuietHistDiv{512};
std::atomic<int> g_corrPawnWeight{2};
std::atomic<int> g_corrNonPawnWeight{1};
std::atomic<int> g_corrContWeight{1};
std::atomic<int> g_corrWeightScale{2};
std::atomic<int> g_contempt{0};

namespace {

struct NamedParameter {
  const char* name;
  std::atomic<int>* variable;
};

// Names are matched exactly, and each name appears once, so a call writes at most one atomic; an
// unknown name changes nothing.
const NamedParameter PARAMETERS[] = {
    {"SeeCaptureMargin", &g_seeCaptureMargin},   {"SeeCaptureDepth", &g_seeCaptureDepth},
    {"SeeQuietMargin", &g_seeQuietMargin},       {"SeeQuietDepth", &g_seeQuietDepth},
    {"SeeEndgameGuard", &g_seeEndgameGuard},     {"SeeCaptHistDiv", &g_seeCaptHistDiv},
    {"SeeQuietHistDiv", &g_seeQuietHistDiv},     {"CorrPawnWeight", &g_corrPawnWeight},
    {"CorrNonPawnWeight", &g_corrNonPawnWeight}, {"CorrContWeight", &g_corrContWeight},
    {"CorrWeightScale", &g_corrWeightScale},     {"Contempt", &g_contempt},
};

// One correction entry moves towards the bonus with weight w / 256.
void blend_correction(std::int32_t& entry, int weight, int bonus) {
  // Equal to entry + w * (diff * 256 - entry) / 256, so repeated updates with one difference
  // settle at diff * 256. Example: entry 0, w 16, diff 10 gives bonus 40960 and entry 160.
  entry = std::clamp((entry * (256 - weight) + bonus) / 256, -CORRECTION_MAX, CORRECTION_MAX);
}

}  // namespace

// A byte-wise zero suits every member, all integer arrays; killer and counter slots become 0, the
// value previous_move reports as no move.
void clear_learning_tables(LearningTables& tables) { std::memset(&tables, 0, sizeof(tables)); }

// No range check: any int is stored, which corrected_eval copes with by working in 64 bits and
// flooring the scale at 1.
void set_see_param(const std::string& name, int value) {
  for (const NamedParameter& p : PARAMETERS)
    if (name == p.name) p.variable->store(value, std::memory_order_relaxed);
}

void request_stop() { stopSearch.exchange(true); }
void clear_stop() { stopSearch.exchange(false); }
bool stop_requested() { return stopSearch.load(); }

// The mover comes from the origin square, or from the move itself when the origin is empty.
// Example: side 0, mover type 1, to 36, victim type 3 gives ((0*6+1)*64+36)*6+3 = 603.
// MovePicker::capture_score reads this layout inline.
int capture_history_index(const Position& pos, Color us, unsigned m) {
  const int to = move_to(m);
  const int onFrom = pos.piece_on(move_from(m));
  const int mover = piece_type(onFrom != NO_PIECE ? onFrom : move_piece(m));
  const int onTo = pos.piece_on(to);
  const int captured = move_is_en_passant(m) || onTo == NO_PIECE ? 0 : piece_type(onTo);
  return ((us * 6 + mover) * 64 + to) * 6 + captured;
}

// Depth is floored at 1. Captures are rewarded only on a cutoff and never penalised; a promotion
// or castling best move touches no history but can still become the counter move.
void update_move_heuristics(const Position& pos, SearchContext& ctx, int ply, Color us,
                            unsigned best, int depth, bool cutoff, const unsigned* quiets,
                            int quietCount) {
  const int d = std::max(depth, 1);
  const unsigned prev1 = previous_move(ctx, ply, 1);

  if (move_is_capture(best)) {
    if (cutoff)
      apply_gravity(ctx.learn.captureHistory[capture_history_index(pos, us, best)],
                    std::min(16 * d * (d + 4), 9000), true);
  } else if (is_quiet_move(best)) {
    // 32d(d+4) caps at 10000 from depth 16; depth 5 gives 1440, halved to 720 when cutoff is
    // false.
    int bonus = std::min(32 * d * (d + 4), 10000);
    if (cutoff) {
      if (ctx.learn.killerMoves[ply][0] != best) {
        ctx.learn.killerMoves[ply][1] = ctx.learn.killerMoves[ply][0];
        ctx.learn.killerMoves[ply][0] = best;
      }
    } else {
      bonus /= 2;
    }
    const unsigned prev2 = previous_move(ctx, ply, 2);
    const unsigned prev4 = previous_move(ctx, ply, 4);
    // Rewards for the best move first, then penalties in the order tried:
    // the entries interact through the clamp.
    const auto update = [&](unsigned m, bool reward) {
      apply_gravity(ctx.learn.historyHeuristic[history_index(us, m)], bonus, reward);
      if (prev1)
        apply_gravity(ctx.learn.continuationHistory[continuation_index(prev1, m)], bonus, reward);
      if (prev2)
        apply_gravity(ctx.learn.continuationHistory2[continuation_index(prev2, m)], bonus, reward);
      if (prev4)
        apply_gravity(ctx.learn.continuationHistory4[continuation_index(prev4, m)], bonus, reward);
    };
    update(best, true);
    // The tried list may hold the best move, which must not be penalised after its reward.
    for (int i = 0; i < quietCount; ++i)
      if (quiets[i] != best) update(quiets[i], false);
  }

  if (cutoff && prev1) ctx.learn.counterMove[us][move_from(prev1)][move_to(prev1)] = best;
}

// The difference is clamped in 64 bits, so mate scores cannot overflow the bonus. Example: depth 3
// gives w 4; a difference of 100 clamps to 64, bonus 65536, and an empty entry becomes 256.
void update_corr_hist(const Position& pos, SearchContext& ctx, int ply, int rawEval, int bestScore,
                      int depth) {
  if (rawEval == SCORE_NONE) return;
  const int w = std::min(depth + 1, 16);
  const int diff = int(std::clamp<std::int64_t>(std::int64_t(bestScore) - rawEval, -64, 64));
  const int bonus = diff * w * 256;
  blend_correction(pawn_correction(ctx.learn, pos), w, bonus);
  blend_correction(non_pawn_correction(ctx.learn, pos), w, bonus);
  if (const unsigned prev1 = previous_move(ctx, ply, 1))
    blend_correction(ctx.learn.contCorrHist[move_piece(prev1)][move_to(prev1)], w, bonus);
}

// The divisor undoes the ×256 of stored entries: default weights 2, 1, 1 and scale 2 with every
// entry at 2560 give 10240 / 512 = 20; the clamp keeps the result out of the mate range.
int corrected_eval(const Position& pos, SearchContext& ctx, int ply, int raw) {
  // 64-bit throughout: the weights may be any 32-bit value.
  std::int64_t sum = std::int64_t(pawn_correction(ctx.learn, pos)) * param(g_corrPawnWeight) +
                     std::int64_t(non_pawn_correction(ctx.learn, pos)) * param(g_corrNonPawnWeight);
  if (const unsigned prev1 = previous_move(ctx, ply, 1))
    sum += std::int64_t(ctx.learn.contCorrHist[move_piece(prev1)][move_to(prev1)]) *
           param(g_corrContWeight);
  const std::int64_t divisor = std::int64_t(std::max(param(g_corrWeightScale), 1)) * 256;
  return int(std::clamp<std::int64_t>(raw + sum / divisor, -EVAL_LIMIT, EVAL_LIMIT));
}

// The picker gets pointers into the live tables, so it sees what the search writes while it runs;
// a null or absent previous move leaves counterMove empty.
PickerHeuristics picker_heuristics(const SearchContext& ctx, int ply, Color us) {
  PickerHeuristics h;
  h.historyHeuristic = ctx.learn.historyHeuristic;
  h.captureHistory = ctx.learn.captureHistory;
  h.continuationHistory = ctx.learn.continuationHistory;
  h.continuationHistory2 = ctx.learn.continuationHistory2;
  h.continuationHistory4 = ctx.learn.continuationHistory4;
  h.killer1 = ctx.learn.killerMoves[ply][0];
  h.killer2 = ctx.learn.killerMoves[ply][1];
  const unsigned prev1 = previous_move(ctx, ply, 1);
  h.counterMove = prev1 ? ctx.learn.counterMove[us][move_from(prev1)][move_to(prev1)] : MOVE_NONE;
  h.prevMove1 = prev1;
  h.prevMove2 = previous_move(ctx, ply, 2);
  h.prevMove4 = previous_move(ctx, ply, 4);
  return h;
}

}  // namespace Search
