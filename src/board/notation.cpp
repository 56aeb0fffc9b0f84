#include "board/notation.h"

std::string move_to_uci(unsigned move, const Position& position, bool chess960) {
  if (!chess960 || !move_is_castling(move)) return move_to_uci(move);
  const int rook = position.castling.rook_square[castling_index_of(move_to(move))];
  // A right without its rook exists only on a hand-placed board.
  if (rook == NO_SQUARE) return move_to_uci(move);
  return move_to_uci(make_move_value(move_from(move), rook, move_piece(move)));
}
