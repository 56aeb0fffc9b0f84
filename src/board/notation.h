// Coordinate move text in the form the front end speaks: with `chess960`
// castling is written as the king taking its own rook ("e1h1", "b1a1"), which
// names the rook whatever the start squares; otherwise as the king's step of
// the standard game ("e1g1"). Every other move reads the same in both forms.
// The castling rooks' squares are the same for every position of a game, so
// the game's start position (or any later one) serves for a whole line.
#pragma once

#include <string>

#include "board/position.h"

std::string move_to_uci(unsigned move, const Position& position, bool chess960);
