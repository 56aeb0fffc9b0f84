/*
 * Tests for the transposition table: bucket indexing, field clamping, the rule for storing the
 * same key again, replacement in a full bucket, the hashfull sample and ageing, allocation
 * failures, and concurrent use. Each key is built from a chosen mixed value, so a test picks both
 * the bucket (top bits) and the check value (low bits) and can crowd one bucket on purpose. The
 * table is global, so the fixture rebuilds it at 1 MB with the default allocator before and after
 * every test. A typical case stores entries, calls new_search to age them, then probes to see
 * which entries survive.
 */
#include "search/tt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "search/score.h"

namespace {

// The key multiplier; key_with_mix only lands in the intended bucket while this equals the
// multiplier the table mixes keys with.
constexpr std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ULL;

// The multiplicative inverse of the key multiplier modulo 2^64, so a test can
// choose the mixed value (and with it bucket and check value) of a key.
constexpr std::uint64_t inverse_multiplier() {
  // An odd number is its own inverse modulo 8, which gives the first 3 correct bits; each Newton
  // step doubles them: 3, 6, 12, 24, 48, 96, so 5 steps cover all 64.
  std::uint64_t inverse = MULTIPLIER;  // correct to 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) inverse *= 2 - MULTIPLIER * inverse;
  return inverse;
}
constexpr std::uint64_t INVERSE = inverse_multiplier();
// Checks at compile time that the iteration really produced the inverse modulo 2^64.
static_assert(MULTIPLIER * INVERSE == 1);

// Returns the key whose product with MULTIPLIER, modulo 2^64, is `mixed`.
constexpr std::uint64_t key_with_mix(std::uint64_t mixed) { return mixed * INVERSE; }

// A key of the 1 MB table (16384 buckets: the top 14 bits choose) in the given
// bucket, told apart from its neighbours by `check`.
constexpr std::uint64_t key_in_bucket(std::uint64_t bucket, std::uint32_t check) {
  // Shifting by 50 puts the bucket in the top 14 bits; for example, bucket 16383 sets bits 50 to
  // 63. A 32-bit check stays below bit 50, so it never changes the bucket.
  return key_with_mix(bucket << 50 | check);
}

// Holds every output of one probe, so a test can compare them all at once.
struct Probed {
  unsigned move;
  int depth, score, eval;
  TT::Bound bound;
};

// The move comes back as the return value; depth, score, eval and bound come back through the
// reference arguments.
Probed probe(std::uint64_t key) {
  Probed p{};
  p.move = TT::probe(key, 0, p.depth, p.score, p.eval, p.bound);
  return p;
}

// A miss reports BOUND_NONE, as MissReturnsDefaults shows, so the bound alone tells whether a key
// is present.
bool present(std::uint64_t key) { return probe(key).bound != TT::BOUND_NONE; }

// Arbitrary nonzero moves; 0 is the "no move" that the same-key rule treats specially.
constexpr unsigned MOVE_A = 0x1234;
constexpr unsigned MOVE_B = 0x2345;

class TranspositionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears any allocation hook first, so a hook a test installed never builds the fresh table.
    TT::set_allocator(nullptr);
    ASSERT_EQ(TT::init_tt(1), 1u);
  }
  void TearDown() override {
    // Restores the default allocator and a 1 MB table, so the next test starts from the same
    // state.
    TT::set_allocator(nullptr);
    TT::init_tt(1);
  }
};

