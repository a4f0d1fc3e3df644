#include "orrin/synth/modular/storage/derived.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/storage/planned.hpp"

namespace orrin::synth::storage {
namespace {

double wrapped(double phase) noexcept { return phase - std::floor(phase); }

}  // namespace

std::vector<std::vector<PreparedPartial>> spectral_frames(std::span<const std::vector<SpectralPartial>> frames) {
    const std::size_t count = frames.size();
    return mapped<std::vector<PreparedPartial>>(count, [&](std::size_t f) {
        const auto& frame = frames[f];
        const auto& next = frames[std::min(f + 1, count - 1)];
        check(next.size() >= frame.size(), "spectral frame partial");
        return mapped<PreparedPartial>(frame.size(), [&](std::size_t j) {
            const SpectralPartial& p = frame[j];
            const double phase = wrapped(p.phase);
            const double ahead = wrapped(next[j].phase);
            double step = wrapped(ahead - phase);
            if (step >= 0.5) step -= 1.0;
            const double angle = 2.0 * std::numbers::pi * phase;
            const double level = p.level;
            return PreparedPartial{level * std::cos(angle), level * std::sin(angle), phase, step, p.ratio, p.level,
                                   p.phase};
        });
    });
}

std::vector<MixtureEntry> mixture_entries(std::span<const MixtureSource> sources, double scale) {
    return mapped<MixtureEntry>(sources.size(), [&](std::size_t i) {
        const double here = scale / static_cast<double>(sources[i].frames);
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
