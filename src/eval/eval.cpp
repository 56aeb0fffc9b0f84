// Evaluation driver: the public entry points, the lazy cut-off, the stage
// sequence of evaluate_full and the whole-board terms (bishop pair, queen
// synergy, imbalance, space, initiative, scale factor).
#include "eval/eval.h"

#include <algorithm>

#include "eval/eval_internal.h"
#include "movegen/attack.h"

namespace Eval {

namespace {

constexpr Bitboard EDGE_FILES = FILE_A_BB | file_bb(1) | file_bb(6) | FILE_H_BB;
constexpr Bitboard QUEENSIDE_FILES = files_between(0, 3);
constexpr Bitboard KINGSIDE_FILES = files_between(4, 7);
// Files c to f of a side's second to fourth ranks: c2-f4 for White, c7-f5
// for Black.
constexpr Bitboard SPACE_AREA[2] = {CENTRE_FILES & ranks_between(1, 3),
                                    CENTRE_FILES& ranks_between(4, 6)};
// Pawns whose advance can break the centre: relative ranks 2 to 5.
constexpr Bitboard BREAK_RANKS[2] = {ranks_between(1, 4), ranks_between(3, 6)};

// The king's square and neighbours plus the neighbours of the square in front
// of it; a king on the edge gets a zone as wide as a central one.
constexpr Bitboard king_zone(Color c, int k) {
  const auto neighbours = [](int s) {
    Bitboard b = 0;
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr) {
        const int f = file_of(s) + df, r = rank_of(s) + dr;
        if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) b |= square_bb(make_square(f, r));
      }
    return b;
  };
  Bitboard zone = neighbours(k) | square_bb(k);
  const int ahead = c == WHITE ? k + 8 : k - 8;
  if (ahead >= 0 && ahead < 64) zone |= neighbours(ahead);
  if (file_of(k) == 0) zone |= (zone & ~FILE_H_BB) << 1;
  if (file_of(k) == 7) zone |= (zone & ~FILE_A_BB) >> 1;
  return zone;
}

struct KingZones {
  Bitboard zone[2][64];
};
constexpr KingZones make_king_zones() {
  KingZones z{};
  for (int k = 0; k < 64; ++k) {
    z.zone[WHITE][k] = king_zone(WHITE, k);
    z.zone[BLACK][k] = king_zone(BLACK, k);
  }
  return z;
}
constexpr KingZones KING_ZONES = make_king_zones();

int minors(const Position& pos, Color c) {
  return piece_count_of(pos, c, KNIGHT) + piece_count_of(pos, c, BISHOP);
}
int majors(const Position& pos, Color c) {
  return piece_count_of(pos, c, ROOK) + piece_count_of(pos, c, QUEEN);
}

}  // namespace

int phase_blend(const Position& pos, int mg, int eg) {
  const int phase = std::clamp(pos.phase_sum, 0, 24);
  const int v = (mg * phase + eg * (24 - phase)) / 24;
  return pos.side == WHITE ? v + TEMPO : TEMPO - v;
}

namespace {

// The body of init_eval_data, inlined into the driver.
inline void fill_eval_data(const Position& pos, const PawnHash::Entry& entry, EvalData& ed) {
  for (const Color c : {WHITE, BLACK}) {
    const Bitboard pawnAttacks = entry.pawnAttacks[c];
    const int k = king_square_of(pos, c);
    const Bitboard kingAttacks = k != NO_SQUARE ? Attack::kingAttacks[k] : 0;
    for (Bitboard& b : ed.attackedBy[c]) b = 0;
    ed.attackedBy[c][PAWN] = pawnAttacks;
    ed.attackedBy[c][KING] = kingAttacks;
    ed.attackedByAny[c] = pawnAttacks | kingAttacks;
    ed.attackedTwice[c] = pawnAttacks & kingAttacks;
    ed.mobilityArea[c] = ~(entry.pawnAttacks[~c] | entry.blockedOrHomePawns[c] |
                           pos.pieces(c, KING) | pos.pieces(c, QUEEN));
    ed.kingZone[c] = k != NO_SQUARE ? KING_ZONES.zone[c][k] : 0;
    ed.passedPawns[c] = entry.passedPawns[c];
    ed.kingAttackersCount[c] = ed.kingAttackersWeight[c] = ed.kingAttacksCount[c] = 0;
    ed.queenDiagonals[c] = ed.queenLines[c] = 0;
  }
}

// The imbalance rules for one side, given its minor, major and pawn counts
// minus the other side's.
inline Score imbalance_of(int minorDiff, int majorDiff, int d) {
  if (minorDiff == -1 && majorDiff == 0) {
    if (d == 1) return {-42, -26};
    if (d == 2) return {-32, -20};
    return {};
  }
  // Minor pieces for the exchange: each pawn of compensation takes a third
  // off the penalty, and a side behind in pawns as well keeps the whole of
  // it, so that a pawn more never scores less.
  if (majorDiff == -1 && minorDiff > 0 && d <= 2) {
    const int missing = 3 - std::max(d, 0);
    return {-34 * missing, -22 * missing};
  }
  return {};
}

}  // namespace

