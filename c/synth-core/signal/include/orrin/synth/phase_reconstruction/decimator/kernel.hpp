// The phase return cascade: four halfband stages (32 -> 16 -> 8 -> 4 -> 2) and
// a final 129-tap return (2 -> 1). The states are plain rings, generic over the
// value type: double for the point form, RoundedInterval for the enclosure form
// (decimator/bounds/target.hpp). Nothing here allocates, locks or waits.
#pragma once

#include "orrin/synth/phase_reconstruction/decimator/laws.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orrin::synth {

// Even values are stored twice in a row (slot p and p + 64 equal), so any 32
// consecutive entries read as one contiguous run; odd values wait 16 pairs as
// centres.
template <class T>
struct HalfbandStage {
    std::array<T, 128> even{};
    std::array<T, 32> odd{};
    std::uint32_t position = 0;  // 0..63, the last written pair
};

// 256 values stored twice in a row.
template <class T>
struct FinalReturnRing {
    std::array<T, 512> ring{};
    std::uint32_t position = 0;  // 0..255, the last written value
};

// All zeros when new or reset.
template <class T>
struct DecimatorState {
    std::array<HalfbandStage<T>, 4> stages{};
    FinalReturnRing<T> final_ring{};
};

enum class PhaseReturnStage : std::uint8_t {
    Input = 0,
    Halfband1 = 1,
    Halfband2 = 2,
    Halfband3 = 3,
    Halfband4 = 4,
    FinalReturn = 5,
};

// "Halfband3".
std::string_view debug_name(PhaseReturnStage stage) noexcept;

// The first non-finite value: the stage whose input (Input) or output holds it
// and its index among that stage's values.
class PhaseReturnFailure {
public:
    constexpr PhaseReturnFailure() noexcept = default;
    constexpr PhaseReturnFailure(PhaseReturnStage kind, std::uint64_t lane) noexcept : kind_(kind), lane_(lane) {}

    // The stage.
    constexpr PhaseReturnStage kind() const noexcept { return kind_; }
    constexpr std::uint64_t lane() const noexcept { return lane_; }
    // "PhaseReturnFailure { stage: Halfband3, lane: 2 }".
    std::string message() const;

    friend constexpr bool operator==(const PhaseReturnFailure&, const PhaseReturnFailure&) = default;

private:
    PhaseReturnStage kind_ = PhaseReturnStage::Input;
    std::uint64_t lane_ = 0;
};

// One output of a point halfband stage: `even` holds the 32 even values ending
// with output j's pair at even[j .. j + 31], `centres[j]` its centre.
double halfband_output(const double* even, const double* centres, const DecimatorLaw& law, std::size_t j) noexcept;

// The final return over the newest 129 values (w[128] the newest).
double final_return_output(std::uint8_t mode, const std::array<double, 65>& h, const double* w) noexcept;

// 32 values in, one out. Non-finite values are stored as 0.0; never fails.
double integrate_segment(DecimatorState<double>& state, const DecimatorLaw& law,
                         const std::array<double, 32>& values) noexcept;

// The same cascade, reporting the first non-finite input or stage output. It
// writes `state` as it goes: callers that must keep their state on failure run
// it on a copy or undo (see decimator/step.hpp).
std::expected<double, PhaseReturnFailure> integrate_segment_checked(DecimatorState<double>& state,
                                                                    const DecimatorLaw& law,
                                                                    const std::array<double, 32>& values) noexcept;

}  // namespace orrin::synth
