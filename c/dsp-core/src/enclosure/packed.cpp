/*
 * Runs array loops over intervals through a table of kernels that matches the processor, with
 * scalar versions as the fallback. The public functions check lengths and pass raw pointers to the
 * chosen table, since the scalar kernels check no lengths themselves; the two accumulating ones
 * return early on a zero factor. packed_kernels fixes the table once per process, and a non-finite
 * factor or tolerance, or packed = 0, leads to the scalar one.
 */
#include "orrin/dsp/enclosure/packed.hpp"

#include "enclosure/packed/kernels.hpp"
#include "orrin/base/assert.hpp"

#include <cmath>

namespace orrin::dsp {

namespace packed_detail {

void scaled_scalar(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                   double x_upper) noexcept {
    const RoundedInterval x{x_lower, x_upper};
    for (std::size_t i = 0; i < n; ++i) {
        // Skipping keeps acc[i] bit for bit, where adding a zero product could widen it.
        if (c[i].is_exactly_zero()) {
            continue;
        }
        const RoundedInterval product = interval_mul(x, c[i]);
        acc[i] = acc[i].is_exactly_zero() ? product : interval_add(acc[i], product);
    }
}

void symmetric_scalar(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                      double h) noexcept {
    const bool finite_h = std::isfinite(h);
    for (std::size_t i = 0; i < n; ++i) {
        // The two inputs share the factor h, so they are added first and scaled once.
        const RoundedInterval sum = interval_add_exact_zero(p[i], q[i]);
        // Unlike interval_scale, an infinite tap times a zero sum is undefined.
        const RoundedInterval product = finite_h && sum.is_exactly_zero()
                                            ? RoundedInterval::zero()
                                            : detail::outward_hull2(sum.lower * h, sum.upper * h);
        acc[i] = interval_add_exact_zero(acc[i], product);
    }
}

bool widen_scalar(const RoundedInterval* m, std::size_t n, double tolerance, double target, RoundedInterval* e,
                  double* mid, double* radius) noexcept {
    const RoundedInterval widening{-tolerance, tolerance};
    for (std::size_t i = 0; i < n; ++i) {
        const RoundedInterval s = interval_add_exact_zero(m[i], widening);
        if (!s.has_finite_ends()) return false;
        const MidRad r = interval_mid_rad(s);
        // The negated comparison also refuses a NaN target.
        if (!std::isfinite(r.mid) || !std::isfinite(r.radius) || !(r.radius <= target)) return false;
        e[i] = s;
        mid[i] = r.mid;
        radius[i] = r.radius;
    }
    return true;
}

const PackedKernels kScalarKernels{scaled_scalar,
                                   horner_scalar,
                                   horner_lanes_scalar,
                                   symmetric_scalar,
                                   magnitude_horners_scalar,
                                   plain_horners_scalar,
                                   widen_scalar,
                                   0};

namespace {

constexpr PackedKernels kAvx2Kernels{scaled_avx2,
                                     horner_avx2,
                                     horner_lanes_avx2,
                                     symmetric_avx2,
                                     magnitude_horners_scalar,
                                     plain_horners_scalar,
                                     widen_avx2,
                                     1};
// The AVX2 widening is reused here, so this tier needs a processor that runs AVX2 code as well.
constexpr PackedKernels kAvx512fKernels{scaled_avx512f,
                                        horner_avx512f,
                                        horner_lanes_avx512f,
                                        symmetric_avx512f,
                                        magnitude_horners_avx512f,
                                        plain_horners_avx512f,
                                        widen_avx2,
                                        2};
// Entries must follow the tier order that TierTable expects; the first two share the scalar table,
// so both report level 0.
constexpr TierTable<PackedKernels> kPackedTiers{kScalarKernels, kScalarKernels, kAvx2Kernels, kAvx512fKernels};

}  // namespace

const PackedKernels& packed_kernels() noexcept {
    // A local static is initialised once even if threads race, so every later call sees the same
    // table.
    static const PackedKernels& chosen = kPackedTiers.of(cpu_tier());
    return chosen;
}

}  // namespace packed_detail

std::uint8_t packed_level(CpuFeatures features) noexcept {
    // Answers for the features passed in, without consulting the process-wide choice.
    return packed_detail::kPackedTiers.of(cpu_tier(features)).level;
}

std::uint8_t packed_level() noexcept { return packed_detail::packed_kernels().level; }

void accumulate_scaled_intervals(std::uint8_t packed, std::span<const RoundedInterval> c,
                                 std::span<RoundedInterval> acc, RoundedInterval x) noexcept {
    check(c.size() == acc.size(), "accumulate_scaled_intervals: slices differ in length");
    if (x.is_exactly_zero()) {
        return;
    }
    // `packed` is only a switch: any non-zero value takes the processor's table, so packed = 1 may
    // still run level 2 kernels.
    const auto& kernels =
        packed != 0 && x.has_finite_ends() ? packed_detail::packed_kernels() : packed_detail::kScalarKernels;
    kernels.scaled(c.data(), acc.data(), acc.size(), x.lower, x.upper);
}

void accumulate_symmetric(std::uint8_t packed, std::span<const RoundedInterval> p, std::span<const RoundedInterval> q,
                          std::span<RoundedInterval> acc, double h) noexcept {
    check(p.size() == acc.size() && q.size() == acc.size(), "accumulate_symmetric: slices differ in length");
    if (h == 0.0) {
        return;
    }
    const auto& kernels =
        packed != 0 && std::isfinite(h) ? packed_detail::packed_kernels() : packed_detail::kScalarKernels;
    kernels.symmetric(p.data(), q.data(), acc.data(), acc.size(), h);
}

bool widen_to_midpoints(std::uint8_t packed, std::span<const RoundedInterval> m, double tolerance, double target,
                        std::span<RoundedInterval> e, std::span<double> mid, std::span<double> radius) noexcept {
    check(m.size() == e.size() && m.size() == mid.size() && m.size() == radius.size(),
          "widen_to_midpoints: slices differ in length");
    // `tolerance` must not be negative, or the widening interval [-tolerance, tolerance] would be
    // reversed; `target` is left to the kernel to test.
    const auto& kernels =
        packed != 0 && std::isfinite(tolerance) ? packed_detail::packed_kernels() : packed_detail::kScalarKernels;
    return kernels.widen(m.data(), m.size(), tolerance, target, e.data(), mid.data(), radius.data());
}

}  // namespace orrin::dsp
