#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"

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

double sine_argument(float modulation, double phase) noexcept { return double(modulation) + kTwoPi * phase; }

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
    const float frequency = clamped_frequency(in, p, rate);
    const float modulation = p[4] * in[3];
    if (reconstructed) {
        return static_cast<float>(
            reconstructed->next_sample({double(frequency), double(modulation), double(p[3]), 0.0}));
    }
    const float value = static_cast<float>(math::sin(point_argument(frequency, modulation, rate)));
    return value * p[3];
}

float FmSource::clamped_frequency(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    const float bound = 0.45f * rate;
    return std::clamp(node_pitch_frequency(cache, in, p), -bound, bound);
}

double FmSource::point_argument(float frequency, float modulation, float rate) noexcept {
    const double before = advance(phase, step, frequency, rate);
    return sine_argument(modulation, before);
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

FmPointRun::FmPointRun(FmSource& source, float rate) noexcept : source_(source), rate_(rate) {
    check(!source.reconstructed, "FM point run of a point-law source");
}

// The frequency depends on the pitch inputs and the parameters only (a
// repeated semitone value leaves the pitch cache as it was), so while the
// parameters hold it is worked out again only when those inputs' bits change.
bool FmPointRun::same_pitch(const float* in) const noexcept {
    return pitch_known_ && same_bits(in[0], pitch_[0]) && same_bits(in[1], pitch_[1]) && same_bits(in[2], pitch_[2]);
}

void FmPointRun::refresh_pitch(std::span<const float> in, std::span<const float> p) noexcept {
    pitch_ = {in[0], in[1], in[2]};
    pitch_known_ = true;
    frequency_ = source_.clamped_frequency(in, p, rate_);
}

void FmPointRun::push(std::span<const float> in, std::span<const float> p) noexcept {
    check(count_ < kCapacity && in.size() >= 4 && p.size() >= 5, kPorts);
    refresh_pitch(in, p);
    arguments_[count_] = source_.point_argument(frequency_, p[4] * in[3], rate_);
    levels_[count_] = p[3];
    ++count_;
}

// Stretch by stretch of unchanged pitch inputs: the frequency and its phase
// step hold, so the phase chain runs in a register with nothing else on it.
void FmPointRun::push_held(std::span<const float> inputs, std::size_t input_count, std::size_t samples,
                           std::span<const float> p, std::uint32_t held) noexcept {
    check(count_ + samples <= kCapacity && input_count >= 4 && samples * input_count <= inputs.size() && p.size() >= 5,
          kPorts);
    const float level = p[3];
    const float index = p[4];
    double* const arguments = arguments_.data() + count_;
    std::fill_n(levels_.data() + count_, samples, level);
    double phase = source_.phase;
    if ((held & 0b111) == 0b111 && samples > 0) {
        // The pitch inputs hold: one stretch, the frequency worked out once.
        if (!same_pitch(inputs.data())) refresh_pitch(inputs.first(input_count), p);
        const float* in = inputs.data() + 3;
        const std::size_t step = (held & 0b1000) != 0 ? 0 : input_count;
        // The phase chain alone first, then the arguments from the phases in
        // an elementwise pass.
        if (std::isnan(frequency_)) {
            std::fill_n(arguments, samples, phase);
        } else {
            const double delta = source_.step.step_for(frequency_, rate_);
            for (std::size_t s = 0; s < samples; ++s) arguments[s] = phase_advance(phase, delta);
        }
        if (step == 0) {
            const float modulation = index * *in;
            for (std::size_t s = 0; s < samples; ++s) arguments[s] = sine_argument(modulation, arguments[s]);
        } else {
            for (std::size_t s = 0; s < samples; ++s, in += step)
                arguments[s] = sine_argument(index * *in, arguments[s]);
        }
        source_.phase = phase;
        count_ += samples;
        return;
    }
    check((held & 0b1111) == 0, "held FM inputs come with held pitch");
    std::size_t s = 0;
    while (s < samples) {
        const float* in = inputs.data() + s * input_count;
        if (!same_pitch(in)) refresh_pitch(inputs.subspan(s * input_count, input_count), p);
        if (std::isnan(frequency_)) {
            // A NaN frequency holds the phase and leaves the step cache alone.
            do {
                arguments[s] = sine_argument(index * in[3], phase);
                in += input_count;
            } while (++s < samples && same_pitch(in));
        } else {
            const double delta = source_.step.step_for(frequency_, rate_);
            do {
                arguments[s] = sine_argument(index * in[3], phase_advance(phase, delta));
                in += input_count;
            } while (++s < samples && same_pitch(in));
        }
    }
    source_.phase = phase;
    count_ += samples;
}

void FmPointRun::finish(std::span<float> rows, std::size_t stride, std::size_t outputs) noexcept {
    check(outputs >= 1 && stride >= outputs && (count_ == 0 || (count_ - 1) * stride + outputs <= rows.size()),
          "index out of bounds");
    // A vector pass costs about three scalar sines; both give the same bits.
    if (count_ < kVectorFrom) {
        for (std::size_t s = 0; s < count_; ++s) arguments_[s] = math::sin(arguments_[s]);
    } else {
        dsp::transcendental_kernels().sine(arguments_.data(), arguments_.data(), count_);
    }
    // The levels in a pass of their own (it vectorises), then clamp and store
    // down the rows.
    std::array<float, kCapacity> values;
    for (std::size_t s = 0; s < count_; ++s) values[s] = static_cast<float>(arguments_[s]) * levels_[s];
    float* out = rows.data();
    if (outputs == 1) {
        for (std::size_t s = 0; s < count_; ++s, out += stride) out[0] = node_runtime::clamped_output(values[s]);
    } else {
        for (std::size_t s = 0; s < count_; ++s, out += stride) {
            out[0] = node_runtime::clamped_output(values[s]);
            std::fill(out + 1, out + outputs, 0.0f);
        }
    }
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