void init_eval_data(const Position& pos, const PawnHash::Entry& entry, EvalData& ed) {
  fill_eval_data(pos, entry, ed);
}

namespace {

// The bodies of closedness and openness, also inlined into the driver's
// bishop-pair stage.
inline int closedness_of(const Position& pos) {
  const Bitboard white = pos.pieces(WHITE, PAWN), black = pos.pieces(BLACK, PAWN);
  const Bitboard occ = pos.occupied;
  // Pawns whose square ahead is occupied, and those blocked by an enemy pawn.
  // The colours' pawns never share a square, so one count over both sets
  // equals the sum of the two counts.
  const Bitboard blocked = (white & (occ >> 8)) | (black & (occ << 8));
  const Bitboard rammed = (white & (black >> 8)) | (black & (white << 8));
  const int v = popcount(blocked & EDGE_FILES) + 3 * popcount(rammed & CENTRE_FILES) +
                2 * popcount(blocked & ~rammed & CENTRE_FILES);
  return std::min(v, 12);
}

inline int openness_of(const Position& pos) {
  const Bitboard pawns = pos.pieces(WHITE, PAWN) | pos.pieces(BLACK, PAWN);
  // Files c to f without a pawn, as bits 2-5 of the pawns folded onto one rank.
  Bitboard files = pawns | (pawns >> 32);
  files |= files >> 16;
  files |= files >> 8;
  const int v = popcount(CENTRE_SQUARES & ~pawns) + popcount(~files & 0x3C);
  return std::min(v, 8);
}

}  // namespace

int closedness(const Position& pos) { return closedness_of(pos); }

int openness(const Position& pos) { return openness_of(pos); }

namespace {

// The bodies of center_break_potential and bishop_pair, one per colour, also
// inlined into the driver's bishop-pair stage.
template <Color Us>
inline int break_potential_of(const Position& pos) {
  const Bitboard enemy = pos.pieces(~Us, PAWN);
  const Bitboard pawns = pos.pieces(Us, PAWN) & CENTRE_FILES & BREAK_RANKS[Us];
  const Bitboard free = pawns & ~push_bb(~Us, pos.occupied);
  int v =
      2 * popcount(free & (file_bb(3) | file_bb(4))) + popcount(free & (file_bb(2) | file_bb(5)));
  // Enemy pawns diagonally ahead; the files c to f never wrap.
  v += Us == WHITE ? popcount(pawns & (enemy >> 7)) + popcount(pawns & (enemy >> 9))
                   : popcount(pawns & (enemy << 7)) + popcount(pawns & (enemy << 9));
  return std::min(v, 6);
}

template <Color Us>
inline Score bishop_pair_of(const Position& pos, const PawnHash::Entry& entry, int closed,
                            int open) {
  if (piece_count_of(pos, Us, BISHOP) < 2) return {};
  constexpr Color Them = ~Us;
  const int cbp = break_potential_of<Us>(pos);
  const int bpMg = 16 + 3 * open + 2 * cbp - 2 * closed;
  const int bpEg = 28 + 2 * open + cbp - closed;
  const int pawnDiff = piece_count_of(pos, Us, PAWN) - piece_count_of(pos, Them, PAWN);
  // The pair is worth less to a side that gave a minor piece for pawns.
  const bool reduced = minors(pos, Us) < minors(pos, Them) &&
                       majors(pos, Us) == majors(pos, Them) && pawnDiff >= 0 && pawnDiff <= 2 &&
                       entry.advancedConnectedPassers[Us] == 0;
  if (reduced) return {std::max(17, bpMg / 2), clamp_int(floor_div(2 * bpEg, 3), 25, 48)};
  return {clamp_int(bpMg, 17, 39), clamp_int(bpEg, 25, 48)};
}

}  // namespace

