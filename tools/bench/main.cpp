// Runs every benchmark mode, or only the modes named on the command line
// (e.g. "quorvanta-bench perft"). A number after "search" is the number of
// threads it searches on ("quorvanta-bench search 2"; 1 by default).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"
#include "movegen/attack.h"
#include "movegen/pext.h"
#include "search/search.h"

namespace {

int searchThreads = 1;

void run_search_bench_on_threads() { run_search_bench(searchThreads); }

struct Mode {
  const char* name;
  void (*run)();
};

constexpr Mode MODES[] = {
    {"perft", run_perft_bench},
    {"eval", run_eval_bench},
    {"search", run_search_bench_on_threads},
};

// A thread count: digits only, 1 to 1024.
int thread_count_of(const char* text) {
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return 0;
  const long count = std::strtol(text, nullptr, 10);
  return count >= 1 && count <= 1024 ? int(count) : 0;
}

const Mode* find_mode(const char* name) {
  for (const Mode& mode : MODES)
    if (std::strcmp(mode.name, name) == 0) return &mode;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Every name must be known before anything runs.
  std::vector<const Mode*> chosen;
  for (int i = 1; i < argc; ++i) {
    if (i > 1 && std::strcmp(argv[i - 1], "search") == 0 && thread_count_of(argv[i])) {
      searchThreads = thread_count_of(argv[i]);
      continue;
    }
    if (!find_mode(argv[i])) {
      std::fprintf(stderr, "unknown mode: %s\nmodes:", argv[i]);
      for (const Mode& mode : MODES) std::fprintf(stderr, " %s", mode.name);
      std::fprintf(stderr, "\n");
      return 2;
    }
    chosen.push_back(find_mode(argv[i]));
  }

  Attack::init_attacks();
  PEXT::init();
  Search::init_search();

  if (chosen.empty()) {
    for (const Mode& mode : MODES) mode.run();
  } else {
    for (const Mode* mode : chosen) mode->run();
  }
  return 0;
}
