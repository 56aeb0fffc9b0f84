// Syzygy endgame tablebases, probed through the Fathom library: loading the
// tables of a path, the win/draw/loss probe of the search, and the ranking of
// the root moves by distance to zeroing (or by win/draw/loss when those tables
// are missing). Loading happens only while no search runs; the search-time
// probe is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"

namespace Tablebase {

// What a load found: the usable table files, the greatest piece count the
// library can now probe, and the folders and files that could not be used,
// each with its reason ("/tb/KQvK.rtbw (not a table: bad magic number)").
struct LoadReport {
  int wdl_files = 0;
  int dtz_files = 0;
  int largest = 0;
  std::vector<std::string> unusable;
};

// Loads the tables of the folders in `path` (separated by ':'), replacing any
// tables loaded before. "" and "<empty>" unload. Files that the library could
// not survive (wrong size, wrong magic number, not a table name) are never
// handed to it. Must not be called while a search runs.
LoadReport load(const std::string& path);
// The greatest piece count of the loaded tables; 0 when none are loaded.
int largest();

// The search options, safe to set at any time; a search reads them once, when
// it starts.
extern std::atomic<int> probeDepth;  // least remaining depth of a probe in the search
extern std::atomic<int> probeLimit;  // most pieces on the board for a probe
extern std::atomic<bool> rule50;     // cursed wins and blessed losses count as draws

// A probe result from the side to move's point of view.
enum Wdl { WDL_LOSS = 0, WDL_BLESSED_LOSS = 1, WDL_DRAW = 2, WDL_CURSED_WIN = 3, WDL_WIN = 4 };
constexpr int PROBE_FAILED = -1;

// The win/draw/loss probe of the search: a Wdl value, or PROBE_FAILED (no
// table, castling rights, a halfmove clock other than 0). Allocates nothing.
int probe_wdl(const Position& pos);

// The root moves as the tables rank them.
struct RootRanking {
  bool in_tables = false;      // the root was found in the tables
  std::vector<unsigned> best;  // the candidates that keep the best result, in their order
  int wdl = WDL_DRAW;          // the result they keep
};
// Ranks `candidates` (legal moves of `pos`: all of them, or those a search is
// restricted to) by the distance-to-zeroing tables, or by the win/draw/loss
// tables when those fail, with the fifty-move rule applied as `useRule50`
// says. Safe from any thread (the library's root probe is not, so
// calls are serialised).
RootRanking rank_root_moves(const Position& pos, const std::vector<unsigned>& legal,
                            bool useRule50);

}  // namespace Tablebase
