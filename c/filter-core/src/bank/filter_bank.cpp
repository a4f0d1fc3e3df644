/*
 * Splits each input sample into parallel bands: a low-pass section first, a high-pass section last
 * and band-passes between, each made of two state-variable stages in series. New settings are
 * clamped, compared with the held ones and then handed to design, which retunes the sections they
 * affect and must run while parameters_ still holds the old values. process uses the gains and
 * coefficients left there and advances the stages' integrators, the state that reset clears.
 */
#include "orrin/filter/bank/filter_bank.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "sanitize.hpp"

#include <cmath>

namespace orrin::filter {

namespace {

constexpr float kMaximumRate = 1536000.0f;
// Fourth-order Butterworth as two second-order stages.
constexpr std::array<float, 2> kButterworthQ{0.5411961f, 1.306563f};
constexpr float kBandQPerWidth = 0.64359426f;
// Far above the smallest normal float, about 1.2e-38, so a decaying state reaches 0 before it
// turns subnormal.
constexpr float kTiny = 1e-30f;

float target_frequency(const FilterBankParameters& p, std::size_t section) noexcept {
    if (section == 0) return p.low_pass_hz;
    if (section == kFilterBankSections - 1) return p.high_pass_hz;
    return p.centres[section - 1];
}

FilterBankMode section_mode(std::size_t section) noexcept {
    if (section == 0) return FilterBankMode::LowPass;
    if (section == kFilterBankSections - 1) return FilterBankMode::HighPass;
    return FilterBankMode::BandPass;
}

// A NaN fails the comparison and passes through unchanged.
float flush(float v) noexcept { return std::fabs(v) < kTiny ? 0.0f : v; }

float run_stage(SvfDesign& stage, FilterBankMode mode, float gain, float x) noexcept {
    const SvfOutputs out = stage.tick(x);
    stage.ic1eq = flush(stage.ic1eq);
    stage.ic2eq = flush(stage.ic2eq);
    switch (mode) {
        case FilterBankMode::LowPass: return out.low;
        case FilterBankMode::BandPass: return gain * out.band;
        case FilterBankMode::HighPass: break;
    }
    return x - stage.k * out.band - out.low;
}

}  // namespace

FilterBank::FilterBank(float sample_rate) noexcept : sample_rate_(detail::sanitize_rate(sample_rate, kMaximumRate)) {
    // clamp takes its cutoff limit from sample_rate_, which is already sanitised here; 48000 Hz
    // gives 21600 Hz.
    parameters_ = clamp(FilterBankParameters{});
    for (std::size_t i = 0; i < kFilterBankSections; ++i) {
        FilterBankSection& section = sections_[i];
        section.gain = 1.0f;
        section.stages = {SvfDesign::create(sample_rate_), SvfDesign::create(sample_rate_)};
        section.mode = section_mode(i);
    }
    // Forced because next is parameters_ itself here, so no comparison would find a change.
    design(parameters_, true);
}

FilterBankParameters FilterBank::clamp(const FilterBankParameters& p) const noexcept {
    const FilterBankParameters defaults{};
    const float upper = 0.45f * sample_rate_;
    FilterBankParameters out;
    for (std::size_t i = 0; i < kFilterBankBands; ++i) {
        out.centres[i] = detail::clamp_cutoff(p.centres[i], defaults.centres[i], upper);
    }
    out.shift = detail::clamp_or_default(p.shift, defaults.shift, -192.0f, 192.0f);
    out.width = detail::clamp_or_default(p.width, defaults.width, 0.5f, 32.0f);
    out.spacing = detail::clamp_or_default(p.spacing, defaults.spacing, 0.25f, 4.0f);
    out.low_pass_hz = detail::clamp_cutoff(p.low_pass_hz, defaults.low_pass_hz, upper);
    out.high_pass_hz = detail::clamp_cutoff(p.high_pass_hz, defaults.high_pass_hz, upper);
    return out;
}

void FilterBank::design(const FilterBankParameters& next, bool forced) noexcept {
    const FilterBankParameters& current = parameters_;
    const bool everything = forced || next.shift != current.shift || next.spacing != current.spacing;
    const bool width_changed = next.width != current.width;
    // Shift counts semitones: 12 gives a factor of 2 and -12 one of 0.5.
    const double shift_factor = math::exp2(double(next.shift) / 12.0);
    const float upper = 0.45f * sample_rate_;
    for (std::size_t i = 0; i < kFilterBankSections; ++i) {
        const float target = target_frequency(next, i);
        const bool target_changed = target != target_frequency(current, i);
        if (everything || target_changed) {
            double v = target;
            // Spacing stretches frequencies about 1000 Hz: with spacing 2, 2000 Hz moves to 4000
            // and 500 to 250, while 1000 stays.
            if (next.spacing != 1.0f) v = 1000.0 * math::pow(double(target) / 1000.0, double(next.spacing));
            // Clamped again since shift and spacing can carry a clamped target past the limits.
            // The result is kept so that a change of width alone can reuse it.
            effective_[i] = std::clamp(static_cast<float>(v * shift_factor), detail::kMinimumCutoff, upper);
        }
        FilterBankSection& section = sections_[i];
        const bool band = section.mode == FilterBankMode::BandPass;
        if (!(everything || target_changed || (band && width_changed))) continue;
        if (band) {
            const float q = kBandQPerWidth * next.width;
            // A stage's band output peaks at q, so 1 / q brings the peak to 1, once per stage.
            // Width 2 gives q = 1.287 and gain 0.777; widths of 0.5 to 32 give q from 0.32 to
            // 20.6, inside the range set_cutoff_q takes unclamped.
            section.gain = 1.0f / q;
            for (SvfDesign& stage : section.stages) stage.set_cutoff_q(effective_[i], q);
        } else {
            for (std::size_t s = 0; s < 2; ++s) section.stages[s].set_cutoff_q(effective_[i], kButterworthQ[s]);
        }
    }
}

void FilterBank::set(const FilterBankParameters& parameters) noexcept {
    if (parameters == parameters_) return;
    const FilterBankParameters clamped = clamp(parameters);
    // Catches an out-of-range request that clamps to the values already held.
    if (clamped == parameters_) return;
    design(clamped, false);
    parameters_ = clamped;
}

std::array<float, kFilterBankSections> FilterBank::process(float input) noexcept {
    const float x = detail::sanitize_signal(input);
    std::array<float, kFilterBankSections> out{};
    for (std::size_t i = 0; i < kFilterBankSections; ++i) {
        FilterBankSection& section = sections_[i];
        const float first = run_stage(section.stages[0], section.mode, section.gain, x);
        const float second = run_stage(section.stages[1], section.mode, section.gain, first);
        out[i] = detail::sanitize_signal(second);
    }
    return out;
}

// Coefficients, gains and parameters stay, so no retuning is needed afterwards.
void FilterBank::reset() noexcept {
    for (FilterBankSection& section : sections_) {
        for (SvfDesign& stage : section.stages) {
            stage.ic1eq = 0.0f;
            stage.ic2eq = 0.0f;
        }
    }
}

}  // namespace orrin::filter
