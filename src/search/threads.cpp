// The pool of search threads, and the set-up, sizing and reset of the
// search tables that the threads own.
#include "search/threads.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "board/table_memory.h"
#include "search/history.h"
#include "search/search.h"
#include "search/tt.h"

namespace Search {

namespace {

// A helper's pawn hash: a fixed few megabytes, so that memory grows with the
// thread count by megabytes rather than by an eighth of the Hash each.
constexpr std::uint64_t HELPER_PAWN_HASH_MB = 2;
constexpr std::uint64_t DEFAULT_PAWN_HASH_MB = 8;

// A thread's state lives in a mapping of its own (it is several megabytes),
// so that a thread count lowered hands the memory back to the system.
struct StateDeleter {
  void operator()(SearchContext* state) const {
    state->~SearchContext();
    TableMemory::unmap(state, sizeof(SearchContext));
  }
};
using StatePtr = std::unique_ptr<SearchContext, StateDeleter>;

StatePtr make_state(int index, std::uint64_t pawnMb) {
  void* block = TableMemory::map(sizeof(SearchContext));
  if (!block) return nullptr;
  StatePtr state(new (block) SearchContext());
  state->threadIndex = index;
  PawnHash::init(state->pawnTable, pawnMb);
  return state;
}

std::atomic<bool> helperStop{false};
int threadLimit = std::numeric_limits<int>::max();

// Everything below is guarded by poolMutex, but for `states`, which only
// changes while no search runs and no helper works.
std::vector<StatePtr> states;
std::vector<std::thread> helpers;
std::mutex poolMutex;
std::condition_variable workSignal;  // a new root for the helpers, or the end
std::condition_variable idleSignal;  // the last busy helper became idle
std::uint64_t rootNumber = 0;        // counts the roots handed out
int busyHelpers = 0;
bool closing = false;
Position rootPosition;
std::vector<unsigned> rootMoveList;

// `seen` is the last root handed out before the helper was started: the
// helper waits for the next one.
void helper_loop(int index, std::uint64_t seen) {
  for (;;) {
    std::unique_lock<std::mutex> lock(poolMutex);
    workSignal.wait(lock, [&] { return closing || rootNumber != seen; });
    if (closing) return;
    seen = rootNumber;
    const Position pos = rootPosition;
    const std::vector<unsigned> moves = rootMoveList;
    lock.unlock();
    helper_search(pos, *states[index], moves);
    lock.lock();
    if (--busyHelpers == 0) idleSignal.notify_all();
  }
}

void close_helpers() {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    closing = true;
  }
  workSignal.notify_all();
  for (std::thread& t : helpers) t.join();
  helpers.clear();
  closing = false;
}

// Joins the helpers when the program ends (a joinable thread may not be destroyed).
struct HelperCloser {
  ~HelperCloser() { close_helpers(); }
} helperCloser;

bool searchStateReady = false;

}  // namespace

void init_search() {
  if (searchStateReady) return;
  TT::init_tt(64);
  for (int d = 0; d < 64; ++d)
    for (int m = 0; m < 64; ++m)
      lmrTable[d][m] =
          d <= 1 || m <= 1 ? 0 : int(std::log(double(d)) * std::log(double(m)) / 2.45 + 0.75);
  states.push_back(make_state(0, DEFAULT_PAWN_HASH_MB));
  clear_learning_tables(states[0]->learn);
  searchStateReady = true;
}

SearchContext& main_state() {
  init_search();
  return *states[0];
}

void set_thread_limit(int limit) { threadLimit = std::max(limit, 1); }

int set_thread_count(int count) {
  init_search();
  count = std::max(count, 1);
  if (count == int(states.size())) return count;
  close_helpers();
  states.resize(std::min<std::size_t>(states.size(), std::size_t(count)));
  // New states start from empty tables, as after a new game.
  while (int(states.size()) < std::min(count, threadLimit)) {
    StatePtr state = make_state(int(states.size()), HELPER_PAWN_HASH_MB);
    if (!state) break;
    clear_learning_tables(state->learn);
    state->stopFlag = &helperStop;
    states.push_back(std::move(state));
  }
  for (int index = 1; index < int(states.size()); ++index) {
    try {
      helpers.emplace_back(helper_loop, index, rootNumber);
    } catch (const std::system_error&) {
      break;  // run with the threads there are
    }
  }
  states.resize(helpers.size() + 1);
  return int(states.size());
}

int thread_count() { return searchStateReady ? int(states.size()) : 1; }

std::uint64_t pawn_hash_mb_for(std::uint64_t mb) { return mb < 8 ? 1 : mb / 8; }

std::uint64_t set_hash_size_mb(std::uint64_t mb) {
  init_search();
  const std::uint64_t in_use = TT::init_tt(mb);
  PawnHash::init(states[0]->pawnTable, pawn_hash_mb_for(mb));
  return in_use;
}

std::uint64_t pawn_hash_size_mb() { return main_state().pawnTable.allocatedMb; }

void new_game() {
  init_search();
  for (const StatePtr& state : states) {
    clear_learning_tables(state->learn);
    PawnHash::clear(state->pawnTable);
  }
  TT::clear_tt();
}

void start_helpers(const Position& pos, const std::vector<unsigned>& rootMoves,
                   const SearchContext& main) {
  if (helpers.empty()) return;
  helperStop.store(false);
  for (std::size_t i = 1; i < states.size(); ++i) {
    SearchContext& helper = *states[i];
    helper.begin_search(main.limits, nullptr);
    helper.start_time = main.start_time;
    helper.tbCardinality = main.tbCardinality;
    helper.tbProbeDepth = main.tbProbeDepth;
    helper.tbRule50 = main.tbRule50;
    helper.tbRootScore = main.tbRootScore;
  }
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    rootPosition = pos;
    rootMoveList = rootMoves;
    busyHelpers = int(helpers.size());
    ++rootNumber;
  }
  workSignal.notify_all();
}

void finish_helpers() {
  if (helpers.empty()) return;
  helperStop.store(true);
  std::unique_lock<std::mutex> lock(poolMutex);
  idleSignal.wait(lock, [] { return busyHelpers == 0; });
}

namespace {

std::uint64_t sum_over_threads(SharedCount SearchContext::*count) {
  std::uint64_t sum = 0;
  for (const StatePtr& state : states) sum += state.get()->*count;
  return sum;
}

}  // namespace

std::uint64_t nodes_searched() { return sum_over_threads(&SearchContext::nodes); }

std::uint64_t tbhits_counted() { return sum_over_threads(&SearchContext::tbhits); }

void SearchContext::begin_search(const SearchLimits& searchLimits, InfoCallback callback) {
  limits = searchLimits;
  onInfo = std::move(callback);
  start_time = Clock::now();
  nodes = 0;
  aborted = false;
  completed_depth = 0;
  seldepth = 0;
  tbCardinality = 0;
  tbProbeDepth = 1;
  tbRule50 = true;
  tbRootScore = SCORE_NONE;
  tbhits = 0;
  last_seldepth = 0;
  last_best_move = MOVE_NONE;
  last_score = 0;
  last_pv.clear();
  std::memset(pv_table, 0, sizeof(pv_table));
  std::memset(pv_length, 0, sizeof(pv_length));
  std::fill(std::begin(stack), std::end(stack), StackEntry{});
}

}  // namespace Search
