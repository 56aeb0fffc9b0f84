// The search's score scale: signed centipawns from the side to move's point
// of view, with mate scores far outside any evaluation.
#pragma once

// Being mated at ply p scores p - MATE_VALUE; mating at ply p scores MATE_VALUE - p.
constexpr int MATE_VALUE = 9900000;
// Scores beyond +-MATE_THRESHOLD are mate scores.
constexpr int MATE_THRESHOLD = 9899000;
// Scores within this many plies of +-MATE_VALUE are reported as mates.
constexpr int MATE_PLY_LIMIT = 256;
// Corrected static evaluations are clamped to +-EVAL_LIMIT.
constexpr int EVAL_LIMIT = 9898999;
// Bound of the full search window.
constexpr int INFINITE_SCORE = 10000000;
// "No evaluation" in the search stack and the transposition table.
constexpr int SCORE_NONE = 32767;

// Whether `score` (from the side to move's point of view) mates the opponent
// within `moves` moves.
constexpr bool mates_within(int score, int moves) {
  return score >= MATE_VALUE - MATE_PLY_LIMIT && (MATE_VALUE + 1 - score) / 2 <= moves;
}

// Tablebase results lie between the evaluations and the mate scores: a proven
// win reached at ply p scores TB_WIN_VALUE - p, a proven loss p - TB_WIN_VALUE.
constexpr int TB_WIN_VALUE = 9800000;
// Scores beyond +-TB_THRESHOLD are tablebase or mate scores: they depend on the
// distance from the root and are stored in the transposition table relative to
// the node.
constexpr int TB_THRESHOLD = 9799000;