TEST_F(TranspositionTable, Geometry) {
  // 16384 buckets per MB, which is what key_in_bucket's 14 top bits assume.
  EXPECT_EQ(TT::bucket_count(), 16384u);
  EXPECT_EQ(TT::size_mb(), 1u);
  for (const std::uint64_t bucket : {0ULL, 1ULL, 12345ULL, 16383ULL})
    EXPECT_EQ(TT::bucket_index(key_in_bucket(bucket, 77)), bucket);

  ASSERT_EQ(TT::init_tt(0), 1u);  // 0 counts as 1
  EXPECT_EQ(TT::bucket_count(), 16384u);

  // 3 MB is not a power of two: the bucket is the high half of mixed x 49152.
  ASSERT_EQ(TT::init_tt(3), 3u);
  // 3 x 16384 buckets; this index scales the mixed value instead of masking it.
  EXPECT_EQ(TT::bucket_count(), 49152u);
  EXPECT_EQ(TT::size_mb(), 3u);
  // Traced: (2^62 x 49152) >> 64 = 49152 / 4 = 12288; ~0 gives 49151, the last bucket; 0x5555...
  // is just under a third of 2^64, so it gives 16383 rather than 16384.
  const struct {
    std::uint64_t mixed, bucket;
  } cases[] = {{1, 0},
               {1ULL << 62, 12288},
               {1ULL << 63, 24576},
               {(1ULL << 63) + (1ULL << 62), 36864},
               {~0ULL, 49151},
               {0x5555555555555555ULL, 16383}};
  for (const auto& c : cases) EXPECT_EQ(TT::bucket_index(key_with_mix(c.mixed)), c.bucket);
}

TEST_F(TranspositionTable, KeyZeroActsAsKeyOne) {
  // Key 0 shares a bucket with key 1, and an entry stored under 0 is found under 1.
  EXPECT_EQ(TT::bucket_index(0), TT::bucket_index(1));
  TT::store(0, MOVE_A, 5, 42, 10, TT::BOUND_EXACT);
  const Probed p = probe(1);
  EXPECT_EQ(p.move, MOVE_A);
  EXPECT_EQ(p.score, 42);
}

// Depth is clamped to [-128, 127] and eval to [-32000, 32000], but SCORE_NONE passes unchanged, as
// does every score, even near mate.
TEST_F(TranspositionTable, StoresAndClampsFields) {
  const struct {
    int depth, score, eval;
    TT::Bound bound;
    unsigned move;
    int storedDepth, storedEval;
  } cases[] = {
      {7, 123, -45, TT::BOUND_EXACT, MOVE_A, 7, -45},
      {200, MATE_VALUE - 3, 40000, TT::BOUND_LOWER, MOVE_B, 127, 32000},
      {-200, -MATE_VALUE + 9, -40000, TT::BOUND_UPPER, 0, -128, -32000},
      {127, 0, SCORE_NONE, TT::BOUND_LOWER, MOVE_A, 127, SCORE_NONE},
      {-128, 5, 32000, TT::BOUND_UPPER, MOVE_B, -128, 32000},
  };
  std::uint32_t check = 1;
  for (const auto& c : cases) {
    // Buckets 901 to 905 with distinct checks keep the cases from touching each other.
    const std::uint64_t key = key_in_bucket(900 + check, check);
    ++check;
    TT::store(key, c.move, c.depth, c.score, c.eval, c.bound);
    const Probed p = probe(key);
    EXPECT_EQ(p.move, c.move);
    EXPECT_EQ(p.depth, c.storedDepth);
    EXPECT_EQ(p.score, c.score);  // scores are never clamped
    EXPECT_EQ(p.eval, c.storedEval);
    EXPECT_EQ(p.bound, c.bound);
  }
}

TEST_F(TranspositionTable, MissReturnsDefaults) {
  TT::store(key_in_bucket(5, 1), MOVE_A, 3, 9, 9, TT::BOUND_EXACT);
  // One key in the same bucket with another check and one in another bucket; both must miss with
  // the default outputs.
  for (const std::uint64_t key : {key_in_bucket(5, 2), key_in_bucket(6, 1)}) {
    const Probed p = probe(key);
    EXPECT_EQ(p.move, 0u);
    EXPECT_EQ(p.depth, 0);
    EXPECT_EQ(p.score, 0);
    EXPECT_EQ(p.eval, SCORE_NONE);
    EXPECT_EQ(p.bound, TT::BOUND_NONE);
  }
}

