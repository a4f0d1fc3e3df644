#include "orrin/synth/modular/nodes/sources/wavetable.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"

namespace orrin::synth {

void MomentWavetableDelete::operator()(MomentWavetableSource* source) const noexcept { delete source; }

WavetableSource WavetableSource::create(dsp::SharedHandle<WavetableBank> bank, PhaseSourceLaw law, double start,
                                        const MomentWavetableResources* resources, float rate) {
    if (law == PhaseSourceLaw::Reconstructed20) stop("compiler restricts Reconstructed20 to FM");
    WavetableSource source{std::move(bank), {}, 0.0, law, nullptr, {}, {}};
    if (law == PhaseSourceLaw::Moment20) {
        if (resources == nullptr) stop("prepared source reconstruction");
        source.moment.reset(MomentWavetableSource::create(*resources, rate, start).release());
    }
    source.restart(start);
    return source;
}

float WavetableSource::next_point_sample(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    check(in.size() >= 5 && p.size() >= 8, "compiled node ports match their catalog");
    const float bound = 0.45f * rate;
    const float frequency = std::clamp(node_pitch_frequency(cache, in, p), -bound, bound);
    const double before = phase;
    if (!std::isnan(frequency)) phase_advance(phase, step.step_for(frequency, rate));
    // Without phase modulation the quotient is the signed zero itself; the
    // division is skipped, not changed.
    const float modulation = p[7] * in[3];
    const double offset = modulation == 0.0f ? double(modulation) : double(modulation) / (2.0 * std::numbers::pi);
    const double read_phase = before + offset;
    return bank->read(read_phase, p[4] + in[4], frequency, rate, choice) * p[3];
}

float WavetableSource::next_sample(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    if (law == PhaseSourceLaw::Moment20) stop("Moment20 uses checked graph rendering");
    return next_point_sample(in, p, rate);
}

void WavetableSource::restart(double start) noexcept {
    phase = start_phase(start);
    if (moment) moment->restart(start);
}

void WavetableSource::copy_from(const WavetableSource& other) noexcept {
    check(law == other.law && (moment == nullptr) == (other.moment == nullptr), "checkpoint program binds source law");
    bank = other.bank;
    cache = other.cache;
    phase = other.phase;
    choice = other.choice;
    step = other.step;
    if (moment) moment->copy_from(*other.moment);
}

}  // namespace orrin::synth
