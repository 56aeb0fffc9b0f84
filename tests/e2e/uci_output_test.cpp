// The output grammar that the stress test and the command-loop fuzzer read the
// engine's lines with: it must accept every kind of line and reject near misses.
#include <gtest/gtest.h>

#include "e2e/uci_output.h"

namespace {

// Each kind of line appears at least once, together with the cases that bypass single spacing: a
// bare "info string", board rows with their trailing blank, the two-blank file line, a depth-0
// report with no pv, and promotion moves.
TEST(UciOutputGrammar, AcceptsEveryKindOfLine) {
  const char* const lines[] = {
      "readyok",
      "uciok",
      "id name Quorvanta 3.4",
      "info string",
      "info string bad fen: FEN parse error: invalid piece char: x",
      "info depth 1 seldepth 2 multipv 1 score cp -15 nodes 20 time 0 nps 20 hashfull 0 pv e2e4",
      "info depth 12 seldepth 20 multipv 3 score mate -2 nodes 1 time 5 nps 200 hashfull 999 pv "
      "e7e8q a2a1n",
      "info depth 0 seldepth 0 multipv 1 score mate 0 nodes 0 time 0 nps 0 hashfull 0",
      "bestmove e2e4",
      "bestmove a7a8r",
      "bestmove 0000",
      "bestmove e2e4 ponder e7e5",
      "info depth 3 seldepth 4 multipv 2 score cp 31 wdl 120 845 35 nodes 9 time 1 nps 9000 "
      "hashfull 0 pv d2d4",
      "info depth 1 seldepth 1 multipv 1 score mate 1 wdl 1000 0 0 nodes 21 time 0 nps 21 "
      "hashfull 0 pv a1a8",
      "7318332 nodes 1210000 nps",
      "perft nodes=20 captures=0 enpassant=0 castles=0 promotions=0",
      "eval cp -41",
      "evaltrace pawnhash mg -51 eg -12 dmg -51 deg -12",
      "evaltrace full 7",
      "8 r n b q k b n r ",
      "3 . . . . . . . . ",
      "  a b c d e f g h",
  };
  // The line is printed on failure, so the one that was wrongly refused is named.
  for (const char* line : lines) EXPECT_TRUE(UciOutput::is_well_formed(line)) << line;
}

// Each line carries one defect compared with an accepted line: a trailing or doubled blank, a
// missing or extra word, fields out of order, a leading zero, a negative depth, a bad square or
// promotion piece, a wdl sum of 1001, or an unknown identification line.
TEST(UciOutputGrammar, RejectsNearMisses) {
  const char* const lines[] = {
      "",
      "readyok ",
      "bestmove",
      "bestmove e2e4 ponder",
      "bestmove 0000 ponder e7e5",
      "bestmove e2e4 ponder e7e5 e5e4",
      "bestmove e2e9",
      "bestmove e7e8k",
      "bestmove  e2e4",
      "info depth 1 seldepth 2 multipv 1 score cp 5 nodes 20 time 0 nps 20",
      "info depth 1 seldepth 2 multipv 1 score cp 5 nodes 20 time 0 nps 20 hashfull 0 pv",
      "info depth 1 seldepth 2 multipv 1 score cp 05 nodes 20 time 0 nps 20 hashfull 0",
      "info depth -1 seldepth 2 multipv 1 score cp 5 nodes 20 time 0 nps 20 hashfull 0",
      "info seldepth 2 depth 1 multipv 1 score cp 5 nodes 20 time 0 nps 20 hashfull 0",
      "info depth 1 seldepth 2 multipv 1 score cp 5 nodes 20 time 0 nps 20 hashfull 0 pv e2e4 "
      "junk",
      "info depth 3 seldepth 4 multipv 1 score cp 31 wdl 120 845 36 nodes 9 time 1 nps 9 hashfull "
      "0",
      "info depth 3 seldepth 4 multipv 1 score cp 31 wdl 120 880 nodes 9 time 1 nps 9 hashfull 0",
      "info depth 3 seldepth 4 multipv 1 wdl 120 845 35 score cp 31 nodes 9 time 1 nps 9 hashfull "
      "0",
      "7318332 nodes",
      "-5 nodes 12 nps",
      "perft nodes=20 captures=0 enpassant=0 castles=0",
      "eval cp",
      "evaltrace full",
      "9 r n b q k b n r ",
      "8 r n b q k b n x ",
      "id name Somebody else",
      "readyokreadyok",
  };
  // The line is printed on failure, so the near miss that slipped through is named.
  for (const char* line : lines) EXPECT_FALSE(UciOutput::is_well_formed(line)) << line;
}

}  // namespace