// A second store of the same key: either only the age, eval and move are
// refreshed, or the whole slot is overwritten.
TEST_F(TranspositionTable, SameKeyRule) {
  struct Write {
    int depth;
    TT::Bound bound;
    unsigned move;
    int score, eval;
  };
  const struct {
    const char* name;
    Write first, second;
    bool refreshOnly;
  } cases[] = {
      {"shallower non-exact refreshes",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {6, TT::BOUND_UPPER, MOVE_B, 200, 20},
       true},
      {"equal depth non-exact refreshes",
       {8, TT::BOUND_EXACT, MOVE_A, 100, 10},
       {8, TT::BOUND_LOWER, MOVE_B, 200, 20},
       true},
      {"refresh without move or eval keeps both",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {3, TT::BOUND_LOWER, 0, 200, SCORE_NONE},
       true},
      {"refresh clamps the eval",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {3, TT::BOUND_LOWER, 0, 200, -50000},
       true},
      {"exact bound overwrites",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {2, TT::BOUND_EXACT, MOVE_B, 200, 20},
       false},
      {"greater depth overwrites",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {9, TT::BOUND_UPPER, MOVE_B, 200, 20},
       false},
      {"slot without a move is overwritten",
       {8, TT::BOUND_LOWER, 0, 100, 10},
       {1, TT::BOUND_UPPER, MOVE_B, 200, 20},
       false},
      {"overwrite stores move 0 too",
       {8, TT::BOUND_LOWER, MOVE_A, 100, 10},
       {9, TT::BOUND_UPPER, 0, 200, SCORE_NONE},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding empties the table and resets the age, so each case starts alone.
    TT::init_tt(1);
    const std::uint64_t key = key_in_bucket(0, 0xABCD);
    TT::store(key, c.first.move, c.first.depth, c.first.score, c.first.eval, c.first.bound);
    TT::new_search();
    // Two searches are needed because hashfull counts only this search and the previous one; the
    // final hashfull of 1 then proves that the second store renewed the slot's age.
    TT::new_search();  // the first write is now two searches old
    TT::store(key, c.second.move, c.second.depth, c.second.score, c.second.eval, c.second.bound);

    const Probed p = probe(key);
    if (c.refreshOnly) {
      EXPECT_EQ(p.depth, c.first.depth);
      EXPECT_EQ(p.score, c.first.score);
      EXPECT_EQ(p.bound, c.first.bound);
      EXPECT_EQ(p.move, c.second.move != 0 ? c.second.move : c.first.move);
      // A refresh with SCORE_NONE keeps the old eval; any other eval is stored, clamped at -32000.
      const int expectedEval = c.second.eval == SCORE_NONE ? c.first.eval
                               : c.second.eval < -32000    ? -32000
                                                           : c.second.eval;
      EXPECT_EQ(p.eval, expectedEval);
    } else {
      EXPECT_EQ(p.depth, c.second.depth);
      EXPECT_EQ(p.score, c.second.score);
      EXPECT_EQ(p.bound, c.second.bound);
      EXPECT_EQ(p.move, c.second.move);
      EXPECT_EQ(p.eval, c.second.eval);
    }
    // Either way the slot now carries the current age: one recent slot among
    // the 1000 sampled, where a two-searches-old one would not count.
    EXPECT_EQ(TT::hashfull(), 1);
  }
}

// A full bucket of other positions: the entry with the smallest
// depth x 1024 + 2048 (exact) - 256 x searches-since-written goes.
TEST_F(TranspositionTable, ReplacementInAFullBucket) {
  struct Slot {
    int depth;
    TT::Bound bound;
    int searchesOld;
  };
  const struct {
    const char* name;
    Slot slots[4];
    int replaced;
  } cases[] = {
      {"exact depth d outlives non-exact depth d + 1",
       {{10, TT::BOUND_EXACT, 0},
        {11, TT::BOUND_LOWER, 0},
        {20, TT::BOUND_LOWER, 0},
        {20, TT::BOUND_UPPER, 0}},
       1},
      {"the exact bonus is worth exactly two depth steps (tie: the lowest slot goes)",
       {{12, TT::BOUND_LOWER, 0},
        {10, TT::BOUND_EXACT, 0},
        {13, TT::BOUND_LOWER, 0},
        {13, TT::BOUND_UPPER, 0}},
       0},
      {"the same tie with the exact entry first",
       {{10, TT::BOUND_EXACT, 0},
        {12, TT::BOUND_LOWER, 0},
        {13, TT::BOUND_LOWER, 0},
        {13, TT::BOUND_UPPER, 0}},
       0},
      {"equal values: the lowest slot goes",
       {{7, TT::BOUND_LOWER, 0},
        {5, TT::BOUND_LOWER, 0},
        {5, TT::BOUND_UPPER, 0},
        {9, TT::BOUND_LOWER, 0}},
       1},
      {"four searches old ties a fresh entry one step shallower (aged one first)",
       {{10, TT::BOUND_LOWER, 4},
        {9, TT::BOUND_UPPER, 0},
        {9, TT::BOUND_LOWER, 0},
        {9, TT::BOUND_LOWER, 0}},
       0},
      {"four searches old ties a fresh entry one step shallower (aged one last)",
       {{9, TT::BOUND_LOWER, 0},
        {9, TT::BOUND_UPPER, 0},
        {9, TT::BOUND_LOWER, 0},
        {10, TT::BOUND_LOWER, 4}},
       0},
      {"five searches old loses to one depth step",
       {{9, TT::BOUND_LOWER, 0},
        {9, TT::BOUND_UPPER, 0},
        {9, TT::BOUND_LOWER, 0},
        {10, TT::BOUND_LOWER, 5}},
       3},
      {"an old exact entry loses its bonus",
       {{12, TT::BOUND_LOWER, 0},
        {12, TT::BOUND_EXACT, 9},
        {13, TT::BOUND_LOWER, 0},
        {13, TT::BOUND_LOWER, 0}},
       1},
      {"negative depths",
       {{0, TT::BOUND_LOWER, 0},
        {-1, TT::BOUND_EXACT, 0},
        {-3, TT::BOUND_UPPER, 0},
        {0, TT::BOUND_UPPER, 0}},
       2},
      {"age distance wraps modulo 64",
       {{10, TT::BOUND_LOWER, 65},
        {10, TT::BOUND_LOWER, 0},
        {10, TT::BOUND_LOWER, 0},
        {10, TT::BOUND_LOWER, 2}},
       3},
  };
  // Replacement score in each case: depth x 1024, plus 2048 if exact and fresh, minus 256 per
  // search of age. For example, depth 10 five searches old gives 10240 - 1280 = 8960, below 9 x
  // 1024 = 9216, so slot 3 goes. Age 65 wraps to 1: 9984 beats slot 3's 10240 - 512 = 9728.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TT::init_tt(1);
    std::uint64_t keys[4];
    int oldest = 0;
    for (int i = 0; i < 4; ++i) {
      keys[i] = key_in_bucket(77, 100 + i);
      // The score is the slot index, which tells apart entries that share MOVE_A.
      TT::store(keys[i], MOVE_A, c.slots[i].depth, i, 0, c.slots[i].bound);
      oldest = std::max(oldest, c.slots[i].searchesOld);
    }
    // Age the bucket: each search, the entries that must look younger are
    // refreshed by a shallow non-exact store of their key.
    for (int step = 1; step <= oldest; ++step) {
      TT::new_search();
      for (int i = 0; i < 4; ++i)
        if (c.slots[i].searchesOld <= oldest - step)
          TT::store(keys[i], 0, -128, 0, SCORE_NONE, TT::BOUND_UPPER);
    }
    const std::uint64_t newcomer = key_in_bucket(77, 999);
    // The newcomer, at depth 1 and non-exact, is shallower than every stored entry yet still takes
    // a slot; only the victim is chosen by score.
    TT::store(newcomer, MOVE_B, 1, 0, 0, TT::BOUND_UPPER);
    EXPECT_EQ(probe(newcomer).move, MOVE_B);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(present(keys[i]), i != c.replaced) << "slot " << i;
  }
}

