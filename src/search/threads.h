// The search threads: one search state per thread (learning tables, pawn
// hash, stack, counters), index 0 for the thread that calls search_position
// (the main thread of the search), the others for helper threads that are
// started once and wait between searches. During a search the helpers search
// the same root, sharing only the transposition table; they are started by
// the main thread's search and always finished before it returns. Internal
// to the search module (the front end uses search.h).
#pragma once

#include <cstdint>
#include <vector>

#include "search/context.h"

namespace Search {

// The main thread's state; the pool is built on first use.
SearchContext& main_state();

// Hands the root to every helper and starts them; `main` has begun its
// search (its limits and tablebase settings are copied).
void start_helpers(const Position& pos, const std::vector<unsigned>& rootMoves,
                   const SearchContext& main);
// Ends the helpers' search and waits until every helper is idle again.
void finish_helpers();

// Nodes and tablebase hits of the running search, over all threads.
std::uint64_t nodes_searched();
std::uint64_t tbhits_counted();

// The helper's search: iterative deepening over the root moves until its
// stop flag is raised or the depth limit is reached.
void helper_search(Position pos, SearchContext& ctx, const std::vector<unsigned>& rootMoves);

}  // namespace Search
