#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"

namespace orrin::synth {
namespace {

constexpr const char* kPorts = "compiled node ports match their catalog";
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// NaN stays NaN through the clamp; the phase then holds instead of turning NaN.
double advance(double& phase, double frequency, double rate) noexcept {
    if (std::isnan(frequency)) return phase;
    return phase_advance(phase, frequency / rate);
}

double advance(double& phase, PhaseStepCache& step, float frequency, float rate) noexcept {
    if (std::isnan(frequency)) return phase;
    return phase_advance(phase, step.step_for(frequency, rate));
}

}  // namespace

FmSource FmSource::create(PhaseSourceLaw law, float start, const PhaseResourceBlock* plan, float rate) {
    if (law == PhaseSourceLaw::Moment20) stop("compiler restricts Moment20 to wavetables");
    FmSource source;
    if (law == PhaseSourceLaw::Reconstructed20) {
        check(plan != nullptr, "prepared reconstructed phase source plan");
        source.reconstructed.emplace(ReconstructedPhaseSource::create(*plan, rate, start));
    }
    source.restart(start);
    return source;
}

float FmSource::next_sample(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    check(in.size() >= 4 && p.size() >= 5, kPorts);
    if (reconstructed) {
        const float bound = 0.45f * rate;
        const float frequency = std::clamp(node_pitch_frequency(cache, in, p), -bound, bound);
        const float modulation = p[4] * in[3];
        return static_cast<float>(
            reconstructed->next_sample({double(frequency), double(modulation), double(p[3]), 0.0}));
    }
    const float value = static_cast<float>(math::sin(point_argument(in, p, rate)));
    return value * p[3];
}

double FmSource::point_argument(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    check(in.size() >= 4 && p.size() >= 5, kPorts);
    const float bound = 0.45f * rate;
    const float frequency = std::clamp(node_pitch_frequency(cache, in, p), -bound, bound);
    const float modulation = p[4] * in[3];
    const double before = advance(phase, step, frequency, rate);
    return double(modulation) + kTwoPi * before;
}

void FmSource::restart(double start) noexcept {
    phase = start_phase(start);
    if (reconstructed) reconstructed->restart(start);
}

void FmSource::copy_from(const FmSource& other) noexcept {
    check(reconstructed.has_value() == other.reconstructed.has_value(), "checkpoint construction source law");
    cache = other.cache;
    step = other.step;
    phase = other.phase;
    if (reconstructed) reconstructed->copy_from(*other.reconstructed);
}

void FmPointRun::push(FmSource& source, std::span<const float> inputs, std::span<const float> parameters,
                      float rate) noexcept {
    check(count_ < kCapacity && !source.reconstructed, "FM point run takes point-law samples within its capacity");
    arguments_[count_] = source.point_argument(inputs, parameters, rate);
    levels_[count_] = parameters[3];
    ++count_;
}

void FmPointRun::finish(std::span<float> values) noexcept {
    check(values.size() >= count_, "index out of bounds");
    dsp::transcendental_kernels().sine(arguments_.data(), arguments_.data(), count_);
    for (std::size_t s = 0; s < count_; ++s) values[s] = static_cast<float>(arguments_[s]) * levels_[s];
    count_ = 0;
}

NativeFmSource NativeFmSource::create(PhaseSourceLaw law, float sample_rate, double start,
                                      const PhaseResourceBlock* plan) {
    if (law == PhaseSourceLaw::Moment20) stop("native FM does not grant Moment20");
    NativeFmSource source;
    source.rate = sample_rate;
    if (law == PhaseSourceLaw::Reconstructed20) {
        check(plan != nullptr, "prepared native FM reconstruction plan");
        source.reconstructed.emplace(ReconstructedPhaseSource::create(*plan, sample_rate, start));
    }
    source.restart(start);
    return source;
}

double NativeFmSource::next_sample(std::span<const double> in, std::span<const double> p) noexcept {
    check(in.size() >= 4 && p.size() >= 5, kPorts);
    double frequency = tuning_law_binary64(cache, in[0], in[1], in[2], p[0], p[1], p[2]);
    if (!std::isfinite(frequency)) frequency = 440.0;
    const double bound = 0.45 * double(rate);
    frequency = std::clamp(frequency, -bound, bound);
    const double modulation = in[3] * p[4];
    if (reconstructed) return reconstructed->next_sample({frequency, modulation, p[3], 0.0});
    const double before = advance(phase, frequency, double(rate));
    return p[3] * math::sin(kTwoPi * before + modulation);
}

void NativeFmSource::restart(double start) noexcept {
    phase = start_phase(start);
    if (reconstructed) reconstructed->restart(start);
}

void NativeFmSource::restore_checkpoint(const NativeFmSource& checkpoint) noexcept {
    check(reconstructed.has_value() == checkpoint.reconstructed.has_value(),
          "checkpoint program binds native FM source law");
    if (reconstructed) reconstructed->copy_from(*checkpoint.reconstructed);
    phase = checkpoint.phase;
    cache = checkpoint.cache;
    rate = checkpoint.rate;
}

}  // namespace orrin::synth
