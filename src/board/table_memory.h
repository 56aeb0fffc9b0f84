// Memory for the large hash tables: each table gets an anonymous mapping of
// its own, so that freeing it hands the pages straight back to the system
// (the allocator would keep a freed block of a few MB resident for reuse),
// advised for huge pages where the kernel offers them. A mapping is zeroed
// by the kernel; its pages become resident as they are first written.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace TableMemory {

// Returns `bytes` of zeroed, page-aligned memory, or null when it cannot be
// had (or bytes is 0).
void* map(std::size_t bytes);
void unmap(void* block, std::size_t bytes);

// Unmaps the block of a Block on destruction; remembers the block's size.
struct Unmapper {
  std::size_t bytes = 0;
  void operator()(void* block) const { unmap(block, bytes); }
};

// A mapped array of `count` T, owned like a unique_ptr. T must be valid when
// all its bytes are zero (the tables' empty entries are).
template <typename T>
using Block = std::unique_ptr<T[], Unmapper>;

template <typename T>
Block<T> map_array(std::size_t count) {
  static_assert(std::is_trivially_destructible_v<T>, "a mapped table is never destroyed by T");
  if (count == 0 || count > std::size_t(-1) / sizeof(T)) return Block<T>(nullptr, Unmapper{});
  const std::size_t bytes = count * sizeof(T);
  void* raw = map(bytes);
  // The zero bytes are the objects: start their lifetime without writing.
  T* objects = raw ? std::launder(static_cast<T*>(raw)) : nullptr;
  return Block<T>(objects, Unmapper{bytes});
}

}  // namespace TableMemory
