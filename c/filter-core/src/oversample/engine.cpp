/*
 * Changes sample rates by factors of two with FIR filters whose histories live in power-of-two
 * rings, so index masks do the wrapping. Interpolation and decimation keep separate rings and
 * positions, and these carry over between calls, which lets a stream be fed in blocks of whole
 * pairs. Oversampler reduces one frame to one sample through a half-band stage, a longer FIR, both
 * or neither.
 */
#include "orrin/filter/oversample/engine.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::filter {

// The half-band filter splits into two phases. Even outputs use the stored taps, doubled to make
// up for the level lost by inserting zeros between inputs. Odd outputs meet only the centre tap, 2
// * 0.5 = 1, so they are plain copies of the input 11 samples back.
void halfband_interpolate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                          std::span<float> output) noexcept {
    const std::size_t count = std::min(input.size(), output.size() / 2);
    for (std::size_t n = 0; n < count; ++n) {
        // The position moves first, so p is the newest sample. Unsigned wrap-around keeps the
        // masked reads valid: p = 3, k = 5 reads slot 30.
        const std::size_t p = (state.interpolation_position + 1u) & 31;
        state.interpolation_position = static_cast<std::uint8_t>(p);
        state.interpolation[p] = input[n];
        float sum = 0.0f;
        for (std::size_t k = 0; k < kHalfbandTaps; ++k) sum += taps[k] * state.interpolation[(p - k) & 31];
        output[2 * n] = 2.0f * sum;
        output[2 * n + 1] = state.interpolation[(p - 11) & 31];
    }
}

// Expects decimation_position to be at the newest sample already. The stored taps sit at even
// delays and the centre tap, 0.5, at delay 23; the other odd delays have zero taps and are
// skipped.
float halfband_decimate_one(const HalfbandState& state, const HalfbandTaps& taps) noexcept {
    const std::size_t m = state.decimation_position;
    float y = 0.5f * state.decimation[(m - 23) & 63];
    for (std::size_t i = 0; i < kHalfbandTaps; ++i) y += taps[i] * state.decimation[(m - 2 * i) & 63];
    return y;
}

void halfband_decimate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                       std::span<float> output) noexcept {
    const std::size_t pairs = std::min(output.size(), input.size() / 2);
    for (std::size_t n = 0; n < pairs; ++n) {
        const std::size_t m = state.decimation_position;
        state.decimation[(m + 1) & 63] = input[2 * n];
        state.decimation[(m + 2) & 63] = input[2 * n + 1];
        // Must be stored before the call below, which takes it as the newest sample. From 62, the
        // pair lands in slots 63 and 0 and the position becomes 0.
        state.decimation_position = static_cast<std::uint8_t>((m + 2) & 63);
        output[n] = halfband_decimate_one(state, taps);
    }
}

void fir_decimate(FirStage& stage, std::span<const float> input, std::span<float> output) noexcept {
    // With more taps than slots, the masked index would come round and weight the same samples
    // twice.
    check(stage.taps.size() <= stage.ring.size(), "FIR taps exceed the ring");
    const std::size_t pairs = std::min(output.size(), input.size() / 2);
    for (std::size_t n = 0; n < pairs; ++n) {
        const std::size_t p = stage.position;
        stage.ring[(p + 1) & 127] = input[2 * n];
        stage.ring[(p + 2) & 127] = input[2 * n + 1];
        const std::size_t newest = (p + 2) & 127;
        stage.position = static_cast<std::uint8_t>(newest);
        float y = 0.0f;
        // Runs once per input pair, since the output between would be discarded anyway.
        for (std::size_t j = 0; j < stage.taps.size(); ++j) y += stage.ring[(newest - j) & 127] * stage.taps[j];
        output[n] = y;
    }
}

Oversampler::Oversampler(std::uint8_t mode, std::size_t tap_count, float /*unused_setting*/)
    : halfband_taps_(kaiser_fir_beta8()), mode_(mode) {
    check(tap_count <= final_.ring.size(), "FIR taps exceed the ring");
    final_.taps = kaiser_lowpass_taps(tap_count);
}

// Call once per base-rate sample, in order, as the filters remember earlier frames. A factor of 1
// leaves that history untouched; the longest path takes four samples to two, then two to one.
float Oversampler::downsample(std::span<const float> frame) noexcept {
    const std::size_t f = factor();
    check(frame.size() >= f, "oversampled frame length");
    if (f == 1) return frame[0];
    float out = 0.0f;
    if (f == 2) {
        fir_decimate(final_, frame.first(2), std::span<float>(&out, 1));
        return out;
    }
    std::array<float, 2> half{};
    halfband_decimate(halfband_, halfband_taps_, frame.first(4), half);
    fir_decimate(final_, half, std::span<float>(&out, 1));
    return out;
}

void Oversampler::clear_state() noexcept {
    final_.ring.fill(0.0f);
    final_.position = 0;
    halfband_ = HalfbandState{};
}

// A mode mismatch returns false before anything in the target changes. Taps are copied into the
// target's existing storage, hence the equal-length check, and nothing is allocated.
bool oversampler_copy_state(Oversampler& target, const Oversampler& source) noexcept {
    if (target.mode_ != source.mode_) return false;
    check(target.final_.taps.size() == source.final_.taps.size(), "slice length mismatch");
    target.halfband_taps_ = source.halfband_taps_;
    target.halfband_ = source.halfband_;
    std::copy(source.final_.taps.begin(), source.final_.taps.end(), target.final_.taps.begin());
    target.final_.ring = source.final_.ring;
    target.final_.position = source.final_.position;
    return true;
}

QuadOversampler::QuadOversampler() : halfband_taps_(kaiser_fir_beta8()) {
    final_.taps = kaiser_lowpass_taps(kKaiserLowpassTaps);
}

void QuadOversampler::clear_state() noexcept {
    final_.ring.fill(0.0f);
    final_.position = 0;
    stage_one_ = HalfbandState{};
    stage_two_ = HalfbandState{};
}

namespace {

template <std::size_t N>
bool all_zero(const std::array<float, N>& ring) noexcept {
    return std::all_of(ring.begin(), ring.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

// The filters are finite weighted sums of these rings, so once they hold only zeros, zero input
// gives zero output. A single non-zero sample keeps this false until it is overwritten or cleared.
bool QuadOversampler::silent() const noexcept {
    // Stage one's decimation ring is never written.
    return all_zero(final_.ring) && all_zero(stage_one_.interpolation) && all_zero(stage_two_.decimation) &&
           all_zero(stage_two_.interpolation);
}

}  // namespace orrin::filter
