#include "search/tt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "search/score.h"

namespace TT {

namespace {

constexpr std::uint64_t INDEX_MULTIPLIER = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t BUCKETS_PER_MB = (std::uint64_t(1) << 20) / sizeof(Bucket);
constexpr int EVAL_CLAMP = 32000;
constexpr std::uint8_t AGE_MASK = 63;
constexpr auto RELAXED = std::memory_order_relaxed;

Buckets ownedTable;       // null while running on the built-in bucket
Bucket spareBucket;       // the table of last resort: one bucket
Bucket* table = nullptr;  // null before the first init_tt
std::uint64_t numBuckets = 0;
std::uint64_t tableEntries = 0;
std::uint64_t allocatedMb = 0;
std::uint8_t currentAge = 1;

Allocator allocateHook = allocate_buckets;

// Buckets for mb megabytes; saturates instead of overflowing for absurd sizes.
std::uint64_t buckets_for(std::uint64_t mb) {
  constexpr std::uint64_t MAX_MB = std::numeric_limits<std::uint64_t>::max() / BUCKETS_PER_MB;
  return mb > MAX_MB ? std::numeric_limits<std::uint64_t>::max() : mb * BUCKETS_PER_MB;
}

// Zeroed bucket storage, or null when it cannot be had. Counts beyond what an
// allocation can express are refused before asking, so nothing throws.
Buckets allocate(std::uint64_t count) {
  constexpr std::uint64_t MAX_COUNT =
      std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(Bucket);
  if (count > MAX_COUNT) return Buckets(nullptr, TableMemory::Unmapper{});
  return allocateHook(static_cast<std::size_t>(count));
}

void install(Bucket* buckets, std::uint64_t count, std::uint64_t mb) {
  table = buckets;
  numBuckets = count;
  tableEntries = count * 4;
  allocatedMb = mb;
  currentAge = 1;
}

// Mixes the key and splits it into the bucket and the 32-bit check value.
// The bucket is the high half of the 128-bit product x * numBuckets: for a
// power of two that is exactly the top log2(numBuckets) bits of x, for other
// sizes it spreads x evenly without a division.
struct Slot {
  Bucket* bucket;
  std::uint32_t check;
};

inline std::uint64_t mix(std::uint64_t key) { return (key == 0 ? 1 : key) * INDEX_MULTIPLIER; }

inline std::uint64_t index_of(std::uint64_t x) {
  return std::uint64_t((unsigned __int128)x * numBuckets >> 64);
}

inline Slot locate(std::uint64_t key) {
  const std::uint64_t x = mix(key);
  return {table + index_of(x), std::uint32_t(x)};
}

// The fields of the data word.
inline int score_of(std::uint64_t d) { return std::int32_t(std::uint32_t(d)); }
inline int eval_of(std::uint64_t d) { return std::int16_t(std::uint16_t(d >> 32)); }
inline int depth_of(std::uint64_t d) { return std::int8_t(std::uint8_t(d >> 48)); }
inline std::uint8_t age_bound_of(std::uint64_t d) { return std::uint8_t(d >> 56); }
inline Bound bound_of(std::uint64_t d) { return Bound(age_bound_of(d) & 3); }
inline std::uint8_t age_of(std::uint64_t d) { return age_bound_of(d) >> 2; }
// How many searches ago the entry was last written or refreshed (mod 64).
inline int age_distance(std::uint64_t d) { return (currentAge - age_of(d)) & AGE_MASK; }

inline std::uint64_t pack_data(int score, int eval, int depth, std::uint8_t ageBound) {
  return std::uint64_t(std::uint32_t(score)) | std::uint64_t(std::uint16_t(eval)) << 32 |
         std::uint64_t(std::uint8_t(depth)) << 48 | std::uint64_t(ageBound) << 56;
}

// The key check binds the two words together: it is stored xor the data
// word's halves, so a key word and a data word from different writes give a
// check that matches no probe (but by the chance of a 32-bit collision).
inline std::uint32_t fold(std::uint64_t d) { return std::uint32_t(d) ^ std::uint32_t(d >> 32); }
inline std::uint32_t key_of(std::uint64_t keyMove, std::uint64_t d) {
  return std::uint32_t(keyMove) ^ fold(d);
}
inline unsigned move_of(std::uint64_t keyMove) { return unsigned(keyMove >> 32); }

inline void write(Entry& e, std::uint32_t check, unsigned move, std::uint64_t d) {
  e.data.store(d, RELAXED);
  e.keyMove.store(std::uint64_t(move) << 32 | (check ^ fold(d)), RELAXED);
}

inline int clamp_eval(int eval) {
  return eval == SCORE_NONE ? SCORE_NONE : std::clamp(eval, -EVAL_CLAMP, EVAL_CLAMP);
}

inline int replacement_value(std::uint64_t d) {
  return depth_of(d) * 1024 + (bound_of(d) == BOUND_EXACT ? 2048 : 0) - age_distance(d) * 256;
}

}  // namespace

Buckets allocate_buckets(std::size_t count) { return TableMemory::map_array<Bucket>(count); }

std::uint64_t init_tt(std::uint64_t mb) {
  const std::uint64_t requested = mb == 0 ? 1 : mb;
  // The size in use: emptying it is all a rebuild would do.
  if (ownedTable && requested == allocatedMb) {
    clear_tt();
    currentAge = 1;
    return allocatedMb;
  }
  // Allocate before releasing anything, so that a failure leaves a table.
  for (std::uint64_t tryMb = requested;; tryMb = std::bit_floor(tryMb - 1)) {
    const std::uint64_t count = buckets_for(tryMb);
    if (auto buckets = allocate(count)) {
      ownedTable = std::move(buckets);
      install(ownedTable.get(), count, tryMb);
      return tryMb;
    }
    if (ownedTable) {  // keep the old table, emptied as a rebuild would leave it
      clear_tt();
      currentAge = 1;
      return allocatedMb;
    }
    if (tryMb == 1) break;
  }
  // Not even one megabyte: run on the built-in bucket.
  install(&spareBucket, 1, 0);
  clear_tt();
  return 0;
}

void clear_tt() {
  if (table) std::memset(static_cast<void*>(table), 0, numBuckets * sizeof(Bucket));
}

void free_tt() {
  ownedTable.reset();
  table = nullptr;
  numBuckets = tableEntries = allocatedMb = 0;
  currentAge = 1;
}

void new_search() { currentAge = (currentAge + 1) & AGE_MASK; }

unsigned probe(std::uint64_t key, int /*ply*/, int& depth, int& score, int& eval, Bound& bound) {
  depth = 0;
  score = 0;
  eval = SCORE_NONE;
  bound = BOUND_NONE;
  if (!table) return 0;
  const Slot slot = locate(key);
  for (const Entry& e : slot.bucket->slots) {
    const std::uint64_t d = e.data.load(RELAXED);
    const std::uint64_t keyMove = e.keyMove.load(RELAXED);
    if (key_of(keyMove, d) == slot.check && bound_of(d) != BOUND_NONE) {
      depth = depth_of(d);
      score = score_of(d);
      eval = eval_of(d);
      bound = bound_of(d);
      return move_of(keyMove);
    }
  }
  return 0;
}

void store(std::uint64_t key, unsigned move, int depth, int score, int eval, Bound bound) {
  if (!table) return;
  const Slot slot = locate(key);
  const std::uint8_t age = currentAge & AGE_MASK;
  Entry* target = nullptr;
  for (Entry& e : slot.bucket->slots) {
    const std::uint64_t d = e.data.load(RELAXED);
    if (bound_of(d) == BOUND_NONE) {
      target = &e;
      break;
    }
    const std::uint64_t keyMove = e.keyMove.load(RELAXED);
    if (key_of(keyMove, d) != slot.check) continue;
    // Same position: a shallower non-exact result must not displace a deeper
    // entry that has a move; it only marks the entry as still in use.
    const unsigned stored = move_of(keyMove);
    if (depth_of(d) >= depth && bound != BOUND_EXACT && stored != 0) {
      const int keptEval = eval != SCORE_NONE ? clamp_eval(eval) : eval_of(d);
      write(e, slot.check, move != 0 ? move : stored,
            pack_data(score_of(d), keptEval, depth_of(d), std::uint8_t(age << 2 | bound_of(d))));
      return;
    }
    target = &e;
    break;
  }
  if (!target) {
    // Bucket full of other positions: replace the least valuable entry, the
    // lowest-numbered one on ties.
    target = &slot.bucket->slots[0];
    int lowest = replacement_value(target->data.load(RELAXED));
    for (Entry& e : slot.bucket->slots) {
      const int value = replacement_value(e.data.load(RELAXED));
      if (value < lowest) {
        lowest = value;
        target = &e;
      }
    }
  }
  write(*target, slot.check, move,
        pack_data(score, clamp_eval(eval), std::clamp(depth, -128, 127),
                  std::uint8_t(age << 2 | (bound & 3))));
}

void prefetch(std::uint64_t key) {
  // Locality 1 is the T2 hint: bring the line into the outer cache levels.
  if (table) __builtin_prefetch(locate(key).bucket, 0, 1);
}

int hashfull() {
  if (!table) return 0;
  const std::uint64_t sampled = std::min<std::uint64_t>(1000, tableEntries);
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < sampled; ++i) {
    const std::uint64_t d = table[i / 4].slots[i % 4].data.load(RELAXED);
    if (bound_of(d) != BOUND_NONE && age_distance(d) <= 1) ++count;
  }
  return int(count * 1000 / sampled);
}

std::uint64_t size_mb() { return allocatedMb; }

std::uint64_t bucket_count() { return numBuckets; }

std::uint64_t bucket_index(std::uint64_t key) { return table ? index_of(mix(key)) : 0; }

void set_allocator(Allocator allocator) { allocateHook = allocator ? allocator : allocate_buckets; }

}  // namespace TT
