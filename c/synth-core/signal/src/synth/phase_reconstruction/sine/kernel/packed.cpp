/*
 * Tabulates one sine period as 1024 cubic pieces and evaluates them at phases counted in turns, so
 * 1.0 is a full period. The block readers share the same cell layout of four coefficients, lowest
 * power first; one is fixed to the portable loop and the other picks its kernel by mode.
 */
#include "orrin/synth/phase_reconstruction/sine/kernel/packed.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/phase_reconstruction/kernel/mode.hpp"
#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

SineTable build_sine_table() noexcept {
    SineTable table;
    const auto y = [](std::ptrdiff_t k) {
        // The double modulo wraps neighbours on both sides: k = -1 reads cell 1023 and k = 1024
        // reads cell 0.
        const double cell = static_cast<double>((k % 1024 + 1024) % 1024);
        return math::sin((cell * 0.0009765625) * 6.283185307179586);
    };
    for (std::ptrdiff_t i = 0; i < 1024; ++i) {
        const double ym = y(i - 1);
        const double y0 = y(i);
        const double y1 = y(i + 1);
        const double y2 = y(i + 2);
        double* c = table.cells.data() + 4 * i;
        c[0] = y0;
        // The cubic runs through all four samples at t = -1, 0, 1 and 2, so at t = 1 it meets the
        // next cell's start.
        c[1] = ((ym / -3.0) + y1 - y0 * 0.5) - y2 / 6.0;
        c[2] = (ym + y1) * 0.5 - y0;
        c[3] = (y0 - y1) * 0.5 + (y2 - ym) / 6.0;
    }
    table.mode = point_kernel_mode();
    return table;
}

namespace {

double read_cells(const double* cells, double phase) noexcept {
    // Must come first, because converting a NaN to an index below would be undefined.
    if (!std::isfinite(phase)) {
        return 0.0;
    }
    // A phase of -0.25 becomes 0.75 of a turn, hence u = 768.
    double u = (phase - std::floor(phase)) * 1024.0;
    // Rounding can lift the top of the period to 1024 (a tiny negative phase).
    if (!(u >= 0.0 && u < 1024.0)) {
        u = 0.0;
    }
    const auto cell = static_cast<std::size_t>(u);
    const double t = u - static_cast<double>(cell);
    const double* c = cells + 4 * cell;
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
}

}  // namespace

double SineTable::read(double phase) const noexcept { return read_cells(cells.data(), phase); }

void phase_kernels::sine_portable(const double* cells, const double* phases, double* out) noexcept {
    for (std::size_t k = 0; k < 32; ++k) {
        out[k] = read_cells(cells, phases[k]);
    }
}

void read_sine_block(std::array<double, 32>& out, const SineTable& table,
                     const std::array<double, 32>& phases) noexcept {
    phase_kernels::sine_portable(table.cells.data(), phases.data(), out.data());
}

void run_integration_kernel(std::array<double, 32>& out, std::uint8_t mode, const SineTable& table,
                            const std::array<double, 32>& phases) noexcept {
    phase_kernels::point_kernels(mode).sine(table.cells.data(), phases.data(), out.data());
}

}  // namespace orrin::synth
