// The "go" command: reads its limits, computes the time budget and runs the
// search on the search thread, which reports each iteration in an "info" line
// and ends with exactly one "bestmove" line unless it is cancelled.
#include <algorithm>
#include <cstdlib>
#include <istream>

#include "board/notation.h"
#include "movegen/movegen.h"
#include "search/score.h"
#include "uci/engine.h"
#include "uci/wdl.h"

namespace {

constexpr long long MATE_SCORE_FLOOR = MATE_VALUE - MATE_PLY_LIMIT;

std::string score_text(int score) {
  const long long a = score;
  const long long b = std::llabs(a);
  if (b < MATE_SCORE_FLOOR) return " score cp " + std::to_string(a);
  // Plies to mate, rounded up to moves; negative when the side to move is mated.
  const long long moves = (MATE_VALUE + 1LL - b) / 2;
  return " score mate " + std::to_string(a < 0 ? -moves : moves);
}

// The report for a root without legal moves, which the search does not make.
Search::SearchInfo no_move_info(const Search::SearchResult& result) {
  Search::SearchInfo info;
  info.depth = result.depth;
  info.seldepth = result.seldepth;
  info.score = result.score;
  info.nodes = result.nodes;
  info.time_ms = result.time_ms;
  info.nps =
      result.time_ms > 0 ? result.nodes * 1000 / std::uint64_t(result.time_ms) : result.nodes;
  info.hashfull = 0;
  info.multipv = 1;
  info.pv = result.pv;
  info.tbhits = result.tbhits;
  return info;
}

// The words of a "go" command; any of them ends the move list of "searchmoves".
constexpr const char* GO_WORDS[] = {"wtime", "btime", "winc", "binc",   "movestogo",   "movetime",
                                    "depth", "nodes", "mate", "ponder", "searchmoves", "infinite"};

bool is_go_word(const std::string& word) {
  return std::find(std::begin(GO_WORDS), std::end(GO_WORDS), word) != std::end(GO_WORDS);
}

// The second move of the line, when it is legal after the best move.
unsigned ponder_move(Position position, const std::vector<unsigned>& pv, unsigned best) {
  if (pv.size() < 2 || pv[0] != best) return MOVE_NONE;
  position.make_move(best);
  std::vector<unsigned> legal;
  MoveGen::generate_legal(position, legal);
  return std::find(legal.begin(), legal.end(), pv[1]) != legal.end() ? pv[1] : MOVE_NONE;
}

}  // namespace

TimeMan::UciLimits read_go_words(std::istream& words) {
  TimeMan::UciLimits go;
  std::string word;
  bool listing = false;  // inside the move list of "searchmoves"
  while (words >> word) {
    if (listing && !is_go_word(word)) {
      go.searchmoves.push_back(word);
      continue;
    }
    listing = false;
    if (word == "wtime")
      words >> go.wtime;
    else if (word == "btime")
      words >> go.btime;
    else if (word == "winc")
      words >> go.winc;
    else if (word == "binc")
      words >> go.binc;
    else if (word == "movestogo")
      words >> go.movestogo;
    else if (word == "movetime")
      words >> go.movetime;
    else if (word == "depth")
      words >> go.depth;
    else if (word == "nodes")
      words >> go.nodes;
    else if (word == "infinite")
      go.infinite = true;
    else if (word == "ponder")
      go.ponder = true;
    else if (word == "mate")
      words >> go.mate;
    else if (word == "searchmoves")
      listing = true;
    // Anything else is skipped.
  }
  return go;
}

std::vector<unsigned> searched_moves(const Position& position,
                                     const std::vector<std::string>& words, bool chess960) {
  Position copy = position;
  std::vector<unsigned> legal, chosen;
  MoveGen::generate_legal(copy, legal);
  for (const std::string& word : words) {
    const auto named = std::find_if(legal.begin(), legal.end(), [&](unsigned m) {
      return move_to_uci(m, position, chess960) == word;
    });
    if (named == legal.end()) break;
    chosen.push_back(*named);
  }
  return chosen;
}

Search::SearchLimits search_limits_for(const TimeMan::UciLimits& go, const TimeMan::Budget& budget,
                                       int multipv) {
  Search::SearchLimits limits;
  if (go.depth != 0)
    limits.depth = go.depth;
  else if (!budget.has_soft_limit && !budget.has_hard_limit && !go.infinite && go.nodes == 0)
    limits.depth = 64;
  limits.nodes = go.nodes;
  limits.infinite = go.infinite;
  limits.multipv = multipv;
  limits.has_soft_limit = budget.has_soft_limit;
  limits.has_hard_limit = budget.has_hard_limit;
  limits.soft_ms = budget.soft_ms;
  limits.hard_ms = budget.hard_ms;
  limits.ponder = go.ponder;
  limits.mate = std::max(go.mate, 0);
  return limits;
}

