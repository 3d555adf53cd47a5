#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace kelvara {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

}  // namespace

void* AllocateLargeBlockBytes(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes >= LargeBlockBytes && bytes <= SIZE_MAX - HugePage) {
    // Whole huge pages, aligned to them: only then can the system back the block with them.
    const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    if (void* const block = std::aligned_alloc(HugePage, rounded)) {
      // A request only: where huge pages are off or used up, the block is ordinary memory.
      madvise(block, rounded, MADV_HUGEPAGE);
      return block;
    }
  }
  if (void* const block = std::malloc(bytes)) return block;
  throw std::bad_alloc();
}

}  // namespace kelvara
