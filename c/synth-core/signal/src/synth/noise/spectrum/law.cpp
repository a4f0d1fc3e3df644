/*
 * Bounds noise settings and runs the shaping law picked at construction. make_law() puts either
 * TiltShelves or PhysicalSections into one variant, and NoiseShaper forwards its calls to the one
 * it holds. Both laws take their rate, stage count and spectrum through the functions in namespace
 * noise, so settings out of range are clamped or replaced, not reported.
 */
#include "orrin/synth/noise/spectrum/law.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace noise {

namespace {

float clamped_or(float value, float fallback, float low, float high) noexcept {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

}  // namespace

// Needs a rate from shaper_rate(): at 8000 Hz or more, cap is about 3600 or higher, so the clamps'
// low end stays below their high end. The fallbacks are capped as well, since clamped_or() returns
// them as they are.
NoiseSpectrum resolve_spectrum(const NoiseSpectrum& settings, double rate) noexcept {
    const float cap = std::min(static_cast<float>(0.45 * rate), 20000.0f);
    const float start = clamped_or(settings.range_start_hz, std::min(20.0f, cap), 1.0f, cap);
    const float end = clamped_or(settings.range_end_hz, std::min(20000.0f, cap), 1.0f, cap);
    NoiseSpectrum out;
    out.slope_db_per_octave = clamped_or(settings.slope_db_per_octave, -3.0103f, -6.0f, 6.0f);
    out.unity_hz = clamped_or(settings.unity_hz, std::min(1000.0f, cap), 1.0f, cap);
    // Ends given in reverse are swapped: at 48000 Hz, start 5000 and end 100 give 100 to 5000.
    out.range_start_hz = std::min(start, end);
    out.range_end_hz = std::max(start, end);
    return out;
}

double shaper_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp(static_cast<double>(rate), 8000.0, 1536000.0) : 48000.0;
}

// Zero becomes one stage because the band spacing divides by the count.
std::uint8_t shaper_stages(std::uint8_t requested) noexcept {
    return requested == 0 ? 1 : std::min(requested, kNoiseMaxStages);
}

}  // namespace noise

namespace {

std::variant<TiltShelves, PhysicalSections> make_law(std::uint8_t stages, const NoiseSpectrum& settings, bool physical,
                                                     float rate) noexcept {
    if (physical) return PhysicalSections(stages, settings, rate);
    return TiltShelves(stages, settings, rate);
}

}  // namespace

NoiseShaper::NoiseShaper(std::uint8_t stage_count, const NoiseSpectrum& settings, bool physical, float rate) noexcept
    : law_(make_law(stage_count, settings, physical, rate)) {}

void NoiseShaper::retune(const NoiseSpectrum& settings) noexcept {
    std::visit([&](auto& law) { law.retune(settings); }, law_);
}

void NoiseShaper::reset() noexcept {
    std::visit([](auto& law) { law.reset(); }, law_);
}

float NoiseShaper::process(float x) noexcept {
    if (auto* tilt = std::get_if<TiltShelves>(&law_)) return tilt->process(x);
    return std::get_if<PhysicalSections>(&law_)->process(x);
}

void NoiseShaper::restore(const NoiseShaper& source) noexcept {
    // Checked before anything is written: get_if gives null for the other law, and the lines below
    // dereference it directly.
    if (physical() != source.physical()) stop("internal error: entered unreachable code: checkpoint construction law");
    if (auto* sections = std::get_if<PhysicalSections>(&law_)) {
        sections->restore(*std::get_if<PhysicalSections>(&source.law_));
    } else {
        *std::get_if<TiltShelves>(&law_) = *std::get_if<TiltShelves>(&source.law_);
    }
}

}  // namespace orrin::synth
