// The decimator step of a moment source: the point and the enclosure cascades
// advance in lockstep, and both stored states change only when both succeed.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"

#include <array>
#include <expected>
#include <string>

namespace orrin::synth {

struct DecimatorStepOutput {
    double value = 0.0;
    dsp::RoundedInterval enclosure;
};

// Which cascade refused: the point values or their enclosures.
enum class DecimatorStepPath : std::uint8_t { Value = 0, Bound = 1 };

class DecimatorStepFailure {
public:
    constexpr DecimatorStepFailure() noexcept = default;
    constexpr DecimatorStepFailure(DecimatorStepPath kind, PhaseReturnFailure failure) noexcept
        : kind_(kind), failure_(failure) {}

    // The cascade that refused.
    constexpr DecimatorStepPath kind() const noexcept { return kind_; }
    constexpr const PhaseReturnFailure& failure() const noexcept { return failure_; }
    // "Bound: PhaseReturnFailure { stage: Input, lane: 9 }".
    std::string message() const;

    friend constexpr bool operator==(const DecimatorStepFailure&, const DecimatorStepFailure&) = default;

private:
    DecimatorStepPath kind_ = DecimatorStepPath::Value;
    PhaseReturnFailure failure_;
};

// Runs integrate_segment_checked, then Decimator::advance. On any failure both
// states are left exactly as they were: the slots a call overwrites are saved
// first and put back (a few dozen entries instead of copying both states).
std::expected<DecimatorStepOutput, DecimatorStepFailure> decimator_step(
    DecimatorState<double>& point, DecimatorState<dsp::RoundedInterval>& bound, const DecimatorLaw& law,
    const std::array<double, 32>& values, const std::array<dsp::RoundedInterval, 32>& enclosures) noexcept;

}  // namespace orrin::synth