namespace {

// The "info" line, with the moves of the line written by `text`.
template <class MoveText>
std::string info_line(const Search::SearchInfo& info, std::optional<int> wdl_move_number,
                      bool with_tbhits, MoveText text) {
  std::string line = "info depth " + std::to_string(info.depth);
  line += " seldepth " + std::to_string(info.seldepth);
  line += " multipv " + std::to_string(info.multipv);
  line += score_text(info.score);
  if (wdl_move_number) {
    const Wdl::PerMille wdl = Wdl::from_score(info.score, *wdl_move_number);
    line += " wdl " + std::to_string(wdl.win) + ' ' + std::to_string(wdl.draw) + ' ' +
            std::to_string(wdl.loss);
  }
  line += " nodes " + std::to_string(info.nodes);
  line += " time " + std::to_string(info.time_ms);
  line += " nps " + std::to_string(info.nps);
  line += " hashfull " + std::to_string(info.hashfull);
  if (with_tbhits) line += " tbhits " + std::to_string(info.tbhits);
  if (!info.pv.empty()) line += " pv";
  for (unsigned move : info.pv) {
    line += ' ';
    line += text(move);
  }
  return line;
}

}  // namespace

std::string UciEngine::format_info(const Search::SearchInfo& info,
                                   std::optional<int> wdl_move_number, bool with_tbhits) {
  return info_line(info, wdl_move_number, with_tbhits,
                   [](unsigned move) { return move_to_uci(move); });
}

std::string UciEngine::format_info(const Search::SearchInfo& info, const Position& root,
                                   bool chess960, std::optional<int> wdl_move_number,
                                   bool with_tbhits) {
  return info_line(info, wdl_move_number, with_tbhits,
                   [&](unsigned move) { return move_to_uci(move, root, chess960); });
}

void UciEngine::handle_go(std::istringstream& args) {
  const TimeMan::UciLimits go = read_go_words(args);
  const TimeMan::Budget budget = TimeMan::compute_budget(position, go, time_options);
  Search::SearchLimits limits = search_limits_for(go, budget, multipv);
  limits.searchmoves = searched_moves(position, go.searchmoves, chess960);
  SearchOutput output;
  // The move text's form is fixed for the search when it starts.
  output.chess960 = chess960;
  output.ponder_move = ponder_option;
  if (show_wdl) output.wdl_move_number = position.fullmove_number;
  output.tbhits = !syzygy_path.empty();
  // A mate search with nothing else to end it runs until "stop" unless it
  // finds its mate.
  output.mate_until_stop = go.mate > 0 && go.depth == 0 && go.nodes == 0 && !budget.has_soft_limit;
  pondering = go.ponder;
  holds_until_stop = go.infinite || output.mate_until_stop;
  // start_search_thread cancels the previous search before this one starts.
  start_search_thread([this, copy = position, limits, output](std::uint64_t generation) {
    run_search_worker(copy, limits, output, generation);
  });
}

void UciEngine::handle_ponderhit() {
  if (!search_thread.joinable() || !pondering) return;
  pondering = false;
  // The search goes on, now under its clock; one that has already finished
  // prints its bestmove at once.
  Search::ponder_hit();
  if (!holds_until_stop) release_held_search();
}

void UciEngine::run_search_worker(Position position, Search::SearchLimits limits,
                                  SearchOutput output, std::uint64_t generation) {
  // The castling rooks' squares, for the move text, are the root's.
  const Position root = position;
  const auto info_text = [&root, &output](const Search::SearchInfo& info) {
    return format_info(info, root, output.chess960, output.wdl_move_number, output.tbhits);
  };
  // A cancelled search costs no formatting: the generation is looked at first.
  auto on_info = [this, generation, &info_text](const Search::SearchInfo& info) {
    if (search_generation.load() != generation) return;
    send_line_if_current(generation, info_text(info));
  };
  const Search::SearchResult result = Search::search_position(position, limits, on_info);

  std::vector<unsigned> legal;
  MoveGen::generate_legal(position, legal);
  const bool is_legal = result.best_move != MOVE_NONE &&
                        std::find(legal.begin(), legal.end(), result.best_move) != legal.end();
  const unsigned reported = is_legal ? result.best_move : MOVE_NONE;
  if (reported == MOVE_NONE) {
    if (legal.empty())
      send_line_if_current(generation, info_text(no_move_info(result)));
    else
      send_line_if_current(generation,
                           "info string internal error: search did not return a legal best move");
  }
  // After "go infinite" no "bestmove" may come before "stop", even when the
  // search has reached its greatest depth (or found no move at all); a ponder
  // search waits for "ponderhit" or "stop" the same way.
  const bool mate_found = limits.mate > 0 && mates_within(result.score, limits.mate);
  if (limits.infinite || (output.mate_until_stop && !mate_found) ||
      (limits.ponder && !Search::ponder_hit_received()))
    wait_for_release();
  std::string line = "bestmove " + move_to_uci(reported, root, output.chess960);
  if (output.ponder_move && reported != MOVE_NONE)
    if (const unsigned reply = ponder_move(position, result.pv, reported))
      line += " ponder " + move_to_uci(reply, root, output.chess960);
  send_line_if_current(generation, line);
}
