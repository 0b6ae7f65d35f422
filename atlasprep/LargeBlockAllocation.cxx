// Global operator new/delete for the atlasprep executable: blocks of 8 MiB and
// more (image buffers) are mapped on their own, aligned to 2 MiB and marked for
// transparent huge pages. A 256^3 float volume then takes 32 page faults
// instead of 16384, which on virtual machines costs more than reading the
// file. Smaller blocks go to malloc as usual. The large blocks are kept in a
// small lock-free table so that delete can tell them from malloc'ed ones
// without touching any memory around the pointer.
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLargeBlock = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr int kTableSlots = 64;  // large blocks alive at once; more fall back to malloc

std::atomic<void *> blockAddress[kTableSlots];
std::size_t blockLength[kTableSlots];
std::atomic<int> liveBlocks{0};

std::size_t roundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

// Maps a block of at least size bytes starting on a huge-page boundary, or
// returns nullptr (the caller then uses malloc).
void *mapLargeBlock(std::size_t size) {
  const std::size_t length = roundUp(size, kHugePage);
  const std::size_t mapped = length + kHugePage;
  void *raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = roundUp(rawStart, kHugePage);
  if (start > rawStart) ::munmap(raw, start - rawStart);
  const std::size_t tail = rawStart + mapped - (start + length);
  if (tail > 0) ::munmap(reinterpret_cast<void *>(start + length), tail);
  void *block = reinterpret_cast<void *>(start);
  ::madvise(block, length, MADV_HUGEPAGE);
  // Claim a free slot first, so that no other thread can write its length.
  void *const claimed = &liveBlocks;  // never a block address
  for (int slot = 0; slot < kTableSlots; ++slot) {
    void *expected = nullptr;
    if (blockAddress[slot].compare_exchange_strong(expected, claimed, std::memory_order_acquire)) {
      blockLength[slot] = length;
      blockAddress[slot].store(block, std::memory_order_release);
      liveBlocks.fetch_add(1, std::memory_order_release);
      return block;
    }
  }
  ::munmap(block, length);
  return nullptr;
}

// Unmaps block when it is one of the mapped large blocks.
bool unmapLargeBlock(void *block) {
  if (liveBlocks.load(std::memory_order_acquire) == 0) return false;
  for (int slot = 0; slot < kTableSlots; ++slot) {
    void *expected = block;
    if (blockAddress[slot].load(std::memory_order_acquire) == block) {
      const std::size_t length = blockLength[slot];
      if (blockAddress[slot].compare_exchange_strong(expected, nullptr,
                                                     std::memory_order_acq_rel)) {
        liveBlocks.fetch_sub(1, std::memory_order_release);
        ::munmap(block, length);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// As the standard's operator new: when no memory is left, the new-handler
// (the isolated child's reports it) is called until it frees some or ends.
void *operator new(std::size_t size) {
  for (;;) {
    if (size >= kLargeBlock) {
      if (void *block = mapLargeBlock(size)) return block;
    }
    if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void *operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void *block) noexcept {
  if (block != nullptr && !unmapLargeBlock(block)) std::free(block);
}

void operator delete[](void *block) noexcept { ::operator delete(block); }
void operator delete(void *block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void *block, std::size_t) noexcept { ::operator delete(block); }
