// FEN reading and writing. Parsing is strict and reports the first problem as
// one message beginning "FEN parse error: ". The castling field is written in
// X-FEN, which is plain "KQkq" for every standard position.
#pragma once

#include <string>

#include "board/position.h"

namespace fen {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// With `chess960`, the castling field may also name the castling rooks by
// their files (Shredder-FEN, X-FEN), and "KQkq" means the outermost rook on
// that side of the king; otherwise castling is the standard game's.
bool parse_fen(const std::string& fen, Position& position, std::string& error,
               bool chess960 = false);
std::string to_fen(const Position& position);

}  // namespace fen
