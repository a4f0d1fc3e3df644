// The periodic tables of a wavetable's frames, indexed by frame number. A
// frame index outside the grid is a broken invariant and stops the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orrin/dsp/periodic/entry/table.hpp"

namespace orrin::dsp {

class HarmonicCertificate;

class FrameGrid {
public:
    FrameGrid() = default;
    explicit FrameGrid(std::vector<PeriodicTable> frames) : frames_(std::move(frames)) {}

    std::size_t size() const noexcept { return frames_.size(); }
    const PeriodicTable& frame(std::size_t index) const noexcept;

    // The frame's range over [lo, hi], or (default_lower, default_upper) when absent.
    ValueRange range_or(std::size_t index, double lo, double hi, double default_lower,
                        double default_upper) const noexcept;
    ValueRange cycle_range(std::size_t index) const noexcept;
    // Harmonic certificate of the frame with `harmonics` harmonics (see periodic/harmonic/certificate).
    std::optional<HarmonicCertificate> certificate(std::size_t index, std::uint64_t harmonics) const;

private:
    std::vector<PeriodicTable> frames_;
};

}  // namespace orrin::dsp
