#include "orrin/synth/phase_reconstruction/sine/kernel/packed.hpp"

#include "orrin/base/cpu/features.hpp"
#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

std::uint8_t sine_kernel_mode() noexcept {
    const CpuFeatures f = cpu_features();
    if (f.avx2 && f.avx512f) {
        return 2;
    }
    return f.avx ? 1 : 0;
}

SineTable build_sine_table() noexcept {
    SineTable table;
    const auto y = [](std::ptrdiff_t k) {
        const double cell = static_cast<double>((k % 1024 + 1024) % 1024);
        return std::sin((cell * 0.0009765625) * 6.283185307179586);
    };
    for (std::ptrdiff_t i = 0; i < 1024; ++i) {
        const double ym = y(i - 1);
        const double y0 = y(i);
        const double y1 = y(i + 1);
        const double y2 = y(i + 2);
        double* c = table.cells.data() + 4 * i;
        c[0] = y0;
        c[1] = ((ym / -3.0) + y1 - y0 * 0.5) - y2 / 6.0;
        c[2] = (ym + y1) * 0.5 - y0;
        c[3] = (y0 - y1) * 0.5 + (y2 - ym) / 6.0;
    }
    table.mode = sine_kernel_mode();
    return table;
}

double SineTable::read(double phase) const noexcept {
    if (!std::isfinite(phase)) {
        return 0.0;
    }
    double u = (phase - std::floor(phase)) * 1024.0;
    // Rounding can lift the top of the period to 1024 (a tiny negative phase).
    if (!(u >= 0.0 && u < 1024.0)) {
        u = 0.0;
    }
    const auto cell = static_cast<std::size_t>(u);
    const double t = u - static_cast<double>(cell);
    const double* c = cells.data() + 4 * cell;
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
}

void read_sine_block(std::array<double, 32>& out, const SineTable& table,
                     const std::array<double, 32>& phases) noexcept {
    for (std::size_t k = 0; k < 32; ++k) {
        out[k] = table.read(phases[k]);
    }
}

void run_integration_kernel(std::array<double, 32>& out, std::uint8_t mode, const SineTable& table,
                            const std::array<double, 32>& phases) noexcept {
    static const std::uint8_t machine = sine_kernel_mode();
    mode = std::min(mode, machine);
    if (mode == 2) {
        phase_kernels::sine_avx512(table.cells.data(), phases.data(), out.data());
    } else if (mode == 1) {
        phase_kernels::sine_avx(table.cells.data(), phases.data(), out.data());
    } else {
        read_sine_block(out, table, phases);
    }
}

}  // namespace orrin::synth
