// Memory for a large block of plain bytes or cells that is filled soon after it is taken: the
// bytes of a data file, the text cells of a new observation table.
//
// Each first touch of a fresh page of memory is a page fault, and on a virtual machine a fault
// costs several microseconds: a 4 MB file read into ordinary memory spends more time in its
// thousand faults than in reading it. A block of half a megabyte or more is therefore taken in
// whole 2 MiB huge pages where the system offers them (transparent huge pages on request), one
// fault per 2 MiB; elsewhere, or for a smaller block, it is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace kelvara {

struct LargeBlockFree {
  void operator()(void* block) const { std::free(block); }
};

template <typename T>
using LargeBlock = std::unique_ptr<T[], LargeBlockFree>;

// The size from which a block is taken in huge pages.
inline constexpr std::size_t LargeBlockBytes = std::size_t{512} << 10;

// `bytes` of uninitialised memory (at least one byte), freed with std::free; throws
// std::bad_alloc when there is none.
void* AllocateLargeBlockBytes(std::size_t bytes);

// `count` uninitialised cells of a trivial type.
template <typename T>
LargeBlock<T> AllocateLargeBlock(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);
  return LargeBlock<T>(static_cast<T*>(AllocateLargeBlockBytes(count * sizeof(T))));
}

}  // namespace kelvara
