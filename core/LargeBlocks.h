#pragma once
// Memory for the few big arrays a large schedule needs (cell bytes, cell references,
// per-cell widths). Blocks of 2 MiB and more are mapped on their own, aligned and
// advised for transparent huge pages: a 100,000-row table is then a handful of page
// faults instead of thousands, which is most of the time a load takes on a machine
// whose first touch of a page is slow. Smaller blocks come from the ordinary heap.

#include <cstddef>
#include <new>

namespace tarvimo {

inline constexpr std::size_t kLargeBlockThreshold = std::size_t{2} << 20;

// Never returns null; throws std::bad_alloc like operator new.
void* AllocateBlock(std::size_t bytes);
// `bytes` must be the size given to AllocateBlock.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// A std::allocator that takes its memory from AllocateBlock.
template <typename T>
struct TLargeBlockAllocator {
    using value_type = T;
    TLargeBlockAllocator() noexcept = default;
    template <typename U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tarvimo
