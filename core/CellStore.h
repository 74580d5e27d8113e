#pragma once
// The bytes of a table's cells, appended into chunks that never move, so a text stays
// where it was put until the store is compacted or cleared. A rewritten cell leaves its
// old bytes behind as garbage; the owner compacts when garbage outweighs live text.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tarvimo {

class TCellStore {
public:
    TCellStore() = default;
    // The store moved from is left empty.
    TCellStore(TCellStore&& other) noexcept;
    TCellStore& operator=(TCellStore&& other) noexcept;

    // A copy of `text` in the store; `text` may itself lie in the store. The empty text
    // takes no space and its view is never null.
    std::string_view Add(std::string_view text);
    // Makes the next Adds of up to `bytes` in all land in one chunk (a load).
    void Reserve(std::size_t bytes);
    // Bytes of a text no cell refers to any more.
    void Release(std::size_t bytes) { garbage_ += bytes; }

    std::size_t Garbage() const { return garbage_; }
    std::size_t Used() const { return used_; }
    // Frees every chunk: all views into the store are gone.
    void Clear();

    static std::string_view Empty() { return {kEmptyText, 0}; }

private:
    struct TChunk {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t used;
    };
    static constexpr char kEmptyText[1] = "";

    void AddChunk(std::size_t atLeast);

    std::vector<TChunk> chunks_;
    std::size_t used_ = 0;     // bytes handed out, garbage included
    std::size_t garbage_ = 0;  // of those, bytes released
};

}  // namespace tarvimo