TEST_F(TranspositionTable, FirstEmptySlotTakesANewKey) {
  const std::uint64_t a = key_in_bucket(3, 1), b = key_in_bucket(3, 2), c = key_in_bucket(3, 3);
  TT::store(a, MOVE_A, 60, 1, 0, TT::BOUND_EXACT);
  TT::store(b, MOVE_A, 50, 2, 0, TT::BOUND_EXACT);
  // The free slot is taken before any replacement is weighed, so depth -5 does not matter.
  TT::store(c, MOVE_A, -5, 3, 0, TT::BOUND_UPPER);  // shallow, but a slot is free
  EXPECT_TRUE(present(a));
  EXPECT_TRUE(present(b));
  EXPECT_TRUE(present(c));
}

// Fills every slot of the first `buckets` buckets with distinct keys.
void fill_buckets(std::uint64_t buckets) {
  // Four distinct checks per bucket fill its four slots without colliding with each other.
  for (std::uint64_t bucket = 0; bucket < buckets; ++bucket)
    for (std::uint32_t slot = 0; slot < 4; ++slot)
      TT::store(key_in_bucket(bucket, slot + 1), MOVE_A, 1, 0, 0, TT::BOUND_LOWER);
}

TEST_F(TranspositionTable, HashfullCountsThisSearchAndThePrevious) {
  EXPECT_EQ(TT::hashfull(), 0);
  // hashfull samples the first 1000 slots, which are 250 buckets x 4 slots.
  fill_buckets(100);  // 400 of the 1000 sampled slots
  EXPECT_EQ(TT::hashfull(), 400);
  fill_buckets(250);
  EXPECT_EQ(TT::hashfull(), 1000);
  TT::new_search();
  EXPECT_EQ(TT::hashfull(), 1000);
  TT::new_search();
  EXPECT_EQ(TT::hashfull(), 0);
  fill_buckets(250);
  // Clearing removes the entries but keeps the current age.
  TT::clear_tt();
  EXPECT_EQ(TT::hashfull(), 0);
  EXPECT_FALSE(present(key_in_bucket(0, 1)));
  fill_buckets(1);  // the age survives clearing: these count at once
  EXPECT_EQ(TT::hashfull(), 4);
  TT::init_tt(1);
  EXPECT_EQ(TT::hashfull(), 0);
}

