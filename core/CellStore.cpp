#include "core/CellStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvimo {

namespace {
// Small tables (the usual few dozen rows) stay in one small block; large ones double
// up to a few megabytes a chunk, so a load is a handful of allocations.
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kLargestGrowth = 4 * 1024 * 1024;
}  // namespace

TCellStore::TCellStore(TCellStore&& other) noexcept
    : chunks_(std::move(other.chunks_)), used_(other.used_), garbage_(other.garbage_) {
    other.Clear();
}

TCellStore& TCellStore::operator=(TCellStore&& other) noexcept {
    if (this != &other) {
        chunks_ = std::move(other.chunks_);
        used_ = other.used_;
        garbage_ = other.garbage_;
        other.Clear();
    }
    return *this;
}

std::string_view TCellStore::Add(std::string_view text) {
    if (text.empty()) return Empty();
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < text.size()) AddChunk(text.size());
    TChunk& chunk = chunks_.back();
    // A new chunk never replaces an old one, so `text` is still readable here even when
    // it was one of our own.
    char* target = chunk.data.get() + chunk.used;
    std::memcpy(target, text.data(), text.size());
    chunk.used += text.size();
    used_ += text.size();
    return {target, text.size()};
}

void TCellStore::Reserve(std::size_t bytes) {
    if (bytes == 0) return;
    if (!chunks_.empty() && chunks_.back().size - chunks_.back().used >= bytes) return;
    AddChunk(bytes);
}

void TCellStore::AddChunk(std::size_t atLeast) {
    const std::size_t grown =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().size * 2, kLargestGrowth);
    const std::size_t size = std::max(atLeast, grown);
    chunks_.reserve(chunks_.size() + 1);  // no chunk is lost if the vector cannot grow
    chunks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
}

void TCellStore::Clear() {
    chunks_.clear();
    used_ = garbage_ = 0;
}

}  // namespace tarvimo
