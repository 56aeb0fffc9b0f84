// Replays each game on the engine's board and keeps its quiet positions.
#include "extract.h"

#include <vector>

#include "board/fen.h"
#include "pgn.h"
#include "quiet.h"

namespace Tune {

namespace {

// White's score for a result tag, or an empty text for an unfinished game.
std::string white_score(const std::string& result) {
  if (result == "1-0") return "1";
  if (result == "0-1") return "0";
  if (result == "1/2-1/2") return "0.5";
  return "";
}

}  // namespace

void extract_positions(std::istream& pgn, std::ostream& out, ExtractStats& stats) {
  QuietFilter quiet;
  PgnGame game;
  std::vector<std::string> lines;
  while (read_pgn_game(pgn, game)) {
    ++stats.games;
    const std::string variant = game.tag("Variant");
    if (!variant.empty() && variant != "Standard" && variant != "standard") {
      ++stats.skippedVariant;
      continue;
    }
    const std::string score = white_score(game.tag("Result"));
    if (score.empty()) {
      ++stats.skippedNoResult;
      continue;
    }
    const std::string startFen = game.tag("FEN").empty() ? fen::START_FEN : game.tag("FEN");
    Position position;
    std::string error;
    if (!fen::parse_fen(startFen, position, error)) {
      ++stats.skippedBadMoves;
      continue;
    }
    quiet.new_game();
    // The game's lines are kept until every move has read, so that a game
    // with a broken move contributes nothing.
    lines.clear();
    long check = 0, loud = 0, afterBook = 0;
    bool ok = true;
    for (const PgnMove& move : game.moves) {
      const unsigned m = move_from_san(position, move.san);
      if (m == MOVE_NONE) {
        ok = false;
        break;
      }
      if (move.comment != "book") {
        ++afterBook;
        if (position.in_check(position.side))
          ++check;
        else if (!quiet.is_quiet(position))
          ++loud;
        else
          lines.push_back(fen::to_fen(position) + ";" + score + ";" + std::to_string(stats.games));
      }
      position.make_move(m);
    }
    if (!ok) {
      ++stats.skippedBadMoves;
      continue;
    }
    ++stats.gamesUsed;
    stats.positionsAfterBook += afterBook;
    stats.inCheck += check;
    stats.notQuiet += loud;
    stats.written += long(lines.size());
    for (const std::string& line : lines) out << line << "\n";
  }
}

}  // namespace Tune
