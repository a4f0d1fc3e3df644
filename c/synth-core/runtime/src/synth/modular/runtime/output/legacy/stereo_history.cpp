/*
 * Decimates an oversampled stereo signal with one Oversampler per channel and applies the gain
 * afterwards. As long as both channels hold the same bits, only the left filter runs and its
 * result serves both. The first difference copies the left state to the right, and both run until
 * reset or a copied mono state.
 */
#include "orrin/synth/modular/runtime/output/legacy/stereo_history.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {

namespace {

std::uint8_t mode_of(RenderQuality quality) noexcept {
    switch (quality) {
        case RenderQuality::X1: return 0;
        case RenderQuality::X2: return 1;
        case RenderQuality::X4: return 2;
    }
    // A value outside the enumerators is treated as mode 0, the same as X1.
    return 0;
}

bool same_bits(std::span<const float> a, std::span<const float> b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
        return orrin::bit_cast<std::uint32_t>(x) == orrin::bit_cast<std::uint32_t>(y);
    });
}

}  // namespace

LegacyStereoHistory LegacyStereoHistory::build(RenderQuality quality, LegacyReturnLayout layout) {
    const std::uint8_t mode = mode_of(quality);
    filter::Oversampler left(mode, layout.tap_count, layout.setting);
    filter::Oversampler right(mode, layout.tap_count, layout.setting);
    // Read before the next line moves left away.
    const std::size_t factor = left.factor();
    return LegacyStereoHistory(std::move(left), std::move(right), factor);
}

std::array<float, 2> LegacyStereoHistory::render_frame(std::span<const float> left, std::span<const float> right,
                                                       float gain) noexcept {
    check(left.size() >= factor_ && right.size() >= factor_, "oversampled frame length");
    // Without oversampling there is nothing to filter, so neither the filter states nor mono_
    // change.
    if (factor_ == 1) return {left[0] * gain, right[0] * gain};
    const auto l = left.first(factor_);
    const auto r = right.first(factor_);
    if (mono_) {
        if (same_bits(l, r)) {
            const float y = left_.downsample(l) * gain;
            return {y, y};
        }
        // The right channel continues from the history the left one built alone.
        check(filter::oversampler_copy_state(right_, left_), "return channels share one factor");
        // The state was copied before either filter takes this frame, so both start it from the
        // same past.
        mono_ = false;
    }
    return {left_.downsample(l) * gain, right_.downsample(r) * gain};
}

void LegacyStereoHistory::reset() noexcept {
    left_.clear_state();
    right_.clear_state();
    // Holds because both states were just cleared and are therefore equal.
    mono_ = true;
}

void LegacyStereoHistory::copy_from(const LegacyStereoHistory& other) noexcept {
    // The factor is compared first, so a mismatch stops the chain before a state is overwritten.
    check(factor_ == other.factor_ && filter::oversampler_copy_state(left_, other.left_) &&
              filter::oversampler_copy_state(right_, other.right_),
          "same program and resources bind return law");
    mono_ = other.mono_;
}

}  // namespace orrin::synth
