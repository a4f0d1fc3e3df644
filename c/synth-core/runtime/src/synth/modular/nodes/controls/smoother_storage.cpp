/*
 * Smooths parameter values one sample at a time by moving each state toward its target by a fixed
 * fraction of the remaining distance. The coefficient functions turn a ramp time and a rate into
 * that fraction, where 1 means an immediate jump. build picks one of three state forms and starts
 * its entries at the given values. The step functions then advance a state, write the output value
 * and report whether the state changed.
 */
#include "orrin/synth/modular/nodes/controls/smoother_storage.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

// Binary32 limits scaled by this stay near 2^640, far from overflow, while even the smallest
// binary64 subnormal, 2^-1074, lands at 2^-562 and is a normal number.
constexpr double kScaleUp = 0x1p512;
constexpr double kBinary32Max = static_cast<double>(std::numeric_limits<float>::max());

bool in_binary32_range(double value) noexcept { return std::isfinite(value) && std::fabs(value) <= kBinary32Max; }

}  // namespace

float smoother_coefficient_binary32(float ramp_ms, float rate) noexcept {
    const float n = std::fmax(rate, 1.0f) * (std::fmax(ramp_ms, 0.0f) / 1000.0f);
    // Also catches a NaN ramp: such a parameter jumps.
    if (!(n > 0x1p-23f)) return 1.0f;
    // n is the ramp length in samples: 10 ms at 48000 gives 480 and a coefficient of about
    // 0.00208.
    return 1.0f - math::expf(-1.0f / n);
}

double smoother_coefficient_binary64(double ramp_ms, double rate) noexcept {
    if (!std::isfinite(ramp_ms) || !std::isfinite(rate)) return 1.0;
    const double n = std::fmax(rate, 1.0) * (std::fmax(ramp_ms, 0.0) * 0.001);
    if (!std::isfinite(n) || n <= 2.220446049250313e-16) return 1.0;
    // expm1 keeps the digits that 1 - exp(x) would cancel when n is large and x is close to zero.
    return -math::expm1(-1.0 / n);
}

bool smoother_step(Smoother64& s, double& value) noexcept {
    const double before = s.current;
    const double c = s.coefficient;
    if (c == 1.0) {
        s.current = s.target;
    } else if (const double distance = s.target - s.current; std::isfinite(distance)) {
        s.current = c * distance + s.current;
    } else {
        // The difference can overflow when both ends are huge and of opposite sign; the weighted
        // sum avoids forming it.
        s.current = s.target * c + (1.0 - c) * s.current;
    }
    value = s.current;
    // Comparing bits counts a move from -0.0 to 0.0 as a change, and an unchanged NaN as settled.
    return orrin::bit_cast<std::uint64_t>(before) != orrin::bit_cast<std::uint64_t>(s.current);
}

bool smoother_step(SmootherExtended& s, double& value) noexcept {
    const double old_high = s.high;
    const double old_low = s.low;
    const auto changed = [&] {
        return orrin::bit_cast<std::uint64_t>(old_high) != orrin::bit_cast<std::uint64_t>(s.high) ||
               orrin::bit_cast<std::uint64_t>(old_low) != orrin::bit_cast<std::uint64_t>(s.low);
    };
    const double target = s.target;
    if (s.coefficient == 1.0) {
        // A target outside the binary32 range reaches the output but leaves the stored state as it
        // was.
        if (in_binary32_range(target)) {
            s.high = target * kScaleUp;
            s.low = 0.0;
        }
        value = target;
        return changed();
    }
    const dd::Pair current = s.low != 0.0 ? dd::two_sum(s.high, s.low) : dd::Pair{s.high, 0.0};
    if (current.hi == 0.0 && current.lo == 0.0 && target == 0.0) {
        s.high = 0.0 * kScaleUp;
        s.low = 0.0;
        value = target;
        return changed();
    }
    // Distance to the target as a double-double, scaled like the state.
    const dd::Pair first = dd::two_sum(target * kScaleUp, -current.hi);
    const dd::Pair second = dd::two_sum(first.hi, -current.lo);
    const dd::Pair distance = dd::two_sum(second.hi, first.lo + second.lo);
    const dd::Pair product = dd::exact_product(s.coefficient, distance.hi);
    const dd::Pair step{product.hi, product.lo + s.coefficient * distance.lo};
    const dd::Pair next = dd::add(current, step);
    s.high = next.hi;
    s.low = next.lo;
    value = two_sum_rescaled(s.high, s.low);
    // Once the step is too small to alter the pair and the output already equals the target, the
    // state snaps to the exact target. That reports one last change if the bits differ.
    if (!changed() && value == target && in_binary32_range(target)) {
        s.high = target * kScaleUp;
        s.low = 0.0;
        value = target;
    }
    return changed();
}

SmootherStorage SmootherStorage::build(std::span<const ParameterDescriptor> descriptors, std::span<const double> values,
                                       SmootherForm form, float rate) {
    SmootherStorage storage;
    const std::size_t n = descriptors.size();
    switch (form) {
        case SmootherForm::Binary32: {
            std::vector<Smoother32> entries(n);
            // values needs an entry for each descriptor, since it is indexed without a check.
            for (std::size_t i = 0; i < n; ++i) {
                const float v = static_cast<float>(values[i]);
                entries[i] = {v, v, smoother_coefficient_binary32(descriptors[i].smoothing_ms, rate)};
            }
            storage.entries_ = std::move(entries);
            break;
        }
        case SmootherForm::Binary64: {
            std::vector<Smoother64> entries(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double v = std::isfinite(values[i]) ? values[i] : 0.0;
                entries[i] = {v, v, smoother_coefficient_binary64(descriptors[i].smoothing_ms, rate)};
            }
            storage.entries_ = std::move(entries);
            break;
        }
        case SmootherForm::Extended: {
            std::vector<SmootherExtended> entries(n);
            for (std::size_t i = 0; i < n; ++i) {
                entries[i] = ramp_state_new(values[i], descriptors[i].smoothing_ms, rate);
                // Overrides any coefficient set by ramp_state_new, so this form and Binary64 share
                // one law.
                entries[i].coefficient = smoother_coefficient_binary64(descriptors[i].smoothing_ms, rate);
            }
            storage.entries_ = std::move(entries);
            break;
        }
    }
    return storage;
}

std::size_t SmootherStorage::size() const noexcept {
    return std::visit([](const auto& entries) { return entries.size(); }, entries_);
}

}  // namespace orrin::synth
