#pragma once
// Text widths as sums of per-byte advances, the way TColumnTextWidths keeps them: byte
// by byte, or 64 bytes at a time where the processor can look up that many at once
// (AVX-512 VBMI). Both ways give the same widths; the second is what makes measuring
// every cell of a large table cheap at start-up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class TAdvanceSums {
public:
    // The advance of bytes that make a text's width unknown here (it is measured whole).
    static constexpr std::uint32_t kMeasureWhole = 0xFFFFFFFF;

    // Every advance 0.
    TAdvanceSums() : TAdvanceSums(std::array<std::uint32_t, 256>{}) {}
    // The advance of each byte value in 1/64 pixel, or kMeasureWhole.
    explicit TAdvanceSums(const std::array<std::uint32_t, 256>& advance64);

    // Each text's width in pixels (its advances added up, rounded to the nearest pixel),
    // or -1 for a text that has to be measured whole.
    void Widths(const std::string_view* texts, std::size_t count, std::int32_t* widths) const;
    int Width(std::string_view text) const;

    // Whether Widths takes 64 bytes at a time: when the processor can, unless switched off
    // (tests compare both ways).
    bool Vector() const { return vector_; }
    void SetVector(bool on) { vector_ = on && vectorFits_ && VectorAvailable(); }
    static bool VectorAvailable();

private:
    // Per byte: the advance in the low 32 bits, or 1 << 32 for kMeasureWhole. The
    // advances of at most run_ bytes add up below 2^32, so a sum keeps the two apart.
    std::array<std::uint64_t, 256> entry_{};
    std::size_t run_ = 1;
    // The advances split into low and high bytes, kMeasureWhole as a high byte of 0x80:
    // possible while every advance stays below 0x8000.
    alignas(64) std::array<unsigned char, 256> low_{};
    alignas(64) std::array<unsigned char, 256> high_{};
    bool vectorFits_ = false;
    bool vector_ = false;
};