int center_break_potential(const Position& pos, Color c) {
  return c == WHITE ? break_potential_of<WHITE>(pos) : break_potential_of<BLACK>(pos);
}

Score bishop_pair(const Position& pos, const PawnHash::Entry& entry, Color c, int closed,
                  int open) {
  return c == WHITE ? bishop_pair_of<WHITE>(pos, entry, closed, open)
                    : bishop_pair_of<BLACK>(pos, entry, closed, open);
}

Score queen_synergy(const Position& pos, Color c) {
  const int q = piece_count_of(pos, c, QUEEN);
  const int n = piece_count_of(pos, c, KNIGHT), b = piece_count_of(pos, c, BISHOP);
  return {q * (7 * n + 3 * b), 2 * q * (n + b)};
}

Score imbalance(const Position& pos, const PawnHash::Entry& entry, Color c) {
  if (entry.advancedConnectedPassers[c] != 0) return {};
  const Color them = ~c;
  return imbalance_of(minors(pos, c) - minors(pos, them), majors(pos, c) - majors(pos, them),
                      piece_count_of(pos, c, PAWN) - piece_count_of(pos, them, PAWN));
}

int space(const Position& pos, const EvalData& ed, Color c) {
  const int pieces = minors(pos, c);
  if (pieces < 2) return 0;
  const Bitboard pawns = pos.pieces(c, PAWN);
  const Bitboard safe = SPACE_AREA[c] & ~ed.attackedBy[~c][PAWN] & ~pos.color_bb[c];
  // Squares with an own pawn one or two ranks behind count twice.
  const Bitboard behind = push_bb(c, pawns) | push_bb(c, push_bb(c, pawns));
  const int count = popcount(safe) + popcount(safe & behind);
  return 3 * std::min(pieces, 4) * count;
}

int initiative(const Position& pos, const PawnHash::Entry& entry, int eg) {
  if (eg == 0) return 0;
  const Color strong = eg > 0 ? WHITE : BLACK;
  const Bitboard pawns = pos.pieces(WHITE, PAWN) | pos.pieces(BLACK, PAWN);
  const bool bothWings = (pawns & QUEENSIDE_FILES) && (pawns & KINGSIDE_FILES);
  const bool queens = (pos.pieces(WHITE, QUEEN) | pos.pieces(BLACK, QUEEN)) != 0;
  const int x = popcount(pawns) +
                8 * popcount(entry.passedPawns[WHITE] | entry.passedPawns[BLACK]) +
                (bothWings ? 8 : -6) + (queens ? 4 : 0) - (pos.pieces(strong, PAWN) ? 0 : 18);
  if (x <= 0) return 0;
  const int bonus = std::min({x, 44, eg > 0 ? eg : -eg});
  return eg > 0 ? bonus : -bonus;
}

int scale_factor(const Position& pos, int eg) {
  const Color strong = eg >= 0 ? WHITE : BLACK;
  const int sp = piece_count_of(pos, strong, PAWN), wp = piece_count_of(pos, ~strong, PAWN);
  int base = 128;
  const Bitboard heavyOrKnights = pos.pieces(WHITE, QUEEN) | pos.pieces(BLACK, QUEEN) |
                                  pos.pieces(WHITE, ROOK) | pos.pieces(BLACK, ROOK) |
                                  pos.pieces(WHITE, KNIGHT) | pos.pieces(BLACK, KNIGHT);
  const Bitboard wb = pos.pieces(WHITE, BISHOP), bb = pos.pieces(BLACK, BISHOP);
  if (!heavyOrKnights && popcount(wb) == 1 && popcount(bb) == 1) {
    const bool opposite = ((wb & DARK_SQUARES) != 0) != ((bb & DARK_SQUARES) != 0);
    base = opposite ? 80 : 128;
  }
  if (sp >= 4) return base;
  const int s = base - 10 * (4 - sp);
  if (wp == 0 && sp <= 1) return clamp_int(s, 48, 72);
  return std::max(s, 48);
}

