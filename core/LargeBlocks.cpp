#include "LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace tarvimo {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* AllocateBlock(std::size_t bytes) {
    if (bytes < kLargeBlockThreshold) {
        if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
        throw std::bad_alloc();
    }
    const std::size_t size = MappedSize(bytes);
    if (size < bytes || size > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    // Maps one huge page more than needed and gives back the ends, so the block starts
    // on a huge-page boundary: an unaligned block could never be backed by huge pages.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only advice: where huge pages are off the block works with small ones.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlockThreshold) {
        std::free(block);
        return;
    }
    ::munmap(block, MappedSize(bytes));
}

}  // namespace tarvimo
