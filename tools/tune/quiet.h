// The quiet-position test: a position is quiet when it is not in check and
// the engine's quiescence search, over a full window, returns its static
// evaluation unchanged (no capture, promotion or check changes the score).
#pragma once

#include <memory>

#include "board/position.h"

namespace Search {
struct SearchContext;
}

namespace Tune {

class QuietFilter {
 public:
  // Sets the search tables up (small ones: only quiescence runs).
  QuietFilter();
  ~QuietFilter();
  // Empties the search tables, so that a game's verdicts do not depend on the
  // games before it.
  void new_game();
  bool is_quiet(Position& position);

 private:
  std::unique_ptr<Search::SearchContext> ctx_;
};

}  // namespace Tune
