/*
 * Generates phase-modulated sine samples from pitch inputs, a modulation input and a level, in
 * single precision (FmSource) and in double precision (NativeFmSource). Both either run a plain
 * phase and take its sine or hand the sample to a ReconstructedPhaseSource, as chosen at creation.
 * FmPointRun speeds up the plain form: its push calls queue sine arguments and levels while
 * advancing the source's phase, and finish computes the sines together and writes the rows. The
 * source must outlive the run, and finish must come before the queue exceeds its capacity.
 */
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
#include "orrin/synth/modular/nodes/state/row_stores.hpp"

namespace orrin::synth {
namespace {

constexpr const char* kPorts = "compiled node ports match their catalog";
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// NaN stays NaN through the clamp; the phase then holds instead of turning NaN.
double advance(double& phase, double frequency, double rate) noexcept {
    // Returns the phase for this sample without moving it, so the sine goes on from here once the
    // frequency is a number again.
    if (std::isnan(frequency)) return phase;
    return phase_advance(phase, frequency / rate);
}

// The same rule with the phase step taken from a cache; a NaN leaves the cache untouched.
double advance(double& phase, PhaseStepCache& step, float frequency, float rate) noexcept {
    if (std::isnan(frequency)) return phase;
    return phase_advance(phase, step.step_for(frequency, rate));
}

// The modulation is widened before the sum, so the phase term is not rounded to single precision.
double sine_argument(float modulation, double phase) noexcept { return double(modulation) + kTwoPi * phase; }

}  // namespace

FmSource FmSource::create(PhaseSourceLaw law, float start, const PhaseResourceBlock* plan, float rate) {
    // This law is refused before anything is made. The plan may be null for the point law and must
    // be present for the reconstructed one.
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
    // Inputs 0 to 2 set the pitch and input 3 modulates, scaled by parameter 4. Parameter 3 is the
    // level.
    const float frequency = clamped_frequency(in, p, rate);
    const float modulation = p[4] * in[3];
    // The reconstructed source keeps its own phase; the phase and step members here do not move on
    // this path.
    if (reconstructed) {
        return static_cast<float>(
            reconstructed->next_sample({double(frequency), double(modulation), double(p[3]), 0.0}));
    }
    const float value = static_cast<float>(math::sin(point_argument(frequency, modulation, rate)));
    return value * p[3];
}

float FmSource::clamped_frequency(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    // At 48000 Hz the limit is 21600 Hz either way. Negative frequencies stay and run the phase
    // backwards; a NaN passes through the clamp and holds the phase in advance.
    const float bound = 0.45f * rate;
    return std::clamp(node_pitch_frequency(cache, in, p), -bound, bound);
}

double FmSource::point_argument(float frequency, float modulation, float rate) noexcept {
    // The sine uses the phase before the step, so the first sample after a restart sounds at the
    // start phase itself.
    const double before = advance(phase, step, frequency, rate);
    return sine_argument(modulation, before);
}

void FmSource::restart(double start) noexcept {
    // The pitch and step caches are kept, as they depend on frequency and not on the phase.
    phase = start_phase(start);
    if (reconstructed) reconstructed->restart(start);
}

void FmSource::copy_from(const FmSource& other) noexcept {
    // Copies into the reconstruction that is already there, so both sources must have been created
    // with the same kind of law.
    check(reconstructed.has_value() == other.reconstructed.has_value(), "checkpoint construction source law");
    cache = other.cache;
    step = other.step;
    phase = other.phase;
    if (reconstructed) reconstructed->copy_from(*other.reconstructed);
}

FmPointRun::FmPointRun(FmSource& source, float rate) noexcept : source_(source), rate_(rate) {
    // The run drives the plain phase only and would bypass a reconstructed source.
    check(!source.reconstructed, "FM point run of a point-law source");
}

// The frequency depends on the pitch inputs and the parameters only (a
// repeated semitone value leaves the pitch cache as it was), so while the
// parameters hold it is worked out again only when those inputs' bits change.
bool FmPointRun::same_pitch(const float* in) const noexcept {
    // Comparing bits lets an unchanged NaN count as unchanged, where a float comparison would
    // refresh on every sample.
    return pitch_known_ && same_bits(in[0], pitch_[0]) && same_bits(in[1], pitch_[1]) && same_bits(in[2], pitch_[2]);
}

void FmPointRun::refresh_pitch(std::span<const float> in, std::span<const float> p) noexcept {
    pitch_ = {in[0], in[1], in[2]};
    pitch_known_ = true;
    frequency_ = source_.clamped_frequency(in, p, rate_);
}

void FmPointRun::push(std::span<const float> in, std::span<const float> p) noexcept {
    check(count_ < kCapacity && in.size() >= 4 && p.size() >= 5, kPorts);
    // Refreshed without a test because parameters may differ from one push to the next, and
    // same_pitch looks at the inputs only.
    refresh_pitch(in, p);
    arguments_[count_] = source_.point_argument(frequency_, p[4] * in[3], rate_);
    levels_[count_] = p[3];
    ++count_;
}

// First part of a held push: queues the levels and returns the phase step, or NaN when the phase
// is to stand still. count_ does not move yet; the caller writes the phases at count_ and
// held_arguments then completes the push.
double FmPointRun::held_step(const HeldPush& push) noexcept {
    check(count_ + push.samples <= kCapacity && push.input_count >= 4 &&
              push.samples * push.input_count <= push.inputs.size() && push.parameters.size() >= 5 &&
              (push.held & 0b111) == 0b111 && push.samples > 0,
          kPorts);
    std::fill_n(levels_.data() + count_, push.samples, push.parameters[3]);
    // The frequency worked out once for the stretch.
    if (!same_pitch(push.inputs.data())) refresh_pitch(push.inputs.first(push.input_count), push.parameters);
    // Returned before the step cache is asked, as in advance, so the cache keeps its last real
    // frequency.
    if (std::isnan(frequency_)) return frequency_;
    return source_.step.step_for(frequency_, rate_);
}

// Holds the phases before each step in the arguments; makes them the
// arguments in an elementwise pass.
void FmPointRun::held_arguments(const HeldPush& push, double phase) noexcept {
    double* const arguments = arguments_.data() + count_;
    const float index = push.parameters[4];
    const float* in = push.inputs.data() + 3;
    const std::size_t samples = push.samples;
    // Bit 3 says that the modulation input holds too, so one product serves the whole stretch.
    if ((push.held & 0b1000) != 0) {
        const float modulation = index * *in;
        for (std::size_t s = 0; s < samples; ++s) arguments[s] = sine_argument(modulation, arguments[s]);
    } else {
        const std::size_t step = push.input_count;
        for (std::size_t s = 0; s < samples; ++s, in += step) arguments[s] = sine_argument(index * *in, arguments[s]);
    }
    // Phase and count are stored together at the end; until then the source still has the phase
    // from before the push.
    source_.phase = phase;
    count_ += samples;
}

// Advances two runs in one loop. They need different sources, since both phases are loaded first
// and stored last; with a shared source one result would overwrite the other.
void FmPointRun::push_held_pair(FmPointRun& a, const HeldPush& pa, FmPointRun& b, const HeldPush& pb) noexcept {
    check(pa.samples == pb.samples, "runs side by side have one length");
    const double da = a.held_step(pa);
    const double db = b.held_step(pb);
    double phase_a = a.source_.phase;
    double phase_b = b.source_.phase;
    double* const to_a = a.arguments_.data() + a.count_;
    double* const to_b = b.arguments_.data() + b.count_;
    const std::size_t samples = pa.samples;
    // One NaN step sends both runs here, and each loop decides for itself whether its phase holds
    // or advances.
    if (std::isnan(da) || std::isnan(db)) {
        // A NaN frequency holds its phase and leaves the step cache alone.
        for (std::size_t s = 0; s < samples; ++s) to_a[s] = std::isnan(da) ? phase_a : phase_advance(phase_a, da);
        for (std::size_t s = 0; s < samples; ++s) to_b[s] = std::isnan(db) ? phase_b : phase_advance(phase_b, db);
    } else {
        // phase_advance's cases with both phases in registers: a sum in
        // [0, 2) wraps at most once; any other goes through the full rule
        // (out of line, which would otherwise hold the phases in memory).
        for (std::size_t s = 0; s < samples; ++s) {
            to_a[s] = phase_a;
            to_b[s] = phase_b;
            // Phase 0.9 with step 0.3 sums to 1.2 and becomes 0.2. Phase 0.1 with step -0.3 gives
            // -0.2, which is outside the range, so both runs take the full rule for that sample,
            // starting from phases not yet changed.
            const double next_a = phase_a + da;
            const double next_b = phase_b + db;
            if (next_a >= 0.0 && next_a < 2.0 && next_b >= 0.0 && next_b < 2.0) [[likely]] {
                phase_a = next_a >= 1.0 ? next_a - 1.0 : next_a;
                phase_b = next_b >= 1.0 ? next_b - 1.0 : next_b;
            } else {
                (void)phase_advance(phase_a, da);
                (void)phase_advance(phase_b, db);
            }
        }
    }
    a.held_arguments(pa, phase_a);
    b.held_arguments(pb, phase_b);
}

// Stretch by stretch of unchanged pitch inputs: the frequency and its phase
// step hold, so the phase chain runs in a register with nothing else on it.
void FmPointRun::push_held(std::span<const float> inputs, std::size_t input_count, std::size_t samples,
                           std::span<const float> p, std::uint32_t held) noexcept {
    check(count_ + samples <= kCapacity && input_count >= 4 && samples * input_count <= inputs.size() && p.size() >= 5,
          kPorts);
    double phase = source_.phase;
    if ((held & 0b111) == 0b111 && samples > 0) {
        // The pitch inputs hold: one stretch, the phase chain alone first,
        // then the arguments from the phases in an elementwise pass.
        const HeldPush push{inputs, input_count, samples, p, held};
        const double delta = held_step(push);
        double* const arguments = arguments_.data() + count_;
        if (std::isnan(delta)) {
            std::fill_n(arguments, samples, phase);
        } else {
            for (std::size_t s = 0; s < samples; ++s) arguments[s] = phase_advance(phase, delta);
        }
        // Turns the phases just written into sine arguments and stores the final phase and count.
        held_arguments(push, phase);
        return;
    }
    const float level = p[3];
    const float index = p[4];
    double* const arguments = arguments_.data() + count_;
    std::fill_n(levels_.data() + count_, samples, level);
    check((held & 0b1111) == 0, "held FM inputs come with held pitch");
    std::size_t s = 0;
    while (s < samples) {
        const float* in = inputs.data() + s * input_count;
        // The refresh makes same_pitch true for this row, so each pass takes at least one sample.
        // Pitch inputs A A B give two passes and at most two frequency calculations.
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
    // Stored once after the last stretch, as the loops work on the local copy.
    source_.phase = phase;
    count_ += samples;
}

void FmPointRun::finish(std::span<float> rows, std::size_t stride, std::size_t outputs) noexcept {
    // The last row needs room for its outputs only, not for a full stride: 3 samples with stride 4
    // and 2 outputs need 2 x 4 + 2 = 10 floats.
    check(outputs >= 1 && stride >= outputs && (count_ == 0 || (count_ - 1) * stride + outputs <= rows.size()),
          "index out of bounds");
    // A vector pass costs about three scalar sines; both give the same bits.
    if (count_ < kVectorFrom) {
        for (std::size_t s = 0; s < count_; ++s) arguments_[s] = math::sin(arguments_[s]);
    } else {
        // Works in place: the arguments are overwritten by their sines, which the next pass reads.
        dsp::transcendental_kernels().sine(arguments_.data(), arguments_.data(), count_);
    }
    // The levels in a pass of their own (it vectorises), then clamp and store
    // down the rows.
    std::array<float, kCapacity> values;
    for (std::size_t s = 0; s < count_; ++s) values[s] = static_cast<float>(arguments_[s]) * levels_[s];
    float* out = rows.data();
    if (outputs == 1) {
        node_runtime::store_clamped_down(values.data(), count_, out, stride);
    } else {
        for (std::size_t s = 0; s < count_; ++s, out += stride) {
            // Only the first output carries the signal; the others are set to zero so that no old
            // values stay in the row.
            out[0] = node_runtime::clamped_output(values[s]);
            std::fill(out + 1, out + outputs, 0.0f);
        }
    }
    // Empties the queue for reuse. The known pitch and frequency are kept for the next push.
    count_ = 0;
}

NativeFmSource NativeFmSource::create(PhaseSourceLaw law, float sample_rate, double start,
                                      const PhaseResourceBlock* plan) {
    if (law == PhaseSourceLaw::Moment20) stop("native FM does not grant Moment20");
    // Unlike FmSource, this source stores its rate, so callers do not pass it with each sample.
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
    // A frequency that is not finite becomes 440 Hz here, whereas FmSource holds its phase on NaN.
    // The test must precede the clamp, which would turn infinity into the bound.
    if (!std::isfinite(frequency)) frequency = 440.0;
    const double bound = 0.45 * double(rate);
    frequency = std::clamp(frequency, -bound, bound);
    const double modulation = in[3] * p[4];
    // The phase member stays where it is on this path, as the reconstructed source tracks its own.
    if (reconstructed) return reconstructed->next_sample({frequency, modulation, p[3], 0.0});
    const double before = advance(phase, frequency, double(rate));
    return p[3] * math::sin(kTwoPi * before + modulation);
}

void NativeFmSource::restart(double start) noexcept {
    phase = start_phase(start);
    if (reconstructed) reconstructed->restart(start);
}

void NativeFmSource::restore_checkpoint(const NativeFmSource& checkpoint) noexcept {
    // Checked before anything is copied, so a checkpoint of the other form leaves no half-restored
    // state.
    check(reconstructed.has_value() == checkpoint.reconstructed.has_value(),
          "checkpoint program binds native FM source law");
    if (reconstructed) reconstructed->copy_from(*checkpoint.reconstructed);
    phase = checkpoint.phase;
    cache = checkpoint.cache;
    // The rate is restored too: the frequency bound and the phase step depend on it.
    rate = checkpoint.rate;
}

}  // namespace orrin::synth
