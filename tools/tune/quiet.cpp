// The quiet-position test on the engine's own quiescence search.
#include "quiet.h"

#include "eval/eval.h"
#include "search/context.h"

namespace Tune {

QuietFilter::QuietFilter() : ctx_(std::make_unique<Search::SearchContext>()) {
  Search::init_search();
  Search::set_hash_size_mb(1);
  Search::clear_stop();
}

QuietFilter::~QuietFilter() = default;

void QuietFilter::new_game() { Search::new_game(); }

bool QuietFilter::is_quiet(Position& position) {
  if (position.in_check(position.side)) return false;
  // A fresh record per position: no limits, nothing completed, nothing aborted.
  ctx_->limits = Search::SearchLimits{};
  ctx_->nodes = 0;
  ctx_->aborted = false;
  ctx_->completed_depth = 0;
  ctx_->seldepth = 0;
  ctx_->start_time = Search::SearchContext::Clock::now();
  const int q = Search::quiescence(position, *ctx_, -INFINITE_SCORE, INFINITE_SCORE, 0, 0);
  return q == evaluate(position);
}

}  // namespace Tune
