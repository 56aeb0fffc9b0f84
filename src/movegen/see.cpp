// Static exchange evaluation: the balance of the capture sequence a move
// starts on its destination, both sides recapturing with their least valuable
// attacker and free to stop. Bitboards and slider lookups only; pins ignored.
#include <algorithm>

#include "board/position.h"
#include "movegen/attack.h"

namespace Attack {

namespace {

// Exchange values by piece type; the last two entries are padding.
constexpr int LOCAL_PIECE_VALUE[8] = {100, 320, 330, 500, 900, 20000, 0, 0};

constexpr Bitboard BACK_RANKS = RANK_1_BB | RANK_8_BB;
constexpr int PROMOTION_GAIN = 900 - 100;

// What the move itself does before anyone recaptures.
struct FirstCapture {
  int captureSquare;  // differs from the destination only for en passant
  int captured;       // value taken off the capture square (0 if empty)
  int arrivingValue;  // value of the piece now standing on the destination
};

inline FirstCapture first_capture(const Position& position, unsigned move) {
  const int to = move_to(move);
  FirstCapture first{to, 0, LOCAL_PIECE_VALUE[piece_type(move_piece(move))]};
  if (move_is_en_passant(move))
    first.captureSquare = piece_color(move_piece(move)) == WHITE ? to - 8 : to + 8;
  const int victim = position.piece_on(first.captureSquare);
  if (victim != NO_PIECE) first.captured = LOCAL_PIECE_VALUE[piece_type(victim)];
  if (move_is_promotion(move)) {
    first.arrivingValue = LOCAL_PIECE_VALUE[move_promotion(move)];
    first.captured += first.arrivingValue - 100;
  }
  return first;
}

inline Bitboard diagonal_sliders(const Position& p) {
  return p.piece_bb[W_BISHOP] | p.piece_bb[B_BISHOP] | p.piece_bb[W_QUEEN] | p.piece_bb[B_QUEEN];
}

inline Bitboard line_sliders(const Position& p) {
  return p.piece_bb[W_ROOK] | p.piece_bb[B_ROOK] | p.piece_bb[W_QUEEN] | p.piece_bb[B_QUEEN];
}

// Every piece of either colour attacking `square` under `occupancy`.
inline Bitboard attackers_to(const Position& p, int square, Bitboard occupancy) {
  return (pawnAttacksBlack[square] & p.piece_bb[W_PAWN]) |
         (pawnAttacksWhite[square] & p.piece_bb[B_PAWN]) |
         (knightAttacks[square] & (p.piece_bb[W_KNIGHT] | p.piece_bb[B_KNIGHT])) |
         (kingAttacks[square] & (p.piece_bb[W_KING] | p.piece_bb[B_KING])) |
         (PEXT::bishop_attacks_pext(square, occupancy) & diagonal_sliders(p)) |
         (PEXT::rook_attacks_pext(square, occupancy) & line_sliders(p));
}

// The capture sequence on a move's destination, one recapture at a time,
// each side taking with its least valuable attacker. Both exchange functions
// walk it: see_gain to the end, see_ge only until the threshold is settled.
class Exchange {
 public:
  Exchange(const Position& position, unsigned move, const FirstCapture& first)
      : position_(position),
        to_(move_to(move)),
        backRank_((square_bb(to_) & BACK_RANKS) != 0),
        side_(~piece_color(move_piece(move))),
        onTo_(first.arrivingValue) {
    // The mover leaves its origin; a piece captured on `to` leaves the board
    // and the arriving piece is not an attacker of its own square.
    occupancy_ = (position.occupied & ~square_bb(move_from(move))) ^ square_bb(to_);
    if (first.captureSquare != to_) occupancy_ &= ~square_bb(first.captureSquare);
    attackers_ = attackers_to(position, to_, occupancy_) & occupancy_;
  }

