// One output sample of the moment prefilter: 32 dense intervals of moment
// values (point prefilter) and moment enclosures (bound prefilter) filtered in
// lockstep against the seven intervals before each. The histories are taken
// by value and returned new, so that a failing step leaves the caller's as
// they were. No allocation, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "orrin/synth/phase_reconstruction/prefilter/filters/kernel.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

inline constexpr std::size_t kPrefilterTaps = 8;
using DenseBlock = std::span<const CellMoments, kBlockCells>;

// The moment values of the last eight dense intervals; `position` is the slot
// the next row goes to.
struct PointHistory {
    std::array<std::array<double, kCellMoments>, kPrefilterTaps> slots{};
    std::uint64_t position = 0;
    friend bool operator==(const PointHistory&, const PointHistory&) = default;
};

struct BoundHistory {
    std::array<std::array<dsp::RoundedInterval, kCellMoments>, kPrefilterTaps> slots{};
    std::uint64_t position = 0;
    friend bool operator==(const BoundHistory&, const BoundHistory&) = default;
};

struct PrefilterOutput {
    std::array<dsp::RoundedInterval, kBlockCells> enclosures{};
    std::array<double, kBlockCells> values{};
    PointHistory points;
    BoundHistory bounds;
};

class PrefilterFailure {
public:
    enum class Kind : std::uint8_t { NonfiniteValue = 0, Bound = 1 };

    constexpr PrefilterFailure() noexcept = default;
    constexpr PrefilterFailure(Kind kind, std::uint64_t interval_index) noexcept
        : kind_(kind), interval_index_(interval_index) {}

    constexpr Kind kind() const noexcept { return kind_; }
    // The first dense interval that failed.
    constexpr std::uint64_t interval_index() const noexcept { return interval_index_; }
    // "Prefilter { interval_index: 9 }" for a bound.
    std::string message() const;

    friend constexpr bool operator==(const PrefilterFailure&, const PrefilterFailure&) = default;

private:
    Kind kind_ = Kind::NonfiniteValue;
    std::uint64_t interval_index_ = 0;
};

// Moment j of dense interval i - delay (delay < 8, i < 32 + delay): from the
// history for i < delay, else from the block.
dsp::RoundedInterval bound_frame_read(const BoundHistory& history, DenseBlock block, std::size_t delay,
                                      std::size_t moment, std::size_t index) noexcept;

struct PrefilterBounds {
    std::array<dsp::RoundedInterval, kBlockCells> enclosures{};
    BoundHistory history;
};

// The bound prefilter alone; the failure is the first dense interval whose
// moments or output are not finite.
std::expected<PrefilterBounds, std::uint64_t> prefilter_bounds(const BoundHistory& history, const PrefilterLaw& law,
                                                               DenseBlock block) noexcept;

std::expected<PrefilterOutput, PrefilterFailure> prefilter_step(const PrefilterLaw& law, const PointHistory& points,
                                                                DenseBlock block, const BoundHistory& bounds) noexcept;

}  // namespace orrin::synth
