// The "setoption" command. Six spin options belong to the front end (Hash,
// Threads, MultiPV and the three time options) and are clamped to their advertised
// range; twelve are search parameters, handed on by name as given; the check
// options Ponder, UCI_ShowWDL and UCI_Chess960 take "true" or "false", and the
// button Clear Hash empties the tables. The tablebase options: SyzygyPath
// loads the tables and reports what it found, the two spins are clamped,
// Syzygy50MoveRule is a check. Nothing else is printed: unknown names are
// ignored, and a value that is not a number falls back (to the current value,
// or 0 for search parameters).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "search/search.h"
#include "search/tablebase.h"
#include "uci/engine.h"
#include "uci/text.h"

namespace {

// Options that are passed to the search module unchanged.
constexpr const char* SEARCH_PARAMETERS[] = {
    "Contempt",       "SeeCaptureMargin",  "SeeCaptureDepth", "SeeQuietMargin",
    "SeeQuietDepth",  "SeeEndgameGuard",   "SeeCaptHistDiv",  "SeeQuietHistDiv",
    "CorrPawnWeight", "CorrNonPawnWeight", "CorrContWeight",  "CorrWeightScale",
};

// The integer at the start of `text` in base 10 (leading whitespace and one
// sign allowed, anything after the digits ignored); `fallback` when there is
// no digit or the number does not fit 32 bits.
int parse_int_or(const std::string& text, int fallback) {
  std::size_t i = 0;
  while (i < text.size() && UciText::is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  bool any_digit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any_digit = true;
    value = value * 10 + (text[i] - '0');
    // Past the 32-bit range already: no need to read the remaining digits.
    if (value > std::int64_t(std::numeric_limits<int>::max()) + 1) return fallback;
  }
  if (!any_digit) return fallback;
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return fallback;
  return int(value);
}

// "true" or "false"; anything else keeps `current`.
bool parse_check_or(const std::string& text, bool current) {
  return text == "true" ? true : text == "false" ? false : current;
}

bool is_search_parameter(const std::string& name) {
  return std::find(std::begin(SEARCH_PARAMETERS), std::end(SEARCH_PARAMETERS), name) !=
         std::end(SEARCH_PARAMETERS);
}

}  // namespace

void UciEngine::handle_setoption(const std::string& line) {
  // "setoption name <name> [value <value>]": the name may hold blanks, so the
  // line is cut at the first "name" and the first "value" after it.
  std::string rest = line;
  const std::size_t command_at = rest.find("setoption");
  if (command_at != std::string::npos) rest = rest.substr(command_at + 9);
  rest = UciText::trim(rest);
  const std::size_t name_at = rest.find("name");
  if (name_at == std::string::npos) return;
  rest = UciText::trim_front(rest.substr(name_at + 4));
  std::string name = rest, value;
  const std::size_t value_at = rest.find("value");
  if (value_at != std::string::npos) {
    name = rest.substr(0, value_at);
    value = rest.substr(value_at + 5);
  }
  name = UciText::trim(name);
  value = UciText::trim(value);

  if (name == "Hash") {
    // The tables are rebuilt, so no search may be using them.
    cancel_search_and_wait();
    hash_mb = std::clamp(parse_int_or(value, hash_mb), 1, 4096);
    apply_hash_size();
  } else if (name == "Threads") {
    // The helpers are started or ended, so no search may be running.
    cancel_search_and_wait();
    const int wanted = std::clamp(parse_int_or(value, threads), 1, 1024);
    threads = Search::set_thread_count(wanted);
    if (threads < wanted)
      send_line("info string could not start " + std::to_string(wanted) + " threads, using " +
                std::to_string(threads));
  } else if (name == "MultiPV") {
    multipv = std::clamp(parse_int_or(value, multipv), 1, 8);
  } else if (name == "Move Overhead") {
    time_options.move_overhead_ms =
        std::clamp(parse_int_or(value, time_options.move_overhead_ms), 0, 5000);
  } else if (name == "Minimum Thinking Time") {
    time_options.min_thinking_ms =
        std::clamp(parse_int_or(value, time_options.min_thinking_ms), 0, 5000);
  } else if (name == "Slow Mover") {
    time_options.slow_mover = std::clamp(parse_int_or(value, time_options.slow_mover), 10, 500);
  } else if (name == "Clear Hash") {
    // The tables are emptied, so no search may be using them.
    cancel_search_and_wait();
    Search::new_game();
  } else if (name == "Ponder") {
    ponder_option = parse_check_or(value, ponder_option);
  } else if (name == "UCI_ShowWDL") {
    show_wdl = parse_check_or(value, show_wdl);
  } else if (name == "UCI_Chess960") {
    chess960 = parse_check_or(value, chess960);
  } else if (is_search_parameter(name)) {
    Search::set_see_param(name, parse_int_or(value, 0));
  } else if (name == "SyzygyPath") {
    // The tables are replaced, so no search may be probing them.
    cancel_search_and_wait();
    syzygy_path = value == "<empty>" ? "" : value;
    apply_tablebase_path();
  } else if (name == "SyzygyProbeDepth") {
    Tablebase::probeDepth = std::clamp(parse_int_or(value, Tablebase::probeDepth), 1, 100);
  } else if (name == "SyzygyProbeLimit") {
    Tablebase::probeLimit = std::clamp(parse_int_or(value, Tablebase::probeLimit), 0, 7);
  } else if (name == "Syzygy50MoveRule") {
    Tablebase::rule50 = parse_check_or(value, Tablebase::rule50);
  }
}

void UciEngine::apply_tablebase_path() {
  const bool hadTables = Tablebase::largest() > 0;
  const Tablebase::LoadReport report = Tablebase::load(syzygy_path);
  if (syzygy_path.empty()) {
    if (hadTables) send_line("info string Syzygy tablebases unloaded");
    return;
  }
  const int tables = report.wdl_files + report.dtz_files;
  if (tables == 0)
    send_line("info string Syzygy tablebases: no tables found in " + syzygy_path);
  else
    send_line("info string Syzygy tablebases: found " + std::to_string(report.wdl_files) +
              " WDL and " + std::to_string(report.dtz_files) + " DTZ tables, up to " +
              std::to_string(report.largest) + " pieces");
  if (report.unusable.empty()) return;
  std::string text = "info string Syzygy tablebases: could not use ";
  for (std::size_t i = 0; i < report.unusable.size(); ++i)
    text += (i ? ", " : "") + report.unusable[i];
  send_line(text);
}
