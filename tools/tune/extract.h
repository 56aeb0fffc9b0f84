// Training positions from games: every position after the opening book's
// moves that is quiet (see QuietFilter), labelled with the game's result from
// White's point of view. One line per position: "<FEN>;<result>;<game>" with
// the result 1, 0.5 or 0 and the game's number in the input (counted from 1
// over all the games read), by which the fit holds whole games out.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace Tune {

struct ExtractStats {
  long games = 0;
  long gamesUsed = 0;
  long skippedVariant = 0;   // Chess960 and other variants
  long skippedNoResult = 0;  // unfinished games
  long skippedBadMoves = 0;  // a move text or start position that did not read
  long positionsAfterBook = 0;
  long inCheck = 0;
  long notQuiet = 0;
  long written = 0;
};

// Reads every game of the PGN stream and appends its positions to `out`.
void extract_positions(std::istream& pgn, std::ostream& out, ExtractStats& stats);

}  // namespace Tune
