#include "board/table_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/mman.h>
#define QUORVANTA_HAS_MMAP 1
#endif

namespace TableMemory {

#if defined(QUORVANTA_HAS_MMAP)

namespace {

constexpr std::size_t PAGE = 4096;
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Asks the kernel to back the block with huge pages: a table probe then costs
// one cache miss instead of a cache miss and a page-table walk. The advice
// has to come before the pages are first touched.
void advise_huge_pages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* map(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // Blocks of a huge page or more are aligned to one, so every page of them
  // can be a huge page: map a huge page more and trim the ends.
  const bool aligned = bytes >= HUGE_PAGE;
  const std::size_t asked = aligned ? bytes + HUGE_PAGE : bytes;
  if (asked < bytes) return nullptr;
  void* raw = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  if (!aligned) return raw;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~std::uintptr_t(HUGE_PAGE - 1);
  const std::size_t span = (bytes + PAGE - 1) & ~(PAGE - 1);
  const std::size_t head = begin - start, tail = asked - head - span;
  if (head) munmap(raw, head);
  if (tail) munmap(reinterpret_cast<void*>(begin + span), tail);
  void* block = reinterpret_cast<void*>(begin);
  advise_huge_pages(block, bytes);
  return block;
}

void unmap(void* block, std::size_t bytes) {
  if (block) munmap(block, bytes);
}

#else

// Without mappings: zeroed heap memory.
void* map(std::size_t bytes) { return bytes ? std::calloc(1, bytes) : nullptr; }
void unmap(void* block, std::size_t) { std::free(block); }

#endif

}  // namespace TableMemory
