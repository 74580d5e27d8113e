#include "CellStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "LargeBlocks.h"

namespace tarvimo {

namespace {
// Small tables (the usual few dozen rows) stay in one small heap block; large ones grow
// into blocks big enough for huge pages.
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kLargestGrowth = 4 * 1024 * 1024;
}  // namespace

TCellStore::TCellStore(TCellStore&& other) noexcept
    : chunks_(std::move(other.chunks_)), used_(other.used_), garbage_(other.garbage_) {
    other.chunks_.clear();
    other.used_ = other.garbage_ = 0;
}

TCellStore& TCellStore::operator=(TCellStore&& other) noexcept {
    if (this != &other) {
        Clear();
        std::swap(chunks_, other.chunks_);
        std::swap(used_, other.used_);
        std::swap(garbage_, other.garbage_);
    }
    return *this;
}

TCellStore::~TCellStore() { Clear(); }

std::string_view TCellStore::Add(std::string_view text) {
    if (text.empty()) return Empty();
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < text.size()) AddChunk(text.size());
    TChunk& chunk = chunks_.back();
    // A new chunk never replaces an old one, so `text` is still readable here even when
    // it was one of our own.
    char* target = chunk.data + chunk.used;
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
    const std::size_t grown = chunks_.empty() ? kFirstChunk : std::min(chunks_.back().size * 2, kLargestGrowth);
    const std::size_t size = std::max(atLeast, grown);
    chunks_.reserve(chunks_.size() + 1);  // no chunk is lost if the vector cannot grow
    char* data = static_cast<char*>(AllocateBlock(size));
    chunks_.push_back({data, size, 0});
}

void TCellStore::Clear() {
    for (const TChunk& chunk : chunks_) FreeBlock(chunk.data, chunk.size);
    chunks_.clear();
    used_ = garbage_ = 0;
}

}  // namespace tarvimo
