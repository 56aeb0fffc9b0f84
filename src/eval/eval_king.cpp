// Threats, king safety (pressure, the attack on the uncastled king's f-pawn,
// shelter and danger) and endgame king activity. All read the attack sets the
// piece loop completed.
#include <algorithm>

#include "eval/eval_internal.h"
#include "movegen/attack.h"
#include "movegen/pext.h"

namespace Eval {

namespace {

constexpr int MINOR_THREAT_MG[6] = {0, 4, 4, 8, 14, 0};
constexpr int MAJOR_THREAT_MG[6] = {0, 2, 2, 4, 8, 0};

// Per attacked piece (indexed by the piece, either colour): the table's value
// by its type in mg, half of it in eg, packed.
struct ThreatTable {
  PackedScore value[12];
};
constexpr ThreatTable make_threat_table(const int (&table)[6]) {
  ThreatTable t{};
  for (int piece = 0; piece < 12; ++piece) {
    const int v = table[piece % 6];
    t.value[piece] = pack(v, v / 2);
  }
  return t;
}
constexpr ThreatTable MINOR_THREAT = make_threat_table(MINOR_THREAT_MG);
constexpr ThreatTable MAJOR_THREAT = make_threat_table(MAJOR_THREAT_MG);

constexpr int F2 = make_square(5, 1), F7 = make_square(5, 6);

// WITHIN[s][d]: the squares at Chebyshev distance at most d from s, so the
// nearest of a set is found with a few mask tests instead of a loop over it.
struct DistanceMasks {
  Bitboard within[64][8];
};
constexpr DistanceMasks make_distance_masks() {
  DistanceMasks m{};
  for (int s = 0; s < 64; ++s)
    for (int t = 0; t < 64; ++t)
      for (int d = chebyshev_distance(s, t); d < 8; ++d) m.within[s][d] |= square_bb(t);
  return m;
}
constexpr DistanceMasks DISTANCE = make_distance_masks();

// The endgame king's bonus for its square, 5 per step nearer the centre.
struct CentralityTable {
  int bonus[64];
};
constexpr CentralityTable make_centrality_table() {
  CentralityTable t{};
  for (int s = 0; s < 64; ++s) t.bonus[s] = 5 * (6 - centre_distance(s));
  return t;
}
constexpr CentralityTable CENTRALITY = make_centrality_table();

// Squares the enemy holds firmly: attacked by its pawns, or attacked twice by
// it and not twice by us.
Bitboard strongly_held(const EvalData& ed, Color us) {
  const Color them = ~us;
  return ed.attackedBy[them][PAWN] | (ed.attackedTwice[them] & ~ed.attackedTwice[us]);
}

Bitboard non_pawn_pieces(const Position& pos, Color c) {
  return pos.pieces(c, KNIGHT) | pos.pieces(c, BISHOP) | pos.pieces(c, ROOK) | pos.pieces(c, QUEEN);
}

PackedScore threat_by_type(const Position& pos, Bitboard squares, const ThreatTable& table) {
  PackedScore t = 0;
  while (squares) t += table.value[pos.board[pop_lsb(squares)]];
  return t;
}

// The enemy king on its own first rank on the d- or e-file (not yet castled).
bool uncastled_king(Color c, int k) {
  return relative_rank(c, k) == 0 && (file_of(k) == 3 || file_of(k) == 4);
}

}  // namespace

// The stage bodies, one instantiation per colour so that the pawn shifts and
// table rows are constants; the public per-colour functions below and the
// both-colour stages the driver calls share them.
namespace {

template <Color Us>
inline PackedScore threats_of(const Position& pos, const EvalData& ed) {
  constexpr Color Them = ~Us;
  const Bitboard occ = pos.occupied;
  const Bitboard strong = strongly_held(ed, Us);
  const Bitboard enemyPieces = non_pawn_pieces(pos, Them);
  const Bitboard targets =
      pos.color_bb[Them] & ~pos.pieces(Them, KING) & ed.attackedByAny[Us] & ~strong;

  PackedScore t =
      threat_by_type(pos, targets & (ed.attackedBy[Us][KNIGHT] | ed.attackedBy[Us][BISHOP]),
                     MINOR_THREAT) +
      threat_by_type(pos, targets & ed.attackedBy[Us][ROOK], MAJOR_THREAT);

  const Bitboard hanging = targets & (~ed.attackedByAny[Them] | ed.attackedTwice[Us]);
  t +=
      popcount(hanging) * pack(19, 11) + popcount(hanging & pos.pieces(Them, QUEEN)) * pack(95, 60);

  t += popcount(ed.attackedByAny[Us] & ed.attackedByAny[Them] & ~strong) * pack(2, 1);

  const Bitboard pawns = pos.pieces(Us, PAWN);
  const Bitboard safePawns = pawns & (~ed.attackedByAny[Them] | ed.attackedByAny[Us]);
  t += popcount(pawn_attacks_bb(Us, safePawns) & enemyPieces) * pack(29, 18);

  const Bitboard pushes = push_bb(Us, pawns) & ~occ & ~ed.attackedBy[Them][PAWN];
  t += popcount(pawn_attacks_bb(Us, pushes) & enemyPieces) * pack(11, 7);

  // Squares from which we would hit the enemy queen (its leading one, when
  // it has several): the piece loop kept that queen's diagonals and lines.
  if (const Bitboard queens = pos.pieces(Them, QUEEN)) {
    const int q = leading_queen<Them>(queens);
    const Bitboard safe = ed.mobilityArea[Us] & ~strong;
    const int knightHits = popcount(safe & Attack::knightAttacks[q] & ed.attackedBy[Us][KNIGHT]);
    const Bitboard sliderHits = (ed.queenDiagonals[Them] & ed.attackedBy[Us][BISHOP]) |
                                (ed.queenLines[Them] & ed.attackedBy[Us][ROOK]);
    const int sliderCount = popcount(safe & ed.attackedTwice[Us] & sliderHits);
    t += knightHits * pack(9, 5) + sliderCount * pack(13, 5);
  }
  return sign_of(Us) * t;
}

template <Color Us>
inline int pressure_of(const Position& pos, Bitboard pawnAttacks, Bitboard minorAttacks,
                       Bitboard majorAttacks) {
  const int k = king_square_of(pos, ~Us);
  if (k == NO_SQUARE) return 0;
  const Bitboard zone = Attack::kingAttacks[k] | square_bb(k);
  int g = popcount(pawnAttacks & zone) + 4 * popcount(minorAttacks & zone) +
          9 * popcount(majorAttacks & zone);
  if (uncastled_king(~Us, k)) g = floor_div(5 * g, 4);
  if (piece_count_of(pos, Us, QUEEN) > 0 && piece_count_of(pos, Us, KNIGHT) > 0) g += 4;
  return std::min(g, 64);
}

template <Color Us>
inline int base_attack_of(const Position& pos, const EvalData& ed) {
  constexpr Color Them = ~Us;
  const int k = king_square_of(pos, Them);
  if (k == NO_SQUARE || !uncastled_king(Them, k)) return 0;
  const Bitboard t = square_bb(Them == BLACK ? F7 : F2);
  if (!(pos.pieces(Them, PAWN) & t)) return 0;
  const bool byKnight = ed.attackedBy[Us][KNIGHT] & t, byBishop = ed.attackedBy[Us][BISHOP] & t;
  const bool byQueen = ed.attackedBy[Us][QUEEN] & t;
  int v = 0;
  if (byKnight) v += 14;
  if (byBishop) v += 14;
  if (ed.attackedBy[Us][ROOK] & t) v += 6;
  if (byQueen) v += 22;
  if (ed.attackedTwice[Us] & t) v += 16;
  if ((byKnight || byBishop) && byQueen) v += 60;
  return std::min(v, 124);
}

template <Color Us>
inline int danger_of(const Position& pos, const EvalData& ed) {
  constexpr Color Them = ~Us;
  const int k = king_square_of(pos, Us);
  if (k == NO_SQUARE) return 0;
  int danger = ed.kingAttackersCount[Them] * ed.kingAttackersWeight[Them] +
               12 * popcount(ed.attackedByAny[Them] & ed.kingZone[Us] & ~ed.attackedTwice[Us]) +
               8 * ed.kingAttacksCount[Them];

  // Checks from squares we cannot contest; each kind counts once.
  const Bitboard safe = ~pos.color_bb[Them] &
                        (~ed.attackedByAny[Us] | (ed.attackedTwice[Them] & ~ed.attackedTwice[Us]));
  const Bitboard rookLines = PEXT::rook_attacks_pext(k, pos.occupied) & safe;
  const Bitboard bishopLines = PEXT::bishop_attacks_pext(k, pos.occupied) & safe;
  if (ed.attackedBy[Them][QUEEN] & (rookLines | bishopLines)) danger += 23;
  if (ed.attackedBy[Them][ROOK] & rookLines) danger += 27;
  if (ed.attackedBy[Them][BISHOP] & bishopLines) danger += 19;
  if (ed.attackedBy[Them][KNIGHT] & Attack::knightAttacks[k] & safe) danger += 19;
  return danger;
}

template <Color Us>
inline int safety_of(const Position& pos, const EvalData& ed, PawnHash::Entry& entry) {
  if (king_square_of(pos, Us) == NO_SQUARE) return 0;
  constexpr Color Them = ~Us;
  const int shelter = PawnHash::king_shelter_score(pos, entry, Us);
  const int enemyMaterial = piece_count_of(pos, Them, KNIGHT) + piece_count_of(pos, Them, BISHOP) +
                            2 * piece_count_of(pos, Them, ROOK) +
                            4 * piece_count_of(pos, Them, QUEEN);
  if (enemyMaterial == 0) return shelter;
  return shelter -
         king_danger_penalty(danger_of<Us>(pos, ed), piece_count_of(pos, Them, QUEEN) > 0);
}

template <Color Us>
inline int activity_of(const Position& pos, const EvalData& ed) {
  const int k = king_square_of(pos, Us);
  if (k == NO_SQUARE) return 0;
  int v = CENTRALITY.bonus[k];

  // The nearest enemy pawn, if within 5 (never 0: a pawn is not on k).
  const Bitboard enemyPawns = pos.pieces(~Us, PAWN);
  for (int d = 1; d <= 5; ++d) {
    if (enemyPawns & DISTANCE.within[k][d]) {
      v += 5 * (6 - d);
      break;
    }
  }

  // Escorting own passers; the race against the enemy king counts for every
  // passer, however far the own king is.
  const int enemyKing = king_square_of(pos, ~Us);
  for (Bitboard passers = ed.passedPawns[Us]; passers;) {
    const int p = pop_lsb(passers);
    const int o = square_distance(k, p);
    if (o <= 4) v += 4 * (5 - o);
    if (enemyKing != NO_SQUARE) v += 2 * clamp_int(square_distance(enemyKing, p) - o, -10, 10);
  }
  return v;
}

template <Color Us>
inline int king_terms_of(const Position& pos, const EvalData& ed, PawnHash::Entry& entry) {
  return pressure_of<Us>(pos, ed.attackedBy[Us][PAWN],
                         ed.attackedBy[Us][KNIGHT] | ed.attackedBy[Us][BISHOP],
                         ed.attackedBy[Us][ROOK] | ed.attackedBy[Us][QUEEN]) +
         base_attack_of<Us>(pos, ed) + safety_of<Us>(pos, ed, entry);
}

}  // namespace

void evaluate_threats_v2(const Position& pos, const EvalData& ed, Color c, int& mg, int& eg) {
  const Score t = unpack(c == WHITE ? threats_of<WHITE>(pos, ed) : threats_of<BLACK>(pos, ed));
  mg += t.mg;
  eg += t.eg;
}

void evaluate_threats(const Position& pos, const EvalData& ed, int& mg, int& eg) {
  const Score t = unpack(threats_of<WHITE>(pos, ed) + threats_of<BLACK>(pos, ed));
  mg += t.mg;
  eg += t.eg;
}

int king_pressure_score_mg(const Position& pos, Color c, Bitboard pawnAttacks,
                           Bitboard minorAttacks, Bitboard majorAttacks) {
  return c == WHITE ? pressure_of<WHITE>(pos, pawnAttacks, minorAttacks, majorAttacks)
                    : pressure_of<BLACK>(pos, pawnAttacks, minorAttacks, majorAttacks);
}

int king_base_attack_score_mg(const Position& pos, const EvalData& ed, Color c) {
  return c == WHITE ? base_attack_of<WHITE>(pos, ed) : base_attack_of<BLACK>(pos, ed);
}

int king_danger(const Position& pos, const EvalData& ed, Color c) {
  return c == WHITE ? danger_of<WHITE>(pos, ed) : danger_of<BLACK>(pos, ed);
}

int king_danger_penalty(int danger, bool enemyHasQueen) {
  if (!enemyHasQueen) danger = 2 * danger / 3;
  return danger > 0 ? danger * danger / 960 : 0;
}

int king_safety_v2(const Position& pos, const EvalData& ed, PawnHash::Entry& entry, Color c) {
  return c == WHITE ? safety_of<WHITE>(pos, ed, entry) : safety_of<BLACK>(pos, ed, entry);
}

int king_terms_mg(const Position& pos, const EvalData& ed, PawnHash::Entry& entry) {
  return king_terms_of<WHITE>(pos, ed, entry) - king_terms_of<BLACK>(pos, ed, entry);
}

int endgame_king_activity_score(const Position& pos, const EvalData& ed, Color c) {
  return c == WHITE ? activity_of<WHITE>(pos, ed) : activity_of<BLACK>(pos, ed);
}

int king_activity_eg(const Position& pos, const EvalData& ed) {
  return activity_of<WHITE>(pos, ed) - activity_of<BLACK>(pos, ed);
}

}  // namespace Eval
