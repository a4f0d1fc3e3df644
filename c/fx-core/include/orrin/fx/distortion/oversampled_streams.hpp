// The rings of a four-times oversampler kept as unwrapped streams, so that a
// run can take its stages one after another over a whole stretch of frames:
// every window, and every row beside the next, is one stretch of memory.
// Each stream holds what the matching ring of `filter::QuadOversampler`
// holds, so silence reads the same.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "orrin/filter/oversample/kaiser.hpp"

namespace orrin::fx {

// The newest rows of one stream, `Width` lanes a row, oldest first: the last
// `Kept` rows end at row `end`, with room for `Room` rows more before the
// kept ones move to the front; `Pad` rows past that take lanes a stage
// computes and drops.
template <std::size_t Width, std::size_t Kept, std::size_t Room, std::size_t Pad>
struct OversampledRows {
    std::array<float, Width*(Kept + Room + Pad)> v{};
    std::size_t end = Kept;

    // The end, with room for `rows` (at most `Room`) more. The callers check
    // their stretch, so that vector tier units may call this too.
    float* room(std::size_t rows) noexcept {
        if (end + rows > Kept + Room) {
            std::memmove(v.data(), v.data() + Width * (end - Kept), Width * Kept * sizeof(float));
            end = Kept;
        }
        return v.data() + Width * end;
    }
    // Whether every kept row holds exact zeros (a NaN is not zero).
    bool silent() const noexcept {
        const float* kept = v.data() + Width * (end - Kept);
        return std::all_of(kept, kept + Width * Kept, [](float x) { return x == 0.0f; });
    }
};

// One oversampler over `Width` lanes, for stretches of up to `Stretch` frames:
// the input, the doubled rate, the raised rate's two samples of each pair
// after the shaper (first and second), and the decimated pairs.
template <std::size_t Width, std::size_t Stretch, std::size_t Pad = 0>
struct OversampledStreams {
    static constexpr std::size_t kWidth = Width;
    static constexpr std::size_t kStretch = Stretch;

    OversampledRows<Width, 32, Stretch, Pad> input;
    OversampledRows<Width, 32, 2 * Stretch, Pad> doubled;
    OversampledRows<Width, 32, 2 * Stretch, Pad> shaped_first;
    OversampledRows<Width, 32, 2 * Stretch, Pad> shaped_second;
    OversampledRows<Width, 128, 2 * Stretch, Pad> decimated;
    std::array<float, filter::kHalfbandTaps> halfband_taps = filter::kaiser_fir_beta8();
    std::array<float, filter::kKaiserLowpassTaps> lowpass_taps = filter::kaiser_fir_beta7();

    // Zeroes every stream; the taps stay.
    void clear_state() noexcept {
        input = {};
        doubled = {};
        shaped_first = {};
        shaped_second = {};
        decimated = {};
    }
    bool silent() const noexcept {
        return input.silent() && doubled.silent() && shaped_first.silent() && shaped_second.silent() &&
               decimated.silent();
    }
};

// Window sums over groups of lanes `V` (a vector of binary32): acc[w] adds
// taps[k] times the group at newest + w step - k tap, k ascending, so each
// lane gets the one-sample filter's sum in its order. `Block` sums at a time
// keep that many chains of additions in flight.
template <class V, std::size_t B, std::size_t N>
inline void oversampled_sums(const float* newest, std::ptrdiff_t step, std::ptrdiff_t tap,
                             const std::array<float, N>& taps, V* acc) noexcept {
    V a[B];
    for (std::size_t b = 0; b < B; ++b) a[b] = acc[b];
    for (std::size_t k = 0; k < N; ++k) {
        const float t = taps[k];
        const float* p = newest - static_cast<std::ptrdiff_t>(k) * tap;
#pragma GCC unroll 8
        for (std::size_t b = 0; b < B; ++b) {
            V v;
            std::memcpy(&v, p + static_cast<std::ptrdiff_t>(b) * step, sizeof v);
            a[b] += t * v;
        }
    }
    for (std::size_t b = 0; b < B; ++b) acc[b] = a[b];
}

template <class V, std::size_t Block, std::size_t N>
inline void oversampled_sums(const float* newest, std::ptrdiff_t step, std::ptrdiff_t tap,
                             const std::array<float, N>& taps, V* acc, std::size_t count) noexcept {
    const auto at = [&](std::size_t w) { return newest + static_cast<std::ptrdiff_t>(w) * step; };
    std::size_t w = 0;
    for (; w + Block <= count; w += Block) oversampled_sums<V, Block>(at(w), step, tap, taps, acc + w);
    if constexpr (Block > 2) {
        if (w + Block / 2 <= count) {
            oversampled_sums<V, Block / 2>(at(w), step, tap, taps, acc + w);
            w += Block / 2;
        }
    }
    for (; w < count; ++w) oversampled_sums<V, 1>(at(w), step, tap, taps, acc + w);
}

}  // namespace orrin::fx
