/*
 * Runs the command loop, writes all output, and manages the single search thread. Lines are read
 * with a length cap and dispatched on their first word. Every write takes output_mutex. Each start
 * or cancellation of a search advances search_generation while holding that lock, and the worker
 * prints only through send_line_if_current, so lines from a superseded search are dropped. A
 * finished search that must hold its bestmove sleeps on release_signal until stop, ponderhit or a
 * cancellation sets search_released.
 */
#include "uci/engine.h"

#include <istream>
#include <ostream>

#include "board/fen.h"
#include "movegen/attack.h"
#include "movegen/pext.h"
#include "search/search.h"

namespace {

// A line longer than this is not a UCI command (a FEN with a thousand moves is
// a few kilobytes); it is discarded whole so that garbage input cannot grow
// memory without bound or be half-executed.
constexpr std::size_t MAX_LINE_LENGTH = 1 << 24;

// Reads one line up to a line feed (removed; nothing else is trimmed). A last
// line without a line feed still counts. Returns false at the end of input.
// A line longer than MAX_LINE_LENGTH comes back empty with `too_long` set.
bool read_line(std::istream& in, std::string& line, bool& too_long) {
  // Reading byte by byte from the stream buffer lets the length cap apply before any large string
  // is built.
  std::streambuf* buffer = in.rdbuf();
  line.clear();
  too_long = false;
  bool read_any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    // Setting this flag makes a last line without a line feed count as a line, and makes a bare
    // line feed return true with an empty line.
    read_any = true;
    if (c == '\n') break;
    // Past the cap, bytes are still consumed up to the line feed but not kept, so the next call
    // starts at the next line.
    if (line.size() < MAX_LINE_LENGTH)
      line.push_back(char(c));
    else
      too_long = true;
  }
  // The kept prefix is dropped so that part of an overlong line is never executed.
  if (too_long) line.clear();
  return read_any;
}

// handle_uci sends these in order, with "uciok" last. The Hash default matches hash_mb and
// Bench::HASH_MB.
constexpr const char* UCI_IDENTIFICATION[] = {
    "id name Quorvanta 3.4",
    "id author The Quorvanta developers",
    "id country Switzerland",
    "option name Hash type spin default 64 min 1 max 4096",
    "option name Threads type spin default 1 min 1 max 1024",
    "option name MultiPV type spin default 1 min 1 max 8",
    "option name Contempt type spin default 0 min -100 max 100",
    "option name Move Overhead type spin default 30 min 0 max 5000",
    "option name Minimum Thinking Time type spin default 20 min 0 max 5000",
    "option name Slow Mover type spin default 100 min 10 max 500",
    "option name SeeCaptureMargin type spin default 32 min 0 max 200",
    "option name SeeCaptureDepth type spin default 6 min 0 max 12",
    "option name SeeQuietMargin type spin default 40 min 0 max 400",
    "option name SeeQuietDepth type spin default 10 min 0 max 12",
    "option name SeeEndgameGuard type spin default 0 min 0 max 32",
    "option name SeeCaptHistDiv type spin default 512 min 0 max 4096",
    "option name SeeQuietHistDiv type spin default 512 min 0 max 4096",
    "option name CorrPawnWeight type spin default 2 min 0 max 8",
    "option name CorrNonPawnWeight type spin default 1 min 0 max 8",
    "option name CorrContWeight type spin default 1 min 0 max 8",
    "option name CorrWeightScale type spin default 2 min 1 max 8",
    "option name Ponder type check default false",
    "option name Clear Hash type button",
    "option name UCI_ShowWDL type check default false",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    "option name Syzygy50MoveRule type check default true",
    "option name UCI_Chess960 type check default false",
    "uciok",
};

}  // namespace

bool load_start_position(Position& position, std::string& error) {
  return fen::parse_fen(fen::START_FEN, position, error);
}

// The attack and PEXT tables are initialised before anything that generates moves. Search is
// initialised before its threads and tables are sized, and the tables are then cleared before the
// first game. If the start position fails to load, the position is left cleared.
UciEngine::UciEngine(std::ostream& output) : out(output) {
  Attack::init_attacks();
  PEXT::init();
  // The diagnostics look at one position at a time: a small table is plenty.
  PawnHash::init(diagnostics_pawn_table, 1);
  Search::init_search();
  Search::set_thread_count(threads);
  apply_hash_size();
  Search::new_game();
  std::string error;
  if (!load_start_position(position, error)) position.clear();
}

// Joining here keeps a joinable std::thread from being destroyed, which would terminate the
// program.
UciEngine::~UciEngine() { cancel_search_and_wait(); }

void UciEngine::run(std::istream& in) {
  std::string line;
  bool too_long = false;
  while (read_line(in, line, too_long)) {
    // An overlong line is reported and skipped, and reading goes on.
    if (too_long) {
      send_line("info string ignored an input line of more than " +
                std::to_string(MAX_LINE_LENGTH) + " bytes");
      continue;
    }
    if (!handle_line(line)) break;
  }
  // At the end of input a running search is ended without printing its bestmove.
  cancel_search_and_wait();
}

