#include "orrin/synth/modular/nodes/sources/wavetable.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"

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

namespace {

// Where a point read lands.
struct PointRead {
    double phase = 0.0;
    float position = 0.0f;
    float frequency = 0.0f;
};

// The point step's phase recurrence: the read at the phase before the step,
// the phase advanced. Inlined into the step and the run alike; `fine` is
// p[2] / 100, divided by the caller only when the controls may have changed.
// The frequency the phase advances by, clamped to ±0.45 × rate.
[[gnu::always_inline]] inline float point_frequency(WavetableSource& source, std::span<const float> in,
                                                    std::span<const float> p, float fine, float rate) noexcept {
    const float bound = 0.45f * rate;
    return std::clamp(node_pitch_frequency(source.cache, in, p, fine), -bound, bound);
}

// The phase offset of a phase-modulation input at index p[7]. Without phase
// modulation the quotient is the signed zero itself; the division is
// skipped, not changed.
[[gnu::always_inline]] inline double phase_offset(std::span<const float> p, float input) noexcept {
    const float modulation = p[7] * input;
    return modulation == 0.0f ? double(modulation) : double(modulation) / (2.0 * std::numbers::pi);
}

[[gnu::always_inline]] inline PointRead advance_point(WavetableSource& source, std::span<const float> in,
                                                      std::span<const float> p, float fine, float rate) noexcept {
    const float frequency = point_frequency(source, in, p, fine, rate);
    const double before = source.phase;
    if (!std::isnan(frequency)) phase_advance(source.phase, source.step.step_for(frequency, rate));
    return {before + phase_offset(p, in[3]), p[4] + in[4], frequency};
}

}  // namespace

float WavetableSource::next_point_sample(std::span<const float> in, std::span<const float> p, float rate) noexcept {
    check(in.size() >= 5 && p.size() >= 8, "compiled node ports match their catalog");
    const PointRead read = advance_point(*this, in, p, p[2] / 100.0f, rate);
    return bank->read(read.phase, read.position, read.frequency, rate, choice) * p[3];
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

namespace {

constexpr std::size_t kInputs = 5;
// The pitch inputs: frequency, transpose, linear FM.
constexpr std::uint32_t kPitchInputs = 0b111;
constexpr std::uint32_t kPhaseModulationInput = 1u << 3;
constexpr std::uint32_t kPositionInput = 1u << 4;
constexpr std::size_t kChunk = node_runtime::kRunSubSamples;

// The run's inputs at sub-sample s: held ports from the first row, direct
// ones from their slots.
std::array<float, kInputs> inputs_at(const node_runtime::NodeRun& run, std::size_t s) noexcept {
    std::array<float, kInputs> in;
    for (std::size_t k = 0; k < kInputs; ++k) in[k] = node_runtime::input_at(run, k, s);
    return in;
}

inline float level_at(float level, std::size_t) noexcept { return level; }
inline float level_at(std::span<const float> levels, std::size_t i) noexcept { return levels[i]; }

// Each sub-sample's output from its read at its level (`levels[i]`, or one
// float for all), the other outputs zero.
template <class Levels>
void write_outputs(const node_runtime::NodeRun& run, std::size_t done, std::span<const float> reads,
                   Levels levels) noexcept {
    check(reads.size() <= kChunk && (done + reads.size()) * run.stride <= run.signals.size() && run.output_count >= 1 &&
              run.output_base + run.output_count <= run.stride,
          "index out of bounds");
    float* const first = run.signals.data() + done * run.stride + run.output_base;
    // The values in a pass that vectorises, then the stores down the rows.
    std::array<float, kChunk> values;
    for (std::size_t i = 0; i < reads.size(); ++i) values[i] = reads[i] * level_at(levels, i);
    node_runtime::store_clamped_down(values.data(), reads.size(), first, run.stride);
    if (run.output_count == 1) return;
    for (std::size_t i = 0; i < reads.size(); ++i) std::fill_n(first + i * run.stride + 1, run.output_count - 1, 0.0f);
}

// The phases before n steps of phase_advance from a phase in [0, 1) by a
// delta in [0, 1), each plus the offset, and the positions row + x of the
// position input's values x (from[i · step]: the input's column in the
// gathered rows, its first row with a step of 0, or clamped_output(that + 0)
// of its source slot when `Limit`) in the same pass, where they take the
// room the phase chain's latency leaves; returns the phase after them. The
// sum of a step is in [0, 2), so it wraps at most once and never by the
// remainder. A value out of range is seen in the pass and the positions are
// worked out again. Out of line, so that the phase, the delta and the offset
// stay in registers.
template <bool Limit>
[[gnu::noinline]] double phases_and_positions(double phase, double delta, double offset, float row, const float* from,
                                              std::size_t step, double* phases, float* positions,
                                              std::size_t n) noexcept {
    bool in_range = true;
    const float* at = from;
    for (std::size_t i = 0; i < n; ++i, at += step) {
        phases[i] = phase + offset;
        const double p = phase + delta;
        phase = p < 1.0 ? p : p - 1.0;
        const float x = Limit ? *at + 0.0f : *at;
        in_range &= !Limit || node_runtime::output_in_range(x);
        positions[i] = row + x;
    }
    if (!in_range) {
        for (std::size_t i = 0; i < n; ++i) positions[i] = row + node_runtime::clamped_output(from[i * step] + 0.0f);
    }
    return phase;
}

// A run whose controls and pitch inputs hold: the frequency, its phase step
// and the bank's level choice are the same at every sub-sample, so only the
// phase recurrence and the position are per sample.
void held_pitch_run(WavetableSource& source, std::span<const float> p, const node_runtime::NodeRun& run) noexcept {
    const std::array<float, kInputs> first = inputs_at(run, 0);
    const float frequency = point_frequency(source, first, p, p[2] / 100.0f, run.rate);
    const bool moves = !std::isnan(frequency);
    const double step = moves ? source.step.step_for(frequency, run.rate) : 0.0;
    const bool held_offset = (run.held_inputs & kPhaseModulationInput) != 0;
    const bool held_position = (run.held_inputs & kPositionInput) != 0;
    const double offset = phase_offset(p, first[3]);
    const float position = p[4] + first[4];
    std::array<double, kChunk> phases;
    std::array<float, kChunk> positions;
    std::array<float, kChunk> reads;
    const std::size_t samples = run.notes.size();
    const float position_row = p[4];
    // The phase stays in a register over the run instead of a store and a
    // load per sample; with a held offset it and the positions are taken in
    // the same pass, else the offsets follow in a pass of their own, then the
    // positions, each sample's operations unchanged.
    double phase = source.phase;
    // A step in [0, 1) from a phase in [0, 1) keeps every later phase there.
    const bool within = moves && step >= 0.0 && step < 1.0 && phase >= 0.0 && phase < 1.0;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(kChunk, samples - done);
        if (held_offset && within) {
            if (node_runtime::direct_input(run, 4)) {
                const float* const from = run.signals.data() + done * run.stride + run.direct.slots[4];
                phase = phases_and_positions<true>(phase, step, offset, position_row, from, run.stride, phases.data(),
                                                   positions.data(), n);
            } else {
                const float* const from = run.inputs.data() + (held_position ? 0 : done * run.input_count) + 4;
                phase = phases_and_positions<false>(phase, step, offset, position_row, from,
                                                    held_position ? 0 : run.input_count, phases.data(),
                                                    positions.data(), n);
            }
        } else {
            if (moves) {
                for (std::size_t i = 0; i < n; ++i) phases[i] = phase_advance(phase, step);
            } else {
                std::fill_n(phases.begin(), n, phase);
            }
            if (held_offset) {
                for (std::size_t i = 0; i < n; ++i) phases[i] += offset;
            } else {
                std::array<float, kChunk> modulation;
                node_runtime::input_column(run, 3, done, n, modulation.data());
                for (std::size_t i = 0; i < n; ++i) phases[i] += phase_offset(p, modulation[i]);
            }
            if (held_position) {
                std::fill_n(positions.begin(), n, position);
            } else {
                node_runtime::input_column(run, 4, done, n, positions.data());
                for (std::size_t i = 0; i < n; ++i) positions[i] = position_row + positions[i];
            }
        }
        source.bank->read_run(std::span(phases).first(n), std::span(positions).first(n), frequency, run.rate,
                              source.choice, std::span(reads).first(n));
        write_outputs(run, done, std::span(reads).first(n), p[3]);
        done += n;
    }
    source.phase = phase;
}

}  // namespace

