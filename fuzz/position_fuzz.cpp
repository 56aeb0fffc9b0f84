// The "position" command. The first byte's second bit sets UCI_Chess960 and
// the byte picks one of two forms by its parity:
//  - even: the rest is one command line after the word "position". The
//    engine either takes a position (no output; the new position is sound) or
//    prints exactly one of its four messages and keeps the old position.
//  - odd: every further byte picks a legal move, by index, of the position
//    reached so far from the start position (in Chess960 from one of a few
//    start arrays, picked by the byte's higher bits); the resulting
//    "position ... moves ..." command, as long as the input, with the moves in
//    the mode's form, must be accepted silently and give that position, game
//    record included.
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/notation.h"
#include "harness.h"
#include "movegen/movegen.h"

namespace {

using FuzzHarness::require;

bool is_position_message(const std::string& line) {
  return line == "info string unsupported position command" ||
         line == "info string failed to load start position" ||
         line == "info string illegal move in position command" ||
         line.rfind("info string bad fen: FEN parse error: ", 0) == 0;
}

void require_sound(const Position& position, bool chess960) {
  Position again;
  std::string error;
  require(fen::parse_fen(position.to_fen(), again, error, chess960),
          "the engine holds an unreadable position");
  require(again.key == position.key, "the engine's position has a stale key");
  require(!position.key_history.empty() && position.key_history.back() == position.key,
          "the engine's game record does not end in its position");
}

void run_command_line(UciEngine& engine, const std::string& rest) {
  const std::string before = engine.current_position().to_fen();
  const std::size_t record_before = engine.current_position().key_history.size();
  engine.handle_line("position" + rest);
  const std::vector<std::string> output = FuzzHarness::take_output();
  require(output.size() <= 1, "more than one line for one position command");
  if (output.empty()) {
    require_sound(engine.current_position(), engine.chess960_enabled());
  } else {
    require(is_position_message(output[0]), "an unexpected line for a position command");
    require(engine.current_position().to_fen() == before &&
                engine.current_position().key_history.size() == record_before,
            "a failed position command changed the position");
  }
}

// Start arrays with the king beside a rook, rooks on inner files and the
// standard array, in Shredder-FEN and X-FEN.
constexpr const char* CHESS960_STARTS[] = {
    "bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - 0 1",
    "nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1",
    "qrkrbbnn/pppppppp/8/8/8/8/PPPPPPPP/QRKRBBNN w KQkq - 0 1",
    "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
};

void run_move_choices(UciEngine& engine, std::uint8_t form, const std::uint8_t* choices,
                      std::size_t count) {
  const bool chess960 = engine.chess960_enabled();
  Position expected;
  std::string error, command = "position startpos moves";
  if (chess960) {
    const std::string start = CHESS960_STARTS[(form >> 2) % std::size(CHESS960_STARTS)];
    fen::parse_fen(start, expected, error, true);
    command = "position fen " + start + " moves";
  } else {
    load_start_position(expected, error);
  }
  std::vector<unsigned> legal;
  for (std::size_t i = 0; i < count; ++i) {
    MoveGen::generate_legal(expected, legal);
    if (legal.empty()) break;
    const unsigned move = legal[choices[i] % legal.size()];
    command += ' ' + move_to_uci(move, expected, chess960);
    expected.make_move(move);
  }
  engine.handle_line(command);
  require(FuzzHarness::take_output().empty(), "a legal game was not accepted silently");
  const Position& got = engine.current_position();
  require(got.to_fen() == expected.to_fen(), "the position after the moves differs");
  require(got.key_history == expected.key_history, "the game record differs");
  require_sound(got, chess960);
}

}  // namespace

QV_FUZZ_TARGET(position) {
  if (size == 0) return 0;
  UciEngine& engine = FuzzHarness::engine();
  // The engine lives on from input to input. A position is only promised to
  // read back in the mode it was set in, so a change of mode starts from the
  // start position (as a GUI sends a position after switching the mode).
  const bool chess960 = data[0] & 2;
  if (chess960 != engine.chess960_enabled()) {
    engine.handle_line(std::string("setoption name UCI_Chess960 value ") +
                       (chess960 ? "true" : "false"));
    engine.handle_line("position startpos");
    FuzzHarness::take_output();
  }
  if (data[0] % 2 == 0)
    run_command_line(engine, FuzzHarness::first_line(data + 1, size - 1));
  else
    run_move_choices(engine, data[0], data + 1, size - 1);
  return 0;
}
