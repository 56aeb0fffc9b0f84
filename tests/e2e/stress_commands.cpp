/*
 * Builds the stress test's random commands from one 64-bit Mersenne Twister seed, each with the
 * main-thread lines it must produce and the ledger control it carries. next draws a command kind
 * from a roll of 0 to 99 and hands it to go, position_command, setoption, bench or diagnostic.
 * model_ and chess960_ mirror the engine's state: position commands, ucinewgame and restart update
 * model_, go takes a copy of it, and d and perft derive their expected answers from it. restart is
 * needed for each new engine process, so that the mirror matches a fresh engine.
 */
#include "e2e/stress_commands.h"

#include "board/fen.h"
#include "board/notation.h"
#include "e2e/uci_output.h"
#include "movegen/movegen.h"

namespace {

using Control = SearchLedger::Control;

// Bases for "position fen": middlegames, endgames, promotions, castling and en
// passant, one side checkmated and one stalemated.
const char* const FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "8/8/8/8/8/8/k7/7K w - - 0 1",
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
};

// Bases sent while UCI_Chess960 is on: start arrays with the king beside a
// rook or the rooks on inner files, and games under way with some rights
// lost, in Shredder-FEN and X-FEN.
const char* const CHESS960_FENS[] = {
    "bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - 0 1",
    "nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1",
    "qrkrbbnn/pppppppp/8/8/8/8/PPPPPPPP/QRKRBBNN w KQkq - 0 1",
    "1rkbbr2/qpppp1pp/6n1/p2n1p1B/4P3/8/PPPPNPPP/QRK1BR1N w FBfb - 6 7",
    "rk1r1bbn/p1p1ppp1/1p1p1nN1/7p/1PP1q3/P6P/K2PPPP1/R1QR1BBN b da - 3 8",
    "nrnkbbrq/1pppp2p/8/p4pp1/P7/1N3P2/1PPPP1PP/N1KRBBRQ w gb - 0 5",
};

const char* const SEARCH_PARAMETERS[] = {
    "Contempt",       "SeeCaptureMargin",  "SeeCaptureDepth", "SeeQuietMargin",
    "SeeQuietDepth",  "SeeEndgameGuard",   "SeeCaptHistDiv",  "SeeQuietHistDiv",
    "CorrPawnWeight", "CorrNonPawnWeight", "CorrContWeight",  "CorrWeightScale",
};

// Parses the standard start FEN; the error text is dropped, so the result relies on that parse
// succeeding.
Position start_position() {
  Position position;
  std::string error;
  fen::parse_fen(fen::START_FEN, position, error);
  return position;
}

}  // namespace

// model_ begins at the start position with chess960_ off, as a freshly started engine does.
StressScript::StressScript(std::uint64_t seed) : random_(seed), model_(start_position()) {}

// Resets only the mirrored state; the random stream carries on, so a sequence's commands depend on
// every draw before it.
void StressScript::restart() {
  model_ = start_position();
  chess960_ = false;
}

// The marker that closes a window: readyok is its only expected line, and it carries no control.
StressCommand StressScript::isready() const {
  StressCommand command;
  command.text = "isready";
  command.output = {{"readyok"}};
  return command;
}

// Marked CANCEL, with no expected main-thread output.
StressCommand StressScript::quit() const {
  StressCommand command;
  command.text = "quit";
  command.control = Control::CANCEL;
  return command;
}

// Weights out of 100: 26 go, 14 stop, 5 ponderhit, 11 position, 8 setoption, 6 isready, 4
// ucinewgame, 1 bench (roll 74) and 25 diagnostics.
StressCommand StressScript::next() {
  const int roll = below(100);
  if (roll < 26) return go();
  if (roll < 40) {
    StressCommand command;
    command.text = "stop";
    command.control = Control::STOP;
    return command;
  }
  if (roll < 45) {
    StressCommand command;
    command.text = "ponderhit";
    command.control = Control::PONDERHIT;
    return command;
  }
  if (roll < 56) return position_command();
  if (roll < 64) return setoption();
  if (roll < 70) return isready();
  if (roll < 74) {
    StressCommand command;
    command.text = "ucinewgame";
    command.control = Control::CANCEL;
    // The model follows the engine's reset to the start position; chess960_ is left as it is.
    model_ = start_position();
    return command;
  }
  if (roll == 74) return bench();
  const char* const words[] = {"eval", "evaltrace", "d", "perft", "uci"};
  // Rolls 75..97 pick among the first four words only; rolls 98 and 99 may also pick uci, so uci
  // comes on 2 rolls in 500.
  return diagnostic(words[below(roll < 98 ? 4 : 5)]);
}

