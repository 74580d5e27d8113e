/*
 * Adds up per-byte advances, given in 1/64 pixel, to text widths in whole pixels, with -1 for a
 * text holding a byte marked kMeasureWhole. The constructor lays the advances out twice: as 64-bit
 * entries for a plain loop, and split into low and high bytes for a loop that takes 64 bytes at a
 * time. Widths picks the loop by vector_, and Width is Widths for a single text. Both loops let
 * the mark travel along with the sums and look at it after the whole text.
 */
#include "AdvanceSums.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVIMO_VECTOR_SUMS 1
#include <immintrin.h>
#endif

namespace {

constexpr std::uint64_t kFlag = std::uint64_t{1} << 32;
constexpr std::uint64_t kAdvanceBits = kFlag - 1;
// Up to here the high byte of an advance is at most 0x7F, which leaves its top bit free for the
// mark 0x80.
constexpr std::uint32_t kLargestVectorAdvance = 0x7FFF;

// Adds half a pixel before dropping the fraction: 95 gives 127 >> 6 = 1, 96 gives 128 >> 6 = 2.
int Rounded(std::uint64_t sum64) {
    return static_cast<int>((sum64 + 32) >> 6);
}

// Four sums side by side, and the flag test once at the end instead of a branch per byte.
int ScalarWidth(const std::array<std::uint64_t, 256>& entry, std::size_t run, std::string_view text) {
    const auto* next = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    std::uint64_t total = 0, whole = 0;
    while (left > 0) {
        // A longer run could carry advances into bit 32 and look like a mark.
        const std::size_t count = std::min(left, run);
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            a += entry[next[i]];
            b += entry[next[i + 1]];
            c += entry[next[i + 2]];
            d += entry[next[i + 3]];
        }
        // The last one to three bytes of the run.
        for (; i < count; ++i) a += entry[next[i]];
        const std::uint64_t sum = a + b + c + d;
        total += sum & kAdvanceBits;
        // Marks pile up above bit 31: three marked bytes leave 3 here, and anything but 0 means
        // the text is measured whole.
        whole |= sum >> 32;
        next += count;
        left -= count;
    }
    return whole != 0 ? -1 : Rounded(total);
}

