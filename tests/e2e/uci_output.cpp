/*
 * Checks engine output lines against a fixed grammar. is_well_formed first accepts, by exact match
 * or prefix, the lines that break single spacing (board rows, the file line, free-text "info
 * string" lines) and the identification block. It then requires single spacing and dispatches on
 * the first word to the checker for that kind of line. The anonymous helpers split lines into
 * words, test decimal numbers as text and walk "name value" pairs from a moving index, so each
 * kind of line has its fields checked strictly in order and trailing extra words are rejected.
 */
#include "e2e/uci_output.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace UciOutput {

// Lines are matched by exact text, so any change to the engine's name, author or an option's
// default or range must be mirrored here, or is_well_formed rejects the new line.
const std::vector<std::string> IDENTIFICATION = {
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

namespace {

// Splits on any run of whitespace, so an empty line gives no words; callers that index words[0]
// run is_single_spaced first, which rejects the empty line.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Words separated by exactly one blank, none at either end, nothing but
// printable characters.
bool is_single_spaced(const std::string& line) {
  // Rejecting the empty line here is what keeps words[0] valid for every caller that checks this
  // first.
  if (line.empty() || line.front() == ' ' || line.back() == ' ') return false;
  if (line.find("  ") != std::string::npos) return false;
  // Only ASCII space through tilde pass, so tabs, a carriage return and bytes above 127 are
  // rejected whether char is signed or not.
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// Plain decimal: digits, no leading zero unless the number is 0, and a minus
// sign only where negative numbers are allowed.
bool is_number(const std::string& word, bool may_be_negative) {
  std::size_t start = 0;
  // For "-12" start becomes 1; for a bare "-" start equals the size and the next line rejects it,
  // as it does the empty word.
  if (may_be_negative && !word.empty() && word[0] == '-') start = 1;
  if (start == word.size()) return false;
  // Rejects "05" and "-05"; a lone "0" passes because its size is exactly start + 1.
  if (word[start] == '0' && word.size() > start + 1) return false;
  // Negative zero needs its own test because the leading-zero check above lets "-0" through: its
  // size is exactly start + 1.
  if (start == 1 && word == "-0") return false;
  return std::all_of(word.begin() + std::ptrdiff_t(start), word.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "name value" pairs in this order, each value a number.
bool has_fields(const std::vector<std::string>& words, std::size_t at,
                const std::vector<const char*>& names, bool may_be_negative) {
  // Needs a full pair for every name from `at` onward; words after the last pair are left for the
  // caller to judge.
  if (words.size() < at + 2 * names.size()) return false;
  for (const char* name : names) {
    if (words[at] != name || !is_number(words[at + 1], may_be_negative)) return false;
    // `at` is a copy, so the caller's index does not move; callers add 2 per name themselves.
    at += 2;
  }
  return true;
}

// Three per-mille numbers that sum to 1000.
bool is_wdl(const std::vector<std::string>& words, std::size_t at) {
  if (words.size() < at + 3) return false;
  long long sum = 0;
  for (std::size_t i = at; i < at + 3; ++i) {
    // At most four digits per share keeps stoll from overflowing; "120 845 35" sums to 1000 and
    // passes, "120 845 36" fails.
    if (!is_number(words[i], false) || words[i].size() > 4) return false;
    sum += std::stoll(words[i]);
  }
  return sum == 1000;
}

bool is_board_row(const std::string& line) {
  // A row is a rank digit and eight " X" pairs, 18 characters ending in a blank, such as "8 r n b
  // q k b n r ".
  if (line.size() != 18 || line[0] < '1' || line[0] > '8') return false;
  for (std::size_t i = 1; i < 18; i += 2)
    if (line[i] != ' ') return false;
  // Even positions 2 to 16 hold the eight squares: a piece letter, or '.' for an empty square.
  for (std::size_t i = 2; i < 18; i += 2)
    if (std::string("PNBRQKpnbrqk.").find(line[i]) == std::string::npos) return false;
  return true;
}

bool is_perft(const std::vector<std::string>& words) {
  const char* const keys[] = {
      "perft", "nodes=", "captures=", "enpassant=", "castles=", "promotions="};
  // Exactly the command word followed by five key=value words in this order.
  if (words.size() != 6 || words[0] != keys[0]) return false;
  for (std::size_t i = 1; i < 6; ++i) {
    const std::string key = keys[i];
    // rfind(key, 0) is a prefix test; the text after '=' must be a non-negative number, so a bare
    // "nodes=" fails.
    if (words[i].rfind(key, 0) != 0 || !is_number(words[i].substr(key.size()), false)) return false;
  }
  return true;
}

bool is_evaltrace(const std::vector<std::string>& words) {
  // Two shapes: "evaltrace full <n>", or ten words where the second is any term name followed by
  // signed mg, eg, dmg and deg values.
  if (words.size() == 3 && words[0] == "evaltrace" && words[1] == "full")
    return is_number(words[2], true);
  return words.size() == 10 && words[0] == "evaltrace" &&
         has_fields(words, 2, {"mg", "eg", "dmg", "deg"}, true);
}

}  // namespace

bool is_move_text(const std::string& word) {
  // Squares are checked for range only, not legality; a fifth character must be a promotion piece
  // other than a king, so "e7e8k" and "0000" fail.
  if (word.size() != 4 && word.size() != 5) return false;
  const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  const auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (!file(word[0]) || !rank(word[1]) || !file(word[2]) || !rank(word[3])) return false;
  return word.size() == 4 || std::string("nbrq").find(word[4]) != std::string::npos;
}

bool is_search_info(const std::string& line) {
  if (!is_single_spaced(line)) return false;
  const std::vector<std::string> words = words_of(line);
  // The report must open with depth, seldepth and multipv in that order, none of them negative.
  if (words[0] != "info" || !has_fields(words, 1, {"depth", "seldepth", "multipv"}, false))
    return false;
  // Words 7 to 9 are then "score", "cp" or "mate", and a signed value; "mate 0" and "mate -2" both
  // pass.
  if (words.size() < 10 || words[7] != "score" || (words[8] != "cp" && words[8] != "mate") ||
      !is_number(words[9], true))
    return false;
  std::size_t at = 10;
  // The optional win/draw/loss block sits right after the score and takes four words, "wdl"
  // included.
  if (words.size() > at && words[at] == "wdl") {
    if (!is_wdl(words, at + 1)) return false;
    at += 4;
  }
  // These four pairs are required, so a report that stops after nps fails here.
  if (!has_fields(words, at, {"nodes", "time", "nps", "hashfull"}, false)) return false;
  at += 8;
  // The tablebase hits, only while a tablebase path is set.
  if (has_fields(words, at, {"tbhits"}, false)) at += 2;
  // A report may end after hashfull or tbhits, as a depth-0 report with no moves does.
  if (words.size() == at) return true;
  // A "pv" must be followed by at least one word and by nothing but moves, so an empty pv or
  // trailing junk fails.
  if (words[at] != "pv" || words.size() == at + 1) return false;
  return std::all_of(words.begin() + std::ptrdiff_t(at + 1), words.end(), is_move_text);
}

bool is_bestmove(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  if (!is_single_spaced(line) || words.size() < 2 || words[0] != "bestmove") return false;
  // "0000" is accepted only alone: a null best move may not carry a ponder move.
  if (words.size() == 2) return words[1] == "0000" || is_move_text(words[1]);
  return words.size() == 4 && is_move_text(words[1]) && words[2] == "ponder" &&
         is_move_text(words[3]);
}

bool is_bench_totals(const std::string& line) {
  const std::vector<std::string> words = words_of(line);
  // Both counts must be non-negative numbers, so "-5 nodes 12 nps" fails.
  return is_single_spaced(line) && words.size() == 4 && is_number(words[0], false) &&
         words[1] == "nodes" && is_number(words[2], false) && words[3] == "nps";
}

bool is_well_formed(const std::string& line) {
  // The board rows end in a blank and its file line starts with two; every
  // other line is single-spaced.
  if (is_board_row(line) || line == "  a b c d e f g h") return true;
  // A bare "info string" is accepted here because the prefix test below needs at least one
  // character after the blank.
  if (line == "readyok" || line == "info string") return true;
  // An "info string" text is free: a FEN error echoes the offending byte.
  if (line.rfind("info string ", 0) == 0) return line.size() > 12;
  // Identification lines are accepted by exact text before the spacing check.
  if (std::find(IDENTIFICATION.begin(), IDENTIFICATION.end(), line) != IDENTIFICATION.end())
    return true;
  if (!is_single_spaced(line)) return false;
  const std::vector<std::string> words = words_of(line);
  // Dispatch on the first word: an "info" line that is not a string line must be a full search
  // report.
  if (words[0] == "info") return is_search_info(line);
  if (words[0] == "bestmove") return is_bestmove(line);
  if (words[0] == "perft") return is_perft(words);
  if (words[0] == "evaltrace") return is_evaltrace(words);
  // Bench totals begin with a number, so they are tried after the keyword dispatch; anything else
  // left must be "eval cp <signed number>".
  if (is_bench_totals(line)) return true;
  return words.size() == 3 && words[0] == "eval" && words[1] == "cp" && is_number(words[2], true);
}

}  // namespace UciOutput
