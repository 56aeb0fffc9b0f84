// The "bench" command, on the command line ("quorvanta bench [depth]") and in
// the command loop: the search bench with one line per position and the
// totals last, in the form testing frameworks read.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "board/fen.h"
#include "search/search.h"
#include "uci/bench.h"
#include "uci/engine.h"

namespace Bench {

namespace {

// Openings, middlegames, endgames, positions in check and with promotions.
constexpr const char* POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 7",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2nppp/2n1p3/3pP3/2pP4/P1P2N2/2Q2PPP/R1B1KB1R w KQ - 0 10",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R w KQ - 4 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "r3r1k1/pp3pbp/1qp3p1/2B5/2BP2b1/Q1n2N2/P4PPP/3R1K1R w - - 0 17",
    "2r3k1/pp2qppp/2n1p3/3pP3/3P4/P1R2N2/5PPP/3Q2K1 w - - 0 25",
    "r1bqk2r/pppp1Npp/2n2n2/2b1p3/2B1P3/8/PPPP1PPP/RNBQK2R b KQkq - 0 5",
    "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "3r1rk1/p4ppp/1qp5/2n1P3/2P2Q2/1P4P1/P4PBP/3RR1K1 b - - 0 20",
    "r2qr1k1/1p1n1pbp/p2p1np1/2pP4/P3P3/2N2N1P/1P2BPP1/R1BQR1K1 b - - 1 13",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/4k3/8/2K5/3P4/8/8 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/1p6/p1p3k1/P1P3p1/1P6/6K1/8 w - - 0 40",
    "8/5pk1/6p1/8/5P2/6P1/r4K2/1R6 w - - 3 45",
    "8/8/3k4/8/8/2QK4/8/8 w - - 0 1",
    "8/8/8/8/8/2k5/1q6/3K4 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "6k1/8/6K1/8/8/8/8/5R2 w - - 0 1",
    "8/3P4/8/8/8/7k/8/K7 w - - 0 1",
    "8/1P6/8/8/8/8/6pk/K7 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4r1k1/5ppp/8/8/8/8/1q3PPP/3R2K1 w - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "2kr3r/pp1q1ppp/2n1bn2/2bpp3/4P3/2NP1N2/PPPQBPPP/R3K2R w KQ - 0 1",
    "r4rk1/pp3ppp/2n5/3q4/3P4/5N2/P4PPP/R2Q1RK1 b - - 0 15",
    "1k6/1pp5/p7/8/8/7P/5PP1/6K1 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - - 0 1",
};

}  // namespace

// strtol reads an optional sign and the leading digits, and `end` stays at the start when there
// are none, which sends such text to DEFAULT_DEPTH. For example, "20x" gives 20, "abc" gives 13,
// "0" and "-5" are raised to 1, and "100" is cut to 64.
int depth_from(const std::string& text) {
  char* end = nullptr;
  const long depth = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str()) return DEFAULT_DEPTH;
  return int(std::clamp(depth, 1L, 64L));
}

// A single PositionResult is reused: index counts up across positions and error is cleared each
// time. On a parse failure, the depth, nodes, move and score fields keep the previous position's
// values, so a reader checks error first.
Totals run_search_bench(int depth, const std::function<void(const PositionResult&)>& report) {
  Totals totals;
  PositionResult result;
  result.count = int(std::size(POSITIONS));
  for (const char* text : POSITIONS) {
    ++result.index;
    Position position;
    result.error.clear();
    // An unreadable FEN is reported and skipped, so it adds nothing to the totals.
    if (!fen::parse_fen(text, position, result.error)) {
      report(result);
      continue;
    }
    // Clearing the tables before every position makes each search independent of the ones before
    // it, which keeps the node total deterministic. Clearing the stop flag keeps a leftover stop
    // from cutting the search short.
    Search::new_game();
    Search::clear_stop();
    Search::SearchLimits limits;
    limits.depth = depth;
    limits.multipv = 1;
    // The clock starts only after the tables are cleared, so `seconds` covers the search alone.
    const auto start = std::chrono::steady_clock::now();
    // With no info callback, the search reports nothing until it returns.
    const Search::SearchResult found = Search::search_position(position, limits, nullptr);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.depth = found.depth;
    result.nodes = found.nodes;
    result.best_move = found.best_move;
    result.score = found.score;
    // Only positions that were searched add to the totals, so Totals::nodes_per_second divides
    // these sums.
    totals.nodes += found.nodes;
    totals.seconds += result.seconds;
    report(result);
  }
  return totals;
}

}  // namespace Bench

// A bare "bench" leaves `word` empty, which depth_from turns into DEFAULT_DEPTH.
void UciEngine::handle_bench(std::istringstream& args) {
  std::string word;
  args >> word;
  run_bench(Bench::depth_from(word));
}

void UciEngine::run_bench(int depth) {
  // The bench owns the tables while it runs, at its own size, and searches
  // on one thread, so that its node counts are the signature.
  cancel_search_and_wait();
  // The fields hash_mb and threads are left unchanged so the user's settings can be restored
  // afterwards. Only the search module is switched to the bench's size and to one thread.
  if (hash_mb != Bench::HASH_MB) Search::set_hash_size_mb(Bench::HASH_MB);
  if (threads != 1) Search::set_thread_count(1);
  const Bench::Totals totals =
      Bench::run_search_bench(depth, [this](const Bench::PositionResult& r) {
        // A failed position gets its own line with its error and no search data.
        if (!r.error.empty()) {
          send_line("info string bench position " + std::to_string(r.index) + ": " + r.error);
          return;
        }
        send_line("info string bench position " + std::to_string(r.index) + "/" +
                  std::to_string(r.count) + " depth " + std::to_string(r.depth) + " nodes " +
                  std::to_string(r.nodes) + " bestmove " + move_to_uci(r.best_move));
      });
  // The time is truncated to whole milliseconds, so 2.3456 s prints as 2345 ms.
  send_line("info string bench total time " + std::to_string(std::uint64_t(totals.seconds * 1000)) +
            " ms");
  // This line must stay last and in this form, because it is the one testing frameworks read.
  send_line(std::to_string(totals.nodes) + " nodes " + std::to_string(totals.nodes_per_second()) +
            " nps");
  // The next game finds the tables empty and at the size it asked for.
  if (hash_mb != Bench::HASH_MB) apply_hash_size();
  // The field takes the count that set_thread_count returns.
  if (threads != 1) threads = Search::set_thread_count(threads);
  Search::new_game();
}