  // The next recapture, if the side to capture has one it may make: sets
  // `gain` to the balance after it from that side's point of view, given the
  // balance `previous` before it, and returns true. False ends the sequence.
  bool recapture(int previous, int& gain) {
    const Bitboard own = attackers_ & position_.color_bb[side_];
    if (!own) return false;
    int type = PAWN;
    Bitboard candidates = 0;
    for (; type <= QUEEN; ++type)
      if ((candidates = own & position_.pieces(side_, type))) break;

    gain = onTo_ - previous;
    if (!candidates) {
      // Only the king is left: it may not capture onto a defended square.
      // When it does capture, the other side has no attacker left, so the
      // sequence ends after it.
      if (attackers_ & position_.color_bb[~side_]) return false;
      side_ = ~side_;
      return true;
    }

    occupancy_ ^= square_bb(lsb(candidates));
    onTo_ = LOCAL_PIECE_VALUE[type];
    if (type == PAWN && backRank_) {
      gain += PROMOTION_GAIN;
      onTo_ = LOCAL_PIECE_VALUE[QUEEN];
    }
    // X-rays: the capturer may have uncovered a slider behind it.
    if (type == PAWN || type == BISHOP || type == QUEEN)
      attackers_ |= PEXT::bishop_attacks_pext(to_, occupancy_) & diagonal_sliders(position_);
    if (type == ROOK || type == QUEEN)
      attackers_ |= PEXT::rook_attacks_pext(to_, occupancy_) & line_sliders(position_);
    attackers_ &= occupancy_;
    side_ = ~side_;
    return true;
  }

 private:
  const Position& position_;
  const int to_;
  const bool backRank_;
  Bitboard occupancy_ = 0;
  Bitboard attackers_ = 0;
  Color side_;  // the side to capture next
  int onTo_;    // value of the piece standing on `to`
};

}  // namespace

int see_gain(const Position& position, unsigned move) {
  if (move == MOVE_NONE || move_is_castling(move)) return 0;

  const FirstCapture first = first_capture(position, move);
  Exchange exchange(position, move, first);
  // Every capture removes a piece from a distinct square, so 64 entries suffice
  // whatever the position.
  int gain[64];
  gain[0] = first.captured;
  int last = 0;
  while (exchange.recapture(gain[last], gain[last + 1])) ++last;

  // Each side stops as soon as going on would make it worse off.
  int x = gain[last];
  for (int k = last - 1; k >= 0; --k) {
    gain[k] = std::min(gain[k], -x);
    x = gain[k];
  }
  return gain[0];
}

bool see_ge(const Position& position, unsigned move, int threshold) {
  if (move == MOVE_NONE || move_is_castling(move)) return threshold <= 0;

  const FirstCapture first = first_capture(position, move);
  // Even winning the captured piece for nothing falls short.
  if (first.captured < threshold) return false;
  // Even losing the arriving piece (promoted again on a back rank) keeps the
  // threshold.
  const int backRankLoss = (square_bb(move_to(move)) & BACK_RANKS) ? PROMOTION_GAIN : 0;
  if (first.captured - first.arrivingValue - backRankLoss >= threshold) return true;

  // The folded balance after entry d is at least the threshold (d even, our
  // capture) or at most minus the threshold (d odd, theirs) exactly when that
  // entry's own balance is, and the rest of the sequence, if any, gives the
  // other side no better. So the walk stops at the first entry that settles
  // it: the same answer as see_gain(position, move) >= threshold. The two
  // bounds above leave the threshold within a king's value of zero, so its
  // negation cannot overflow.
  Exchange exchange(position, move, first);
  int gain = first.captured;
  for (int d = 1;; ++d) {
    // The sequence ended after entry d - 1, whose balance kept it open.
    if (!exchange.recapture(gain, gain)) return (d & 1) != 0;
    if ((d & 1) ? gain <= -threshold : gain < threshold) return (d & 1) != 0;
  }
}

}  // namespace Attack
