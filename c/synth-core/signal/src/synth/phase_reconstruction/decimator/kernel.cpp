/*
 * Turns 32 point values into one output by four halfband stages and a final symmetric sum, keeping
 * history in the state's rings between calls. Every stage pushes its inputs first, then computes
 * its outputs from the even window and the odd centres. The checked and unchecked entry points
 * share one cascade template, and the law's mode picks the kernel table. Both replace non-finite
 * values with zero before they reach a ring.
 */
#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"

#include "synth/phase_reconstruction/decimator/rings.hpp"
#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace orrin::synth {

using namespace decimator_detail;

std::string_view debug_name(PhaseReturnStage stage) noexcept {
    switch (stage) {
        case PhaseReturnStage::Input: return "Input";
        case PhaseReturnStage::Halfband1: return "Halfband1";
        case PhaseReturnStage::Halfband2: return "Halfband2";
        case PhaseReturnStage::Halfband3: return "Halfband3";
        case PhaseReturnStage::Halfband4: return "Halfband4";
        case PhaseReturnStage::FinalReturn: return "FinalReturn";
    }
    // Reached only for a value that matches no enumerator.
    return "Input";
}

// Doubled braces print as single ones, for example "PhaseReturnFailure { stage: Halfband2, lane: 3
// }".
std::string PhaseReturnFailure::message() const {
    return fmt::format("PhaseReturnFailure {{ stage: {}, lane: {} }}", debug_name(kind_), lane_);
}

namespace {

// Output j is half its centre plus 16 mirrored pairs, where e[k] and e[31 - k] share the tap c[k].
double halfband_point(const double* even, const double* centres, const double* c, std::size_t j) noexcept {
    const double* e = even + j;
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 16; ++k) {
        // Products go to four running sums by k mod 4, which are then added in a fixed order.
        // Floating-point addition is not associative, so another lane count or order can change
        // the last bits.
        lane[k & 3] = lane[k & 3] + c[k] * (e[k] + e[31 - k]);
    }
    const double sum = ((lane[0] + lane[1]) + lane[2]) + lane[3];
    return 0.5 * centres[j] + sum;
}

double final_return_with(const phase_kernels::PointKernels& kernels, const std::array<double, 65>& h,
                         const double* w) noexcept {
    // final_lanes covers only the 64 mirrored pairs; the lone centre tap is added here.
    return h[64] * w[64] + kernels.final_lanes(h.data(), w);
}

}  // namespace

void phase_kernels::halfband_portable(const double* even, const double* centres, const double* c, double* out,
                                      std::size_t n) noexcept {
    for (std::size_t j = 0; j < n; ++j) {
        out[j] = halfband_point(even, centres, c, j);
    }
}

// Needs 129 readable values at w and does not read the centre w[64]. Pair k goes to lane k mod 8,
// so pairs 0, 8, 16 and so on are summed together first.
double phase_kernels::final_lanes_portable(const double* h, const double* w) noexcept {
    double lane[8] = {};
    for (std::size_t k = 0; k < 64; ++k) {
        lane[k & 7] = lane[k & 7] + h[k] * (w[k] + w[128 - k]);
    }
    double sum = lane[0];
    for (std::size_t m = 1; m < 8; ++m) {
        sum = sum + lane[m];
    }
    return sum;
}

double halfband_output(const double* even, const double* centres, const DecimatorLaw& law, std::size_t j) noexcept {
    return halfband_point(even, centres, law.halfband.data(), j);
}

double final_return_output(std::uint8_t mode, const std::array<double, 65>& h, const double* w) noexcept {
    return final_return_with(phase_kernels::point_kernels(mode), h, w);
}

namespace {

// An even value stays in the window of 32 successive outputs, so one stored NaN would spoil them
// all.
double finite_or_zero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

// One halfband stage on 2n inputs, n outputs, with the law's kernels.
void run_stage(HalfbandStage<double>& s, const DecimatorLaw& law, const phase_kernels::PointKernels& kernels,
               const double* in, std::size_t n, double* out) noexcept {
    const std::uint32_t before = s.position;
    for (std::size_t t = 0; t < n; ++t) {
        push_pair(s, finite_or_zero(in[2 * t]), finite_or_zero(in[2 * t + 1]));
    }
    // The odd ring has no mirrored copy, so the centres are copied into a straight run. With
    // before = 10, outputs 0 to 4 read slots 27 to 31 and output 5 wraps to slot 0.
    double centres[16];
    for (std::size_t j = 0; j < n; ++j) {
        centres[j] = s.odd[centre_slot(before, j)];
    }
    // Even values are stored twice, 64 slots apart, so each window is contiguous and needs no
    // wrapping.
    const double* even = s.even.data() + first_window(before);
    // Stage 4 (two outputs) is portable in every mode.
    if (n >= 8) {
        kernels.halfband8(even, centres, law.halfband.data(), out, n);
    } else if (n >= 4) {
        kernels.halfband4(even, centres, law.halfband.data(), out, n);
    } else {
        phase_kernels::halfband_portable(even, centres, law.halfband.data(), out, n);
    }
}

std::size_t first_nonfinite(const double* v, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return i;
        }
    }
    return n;
}

// The cascade; with `checked` the first non-finite input or output stops it.
template <bool checked>
std::expected<double, PhaseReturnFailure> cascade(DecimatorState<double>& state, const DecimatorLaw& law,
                                                  const std::array<double, 32>& values) noexcept {
    const phase_kernels::PointKernels& kernels = phase_kernels::point_kernels(law.mode);
    if constexpr (checked) {
        // The inputs are tested before any push, so this failure leaves the state unchanged. The
        // later failures return with the rings already advanced.
        if (const std::size_t i = first_nonfinite(values.data(), 32); i < 32) {
            return std::unexpected(PhaseReturnFailure{PhaseReturnStage::Input, i});
        }
    }
    double a[16];
    double b[16];
    const double* in = values.data();
    double* out = a;
    for (std::size_t stage = 0; stage < 4; ++stage) {
        const std::size_t n = kStageOutputs[stage];
        run_stage(state.stages[stage], law, kernels, in, n, out);
        if constexpr (checked) {
            if (const std::size_t i = first_nonfinite(out, n); i < n) {
                return std::unexpected(PhaseReturnFailure{static_cast<PhaseReturnStage>(stage + 1), i});
            }
        }
        in = out;
        // Outputs alternate between the buffers, a, b, a, b, so the last two values are read from
        // b.
        out = out == a ? b : a;
    }
    FinalReturnRing<double>& ring = state.final_ring;
    push_final(ring, finite_or_zero(in[0]));
    push_final(ring, finite_or_zero(in[1]));
    const double y = final_return_with(kernels, law.final_return, final_window(ring));
    if constexpr (checked) {
        if (!std::isfinite(y)) {
            return std::unexpected(PhaseReturnFailure{PhaseReturnStage::FinalReturn, 0});
        }
    }
    return y;
}

}  // namespace

double integrate_segment(DecimatorState<double>& state, const DecimatorLaw& law,
                         const std::array<double, 32>& values) noexcept {
    // The dereference needs no test, because every error return in the cascade is compiled only
    // when checked is true.
    return *cascade<false>(state, law, values);
}

std::expected<double, PhaseReturnFailure> integrate_segment_checked(DecimatorState<double>& state,
                                                                    const DecimatorLaw& law,
                                                                    const std::array<double, 32>& values) noexcept {
    return cascade<true>(state, law, values);
}

}  // namespace orrin::synth
