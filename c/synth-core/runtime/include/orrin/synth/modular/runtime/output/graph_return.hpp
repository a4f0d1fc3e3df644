// The output stage of a voice after its `output` node: the per-sample voice
// gain through a delay matching the return filter, then each channel brought
// back to the host rate by the shared return filter (the half-band law), or
// by the older oversampler return (the legacy law). While both channels stay
// bitwise equal only the left one is filtered. Rendering allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/generator_return/plan.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/modular/runtime/output/legacy/stereo_history.hpp"
#include "orrin/synth/modular/runtime/output/return_decimator.hpp"

namespace orrin::synth {

// The return filter's coefficients in the decimator's order, shared
// read-only by every voice of a program.
using ReturnCoefficients = std::array<double, kReturnCoefficients>;
using ReturnResource = std::shared_ptr<const ReturnCoefficients>;

ReturnResource make_return_resource(const GeneratorReturnPlan& plan);

// Oversampled samples the return filter holds back at `quality`: none at
// x1; the last non-zero final tap at x2; at x4 twice that plus the first
// stage's reach (24 + 2 × its last non-zero tap among the first 12, 23 when
// all are zero).
std::uint64_t return_tail_samples(const ReturnCoefficients& coefficients, RenderQuality quality) noexcept;

struct ReturnChannel {
    ReturnResource resource;
    ReturnDecimator history;
    RenderQuality quality = RenderQuality::X1;
};

class GraphReturn {
public:
    // `gain_delay_len`: the voice storage plan's gain delay, in oversampled
    // samples. A missing resource stops the process.
    static GraphReturn build(RenderQuality quality, const ReturnResource& resource, std::uint64_t gain_delay_len);
    // The legacy law: no gain delay and no tail; the gain is applied after filtering.
    static GraphReturn build_legacy(RenderQuality quality, LegacyReturnLayout layout);

    // One host frame from `factor()` oversampled samples of each channel.
    std::array<float, 2> render_frame(std::span<const float> left, std::span<const float> right, float gain,
                                      float output_gain) noexcept;
    // `frames.size()` host frames, frame f from the oversampled samples
    // [f × factor(), (f + 1) × factor()) with `gains[f]` and
    // `output_gains[f]`: each frame as render_frame gives it.
    void render_frames(std::span<const float> left, std::span<const float> right, std::span<const float> gains,
                       std::span<const float> output_gains, std::span<std::array<float, 2>> frames) noexcept;
    void reset() noexcept;
    // Checkpoint copy from a return of the same law and shape.
    void copy_from(const GraphReturn& other) noexcept;

    std::uint64_t factor() const noexcept { return factor_; }
    std::uint64_t tail_frames() const noexcept { return tail_frames_; }
    // Host frames still to drain since the gain reached zero.
    std::uint64_t tail_remaining() const noexcept { return tail_remaining_; }
    bool mono() const noexcept { return legacy_ ? legacy_->mono() : mono_; }
    bool legacy() const noexcept { return legacy_.has_value(); }

private:
    // One period's gained samples: the gain through its delay, a step per sample.
    void gain_period(std::span<const float> left, std::span<const float> right, float gain, std::span<double> l,
                     std::span<double> r) noexcept;
    // The gain one sample takes: `gain` through the delay, which then holds it.
    float delayed_gain(float gain) noexcept;
    // The tail counter after a frame of gain `gain`.
    void count_tail(float gain) noexcept;
    // The tail counter after frames of `gains`, as count_tail of each in turn.
    void count_tail_run(std::span<const float> gains) noexcept;

    ReturnChannel left_;
    ReturnChannel right_;
    std::vector<float> gain_delay_;
    std::uint64_t gain_delay_position_ = 0;
    std::uint64_t factor_ = 1;
    std::uint64_t tail_frames_ = 0;
    std::uint64_t tail_remaining_ = 0;
    bool mono_ = true;
    std::optional<LegacyStereoHistory> legacy_;  // present for the legacy law
};

}  // namespace orrin::synth
