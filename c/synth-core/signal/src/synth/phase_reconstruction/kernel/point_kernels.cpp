/*
 * Chooses the table of point kernels for a mode. The processor's features are turned into a mode
 * once, and point_kernels caps the requested mode by that result before indexing the tables.
 */
#include "orrin/synth/phase_reconstruction/kernel/mode.hpp"
#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <algorithm>

namespace orrin::synth {

std::uint8_t point_kernel_mode() noexcept {
    static const std::uint8_t mode = point_kernel_mode(cpu_features());
    return mode;
}

namespace phase_kernels {

// clang-format off
const PointKernels kPortableKernels{interpolate_portable, sine_portable, halfband_portable, halfband_portable,
                                    final_lanes_portable};
const PointKernels kAvxKernels{interpolate_avx, sine_avx, halfband_avx, halfband_avx, final_lanes_avx};
// Stage 3 (four outputs) has one AVX form for both vector modes.
const PointKernels kAvx512Kernels{interpolate_avx512, sine_avx512, halfband_avx512, halfband_avx,
                                  final_lanes_avx512};
// clang-format on

const PointKernels& point_kernels(std::uint8_t mode) noexcept {
    // The order must follow the mode numbers. A recorded mode 2 on a machine of mode 1 gives
    // min(2, 1) = 1, the AVX table, so recorded weights remain usable there.
    static constexpr const PointKernels* kByMode[] = {&kPortableKernels, &kAvxKernels, &kAvx512Kernels};
    static const std::uint8_t machine = point_kernel_mode();
    return *kByMode[std::min(mode, machine)];
}

}  // namespace phase_kernels
}  // namespace orrin::synth
