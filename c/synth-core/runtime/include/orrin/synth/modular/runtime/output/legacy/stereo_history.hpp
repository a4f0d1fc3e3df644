// The older return law of a voice: each channel's oversampled samples come
// back to the host rate through the effects' decimating oversampler, and the
// gain is applied after filtering. While both channels stay bitwise equal
// only the left oversampler runs. Rendering allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "orrin/filter/oversample/engine.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

// What the voice storage plan's legacy output layout passes to the two
// oversamplers.
struct LegacyReturnLayout {
    std::size_t tap_count = filter::kKaiserLowpassTaps;
    float setting = 0.0f;
};

class LegacyStereoHistory {
public:
    // Factor 1, 2 or 4 for the quality; linked (mono) until the channels differ.
    static LegacyStereoHistory build(RenderQuality quality, LegacyReturnLayout layout);

    // One host frame from `factor()` samples of each channel, times `gain`.
    std::array<float, 2> render_frame(std::span<const float> left, std::span<const float> right, float gain) noexcept;
    void reset() noexcept;
    // Checkpoint copy from a history built with the same quality and layout.
    void copy_from(const LegacyStereoHistory& other) noexcept;

    std::size_t factor() const noexcept { return factor_; }
    bool mono() const noexcept { return mono_; }

private:
    LegacyStereoHistory(filter::Oversampler left, filter::Oversampler right, std::size_t factor) noexcept
        : left_(std::move(left)), right_(std::move(right)), factor_(factor) {}

    filter::Oversampler left_;
    filter::Oversampler right_;
    std::size_t factor_ = 1;
    bool mono_ = true;
};

}  // namespace orrin::synth
