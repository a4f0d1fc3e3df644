// A stereo delay line that lines a signal of one latency up with a later
// target latency. Its history is allocated once, zero-filled, when the line
// is built; process() never allocates, locks or waits.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/dsp/delay/fractional.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/latency/plan.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const StereoSample&, const StereoSample&) = default;
};

class LatencyDelay {
public:
    // Plans the delay from `own` to `target`, reserves its history (bytes, one
    // allocation) from the budget when one is given, and builds the line.
    static Result<LatencyDelay, SynthesisStorageError> create(const dsp::SynthesisBudget* budget, float own,
                                                              float target);
    // Builds the line of a plan whose history the caller has already reserved
    // (or chose not to account). A history the system cannot allocate is
    // refused as unaddressable.
    static Result<LatencyDelay, SynthesisStorageError> from_plan(const LatencyPlan& plan,
                                                                 std::optional<dsp::SynthesisReservation> reservation);

    StereoSample process(float left, float right) noexcept;

    LatencyMode mode() const noexcept { return mode_; }
    std::uint64_t capacity() const noexcept { return capacity_; }
    // Delay of the first filter tap; 0 unless fractional.
    std::uint64_t fir_offset() const noexcept { return fir_offset_; }
    // Stored pairs that are not both zero: while it is 0 the line holds no sound.
    std::uint64_t non_silent() const noexcept { return non_silent_; }
    float own_latency() const noexcept { return own_; }
    float delay() const noexcept { return delay_; }
    const std::array<float, dsp::kFractionalDelayTaps>& taps() const noexcept { return taps_; }
    // The storage the history is paid with, when it came from a budget.
    const std::optional<dsp::SynthesisReservation>& reservation() const noexcept { return reservation_; }

private:
    struct FreeHistory {
        void operator()(StereoSample* p) const noexcept { std::free(p); }
    };

    LatencyDelay() = default;

    std::unique_ptr<StereoSample[], FreeHistory> history_;
    std::uint64_t capacity_ = 0;
    std::uint64_t write_ = 0;
    std::uint64_t non_silent_ = 0;
    std::uint64_t fir_offset_ = 0;
    LatencyMode mode_ = LatencyMode::Bypass;
    std::array<float, dsp::kFractionalDelayTaps> taps_{};
    float own_ = 0.0f;
    float delay_ = 0.0f;
    std::optional<dsp::SynthesisReservation> reservation_;
};

}  // namespace orrin::synth
