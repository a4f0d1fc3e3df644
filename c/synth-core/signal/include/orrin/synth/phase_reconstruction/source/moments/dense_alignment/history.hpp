// The dense alignment of the moment sources: the 32 prefiltered values and
// enclosures of one output sample, checked and delayed by 28 dense intervals
// before the phase return cascade. The history is returned new, never
// changed in place.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

inline constexpr std::size_t kAlignmentDelay = 28;

struct AlignmentHistory {
    std::array<dsp::RoundedInterval, kAlignmentDelay> enclosures{};
    std::array<double, kAlignmentDelay> values{};
    friend bool operator==(const AlignmentHistory&, const AlignmentHistory&) = default;
};

struct AlignedBlock {
    std::array<dsp::RoundedInterval, kBlockCells> enclosures{};
    std::array<double, kBlockCells> values{};
    AlignmentHistory history;
};

class AlignmentFailure {
public:
    enum class Kind : std::uint8_t { NonfiniteValue = 0, NonfiniteEnclosure = 1 };

    constexpr AlignmentFailure() noexcept = default;
    constexpr AlignmentFailure(Kind kind, PhaseReturnFailure failure) noexcept : kind_(kind), failure_(failure) {}

    constexpr Kind kind() const noexcept { return kind_; }
    // Stage Input, the first failing index.
    constexpr const PhaseReturnFailure& failure() const noexcept { return failure_; }
    // "NonfiniteValue: PhaseReturnFailure { stage: Input, lane: 30 }".
    std::string message() const;

    friend constexpr bool operator==(const AlignmentFailure&, const AlignmentFailure&) = default;

private:
    Kind kind_ = Kind::NonfiniteValue;
    PhaseReturnFailure failure_;
};

// Values are checked before enclosures.
std::expected<AlignedBlock, AlignmentFailure> align_dense_block(
    const AlignmentHistory& history, std::span<const double, kBlockCells> values,
    std::span<const dsp::RoundedInterval, kBlockCells> enclosures) noexcept;

}  // namespace orrin::synth