namespace {

// The stages in order. Instantiated with and without the trace records, so
// that an evaluation outside a trace carries no test of the switch.
template <bool Trace>
int evaluate_stages(const Position& pos, PawnHash::Entry& entry) {
  int mg = pos.mg_sum + entry.mg;
  int eg = pos.eg_sum + entry.eg;
  if constexpr (Trace) trace_record("pawnhash", mg, eg);

  EvalData ed;
  fill_eval_data(pos, entry, ed);

  evaluate_pieces(pos, ed, mg, eg);
  if constexpr (Trace) trace_record("pieces", mg, eg);

  // Closedness, openness and the centre breaks only matter to a bishop pair.
  if (piece_count_of(pos, WHITE, BISHOP) >= 2 || piece_count_of(pos, BLACK, BISHOP) >= 2) {
    const int closed = closedness_of(pos), open = openness_of(pos);
    const Score w = bishop_pair_of<WHITE>(pos, entry, closed, open);
    const Score b = bishop_pair_of<BLACK>(pos, entry, closed, open);
    mg += w.mg - b.mg;
    eg += w.eg - b.eg;
  }
  if constexpr (Trace) trace_record("bishoppair", mg, eg);

  {
    const Score w = queen_synergy(pos, WHITE), b = queen_synergy(pos, BLACK);
    mg += w.mg - b.mg;
    eg += w.eg - b.eg;
  }
  if constexpr (Trace) trace_record("queensyn", mg, eg);

  {
    // The counts are differences, so Black's are White's negated.
    const int minorDiff = minors(pos, WHITE) - minors(pos, BLACK);
    const int majorDiff = majors(pos, WHITE) - majors(pos, BLACK);
    const int pawnDiff = piece_count_of(pos, WHITE, PAWN) - piece_count_of(pos, BLACK, PAWN);
    const Score w = entry.advancedConnectedPassers[WHITE] != 0
                        ? Score{}
                        : imbalance_of(minorDiff, majorDiff, pawnDiff);
    const Score b = entry.advancedConnectedPassers[BLACK] != 0
                        ? Score{}
                        : imbalance_of(-minorDiff, -majorDiff, -pawnDiff);
    mg += w.mg - b.mg;
    eg += w.eg - b.eg;
  }
  if constexpr (Trace) trace_record("imbalance", mg, eg);

  evaluate_passers(pos, ed, mg, eg);
  if constexpr (Trace) trace_record("passers", mg, eg);

  evaluate_threats(pos, ed, mg, eg);
  if constexpr (Trace) trace_record("threats", mg, eg);

  // At the full phase the blend reads mg alone and at phase 0 eg alone, so
  // outside a trace the terms left for the other half are not computed.
  const int phase = std::clamp(pos.phase_sum, 0, 24);
  const bool needMg = Trace || phase > 0;
  const bool needEg = Trace || phase < 24;

  if (needMg) mg += king_terms_mg(pos, ed, entry);
  if constexpr (Trace) trace_record("king", mg, eg);

  if (needEg) eg += king_activity_eg(pos, ed);
  if constexpr (Trace) trace_record("kingact", mg, eg);

  if (needMg) mg += space(pos, ed, WHITE) - space(pos, ed, BLACK);
  if constexpr (Trace) trace_record("space", mg, eg);

  if (needEg) {
    eg += initiative(pos, entry, eg);
    if constexpr (Trace) trace_record("initiative", mg, eg);
    eg = eg * scale_factor(pos, eg) / 128;
  }
  if constexpr (Trace) trace_record("scale", mg, eg);

  return phase_blend(pos, mg, eg);
}

}  // namespace

int evaluate_full(const Position& pos, PawnHash::Entry& entry) {
  return g_evalTraceOn ? evaluate_stages<true>(pos, entry) : evaluate_stages<false>(pos, entry);
}

}  // namespace Eval

namespace {

EvalResult lazy_or_full(const Position& pos, int alpha, int beta, PawnHash::Entry& entry) {
  const int lazy = Eval::phase_blend(pos, pos.mg_sum + entry.mg, pos.eg_sum + entry.eg);
  if (lazy - LAZY_MARGIN > beta || lazy + LAZY_MARGIN < alpha) return {lazy, false};
  return {Eval::evaluate_full(pos, entry), true};
}

}  // namespace

int evaluate(const Position& position) {
  return Eval::evaluate_full(position, PawnHash::probe(position));
}

int evaluate(const Position& position, PawnHash::Table& table) {
  return Eval::evaluate_full(position, PawnHash::probe(position, table));
}

EvalResult evaluate_result(const Position& position, int alpha, int beta) {
  return lazy_or_full(position, alpha, beta, PawnHash::probe(position));
}

EvalResult evaluate_result(const Position& position, int alpha, int beta, PawnHash::Table& table) {
  return lazy_or_full(position, alpha, beta, PawnHash::probe(position, table));
}

int evaluate(const Position& position, int alpha, int beta) {
  return evaluate_result(position, alpha, beta).score;
}