TEST_F(TranspositionTable, AgeWrapsAfter63) {
  // The age starts at 1 after init_tt and is held modulo 64, so one more search takes it from 63
  // to 0.
  for (int i = 0; i < 62; ++i) TT::new_search();  // age 1 -> 63
  fill_buckets(250);
  TT::new_search();  // age 0: the entries of age 63 are one search old
  EXPECT_EQ(TT::hashfull(), 1000);
  TT::new_search();
  EXPECT_EQ(TT::hashfull(), 0);
}

TEST_F(TranspositionTable, PrefetchLeavesContentsAlone) {
  const std::uint64_t key = key_in_bucket(9, 9);
  TT::store(key, MOVE_A, 4, 5, 6, TT::BOUND_EXACT);
  TT::prefetch(key);
  // Prefetching key 0, or a key with nothing stored, must be harmless too.
  TT::prefetch(0);
  EXPECT_EQ(probe(key).move, MOVE_A);
}

TEST_F(TranspositionTable, WithoutATableEverythingMisses) {
  // With no table, store, prefetch and probe do nothing, and the probe reports a miss.
  TT::free_tt();
  TT::store(5, MOVE_A, 1, 1, 1, TT::BOUND_EXACT);
  TT::prefetch(5);
  const Probed p = probe(5);
  EXPECT_EQ(p.move, 0u);
  EXPECT_EQ(p.eval, SCORE_NONE);
  EXPECT_EQ(p.bound, TT::BOUND_NONE);
  EXPECT_EQ(TT::hashfull(), 0);
  EXPECT_EQ(TT::size_mb(), 0u);
}