void wavetable_run(NodeRuntime& node, const node_runtime::NodeRun& run) noexcept {
    WavetableSource& source = node.state.get<WavetableSource>();
    if (source.law == PhaseSourceLaw::Moment20) stop("Moment20 uses checked graph rendering");
    const std::span<const float> p = node.controls.values();
    ModulationOverlay* const overlay = node.modulation.get();
    check(run.input_count >= kInputs && p.size() >= 8, "compiled node ports match their catalog");
    if (overlay == nullptr && node.controls.settled() && (run.held_inputs & kPitchInputs) == kPitchInputs) {
        held_pitch_run(source, p, run);
        return;
    }
    std::array<double, kChunk> phases;
    std::array<float, kChunk> positions;
    std::array<float, kChunk> frequencies;
    std::array<float, kChunk> levels;
    std::array<float, kChunk> reads;
    float fine = p[2] / 100.0f;
    const std::size_t samples = run.notes.size();
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(kChunk, samples - done);
        // The recurrences in sub-sample order: a parameter's change reaches
        // the read of the sub-sample it reaches in the per-sample step.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t s = done + i;
            const std::span<const float> row = run.signals.subspan(s * run.stride, run.stride);
            if (overlay != nullptr || !node.controls.settled()) {
                control_recurrence::update(node.controls, overlay, *run.modulation, row);
                fine = p[2] / 100.0f;
            }
            const std::array<float, kInputs> in = inputs_at(run, s);
            const PointRead read = advance_point(source, in, p, fine, run.rate);
            phases[i] = read.phase;
            positions[i] = read.position;
            frequencies[i] = read.frequency;
            levels[i] = p[3];
        }
        source.bank->read_run(std::span(phases).first(n), std::span(positions).first(n),
                              std::span(frequencies).first(n), run.rate, source.choice, std::span(reads).first(n));
        write_outputs(run, done, std::span(reads).first(n), std::span<const float>(levels).first(n));
        done += n;
    }
}

}  // namespace orrin::synth
