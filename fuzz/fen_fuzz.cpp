// The FEN reader on any text, in the standard game and in Chess960. A
// rejected text gets one "FEN parse error: " message. An accepted one gives a
// position whose FEN reads back (in the same mode) to the same position, whose
// every legal move makes and unmakes with incrementally kept keys and sums
// equal to freshly computed ones, and which evaluates, traces and exchanges
// without fault. What the standard game accepts, Chess960 accepts as the same
// position with the same moves.
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "harness.h"
#include "movegen/attack.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"

namespace {

using FuzzHarness::require;

// The position read back from its own FEN: same text, same keys, same sums.
void require_reads_back(const Position& position, bool chess960) {
  const std::string text = position.to_fen();
  Position again;
  std::string error;
  require(fen::parse_fen(text, again, error, chess960), "a written FEN does not read back");
  require(again.to_fen() == text, "a FEN read back writes differently");
  require(again.key == position.key && again.pawn_key == position.pawn_key &&
              again.non_pawn_key == position.non_pawn_key,
          "incremental keys differ from the keys of the FEN read back");
  require(position.key == Zobrist::compute_key(position), "key differs from its definition");
  require(again.mg_sum == position.mg_sum && again.eg_sum == position.eg_sum &&
              again.phase_sum == position.phase_sum,
          "incremental sums differ from the sums of the FEN read back");
}

// Reads `text` in one mode and, if it is accepted, plays every legal move
// on it; returns whether it was accepted and, if so, the legal moves.
bool check_fen(const std::string& text, bool chess960, std::vector<unsigned>& legal,
               std::string& written) {
  Position position;
  std::string error;
  legal.clear();
  if (!fen::parse_fen(text, position, error, chess960)) {
    require(error.rfind("FEN parse error: ", 0) == 0, "a rejection without its message");
    return false;
  }
  require_reads_back(position, chess960);
  written = position.to_fen();

  PawnHash::Table table;
  PawnHash::init(table, 1);
  evaluate(position, table);
  evaluate_trace_string(position, table);

  MoveGen::generate_legal(position, legal);
  require(perft(position, 1).nodes == legal.size(), "perft 1 differs from the legal moves");
  for (const unsigned move : legal) {
    Attack::see_gain(position, move);
    const Position::Undo undo = position.make_move(move);
    require(!position.in_check(~position.side), "a legal move leaves its king attacked");
    require_reads_back(position, chess960);
    evaluate(position, table);
    position.unmake_move(undo);
    require(position.to_fen() == written, "unmake does not restore the position");
  }
  require_reads_back(position, chess960);
  return true;
}

}  // namespace

QV_FUZZ_TARGET(fen) {
  FuzzHarness::init_tables();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned> standard_moves, chess960_moves;
  std::string standard_fen, chess960_fen;
  const bool standard = check_fen(text, false, standard_moves, standard_fen);
  const bool chess960 = check_fen(text, true, chess960_moves, chess960_fen);
  if (standard) {
    require(chess960, "Chess960 rejects a standard FEN");
    require(chess960_fen == standard_fen && chess960_moves == standard_moves,
            "a standard FEN reads differently in Chess960");
  }
  return 0;
}