bool UciEngine::handle_line(const std::string& line) {
  // A line of only spaces has an empty first word, matches nothing, and is ignored.
  if (line.empty()) return true;
  std::istringstream args(line);
  std::string word;
  args >> word;

  // position and setoption parse the whole line themselves. go, bench and perft read from `args`,
  // which is already past the command word.
  if (word == "uci")
    handle_uci();
  else if (word == "isready")
    send_line("readyok");
  else if (word == "ucinewgame")
    handle_ucinewgame();
  else if (word == "position")
    handle_position(line);
  else if (word == "go")
    handle_go(args);
  else if (word == "setoption")
    handle_setoption(line);
  else if (word == "stop")
    handle_stop();
  else if (word == "ponderhit")
    handle_ponderhit();
  else if (word == "bench")
    handle_bench(args);
  else if (word == "quit") {
    cancel_search_and_wait();
    return false;
  } else if (word == "perft")
    handle_perft(args);
  else if (word == "d")
    handle_d();
  else if (word == "eval")
    handle_eval();
  else if (word == "evaltrace")
    handle_evaltrace();
  // Anything else is ignored silently.
  return true;
}

// Flushing after every line lets the reader see each line at once.
void UciEngine::send_line(const std::string& text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  out << text << '\n';
  out.flush();
}

bool UciEngine::send_line_if_current(std::uint64_t generation, const std::string& text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  // Because the check and the write happen under one hold of the lock, a cancellation that
  // advances the generation cannot slip between them.
  if (search_generation.load() != generation) return false;
  out << text << '\n';
  out.flush();
  return true;
}

// Unlike send_line, write_block adds no line feed, so `text` supplies its own.
void UciEngine::write_block(const std::string& text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  out << text;
  out.flush();
}

void UciEngine::cancel_search_and_wait() {
  if (!search_thread.joinable()) return;
  {
    // Moving the generation on under the output lock means no line of the
    // old search can be written after this point.
    std::lock_guard<std::mutex> lock(output_mutex);
    // The generation is advanced before the thread is woken or stopped, so whatever it prints from
    // then on is discarded.
    search_generation.fetch_add(1);
  }
  // Without this release, a search waiting for "stop" or "ponderhit" would never return and the
  // join would block forever.
  release_held_search();
  Search::request_stop();
  search_thread.join();
}

void UciEngine::start_search_thread(std::function<void(std::uint64_t)> work) {
  // If the previous generation is 4, fetch_add returns 4 and the new search gets 5, which no older
  // search holds.
  cancel_search_and_wait();
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(output_mutex);
    generation = search_generation.fetch_add(1) + 1;
  }
  // These flags are reset before the thread exists, so nothing from a previous search can stop or
  // release the new one.
  Search::clear_stop();
  Search::clear_ponder_hit();
  {
    std::lock_guard<std::mutex> lock(release_mutex);
    search_released = false;
  }
  // The thread is started last, after its generation and flags are in place.
  search_thread = std::thread(std::move(work), generation);
}

void UciEngine::release_held_search() {
  {
    std::lock_guard<std::mutex> lock(release_mutex);
    // The flag is set under the lock before notifying, so a waiter cannot miss the release.
    search_released = true;
  }
  release_signal.notify_all();
}

void UciEngine::wait_for_release() {
  std::unique_lock<std::mutex> lock(release_mutex);
  // The predicate covers both a release that came before the wait and spurious wakeups.
  release_signal.wait(lock, [this] { return search_released; });
}

void UciEngine::handle_uci() {
  for (const char* line : UCI_IDENTIFICATION) send_line(line);
}

// For example, asking for 4096 MB and getting 2048 MB gives one line: "could not allocate 4096 MB
// for the hash table, using 2048 MB". The pawn-hash shortfall is appended to it when there is one.
void UciEngine::apply_hash_size() {
  const std::uint64_t wanted = std::uint64_t(hash_mb);
  const std::uint64_t in_use = Search::set_hash_size_mb(wanted);
  const std::uint64_t pawn_wanted = Search::pawn_hash_mb_for(wanted);
  const std::uint64_t pawn_in_use = Search::pawn_hash_size_mb();
  // Both shortfalls, if any, in one line.
  std::string text;
  if (in_use < wanted)
    text = "could not allocate " + std::to_string(wanted) + " MB for the hash table, using " +
           std::to_string(in_use) + " MB";
  if (pawn_in_use < pawn_wanted)
    text += (text.empty() ? "could not allocate " : ", and ") + std::to_string(pawn_wanted) +
            " MB for the pawn hash, using " + std::to_string(pawn_in_use) + " MB";
  if (!text.empty()) send_line("info string " + text);
}

void UciEngine::handle_ucinewgame() {
  // The search is cancelled before the tables are cleared, so no search is using them meanwhile.
  cancel_search_and_wait();
  Search::new_game();
  std::string error;
  if (!load_start_position(position, error)) position.clear();
}

// Unlike cancel_search_and_wait, this leaves the generation unchanged, so the stopped search still
// prints its bestmove. The release wakes a search that is holding its bestmove.
void UciEngine::handle_stop() {
  if (!search_thread.joinable()) return;
  release_held_search();
  Search::request_stop();
  search_thread.join();
}
