# Thin wrapper around CMake. BUILD_DIR and CMAKE_FLAGS may be overridden,
# e.g. make test BUILD_DIR=build-asan CMAKE_FLAGS="-DQUORVANTA_SANITIZE=address,undefined"
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Seconds each fuzz target runs for in "make fuzz"; FUZZ_BUILD_DIR is its build.
FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz

.PHONY: build run test bench deps test-deps fuzz fuzz-deps clean tune-tools tune-data tune-extract tune-fit
# Plain "make" builds. EXE=<path> also places a copy of the engine there, as
# distributed testing frameworks expect ("make EXE=<path>", then "<path> bench").
.DEFAULT_GOAL := build
EXE ?=

# Installs the compiler, CMake and the Syzygy tablebase probing library
# (Fathom) from Debian's archive when they are missing. Every build, the
# sanitizer and fuzz builds included, links the library.
deps:
	@command -v cmake >/dev/null 2>&1 && command -v g++ >/dev/null 2>&1 || \
	  { echo "Installing g++ and cmake (apt-get)..."; \
	    apt-get update -qq && apt-get install -y -qq g++ cmake make; }
	@test -f /usr/include/tbprobe.h || \
	  { echo "Installing the Syzygy tablebase library libfathom-dev (apt-get)..."; \
	    apt-get update -qq && apt-get install -y -qq libfathom-dev; }

# GoogleTest as well, for the test suite.
test-deps: deps
	@test -f /usr/include/gtest/gtest.h || \
	  { echo "Installing GoogleTest (apt-get)..."; \
	    apt-get update -qq && apt-get install -y -qq libgtest-dev; }

# clang and its libFuzzer runtime, for the fuzz targets.
fuzz-deps: deps
	@echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	  clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null || \
	  { echo "Installing clang and its fuzzer runtime (apt-get)..."; \
	    apt-get update -qq && apt-get install -y -qq clang libclang-rt-dev; }

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	$(if $(EXE),cp $(BUILD_DIR)/quorvanta $(EXE))

run: build
	@./$(BUILD_DIR)/quorvanta

test: test-deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD_DIR)/quorvanta-bench

# The fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer, each
# run for FUZZ_SECONDS (fuzz/run).
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUORVANTA_FUZZ=ON -DQUORVANTA_TESTS=OFF -DQUORVANTA_SANITIZE=address,undefined \
	  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Fitting the free square values to game results (tools/tune/README).
# tune-data plays the games and extracts their positions into TUNE_DIR (hours);
# tune-extract only extracts again from the games there (and TUNE_PGN);
# tune-fit fits the tables to TUNE_DIR/positions.txt and writes
# TUNE_DIR/tables.txt (minutes). TUNE_FIT_FLAGS passes options to the fit.
TUNE_DIR ?= /tmp/quorvanta-tune
TUNE_PGN ?=
TUNE_FIT_FLAGS ?=

tune-tools: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvanta quorvanta-tune

tune-data: tune-tools
	BUILD_DIR=$(BUILD_DIR) tools/tune/selfplay $(TUNE_DIR)

tune-extract: tune-tools
	./$(BUILD_DIR)/quorvanta-tune extract $(TUNE_DIR)/positions.txt \
	  $(wildcard $(TUNE_DIR)/*/games.pgn) $(TUNE_PGN)

tune-fit: tune-tools
	./$(BUILD_DIR)/quorvanta-tune fit $(TUNE_DIR)/positions.txt $(TUNE_DIR)/tables.txt \
	  $(TUNE_FIT_FLAGS)

clean:
	rm -rf $(BUILD_DIR)
