// Reads one search's output through the pipe harness.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "e2e/engine_process.h"

// The lines of one search up to and including its "bestmove"; each line before
// it must be an info line. A missing bestmove fails the running test.
std::vector<std::string> read_search(
    EngineProcess& engine, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
