// The packed sine table of the oscillator path: 1024 cubic cells over one
// period, read 32 phases at a time. All kernel modes give the portable read's
// bits.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

struct SineTable {
    static constexpr std::size_t kCells = 1024;
    // c0, c1, c2, c3 of each cell in the cell's local fraction, cell after cell.
    std::array<double, kCells * 4> cells{};
    std::uint8_t mode = 0;  // point kernel mode (kernel/mode.hpp)

    // One read: a non-finite phase gives 0; a phase that scales to the top of
    // the period (1024 after rounding) reads cell 0 at offset 0.
    double read(double phase) const noexcept;
};

SineTable build_sine_table() noexcept;

// The portable 32-value read.
void read_sine_block(std::array<double, 32>& out, const SineTable& table,
                     const std::array<double, 32>& phases) noexcept;

// The 32-value read in kernel mode `mode` (the table's own mode, or a lower one).
void run_integration_kernel(std::array<double, 32>& out, std::uint8_t mode, const SineTable& table,
                            const std::array<double, 32>& phases) noexcept;

}  // namespace orrin::synth