// Allocation hook that refuses anything above a bucket limit.
std::uint64_t bucketLimit = 0;
// Records every bucket count the table asks the hook for, in order.
std::vector<std::uint64_t> requests;

TT::Buckets limited_allocate(std::size_t count) {
  requests.push_back(count);
  // An over-limit request is answered with allocate_buckets(0), which the table takes as a failed
  // allocation.
  if (count > bucketLimit) return TT::allocate_buckets(0);
  return TT::allocate_buckets(count);
}

constexpr std::uint64_t BUCKETS_PER_MB = 16384;

// Stores and finds one entry, proving the table in use works.
void expect_working_table() {
  // An arbitrary key; the table in use must store it and find it.
  const std::uint64_t key = 0x0123456789ABCDEFULL;
  TT::store(key, MOVE_B, 3, 77, 8, TT::BOUND_LOWER);
  EXPECT_EQ(probe(key).move, MOVE_B);
  EXPECT_EQ(probe(key).score, 77);
}

TEST_F(TranspositionTable, FailedResizeKeepsTheOldTableEmptied) {
  ASSERT_EQ(TT::init_tt(2), 2u);
  fill_buckets(10);
  TT::new_search();
  // The 8 MB limit lets 64 MB fail while the smaller later size succeeds.
  bucketLimit = 8 * BUCKETS_PER_MB;
  requests.clear();
  TT::set_allocator(limited_allocate);

  EXPECT_EQ(TT::init_tt(64), 2u);
  // A resize makes one attempt and falls back to the table it already has, not to smaller sizes.
  EXPECT_EQ(requests, std::vector<std::uint64_t>{64 * BUCKETS_PER_MB});  // one try, then keep
  EXPECT_EQ(TT::size_mb(), 2u);
  EXPECT_EQ(TT::bucket_count(), 2 * BUCKETS_PER_MB);
  EXPECT_EQ(TT::hashfull(), 0);  // emptied, as a rebuild leaves it
  EXPECT_FALSE(present(key_in_bucket(0, 1)));
  fill_buckets(1);  // the age was reset to 1 with the rebuild
  EXPECT_EQ(TT::hashfull(), 4);
  expect_working_table();

  EXPECT_EQ(TT::init_tt(4), 4u);  // a size that can be had still works
  EXPECT_EQ(TT::bucket_count(), 4 * BUCKETS_PER_MB);
}

TEST_F(TranspositionTable, FailedFirstBuildTakesTheLargestSmallerSize) {
  TT::free_tt();
  bucketLimit = 5 * BUCKETS_PER_MB;
  requests.clear();
  TT::set_allocator(limited_allocate);
  // A first build falls back to the largest power of two below the request, then keeps halving: 48
  // → 32 → 16 → 8 → 4, and 4 MB fits the 5 MB limit.
  EXPECT_EQ(TT::init_tt(48), 4u);  // 48 and 32, 16, 8 fail; 4 fits
  EXPECT_EQ(requests, (std::vector<std::uint64_t>{48 * BUCKETS_PER_MB, 32 * BUCKETS_PER_MB,
                                                  16 * BUCKETS_PER_MB, 8 * BUCKETS_PER_MB,
                                                  4 * BUCKETS_PER_MB}));
  EXPECT_EQ(TT::size_mb(), 4u);
  EXPECT_EQ(TT::bucket_count(), 4 * BUCKETS_PER_MB);
  expect_working_table();
}

