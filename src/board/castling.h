// Where castling takes its pieces from: the start squares of the kings and
// rooks that hold the rights, and what follows from them for generation and
// make/unmake. The standard game is the case e1/a1/h1 and e8/a8/h8; a Chess960
// castling field names other rooks (and the king stands where it stands). The
// squares are fixed for a whole game: moves never change them.
//
// A right's index 0 to 3 is the position of its bit in the rights set: white
// kingside, white queenside, black kingside, black queenside. Whatever the
// start squares, castling ends with the king on the g- or c-file and the rook
// on the f- or d-file of its first rank.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int castling_index(Color color, bool queen_side) { return 2 * color + queen_side; }
constexpr unsigned castling_right(int index) { return 1u << index; }
constexpr Color castling_color(int index) { return Color(index >> 1); }
constexpr bool castling_is_queen_side(int index) { return index & 1; }
constexpr int castling_back_rank(Color color) { return color == WHITE ? 0 : 7; }
constexpr int castling_king_to(int index) {
  return make_square(castling_is_queen_side(index) ? 2 : 6,
                     castling_back_rank(castling_color(index)));
}
constexpr int castling_rook_to(int index) {
  return make_square(castling_is_queen_side(index) ? 3 : 5,
                     castling_back_rank(castling_color(index)));
}
// The right a castling move uses, from the king's destination.
constexpr int castling_index_of(int king_to) {
  return castling_index(Color(king_to > 7), file_of(king_to) == 2);
}

struct CastlingSetup {
  // Per right: the castling rook's start square (NO_SQUARE when the right
  // cannot be held), the squares that must be empty apart from that king and
  // rook, and the squares the king crosses or lands on, which no enemy piece
  // may attack.
  int rook_square[4];
  Bitboard empty_path[4];
  Bitboard king_path[4];
  // Per colour: the king's start square, NO_SQUARE for a colour without rights.
  int king_square[2];
  // Per square: the rights lost when a piece leaves it or is captured on it
  // (a king's or a castling rook's start square). Not a character type: a
  // character array inside Position would let the compiler assume that any
  // character store may change any Position field, which costs the
  // evaluation's loops registers.
  std::uint16_t rights_lost[64];

  // No right can be held.
  constexpr void clear() {
    for (int& square : rook_square) square = NO_SQUARE;
    for (Bitboard& path : empty_path) path = 0;
    for (Bitboard& path : king_path) path = 0;
    king_square[WHITE] = king_square[BLACK] = NO_SQUARE;
    for (std::uint16_t& lost : rights_lost) lost = 0;
  }

  // Castling of `color` with the king on `king` and the rook on `rook`, both
  // on that colour's first rank; the side is the one the rook stands on.
  // Returns the right's index.
  constexpr int add(Color color, int king, int rook) {
    const int index = castling_index(color, rook < king);
    const int king_to = castling_king_to(index), rook_to = castling_rook_to(index);
    const Bitboard pieces = square_bb(king) | square_bb(rook);
    rook_square[index] = rook;
    // The destination always counts: a king that does not move may still be
    // exposed once its rook leaves.
    king_path[index] = (span(king, king_to) & ~square_bb(king)) | square_bb(king_to);
    empty_path[index] = (span(king, king_to) | span(rook, rook_to)) & ~pieces;
    king_square[color] = king;
    rights_lost[king] |= castling_right(index | 1) | castling_right(index & ~1);
    rights_lost[rook] |= castling_right(index);
    return index;
  }

 private:
  // The squares from a to b on one rank, both included.
  static constexpr Bitboard span(int a, int b) {
    Bitboard squares = 0;
    for (int square = a < b ? a : b; square <= (a < b ? b : a); ++square)
      squares |= square_bb(square);
    return squares;
  }
};

// The standard game: kings on e1 and e8, rooks in the corners.
inline constexpr CastlingSetup STANDARD_CASTLING = [] {
  CastlingSetup setup{};
  setup.clear();
  for (const Color color : {WHITE, BLACK}) {
    const int rank = castling_back_rank(color);
    setup.add(color, make_square(4, rank), make_square(7, rank));
    setup.add(color, make_square(4, rank), make_square(0, rank));
  }
  return setup;
}();