// Each go records a copy of model_ and the Chess960 mode for the ledger; bounded starts true and
// is cleared only for go infinite and the default forms.
StressCommand StressScript::go() {
  StressCommand command;
  command.control = Control::GO;
  command.position = model_;
  command.chess960 = chess960_;
  command.bounded = true;
  // Each clock is 0..2999 ms, drawn once and used by cases 3 to 6.
  const std::string clock =
      "wtime " + std::to_string(below(3000)) + " btime " + std::to_string(below(3000));
  // Cases 0..7, 12 and 13 stay bounded, 8 and 9 give go infinite, and 10 and 11 fall to the
  // default.
  switch (below(14)) {
    case 0:
      command.text = "go depth " + std::to_string(1 + below(6));
      break;
    case 1:
      command.text = "go nodes " + std::to_string(1 + below(30000));
      break;
    case 2:
      command.text = "go movetime " + std::to_string(1 + below(60));
      break;
    case 3:
      command.text = "go " + clock;
      break;
    case 4:
      command.text = "go " + clock + " winc 20 binc 20";
      break;
    case 5:
      command.text = "go " + clock + " movestogo " + std::to_string(1 + below(40));
      break;
    case 6:
      // No bestmove before "ponderhit" (then the clock applies) or "stop".
      command.text = "go ponder " + clock;
      command.ponder = true;
      break;
    case 7:
      command.text = "go searchmoves e2e4 d2d4 depth 3 movetime 50 nodes 5000";
      break;
    case 12: {
      // A few of the legal moves, before or after the limit.
      std::vector<unsigned> legal;
      MoveGen::generate_legal(command.position, legal);
      std::string moves = " searchmoves";
      // One to three moves drawn with replacement, so a move may repeat; with no legal move none
      // is added.
      for (int n = 1 + below(3); n > 0 && !legal.empty(); --n) {
        moves += ' ';
        moves += move_to_uci(legal[std::size_t(below(int(legal.size())))]);
      }
      std::string limit = " depth ";
      limit += std::to_string(1 + below(5));
      command.text = "go";
      // below(2) sets the order, e.g. "go searchmoves e2e4 depth 3" or "go depth 3 searchmoves
      // e2e4".
      command.text += below(2) ? moves + limit : limit + moves;
      break;
    }
    case 13:
      // The node cap keeps a mate search bounded even when no mate is found.
      command.text =
          "go mate " + std::to_string(1 + below(3)) + " nodes " + std::to_string(1 + below(30000));
      break;
    case 8:
    case 9:
      command.text = "go infinite";
      command.infinite = true;
      command.bounded = false;
      break;
    default: {
      // Searches that only "stop" or a cancellation end in time.
      const char* const unbounded[] = {"go", "go depth 2147483647", "go nodes 18446744073709551615",
                                       "go depth 100"};
      command.text = unbounded[below(4)];
      command.bounded = false;
    }
  }
  return command;
}

StressCommand StressScript::position_command() {
  StressCommand command;
  command.control = Control::CANCEL;
  // A FEN is used with odds 1/3, or 2/3 while Chess960 is on; otherwise the command is startpos.
  const bool from_fen = below(3) == 0 || (chess960_ && below(2) == 0);
  const std::string fen = !from_fen   ? fen::START_FEN
                          : chess960_ ? CHESS960_FENS[below(int(std::size(CHESS960_FENS)))]
                                      : FENS[below(int(std::size(FENS)))];
  Position next;
  std::string error;
  // Parsed with chess960_, so the model reads castling rights in the mode the script has set.
  fen::parse_fen(fen, next, error, chess960_);
  command.text = from_fen ? "position fen " + fen : "position startpos";
  // One time in four no moves; otherwise 0..39 plies, so zero plies has odds 1/4 + 3/4 × 1/40.
  const int plies = below(4) == 0 ? 0 : below(40);
  std::vector<unsigned> legal;
  for (int i = 0; i < plies; ++i) {
    // Each ply is a random legal move of the evolving position, written in the mode's notation
    // before it is made; mate or stalemate ends the list early.
    MoveGen::generate_legal(next, legal);
    if (legal.empty()) break;
    const unsigned move = legal[std::size_t(below(int(legal.size())))];
    command.text += (i == 0 ? " moves " : " ") + move_to_uci(move, next, chess960_);
    next.make_move(move);
  }
  // One time in twenty each, the command is spoiled by an illegal move or a bad side-to-move
  // field, and the matching error line is expected.
  const int broken = below(20);
  if (broken == 0) {
    // A move that is never legal: the old position stays.
    command.text += command.text.find(" moves ") == std::string::npos ? " moves a1a1" : " a1a1";
    command.output = {{"info string illegal move in position command"}};
  } else if (broken == 1) {
    command.text = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1";
    command.output = {{"info string bad fen: FEN parse error: invalid side"}};
  } else {
    // Only an unspoiled command moves the model, so the model keeps the old position after either
    // error.
    model_ = next;
  }
  return command;
}