#ifdef TARVIMO_VECTOR_SUMS
// 64 bytes at a time: each byte's advance looked up as a low and a high byte (two
// 128-entry lookups each, chosen by the byte's top bit), the lanes past the text masked
// off, and the bytes added up in eight lanes of 64 bits.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void VectorWidths(const unsigned char* low,
                                                                              const unsigned char* high,
                                                                              const std::string_view* texts,
                                                                              std::size_t count,
                                                                              std::int32_t* widths) {
    // These loads need 64-byte alignment, which the alignas(64) of the two tables provides.
    const __m512i low0 = _mm512_load_si512(low), low1 = _mm512_load_si512(low + 64);
    const __m512i low2 = _mm512_load_si512(low + 128), low3 = _mm512_load_si512(low + 192);
    const __m512i high0 = _mm512_load_si512(high), high1 = _mm512_load_si512(high + 64);
    const __m512i high2 = _mm512_load_si512(high + 128), high3 = _mm512_load_si512(high + 192);
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t t = 0; t < count; ++t) {
        const auto* next = reinterpret_cast<const unsigned char*>(texts[t].data());
        std::size_t left = texts[t].size();
        __m512i lowSum = zero, highSum = zero;
        __mmask64 whole = 0;
        // The exit test stands at the end, so an empty text makes one round with nothing selected
        // and gets width 0.
        for (;;) {
            const unsigned take = static_cast<unsigned>(std::min<std::size_t>(left, 64));
            // With 64 bytes left this keeps all 64 bits, where a plain shift by 64 would be
            // undefined.
            const __mmask64 inside = _bzhi_u64(~std::uint64_t{0}, take);
            // Lanes outside the mask are not read, so the load cannot fault on memory past the end
            // of the text.
            const __m512i bytes = _mm512_maskz_loadu_epi8(inside, next);
            const __mmask64 upper = _mm512_movepi8_mask(bytes);
            const __mmask64 lowerHalf = inside & ~upper, upperHalf = inside & upper;
            // The lookup uses the low seven bits of a byte: 0xC5 gives 69, entry 5 of low3, which
            // is table entry 197. The masks zero the lanes of the other half, so the two results
            // can be joined with OR.
            const __m512i lows =
                _mm512_or_si512(_mm512_maskz_permutex2var_epi8(lowerHalf, low0, bytes, low1),
                                _mm512_maskz_permutex2var_epi8(upperHalf, low2, bytes, low3));
            const __m512i highs =
                _mm512_or_si512(_mm512_maskz_permutex2var_epi8(lowerHalf, high0, bytes, high1),
                                _mm512_maskz_permutex2var_epi8(upperHalf, high2, bytes, high3));
            whole |= _mm512_movepi8_mask(highs);
            // Sums each group of eight bytes into its 64-bit lane, at most 2040 a round, so no run
            // limit is needed here.
            lowSum = _mm512_add_epi64(lowSum, _mm512_sad_epu8(lows, zero));
            highSum = _mm512_add_epi64(highSum, _mm512_sad_epu8(highs, zero));
            if (left <= 64) break;
            next += 64;
            left -= 64;
        }
        // The zero-masked forms of the shift and the extracts: the plain ones start from an
        // undefined register, which the compiler warns about.
        const __m512i sums = _mm512_add_epi64(lowSum, _mm512_maskz_slli_epi64(0xFF, highSum, 8));
        // Folds eight lanes to four, then two, then one. The high bytes count 256 times: advance
        // 564 is 52 + 2 * 256.
        const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, sums, 0),
                                              _mm512_maskz_extracti64x4_epi64(0xF, sums, 1));
        const __m128i quarter =
            _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
        const auto sum =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter) + _mm_extract_epi64(quarter, 1));
        widths[t] = whole != 0 ? -1 : Rounded(sum);
    }
}
#endif

}  // namespace

TAdvanceSums::TAdvanceSums(const std::array<std::uint32_t, 256>& advance64) {
    // Starts at 1 so that a table of zeros does not divide by zero below.
    std::uint64_t widest = 1;
    vectorFits_ = true;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const std::uint32_t advance = advance64[byte];
        if (advance == kMeasureWhole) {
            entry_[byte] = kFlag;
            high_[byte] = 0x80;
            continue;
        }
        entry_[byte] = advance;
        widest = std::max<std::uint64_t>(widest, advance);
        // A single larger advance rules the vector loop out for this table; its cut-off high byte
        // is then never used.
        vectorFits_ = vectorFits_ && advance <= kLargestVectorAdvance;
        low_[byte] = static_cast<unsigned char>(advance & 0xFF);
        high_[byte] = static_cast<unsigned char>(advance >> 8);
    }
    // With a widest advance of 640 a run is 6710886 bytes. It is at least 1 for any 32-bit
    // advance, so the scalar loop always moves on.
    run_ = static_cast<std::size_t>(kAdvanceBits / widest);
    // Comes last because SetVector reads vectorFits_.
    SetVector(true);
}

bool TAdvanceSums::VectorAvailable() {
#ifdef TARVIMO_VECTOR_SUMS
    // Asked once per process. The features are those VectorWidths is compiled for; without one of
    // them its instructions would be illegal.
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    }();
    return available;
#else
    return false;
#endif
}

void TAdvanceSums::Widths(const std::string_view* texts, std::size_t count, std::int32_t* widths) const {
#ifdef TARVIMO_VECTOR_SUMS
    if (vector_) {
        VectorWidths(low_.data(), high_.data(), texts, count, widths);
        return;
    }
#endif
    for (std::size_t t = 0; t < count; ++t) widths[t] = ScalarWidth(entry_, run_, texts[t]);
}

int TAdvanceSums::Width(std::string_view text) const {
    std::int32_t width = 0;
    Widths(&text, 1, &width);
    return width;
}
