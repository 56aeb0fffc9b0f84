#include <iostream>
#include <string_view>

#include "uci/bench.h"
#include "uci/engine.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  UciEngine engine(std::cout);
  // "quorvanta bench [depth]" runs the search bench and exits without reading
  // any input; any other arguments are ignored.
  if (argc >= 2 && std::string_view(argv[1]) == "bench") {
    engine.run_bench(Bench::depth_from(argc >= 3 ? argv[2] : ""));
    return 0;
  }
  engine.run(std::cin);
  return 0;
}
