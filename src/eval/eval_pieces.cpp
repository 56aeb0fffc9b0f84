// The piece loop (mobility, outposts, bishops, rooks, king-zone attackers)
// and the passed-pawn stage.
#include <algorithm>

#include "eval/eval_internal.h"
#include "movegen/attack.h"
#include "movegen/pext.h"

namespace Eval {

namespace {

constexpr int KNIGHT_MOBILITY_MG[] = {-27, -15, -6, 0, 2, 9, 13, 17, 22};
constexpr int KNIGHT_MOBILITY_EG[] = {-21, -10, -7, -3, 4, 13, 20, 21, 18};
constexpr int BISHOP_MOBILITY_MG[] = {-35, -25, -17, -4, 2, 9, 16, 21, 25, 29, 32, 36, 39, 43};
constexpr int BISHOP_MOBILITY_EG[] = {-30, -20, -11, 0, 7, 16, 23, 29, 32, 35, 37, 39, 40, 41};
constexpr int ROOK_MOBILITY_MG[] = {-13, -3, 2, -1, -1, 7, 12, 20, 25, 32, 37, 39, 43, 46, 49};
constexpr int ROOK_MOBILITY_EG[] = {-16, -11, -8, -5, 1, 11, 19, 30, 40, 45, 50, 49, 54, 55, 60};
constexpr int QUEEN_MOBILITY_MG[] = {-16, -11, -8, -7, -6, -3, -2, 0,  5,  10, 16, 21, 24, 28,
                                     30,  33,  35, 37, 39, 41, 42, 43, 44, 45, 46, 48, 49, 51};
constexpr int QUEEN_MOBILITY_EG[] = {-7, -3, -1, 0,  1,  3,  3,  5,  9,  12, 17, 21, 25, 28,
                                     30, 33, 35, 37, 40, 41, 43, 44, 44, 45, 46, 48, 50, 51};

struct MobilityTable {
  const int* mg;
  const int* eg;
  int last;
};
constexpr MobilityTable MOBILITY[5] = {
    {nullptr, nullptr, 0},
    {KNIGHT_MOBILITY_MG, KNIGHT_MOBILITY_EG, 8},
    {BISHOP_MOBILITY_MG, BISHOP_MOBILITY_EG, 13},
    {ROOK_MOBILITY_MG, ROOK_MOBILITY_EG, 14},
    {QUEEN_MOBILITY_MG, QUEEN_MOBILITY_EG, 27},
};

// The mobility tables packed, indexed by piece type and count.
struct PackedMobility {
  PackedScore value[5][28];
};
constexpr PackedMobility make_packed_mobility() {
  PackedMobility t{};
  for (int type = KNIGHT; type <= QUEEN; ++type)
    for (int n = 0; n <= MOBILITY[type].last; ++n)
      t.value[type][n] = pack(MOBILITY[type].mg[n], MOBILITY[type].eg[n]);
  return t;
}
constexpr PackedMobility PACKED_MOBILITY = make_packed_mobility();

constexpr int KING_RING_ATTACKER_WEIGHT[6] = {0, 9, 11, 13, 15, 0};

// Passed pawn base values by relative rank.
constexpr PackedScore PASSED[8] = {pack(0, 0),   pack(5, 10),   pack(8, 18),   pack(18, 38),
                                   pack(32, 76), pack(56, 136), pack(88, 215), pack(0, 0)};

// Files c to f of ranks 3 to 6, for both colours.
constexpr Bitboard OUTPOST_BAND = CENTRE_FILES & ranks_between(2, 5);

// Relative ranks 4 to 6, where a minor piece on a hole is an outpost.
constexpr Bitboard OUTPOST_RANKS[2] = {ranks_between(3, 5), ranks_between(2, 4)};
constexpr Bitboard KNIGHT_OUTPOST_SQUARES[2] = {OUTPOST_RANKS[WHITE] & ~FILE_A_BB & ~FILE_H_BB,
                                                OUTPOST_RANKS[BLACK] & ~FILE_A_BB & ~FILE_H_BB};

// Squares from which a bishop's diagonals on an empty board reach two or more
// of the centre squares; from anywhere else the pawn-only diagonals cannot.
constexpr Bitboard make_centre_diagonal_squares() {
  Bitboard result = 0;
  for (int s = 0; s < 64; ++s) {
    int hits = 0;
    for (const int df : {-1, 1})
      for (const int dr : {-1, 1})
        for (int f = file_of(s) + df, r = rank_of(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += df, r += dr)
          hits += (CENTRE_SQUARES & square_bb(make_square(f, r))) != 0;
    if (hits >= 2) result |= square_bb(s);
  }
  return result;
}
constexpr Bitboard CENTRE_DIAGONAL_SQUARES = make_centre_diagonal_squares();

// Bonus units for a minor piece by its distance from the own king: 4 - d up
// to distance 3.
constexpr int KING_PROXIMITY[8] = {4, 3, 2, 1, 0, 0, 0, 0};

// KING_PROXIMITY by king square + 1 and piece square; row 0 stands for no
// king (no bonus anywhere).
struct ProximityTable {
  unsigned char bonus[65][64];
};
constexpr ProximityTable make_proximity_table() {
  ProximityTable t{};
  for (int k = 0; k < 64; ++k)
    for (int s = 0; s < 64; ++s)
      t.bonus[k + 1][s] = static_cast<unsigned char>(KING_PROXIMITY[chebyshev_distance(k, s)]);
  return t;
}
constexpr ProximityTable PROXIMITY = make_proximity_table();

// The outpost bonus of a knight on a hole, by square: more near the centre.
struct OutpostTable {
  PackedScore bonus[64];
};
constexpr OutpostTable make_knight_outpost_table() {
  OutpostTable t{};
  for (int s = 0; s < 64; ++s) {
    const int d = centre_distance(s);
    t.bonus[s] = pack(d <= 1 ? 17 + 4 * (2 - d) : 17, 11);
  }
  return t;
}
constexpr OutpostTable KNIGHT_OUTPOST = make_knight_outpost_table();

Bitboard adjacent_files(int file) {
  return ((file_bb(file) & ~FILE_A_BB) >> 1) | ((file_bb(file) & ~FILE_H_BB) << 1);
}

// Squares where a rook with little mobility counts as shut in by its own king:
// relative ranks 1 and 2, more than one file away from the king. Indexed by
// colour and king square + 1; row 0 stands for no king (nowhere).
struct RookTrapTable {
  Bitboard zone[2][65];
};
constexpr RookTrapTable make_rook_trap_table() {
  RookTrapTable t{};
  for (int k = 0; k < 64; ++k)
    for (int s = 0; s < 64; ++s)
      if (abs_diff(file_of(k), file_of(s)) > 1) {
        if (relative_rank(WHITE, s) <= 1) t.zone[WHITE][k + 1] |= square_bb(s);
        if (relative_rank(BLACK, s) <= 1) t.zone[BLACK][k + 1] |= square_bb(s);
      }
  return t;
}
constexpr RookTrapTable ROOK_TRAP = make_rook_trap_table();

// What the terms of one side's minor pieces read, worked out once per side
// rather than once per piece.
struct MinorContext {
  Bitboard holes;     // defended by an own pawn, attacked by no enemy pawn
  Bitboard shielded;  // directly behind an own pawn
  Bitboard ownPawns, allPawns;
  const unsigned char* proximity;  // KING_PROXIMITY from the own king, by square
};

template <Color Us>
inline MinorContext minor_context(const Position& pos, const EvalData& ed) {
  const Bitboard own = pos.pieces(Us, PAWN);
  return {ed.attackedBy[Us][PAWN] & ~ed.attackedBy[~Us][PAWN], push_bb(~Us, own), own,
          own | pos.pieces(~Us, PAWN), PROXIMITY.bonus[king_square_of(pos, Us) + 1]};
}

template <Color Us>
inline PackedScore knight_terms_of(const MinorContext& mc, int square, Bitboard attacks) {
  const Bitboard b = square_bb(square);
  PackedScore t = pack(0, mc.proximity[square]);
  if (KNIGHT_OUTPOST_SQUARES[Us] & mc.holes & b)
    t += KNIGHT_OUTPOST.bonus[square];
  else if (attacks & OUTPOST_BAND & mc.holes)
    t += pack(9, 3);
  if (mc.shielded & b) t += pack(5, 11);
  return t;
}

template <Color Us>
inline PackedScore bishop_terms_of(const MinorContext& mc, int square) {
  const Bitboard b = square_bb(square);
  const Bitboard sameColour = (DARK_SQUARES & b) ? DARK_SQUARES : ~DARK_SQUARES;
  const int crowd = 2 * std::max(0, popcount(mc.ownPawns & sameColour) - 3);
  PackedScore t = pack(4 * mc.proximity[square] - crowd, -crowd);
  if (OUTPOST_RANKS[Us] & mc.holes & b) t += pack(9, 4);
  // Diagonals seen through the pawns only: pieces move, pawns stay.
  if ((CENTRE_DIAGONAL_SQUARES & b) &&
      popcount(PEXT::bishop_attacks_pext(square, mc.allPawns) & CENTRE_SQUARES) >= 2)
    t += pack(15, 9);
  if (mc.shielded & b) t += pack(5, 11);
  return t;
}

template <Color Us>
inline PackedScore rook_terms_of(const Position& pos, const EvalData& ed, int square,
                                 int mobility) {
  constexpr Color Them = ~Us;
  const int f = file_of(square), rr = relative_rank(Us, square);
  const Bitboard file = file_bb(f);
  PackedScore t = 0;
  if (!(pos.pieces(Us, PAWN) & file))
    t += (pos.pieces(Them, PAWN) & file) ? pack(13, 7) : pack(21, 11);
  if (rr == 6) t += pack(9, 21);
  if (pos.pieces(Them, QUEEN) & file) t += pack(4, 3);
  // Behind an own passer or in front of an enemy one: any passer on the file
  // further up the board than a White rook, further down than a Black one.
  const Bitboard passers = (ed.passedPawns[WHITE] | ed.passedPawns[BLACK]) & file;
  const int r = rank_of(square);
  const Bitboard beyond =
      Us == WHITE ? (r == 7 ? 0 : ALL_SQUARES << (8 * (r + 1))) : (Bitboard(1) << (8 * r)) - 1;
  if (passers & beyond) t += pack(8, 16);
  if (mobility <= 2 && (ROOK_TRAP.zone[Us][king_square_of(pos, Us) + 1] & square_bb(square)))
    t += pack(-21, -8);
  return t;
}

// Knights, bishops and rooks; the queen's two halves are taken separately.
template <int Type>
Bitboard piece_attacks(int square, Bitboard occ) {
  if constexpr (Type == KNIGHT)
    return Attack::knightAttacks[square];
  else if constexpr (Type == BISHOP)
    return PEXT::bishop_attacks_pext(square, occ);
  else
    return PEXT::rook_attacks_pext(square, occ);
}

// Every piece of one type and colour: attacks computed once and shared by the
// attack sets, mobility, the type's own terms and the king-zone counters.
template <Color Us, int Type>
void evaluate_type(const Position& pos, EvalData& ed, const MinorContext& mc, PackedScore& sum,
                   Bitboard& any, Bitboard& twice) {
  constexpr Color Them = ~Us;
  constexpr int s = sign_of(Us);
  const Bitboard occ = pos.occupied;
  const Bitboard mobilitySquares = ed.mobilityArea[Us] & ~pos.color_bb[Us];
  const Bitboard enemyZone = ed.kingZone[Them];
  // The queen whose lines the threat stage reads.
  int leadingQueen = NO_SQUARE;
  if constexpr (Type == QUEEN)
    if (const Bitboard queens = pos.pieces(Us, QUEEN)) leadingQueen = leading_queen<Us>(queens);
  for (Bitboard pieces = pos.pieces(Us, Type); pieces;) {
    const int square = pop_lsb(pieces);
    Bitboard a;
    if constexpr (Type == QUEEN) {
      const Bitboard diagonals = PEXT::bishop_attacks_pext(square, occ);
      const Bitboard lines = PEXT::rook_attacks_pext(square, occ);
      if (square == leadingQueen) {
        ed.queenDiagonals[Us] = diagonals;
        ed.queenLines[Us] = lines;
      }
      a = diagonals | lines;
    } else {
      a = piece_attacks<Type>(square, occ);
    }
    twice |= any & a;
    any |= a;
    ed.attackedBy[Us][Type] |= a;

    const int n = popcount(a & mobilitySquares);
    // No piece attacks more squares than its table has entries, so the loop
    // indexes the table directly.
    PackedScore t = PACKED_MOBILITY.value[Type][n];
    if constexpr (Type == KNIGHT) t += knight_terms_of<Us>(mc, square, a);
    if constexpr (Type == BISHOP) t += bishop_terms_of<Us>(mc, square);
    if constexpr (Type == ROOK) t += rook_terms_of<Us>(pos, ed, square, n);
    sum += s * t;

    if (a & enemyZone) {
      ed.kingAttackersCount[Us] += 1;
      ed.kingAttackersWeight[Us] += KING_RING_ATTACKER_WEIGHT[Type];
      ed.kingAttacksCount[Us] += popcount(a & enemyZone);
    }
  }
}

template <Color Us>
void evaluate_side(const Position& pos, EvalData& ed, PackedScore& sum) {
  const MinorContext mc = minor_context<Us>(pos, ed);
  // The side's attack unions grow in locals and are stored once: kept in
  // `ed`, every piece would load and store them again.
  Bitboard any = ed.attackedByAny[Us], twice = ed.attackedTwice[Us];
  evaluate_type<Us, KNIGHT>(pos, ed, mc, sum, any, twice);
  evaluate_type<Us, BISHOP>(pos, ed, mc, sum, any, twice);
  evaluate_type<Us, ROOK>(pos, ed, mc, sum, any, twice);
  evaluate_type<Us, QUEEN>(pos, ed, mc, sum, any, twice);
  ed.attackedByAny[Us] = any;
  ed.attackedTwice[Us] = twice;
}

}  // namespace

Score mobility_score(int type, int count) {
  const MobilityTable& table = MOBILITY[type];
  const int i = std::min(count, table.last);
  return {table.mg[i], table.eg[i]};
}

Score knight_terms(const Position& pos, const EvalData& ed, Color c, int square, Bitboard attacks) {
  return unpack(c == WHITE
                    ? knight_terms_of<WHITE>(minor_context<WHITE>(pos, ed), square, attacks)
                    : knight_terms_of<BLACK>(minor_context<BLACK>(pos, ed), square, attacks));
}

Score bishop_terms(const Position& pos, const EvalData& ed, Color c, int square) {
  return unpack(c == WHITE ? bishop_terms_of<WHITE>(minor_context<WHITE>(pos, ed), square)
                           : bishop_terms_of<BLACK>(minor_context<BLACK>(pos, ed), square));
}

Score rook_terms(const Position& pos, const EvalData& ed, Color c, int square, int mobility) {
  return unpack(c == WHITE ? rook_terms_of<WHITE>(pos, ed, square, mobility)
                           : rook_terms_of<BLACK>(pos, ed, square, mobility));
}

void evaluate_pieces(const Position& pos, EvalData& ed, int& mg, int& eg) {
  PackedScore sum = 0;
  evaluate_side<WHITE>(pos, ed, sum);
  evaluate_side<BLACK>(pos, ed, sum);
  const Score total = unpack(sum);
  mg += total.mg;
  eg += total.eg;
}

namespace {

// The passed pawn of Us on `square`, packed, Us's point of view.
template <Color Us>
PackedScore passed_pawn_of(const Position& pos, const EvalData& ed, int square) {
  constexpr Color Them = ~Us;
  const int r = relative_rank(Us, square);
  PackedScore t = PASSED[r];
  const Bitboard own = pos.pieces(Us, PAWN);
  // Supported: an own pawn diagonally behind, i.e. where an enemy pawn on this
  // square would capture.
  if (Attack::pawn_attacks(Them, square) & own) t += pack(14, 24);
  const Bitboard rows = rank_bb(rank_of(square));
  if (own & adjacent_files(file_of(square)) & (rows | (rows << 8) | (rows >> 8)))
    t += pack(5 + 2 * r, 10 + 4 * r);
  const int stop = Us == WHITE ? square + 8 : square - 8;
  if (stop >= 0 && stop < 64) {
    if (!(pos.occupied & square_bb(stop))) {
      const Bitboard path = file_bb(file_of(square)) &
                            (Us == WHITE ? ALL_SQUARES << stop : ALL_SQUARES >> (63 - stop));
      if (!(path & ed.attackedByAny[Them] & ~ed.attackedByAny[Us])) t += pack(5 * r, 8 * r);
      if (ed.attackedByAny[Us] & square_bb(stop)) t += pack(4, 8);
    } else {
      t += pack(-11, -22);
    }
    const int ownKing = king_square_of(pos, Us), enemyKing = king_square_of(pos, Them);
    int e = 0;
    if (ownKing != NO_SQUARE) {
      const int k = square_distance(ownKing, stop);
      if (k <= 4) e += 30 - 6 * k;
    }
    if (enemyKing != NO_SQUARE) {
      const int k = square_distance(enemyKing, stop);
      if (k <= 4) e -= (5 - k) * (r + 3);
    }
    t += pack(0, e);
  }
  return t;
}

}  // namespace

Score passed_pawn_score(const Position& pos, const EvalData& ed, Color c, int square) {
  return unpack(c == WHITE ? passed_pawn_of<WHITE>(pos, ed, square)
                           : passed_pawn_of<BLACK>(pos, ed, square));
}

void evaluate_passers(const Position& pos, const EvalData& ed, int& mg, int& eg) {
  PackedScore sum = 0;
  for (Bitboard passers = ed.passedPawns[WHITE]; passers;)
    sum += passed_pawn_of<WHITE>(pos, ed, pop_lsb(passers));
  for (Bitboard passers = ed.passedPawns[BLACK]; passers;)
    sum -= passed_pawn_of<BLACK>(pos, ed, pop_lsb(passers));
  const Score total = unpack(sum);
  mg += total.mg;
  eg += total.eg;
}

}  // namespace Eval
