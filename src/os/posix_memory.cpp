// Memory hints: a large buffer that is about to be filled asks for huge pages,
// so filling it takes a page fault per 2 MiB instead of one per 4 KiB.
#include <sys/mman.h>

#include <cstdint>

#include "os/os.hpp"

namespace pelk::os {

void advise_huge_pages(void* begin, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kHuge - 1);
  // Only whole huge pages inside the buffer; a refusal costs nothing but speed.
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace pelk::os
