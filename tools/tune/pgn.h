// Games read from PGN text as match managers write it: the tags, and the
// moves in standard algebraic notation with the comment after each (a match
// manager marks the moves it took from its opening book with "{book}").
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "board/position.h"

namespace Tune {

struct PgnMove {
  std::string san;
  std::string comment;  // the comment that follows the move, trimmed
};

struct PgnGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<PgnMove> moves;
  std::string tag(const std::string& name) const;  // "" when absent
};

// Reads the next game from the stream; false at the end of the input.
bool read_pgn_game(std::istream& in, PgnGame& game);

// The legal move that a move text in standard algebraic notation names
// ("Nbd7", "exd5", "e8=Q+", "O-O"), or MOVE_NONE when it names none or more
// than one. Standard chess only (castling as the king's two-square step).
unsigned move_from_san(Position& position, const std::string& san);

}  // namespace Tune
