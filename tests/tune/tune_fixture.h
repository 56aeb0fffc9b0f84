// Shared setup for the tuner's tests: the attack tables, and positions read
// from FEN.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "movegen/attack.h"
#include "movegen/pext.h"

namespace tunetest {

inline void init_tables() {
  static const bool done = [] {
    Attack::init_attacks();
    PEXT::init();
    return true;
  }();
  (void)done;
}

inline Position position_from(const std::string& text) {
  init_tables();
  Position position;
  std::string error;
  EXPECT_TRUE(fen::parse_fen(text, position, error)) << text << ": " << error;
  return position;
}

}  // namespace tunetest
