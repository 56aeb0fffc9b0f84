// Win, draw and loss chances of a search score, from a model fitted to this
// engine's own games (tools/wdl/): for the side to move, a score s in
// centipawns wins with 1 / (1 + exp((a - s) / b)) and loses with
// 1 / (1 + exp((a + s) / b)), where a and b are cubic polynomials in the
// game's move number (from the position's full-move counter); the draw takes
// the rest.
#pragma once

namespace Wdl {

// Per-mille chances that sum to 1000.
struct PerMille {
  int win = 0;
  int draw = 0;
  int loss = 0;
};

// For a search score from the side to move's point of view at the given
// full-move number of the game; mate scores give 1000/0/0 or 0/0/1000.
PerMille from_score(int score, int move_number);

}  // namespace Wdl