TEST_F(TranspositionTable, NoMemoryAtAllRunsOnOneBucket) {
  TT::free_tt();
  bucketLimit = 0;
  TT::set_allocator(limited_allocate);
  // With no allocation possible, init_tt reports 0 MB, yet one bucket is still in use.
  EXPECT_EQ(TT::init_tt(16), 0u);
  EXPECT_EQ(TT::size_mb(), 0u);
  EXPECT_EQ(TT::bucket_count(), 1u);
  expect_working_table();
  // fill_buckets(1) fills every slot there is, and hashfull then reads 1000.
  fill_buckets(1);  // every key lands in the one bucket
  EXPECT_EQ(TT::hashfull(), 1000);

  // Memory that turns up later is used again.
  TT::set_allocator(nullptr);
  EXPECT_EQ(TT::init_tt(2), 2u);
  EXPECT_EQ(TT::bucket_count(), 2 * BUCKETS_PER_MB);
  EXPECT_EQ(TT::hashfull(), 0);
}

TEST_F(TranspositionTable, AbsurdSizesAreRefusedWithoutThrowing) {
  ASSERT_EQ(TT::init_tt(2), 2u);
  // 2^43 MB is 2^63 bytes; the request is refused and the 2 MB table stays usable.
  for (const std::uint64_t mb :
       {std::numeric_limits<std::uint64_t>::max(), std::uint64_t(1) << 43}) {
    std::uint64_t inUse = 0;
    EXPECT_NO_THROW(inUse = TT::init_tt(mb));
    EXPECT_EQ(inUse, 2u);
    expect_working_table();
  }
}

TEST_F(TranspositionTable, AResizeToTheSizeInUseOnlyEmptiesTheTable) {
  bucketLimit = std::numeric_limits<std::uint64_t>::max();
  requests.clear();
  TT::set_allocator(limited_allocate);
  ASSERT_EQ(TT::init_tt(2), 2u);
  TT::store(key_in_bucket(5, 1), MOVE_A, 3, 10, 0, TT::BOUND_EXACT);
  TT::new_search();
  EXPECT_EQ(TT::init_tt(2), 2u);
  // Asking for the size already in use makes no new allocation, only empties the table.
  EXPECT_EQ(requests.size(), 1u);  // no second allocation
  EXPECT_FALSE(present(key_in_bucket(5, 1)));
  EXPECT_EQ(TT::hashfull(), 0);
}

// Threads storing and probing the same few buckets at once: every hit holds
// exactly what one store wrote for its key, never a mix of two stores.
TEST_F(TranspositionTable, ConcurrentStoresNeverReadAsAMixOfTwoEntries) {
  struct Written {
    unsigned move;
    int depth, score, eval;
    TT::Bound bound;
  };
  // Every field is derived from the check value, so a hit whose fields don't all match its own
  // check mixes two stores. The bound 1 + check % 3 is never BOUND_NONE.
  const auto written_for = [](std::uint32_t check) {
    return Written{0x1000u + check, int(check % 20), int(check) * 7919 - 500000,
                   int(check % 4000) - 2000, TT::Bound(1 + check % 3)};
  };
  // 4 buckets x 40 checks give 160 keys for 16 slots, which forces constant replacement and
  // contention.
  constexpr int THREADS = 4, OPERATIONS = 100000, BUCKETS = 4, CHECKS = 40;
  std::atomic<int> mixed{0}, hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      // A different seed per thread keeps the threads from running the same sequence.
      std::uint64_t state = 0x9E3779B97F4A7C15ULL * std::uint64_t(t + 1);
      for (int i = 0; i < OPERATIONS; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Check, bucket and the choice between store and probe each come from different bits of
        // the generator's state.
        const std::uint32_t check = 1 + std::uint32_t(state >> 33) % CHECKS;
        const std::uint64_t key = key_in_bucket((state >> 20) % BUCKETS, check);
        const Written w = written_for(check);
        if ((state >> 60) & 1) {
          TT::store(key, w.move, w.depth, w.score, w.eval, w.bound);
          continue;
        }
        const Probed p = probe(key);
        if (p.bound == TT::BOUND_NONE) continue;
        hits.fetch_add(1, std::memory_order_relaxed);
        if (p.move != w.move || p.depth != w.depth || p.score != w.score || p.eval != w.eval ||
            p.bound != w.bound)
          mixed.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (std::thread& thread : threads) thread.join();
  // Without hits, the zero count of mixed entries would prove nothing.
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
