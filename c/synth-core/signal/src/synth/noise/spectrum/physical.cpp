/*
 * Shapes noise with a cascade of second-order sections whose coefficients a RetuneKernel works
 * out. Construction and retune() set bands_ and spectrum_ before they call run(), which packs both
 * into a request for the kernel. process() reads the coefficients and advances only s1 and s2 of
 * each section. The kernel belongs to the object and not to the settings, so restore() copies the
 * rest and puts the object's own kernel back.
 */
#include "orrin/synth/noise/spectrum/physical.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/noise/spectrum/law.hpp"

namespace orrin::synth {

namespace {

constexpr double kSampleLimit = 1000000.0;

}  // namespace

// The kernel is picked for the bounded stage count, the one the sections use; the other
// constructor takes its kernel from the caller.
PhysicalSections::PhysicalSections(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate) noexcept
    : PhysicalSections(stage_count, settings, rate, noise::retune_kernel(noise::shaper_stages(stage_count))) {}

PhysicalSections::PhysicalSections(std::uint8_t stage_count, const NoiseSpectrum& settings, float rate,
                                   noise::RetuneKernel forced) noexcept
    : kernel_(forced), rate_(noise::shaper_rate(rate)), stage_count_(noise::shaper_stages(stage_count)) {
    spectrum_ = noise::resolve_spectrum(settings, rate_);
    bands_ = noise::physical_bands(spectrum_, stage_count_);
    run(true);
}

void PhysicalSections::run(bool redesign_poles) noexcept {
    check(stage_count_ <= kNoiseMaxStages, "noise retuning count exceeds capacity");
    RetuneRequest request;
    request.centres = bands_.centres.data();
    request.rate = rate_;
    request.shelf = noise::band_shelf(spectrum_.slope_db_per_octave, bands_.log_step);
    request.stage_count = stage_count_;
    request.redesign_poles = redesign_poles;
    // The unity frequency reaches the kernel as sin^2(pi f / rate), which is 0.5 at a quarter of
    // the rate.
    const double s = math::sin(std::numbers::pi * spectrum_.unity_hz / rate_);
    kernel_(request, s * s, poles_.data(), sections_.data(), 0);
}

void PhysicalSections::retune(const NoiseSpectrum& settings) noexcept {
    const NoiseSpectrum next = noise::resolve_spectrum(settings, rate_);
    if (next == spectrum_) return;
    // Worked out before spectrum_ is overwritten. A change of slope or unity frequency alone keeps
    // the bands and runs the kernel with redesign_poles false.
    const bool range_changed =
        next.range_start_hz != spectrum_.range_start_hz || next.range_end_hz != spectrum_.range_end_hz;
    if (range_changed) bands_ = noise::physical_bands(next, stage_count_);
    spectrum_ = next;
    run(range_changed);
}

void PhysicalSections::reset() noexcept {
    for (std::uint8_t i = 0; i < stage_count_; ++i) {
        sections_[i].s1 = 0.0;
        sections_[i].s2 = 0.0;
    }
}

float PhysicalSections::process(float input) noexcept {
    double x = std::isfinite(input) ? std::clamp(static_cast<double>(input), -kSampleLimit, kSampleLimit) : 0.0;
    for (std::uint8_t i = 0; i < stage_count_; ++i) {
        NoiseSection& s = sections_[i];
        const double y = s.b0 * x + s.s1;
        // s1 has to take the old s2 before the next line replaces it.
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    if (!std::isfinite(x)) {
        // A non-finite state would keep feeding back, so the cascade starts again from silence.
        for (NoiseSection& s : sections_) s.s1 = s.s2 = 0.0;
        return 0.0f;
    }
    return static_cast<float>(std::clamp(x, -kSampleLimit, kSampleLimit));
}

void PhysicalSections::restore(const PhysicalSections& source) noexcept {
    const noise::RetuneKernel own = kernel_;
    *this = source;
    kernel_ = own;
}

}  // namespace orrin::synth
