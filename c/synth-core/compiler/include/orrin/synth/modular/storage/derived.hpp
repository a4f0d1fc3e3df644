// Tables whose elements are computed from their source by a fixed rule at
// preparation time: wavetable mixture plans, sample channel gathers and the
// fixed-size conversions between precisions. Prepared spectral frames are
// built by prepare_spectrum_frames (spectrum/prepared_spectrum.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth::storage {

struct MixtureSource {
    std::uint64_t frames = 0;
    double weight = 0.0;
};

struct MixtureEntry {
    std::uint64_t frames = 0;
    double start = 0.0;
    double width = 0.0;
    double weight = 0.0;
    friend bool operator==(const MixtureEntry&, const MixtureEntry&) = default;
};

// One entry per wavetable source of a mixture at scale `scale`.
std::vector<MixtureEntry> mixture_entries(std::span<const MixtureSource> sources, double scale);

// One channel of interleaved words: the first, or the second (a mono source
// gives its only channel for both).
std::vector<std::uint32_t> sample_channel(std::span<const std::uint32_t> interleaved, std::size_t channels,
                                          std::size_t channel, std::size_t frames);

// [x, x] per value; NaN becomes the whole line.
template <std::size_t N>
std::array<dsp::RoundedInterval, N> point_intervals(const std::array<double, N>& values) noexcept {
    std::array<dsp::RoundedInterval, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = dsp::RoundedInterval::point(values[i]);
    return out;
}

std::array<double, 24> widened(const std::array<float, 24>& values) noexcept;
// Non-finite values become 0; others clamp to the binary32 range before narrowing.
std::array<float, 10> saturated(const std::array<double, 10>& values) noexcept;
// Non-finite values become 0; others clamp to +/-1000000.
std::array<float, 3> rate_controls(const std::array<float, 3>& values) noexcept;
// Integer coefficients over 5040 (7!).
std::array<std::array<double, 8>, 8> coefficients_over_5040(
    const std::array<std::array<std::int64_t, 8>, 8>& values) noexcept;

}  // namespace orrin::synth::storage
