/*
 * Computes derived tables and control arrays as new storage: mixture entries, single channels cut
 * from interleaved samples, and fixed-size arrays that are widened, limited or scaled. The
 * functions are independent of one another and keep no state.
 */
#include "orrin/synth/modular/storage/derived.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/storage/planned.hpp"

namespace orrin::synth::storage {
std::vector<MixtureEntry> mixture_entries(std::span<const MixtureSource> sources, double scale) {
    return mapped<MixtureEntry>(sources.size(), [&](std::size_t i) {
        const double here = scale / static_cast<double>(sources[i].frames);
        // An entry holds a start and the change that leads from it to its own scale/frames. The
        // first has no predecessor, so it starts at half its own value. With scale 1024 and frames
        // 256 then 512, the pairs are (2, 2) and (4, -2).
        if (i == 0) {
            const double start = 0.5 * here;
            return MixtureEntry{sources[0].frames, start, here - start, sources[0].weight};
        }
        const double before = scale / static_cast<double>(sources[i - 1].frames);
        return MixtureEntry{sources[i].frames, before, here - before, sources[i].weight};
    });
}

std::vector<std::uint32_t> sample_channel(std::span<const std::uint32_t> interleaved, std::size_t channels,
                                          std::size_t channel, std::size_t frames) {
    // Only the second channel of stereo starts at 1, so asking mono for channel 1 yields its
    // single channel. Stereo frame 3 on channel 1 reads index 1 + 3 * 2 = 7.
    const std::size_t first = channel == 1 && channels == 2 ? 1 : 0;
    return mapped<std::uint32_t>(frames, [&](std::size_t i) {
        const std::size_t at = first + i * channels;
        check(at < interleaved.size(), "sample channel gather past its source");
        return interleaved[at];
    });
}

std::array<double, 24> widened(const std::array<float, 24>& values) noexcept {
    std::array<double, 24> out{};
    std::copy(values.begin(), values.end(), out.begin());
    return out;
}

std::array<float, 10> saturated(const std::array<double, 10>& values) noexcept {
    constexpr double kLargest = std::numeric_limits<float>::max();
    std::array<float, 10> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The clamp must precede the cast, because narrowing a double beyond float's range is
        // undefined. 1e300 becomes the largest float, but infinity becomes 0.
        out[i] = std::isfinite(values[i]) ? static_cast<float>(std::clamp(values[i], -kLargest, kLargest)) : 0.0f;
    }
    return out;
}

std::array<float, 3> rate_controls(const std::array<float, 3>& values) noexcept {
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = std::isfinite(values[i]) ? std::clamp(values[i], -1000000.0f, 1000000.0f) : 0.0f;
    }
    return out;
}

std::array<std::array<double, 8>, 8> coefficients_over_5040(
    const std::array<std::array<std::int64_t, 8>, 8>& values) noexcept {
    std::array<std::array<double, 8>, 8> out{};
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t c = 0; c < 8; ++c) out[r][c] = static_cast<double>(values[r][c]) / 5040.0;
    }
    return out;
}

}  // namespace orrin::synth::storage
