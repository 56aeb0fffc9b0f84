// The UCI front end: one UciEngine reads commands line by line, dispatches
// them on their first word, owns the current game position and the search
// thread, and serialises every line written to standard output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "eval/pawnhash.h"
#include "search/search.h"
#include "uci/timeman.h"

// Sets `position` to the standard start position; false with `error` filled
// if that fails.
bool load_start_position(Position& position, std::string& error);

// Reads the words of a "go" command after "go" until the stream fails: the
// clock, increment, moves-to-go, move-time, depth and mate values as signed
// 32-bit numbers, "nodes" as an unsigned 64-bit number, "infinite" and
// "ponder" as flags, and after "searchmoves" every word up to the next go
// word. Other words are skipped; a value that is not a number ends the reading.
TimeMan::UciLimits read_go_words(std::istream& words);
// The moves named by `words` among the legal moves of `position`, up to the
// first word that names none; castling in the form of the mode (`chess960`).
std::vector<unsigned> searched_moves(const Position& position,
                                     const std::vector<std::string>& words, bool chess960 = false);
// The search limits of one "go": its depth, or 64 when nothing else would end
// the search; its node limit; the time budget; the number of lines.
Search::SearchLimits search_limits_for(const TimeMan::UciLimits& go, const TimeMan::Budget& budget,
                                       int multipv);

class UciEngine {
 public:
  // Output goes to `out` (standard output in the program, a string stream in
  // tests). Initialises the attack tables and loads the start position.
  explicit UciEngine(std::ostream& out);
  ~UciEngine();
  UciEngine(const UciEngine&) = delete;
  UciEngine& operator=(const UciEngine&) = delete;

  // Reads commands until "quit" or the end of input.
  void run(std::istream& in);
  // Handles one command line; returns false when the loop should end.
  bool handle_line(const std::string& line);

  // Writes one line under the output lock and flushes it.
  void send_line(const std::string& text);
  // The same, but only while `generation` is still the current search
  // generation; the check and the write happen under one hold of the lock, so
  // a cancelled search can never print after its cancellation.
  bool send_line_if_current(std::uint64_t generation, const std::string& text);

  // Ends a running search without any further output from it.
  void cancel_search_and_wait();
  // Starts `work` on the search thread with a fresh generation number, after
  // silently cancelling any previous search. `work` prints through
  // send_line_if_current with the number it is given.
  void start_search_thread(std::function<void(std::uint64_t generation)> work);
  bool search_thread_exists() const { return search_thread.joinable(); }

  // The text of one "info" line: depth, seldepth, multipv, the score in
  // centipawns or moves to mate, nodes, time, nps, hashfull, the tablebase
  // hits when `with_tbhits` (a tablebase path is set) and the line. With a
  // move number the score is followed by its win/draw/loss chances.
  static std::string format_info(const Search::SearchInfo& info,
                                 std::optional<int> wdl_move_number = std::nullopt,
                                 bool with_tbhits = false);
  // The same with the moves in the form of the mode (castling as the king
  // taking its rook with `chess960`) for a line from `root`.
  static std::string format_info(const Search::SearchInfo& info, const Position& root,
                                 bool chess960, std::optional<int> wdl_move_number = std::nullopt,
                                 bool with_tbhits = false);

  // The search bench: every bench position searched from a new game to
  // `depth` with one line and the bench's table size; one line per position,
  // then the totals, "<nodes> nodes <nps> nps" last.
  void run_bench(int depth);

  const Position& current_position() const { return position; }
  int hash_size_mb() const { return hash_mb; }
  int thread_count() const { return threads; }
  const std::string& tablebase_path() const { return syzygy_path; }
  int multipv_lines() const { return multipv; }
  const TimeMan::Options& time_settings() const { return time_options; }
  bool ponder_enabled() const { return ponder_option; }
  bool wdl_shown() const { return show_wdl; }
  bool chess960_enabled() const { return chess960; }

  std::mutex output_mutex;

 private:
  void handle_uci();
  void handle_position(const std::string& line);
  void handle_setoption(const std::string& line);
  void handle_go(std::istringstream& args);
  void handle_ponderhit();
  void handle_bench(std::istringstream& args);
  // How the search thread reports, fixed when the search starts.
  struct SearchOutput {
    bool ponder_move = false;            // "bestmove m ponder p"
    std::optional<int> wdl_move_number;  // win/draw/loss chances after the score
    bool mate_until_stop = false;        // a mate search that only "stop" may end
    bool tbhits = false;                 // "tbhits" after the hash fill (a tablebase path is set)
    bool chess960 = false;               // castling written as the king taking its rook
  };
  // The body of the search thread: searches, reports, then prints the one
  // "bestmove" line (after "stop" when the search was infinite, after
  // "ponderhit" or "stop" when it was pondering).
  void run_search_worker(Position position, Search::SearchLimits limits, SearchOutput output,
                         std::uint64_t generation);
  // A finished infinite search holds its "bestmove" until "stop" or a
  // cancellation releases it.
  void release_held_search();
  void wait_for_release();
  void handle_ucinewgame();
  void handle_stop();
  void handle_perft(std::istringstream& args);
  void handle_d();
  void handle_eval();
  void handle_evaltrace();
  void write_block(const std::string& text);
  // Sizes the search tables for hash_mb; says so in one line when less memory
  // than asked could be had.
  void apply_hash_size();
  // Loads the tables of syzygy_path and says in a line what was found, and in
  // another what could not be used.
  void apply_tablebase_path();

  std::ostream& out;
  Position position;
  std::thread search_thread;
  std::atomic<std::uint64_t> search_generation{0};
  int hash_mb = 64;
  int threads = 1;  // search threads in use
  int multipv = 1;
  bool ponder_option = false;
  bool show_wdl = false;
  // The running search ponders and waits for "ponderhit" (main thread only).
  bool pondering = false;
  // The running search holds its bestmove until "stop" (main thread only).
  bool holds_until_stop = false;
  std::string syzygy_path;  // "" when no tablebase path is set
  TimeMan::Options time_options;
  // UCI_Chess960: the castling field's forms in "position fen" and the form
  // of castling in move text, read and written.
  bool chess960 = false;
  std::mutex release_mutex;
  std::condition_variable release_signal;
  bool search_released = false;  // guarded by release_mutex
  // The diagnostics evaluate on the main thread while a search may run on the
  // search thread, so they probe a pawn table of their own.
  PawnHash::Table diagnostics_pawn_table;
};