// Out of 14: 0-2 Hash, 3-4 MultiPV, 5-6 time options, 7-9 search parameters, 10-11 check options
// and Clear Hash, 12 UCI_Chess960, 13 Threads.
StressCommand StressScript::setoption() {
  StressCommand command;
  const int roll = below(14);
  if (roll == 13) {
    // Thread counts cancel a search, like the table sizes.
    command.control = Control::CANCEL;
    command.text = "setoption name Threads value " + std::to_string(1 + below(4));
  } else if (roll == 12) {
    // The mode changes at once in the script, so the FENs and moves that follow use its castling
    // forms; model_ is not reparsed.
    chess960_ = below(2) == 0;
    command.text =
        std::string("setoption name UCI_Chess960 value ") + (chess960_ ? "true" : "false");
  } else if (roll >= 10) {
    // The check options and the button; "Clear Hash" cancels a search.
    const char* const texts[] = {"Ponder value true", "Ponder value false",
                                 "UCI_ShowWDL value true", "UCI_ShowWDL value false", "Clear Hash"};
    const int pick = below(5);
    command.text = std::string("setoption name ") + texts[pick];
    if (pick == 4) command.control = Control::CANCEL;
  } else if (roll < 3) {
    // Sizes up to 128 MB: building the largest table takes this machine many
    // seconds (the resource-limit test does it once).
    const int mb = 1 << below(8);
    command.control = Control::CANCEL;
    command.may_report_memory = true;
    command.text = "setoption name Hash value " + std::to_string(mb);
  } else if (roll < 5) {
    // Values 0..9, so 0 is sent too.
    command.text = "setoption name MultiPV value " + std::to_string(below(10));
  } else if (roll < 7) {
    const char* const names[] = {"Move Overhead", "Minimum Thinking Time", "Slow Mover"};
    command.text =
        std::string("setoption name ") + names[below(3)] + " value " + std::to_string(below(200));
  } else {
    // Any value a user may type, in range or far out of it.
    const int values[] = {0, 1, 8, 32, 512, 4096, -1, -100000, 2147483647};
    command.text = std::string("setoption name ") +
                   SEARCH_PARAMETERS[below(int(std::size(SEARCH_PARAMETERS)))] + " value " +
                   std::to_string(values[below(int(std::size(values)))]);
  }
  return command;
}

// Marked CANCEL and allowed a memory report; it expects forty prefixed position lines, a prefixed
// total-time line, then one line checked as bench totals.
StressCommand StressScript::bench() {
  StressCommand command;
  // Small depths: forty searches each, from new games.
  command.text = "bench " + std::to_string(1 + below(2));
  command.control = Control::CANCEL;
  command.may_report_memory = true;
  // For example, the third line must start with "info string bench position 3/40 ".
  for (int i = 1; i <= 40; ++i)
    command.output.push_back({"info string bench position " + std::to_string(i) + "/40 ", true});
  command.output.push_back({"info string bench total time ", true});
  command.output.push_back({"", false, true});
  return command;
}

// Only perft is given a control here; the other words carry none and only add expected lines to
// their window.
StressCommand StressScript::diagnostic(const std::string& word) {
  StressCommand command;
  command.text = word;
  if (word == "eval") {
    command.output = {{"eval cp ", true}};
  } else if (word == "evaltrace") {
    // Twelve prefixed lines plus the full line, thirteen in all.
    for (int i = 0; i < 12; ++i) command.output.push_back({"evaltrace ", true});
    command.output.push_back({"evaltrace full ", true});
  } else if (word == "d") {
    // The FEN shows that the engine holds the position the script sent; the
    // rows only have to come in order (their form is the grammar's).
    command.output = {{"info string fen " + model_.to_fen()}, {"info string"}};
    // Each row starts with its rank digit and a space, e.g. "8 ", from 8 down to 1.
    for (char rank = '8'; rank >= '1'; --rank) command.output.push_back({{rank, ' '}, true});
    command.output.push_back({"  a b c d e f g h"});
  } else if (word == "perft") {
    // The expected node count is the number of legal moves of model_, generated on a copy.
    command.text = "perft 1";
    command.control = Control::CANCEL;
    std::vector<unsigned> legal;
    Position copy = model_;
    MoveGen::generate_legal(copy, legal);
    command.output = {{"perft nodes=" + std::to_string(legal.size()) + " ", true}};
  } else {
    // uci expects the identification lines from UciOutput, in their order.
    for (const std::string& line : UciOutput::IDENTIFICATION) command.output.push_back({line});
  }
  return command;
}
