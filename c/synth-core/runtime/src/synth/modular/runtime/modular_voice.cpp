/*
 * Builds one synth voice from a compiled patch and carries its state through notes, resets and
 * parameter changes. build makes one runtime node per program node and passes them to assemble,
 * which adds the signal buffers, bindings, output stage and starting values of the ramps. note_on
 * and reset then rework that state in place, and the two probes at the end only read it. Program
 * nodes, runtime nodes and patched_inputs share one index order. Nodes run at the oversampled
 * node_rate, while the voice envelope and gain coefficients use the output rate. With a wide plan,
 * node outputs are read from wide->values, otherwise from signals.
 */
#include "orrin/synth/modular/runtime/modular_voice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/storage/planned.hpp"

namespace orrin::synth {
namespace {

double oversampling(RenderQuality quality) noexcept {
    switch (quality) {
        case RenderQuality::X1: return 1.0;
        case RenderQuality::X2: return 2.0;
        case RenderQuality::X4: return 4.0;
    }
    // Reached only by a value outside the enumerators, which then counts as no oversampling.
    return 1.0;
}

// A 10 ms one-pole: c = 1 − exp(−1/L), L = max(rate, 1) × 0.01; a jump for tiny L.
float ten_ms_coefficient(float rate) noexcept {
    const float samples = std::max(rate, 1.0f) * 0.01f;
    // The negated comparison also catches NaN, which std::max lets through because rate is its
    // first argument. At 48000 Hz, L is 480 and the result about 0.0021.
    if (!(samples > 0x1p-23f)) return 1.0f;
    return 1.0f - math::expf(-1.0f / samples);
}

bool finite(double v) noexcept { return std::isfinite(v); }

}  // namespace

const ReturnResource& default_return_resource() {
    // Built on the first call and shared by each voice that brings no resource of its own. That
    // first call allocates, later ones just return the reference.
    static const ReturnResource resource = make_return_resource(GeneratorReturnPlan::create());
    return resource;
}

// Gives the rate the nodes run at: the host rate, clamped and rounded to whole hertz, times the
// oversampling factor. 44100 at X4 gives 176400; a NaN or infinite rate counts as 48000. build and
// assemble both call it with the same arguments, so the nodes and the voice agree on the rate.
double voice_transport_rate(float rate, RenderQuality quality) noexcept {
    const double base = std::isfinite(rate) ? std::round(std::clamp(double(rate), 8000.0, 384000.0)) : 48000.0;
    return base * oversampling(quality);
}

ModularVoice ModularVoice::assemble(compile::CompiledPatchHandle program_handle, const VoiceStoragePlan& plan,
                                    std::vector<NodeRuntime> built, float output_rate, const ReturnResource& output) {
    const compile::CompiledPatch& program = *program_handle;
    const Patch& patch = program.document;
    // Later code uses one index for program nodes, runtime nodes and patched_inputs, so a mismatch
    // must stop here.
    check(plan.node_count() == program.nodes.size() && built.size() == program.nodes.size(),
          "voice node count matches its program");
    const bool accurate = patch.voice_envelope_law == AccuracyLaw::Accurate;
    ModularVoice v(program_handle, VoiceEnvelope(accurate ? EnvelopeLaw::Binary64 : EnvelopeLaw::LegacyF32,
                                                 patch.voice.envelope, double(output_rate)));
    v.nodes = std::move(built);
    v.rate = output_rate;
    const double transport_rate = voice_transport_rate(output_rate, patch.quality);
    v.node_rate = static_cast<float>(transport_rate);

    v.patched_inputs.reserve(program.nodes.size());
    for (const compile::ExecutableNode& node : program.nodes) {
        node_events::PatchedInputs patched = 0;
        // Bit i is set when input i has at least one term: terms on inputs 0 and 2 give 5. Inputs
        // from 64 on get no bit, which also bounds the shift.
        for (std::size_t i = 0; i < node.planned.inputs.size() && i < 64; ++i) {
            if (!node.planned.inputs[i].terms.empty()) patched |= node_events::PatchedInputs{1} << i;
        }
        v.patched_inputs.push_back(patched);
        v.uses_transport = v.uses_transport || node.planned.kind.code() == NodeKindCode::MusicalClock;
    }
    v.signals.assign(plan.signal_slots(), 0.0f);
    v.inputs.assign(plan.input_scratch(), 0.0f);
    v.bindings = graph_bindings(program);
    // An empty resource falls back to the shared default. The gain delay length of 0 makes the
    // stage apply each gain at once.
    v.output_stage = GraphReturn::build(patch.quality, output ? output : default_return_resource(), 0);
    if (plan.wide()) {
        const auto carrier = Binary64CarrierPlan::plan(program);
        // The plan has already promised a wide graph, so a program that yields no carrier plan
        // here is a broken precondition and not a reason to fall back.
        check(carrier.has_value() && carrier->has_value(), "construction bound wide graph");
        v.wide = WideGraphState::build(program, **carrier, v.node_rate);
        if (program.transport) v.wide_gate_line = gate_line_of(*program.transport);
    } else if (program.transport) {
        v.delay_lines = DelayLines::create(*program.transport);
    }

    const TuningControls& tc = patch.tuning_controls;
    // The setting is in semitones: transpose 2 with 50 cents gives 2.5. A reference pitch adds its
    // distance from the table's own, so 442 Hz against 440 adds about 0.078.
    double setting = double(tc.transpose_semitones) + double(tc.fine_cents) / 100.0;
    if (tc.reference_hz) setting += 12.0 * math::log2(*tc.reference_hz / program.tuning_table.reference_hz);
    v.pitch_offset_setting = setting;
    v.standard_tuning = program.tuning_table.equal_temperament;

    // Glide exists only for a mono voice without a wide graph, so users of the field must test it
    // first.
    if (!patch.play_mode.is_polyphonic() && !plan.wide()) {
        v.glide = MonoGlide::create(*patch.play_mode.mono, double(v.node_rate));
    }
    v.performance = PerformanceSignals::create(v.node_rate);
    v.performance.wide = plan.wide();

    v.transport.frame_rate = transport_rate;
    // Current value and target start equal, so the first note does not ramp in from zero. The gain
    // and velocity amount below follow the same rule.
    v.pitch_offset = v.pitch_offset_target = setting;
    v.pitch_offset_coefficient = filter::parameter_ramp_coefficient(setting, 5.0, double(v.node_rate)).coefficient;

    v.envelope_settings = {patch.voice.envelope.attack_ms, patch.voice.envelope.decay_ms, patch.voice.envelope.sustain,
                           patch.voice.envelope.release_ms};
    v.gain_setting = v.gain = v.gain_target = patch.voice.gain;
    v.velocity_amount_setting = v.velocity_amount = v.velocity_amount_target = patch.voice.velocity_amount;
    v.gain_coefficient = v.velocity_amount_coefficient = ten_ms_coefficient(output_rate);
    // Multiplying by this factor once per output sample brings a level down to about 0.001 in 3
    // ms. At 48000 Hz that is 144 steps of about 0.953.
    v.fade_factor = math::expf(-6.9077554f / (0.003f * output_rate));
    // Must come after the offset, its setting and standard_tuning are assigned, since it reads all
    // three.
    v.recompute_pitch_offset_active();
    return v;
}

ModularVoice ModularVoice::build(compile::CompiledPatchHandle program, std::uint64_t voice_index,
                                 const NodeStateAssets& assets, const VoiceStoragePlan& plan, float output_rate,
                                 const ReturnResource& output) {
    check(plan.node_count() == program->nodes.size(), "voice node count matches its program");
    const float node_rate = static_cast<float>(voice_transport_rate(output_rate, program->document.quality));
    std::vector<NodeRuntime> nodes;
    nodes.reserve(program->nodes.size());
    for (std::size_t i = 0; i < program->nodes.size(); ++i) {
        const compile::PlannedNode& entry = program->nodes[i].planned;
        // The seed mixes the voice index with the node's stochastic origin, so the same pair gives
        // the same seed on a rebuild. Only the low 32 bits of the voice index take part.
        const std::uint32_t seed = storage::node_seed(static_cast<std::uint32_t>(voice_index), entry.stochastic_origin);
        nodes.push_back(NodeRuntime::build(entry, i, plan.row(i), seed, assets, node_rate));
    }
    return assemble(std::move(program), plan, std::move(nodes), output_rate, output);
}

void ModularVoice::recompute_pitch_offset_active() noexcept {
    // The offset can be skipped only when the current value and the setting are both zero and the
    // tuning is equal temperament. Testing the current value keeps the flag on while a ramp is
    // still returning to zero.
    pitch_offset_active = pitch_offset != 0.0 || pitch_offset_setting != 0.0 || !standard_tuning;
}

// Starts a note on an idle voice or carries on a sounding one. An idle voice jumps its ramped
// values to their settings; a sounding one keeps them moving, so that nothing steps audibly. The
// pitch, gate, envelope and node events are then handled alike for both.
void ModularVoice::note_on(std::uint8_t key, const std::optional<PerformanceSignals::Values>& expression,
                           float detune_cents, float new_velocity) noexcept {
    sounded = false;
    // The serial goes up by one per note. At the largest 64-bit value it becomes empty instead of
    // wrapping to a number already used, and once empty it stays so here.
    note_serial = note_serial && *note_serial != ~std::uint64_t{0} ? std::optional(*note_serial + 1) : std::nullopt;

    // A voice still draining its output stage's tail continues as legato.
    const bool sounding = envelope.stage() != AdsrStage::Idle || output_stage.tail_remaining() > 0;
    if (sounding) {
        performance.start_note(true, expression);
    } else {
        performance.start_note(false, expression);
        // A setting that is not finite leaves the current offset and target as they were. The gain
        // and velocity amount are guarded in the same way.
        if (finite(pitch_offset_setting)) pitch_offset = pitch_offset_target = pitch_offset_setting;
        recompute_pitch_offset_active();
        for (NodeRuntime& node : nodes) {
            if (node.modulation) node.modulation->mark_unapplied();
            node.controls.snap();
        }
        if (std::isfinite(gain_setting)) gain = gain_target = gain_setting;
        if (std::isfinite(velocity_amount_setting)) {
            velocity_amount = velocity_amount_target = velocity_amount_setting;
        }
    }

    // Detune that is not finite counts as 0, and the rest is limited to 96 semitones either way.
    // Key 60 with 25 cents gives note 60.25 and detune 0.25.
    const float d = std::isfinite(detune_cents) ? std::clamp(detune_cents, -9600.0f, 9600.0f) : 0.0f;
    const std::uint8_t k = std::min<std::uint8_t>(key, 127);
    note = d / 100.0f + float(k);
    detune = double(d) / 100.0;

    reference_hz = program->tuning_table.key_hz[k];
    check(reference_hz > 0.0, "host accepts only mapped keys");
    // Takes the sounding flag read before envelope.start below, because the envelope's stage no
    // longer tells afterwards whether the voice was idle.
    if (wide) wide->pitch.start(k, sounding, reference_hz, detune);

    velocity = std::isfinite(new_velocity) ? std::clamp(new_velocity, 0.0f, 1.0f) : 0.0f;
    gate = true;
    fading = false;
    level = 1.0f;
    envelope.start();

    const std::size_t count = std::min(nodes.size(), program->nodes.size());
    for (std::size_t i = 0; i < count; ++i) {
        NodeRuntime& node = nodes[i];
        if (node.modulation) {
            // The overlay is restored before note_start, so the node's start event sees controls
            // that already went through it.
            control_recurrence::restore_overlay(node.controls, *node.modulation, program->nodes[i].planned.modulation);
        }
        node_events::note_start(node, patched_inputs[i]);
    }
}

// Returns the voice to silence while keeping its settings: the gain, velocity amount and pitch
// offset jump to their stored settings. The note, its frequency and its serial are left alone.
void ModularVoice::reset() noexcept {
    sounded = false;
    for (NodeRuntime& node : nodes) node_events::reset(node);
    std::fill(signals.begin(), signals.end(), 0.0f);
    if (delay_lines) delay_lines->clear();
    if (wide) wide->reset();
    output_stage.reset();
    envelope.clear();
    if (glide) {
        // Puts the glide on its target with no residue, so a slide cut off by the reset does not
        // resume.
        glide->law.value = glide->target;
        glide->law.residue = 0.0;
    }
    gate = false;
    fading = false;
    level = 1.0f;
    if (std::isfinite(gain_setting)) gain = gain_target = gain_setting;
    if (std::isfinite(velocity_amount_setting)) velocity_amount = velocity_amount_target = velocity_amount_setting;
    performance.reset(false);
    if (finite(pitch_offset_setting)) pitch_offset = pitch_offset_target = pitch_offset_setting;
    recompute_pitch_offset_active();
}

// Stores a new target and returns the value as the controls stored it. For an envelope node, a
// change to one of the first four parameters also reconfigures the envelope state from all four
// targets.
MappingValue ModularVoice::set_node_parameter(std::size_t index, std::size_t parameter, MappingValue value,
                                              const ModularVoice* like) noexcept {
    check(index < nodes.size(), "index out of bounds");
    NodeRuntime& node = nodes[index];
    const MappingValue stored = node.controls.set_target(parameter, value);
    if (node.state.index() == NodeStateIndex::Envelope && parameter < 4) {
        const NodeControls& c = node.controls;
        // Reads back what set_target has just stored, so the changed row is up to date and the
        // other three come along unchanged.
        const auto at = [&](std::size_t row) { return static_cast<float>(c.target_number(row)); };
        const EnvelopeNodeState* shared = nullptr;
        // The other voice's state is passed on only if the same index exists there and is an
        // envelope too; otherwise the node is configured on its own.
        if (like != nullptr && index < like->nodes.size() &&
            like->nodes[index].state.index() == NodeStateIndex::Envelope) {
            shared = &like->nodes[index].state.get<EnvelopeNodeState>();
        }
        envelope_node_reconfigure(node.state.get<EnvelopeNodeState>(), {at(0), at(1), at(2), at(3)}, shared);
    }
    return stored;
}

NodeOutputProbe ModularVoice::node_output(std::size_t index, std::size_t output) const noexcept {
    check(index < nodes.size() && index < program->nodes.size(), "index out of bounds");
    const compile::PlannedNode& planned = program->nodes[index].planned;
    check(output < planned.output_count, "index out of bounds");
    // A node's outputs lie side by side from output_base: base 6 and output 1 give slot 7. The
    // flag in the result tells whether the value came from the wide graph.
    const std::size_t slot = std::size_t{planned.output_base} + output;
    if (wide) {
        check(slot < wide->values.size(), "index out of bounds");
        return {wide->values[slot], true};
    }
    check(slot < signals.size(), "index out of bounds");
    double value = double(signals[slot]);
    if (planned.kind.code() == NodeKindCode::MusicalClock) {
        value = double(static_cast<float>(value));
        if (!planned.quadrature_used && (output == clock_sine || output == clock_cosine)) {
            // The clock skips its quadrature when nothing reads it: computed here.
            const double phase = nodes[index].state.get<MusicalClockNode>().last_phase;
            // The phase counts in cycles, so 0.25 gives a sine of 1 and a cosine near 0.
            const double angle = 6.283185307179586 * phase;
            value = output == clock_sine ? math::sin(angle) : math::cos(angle);
        }
    }
    return {value, false};
}

NodeParameterProbe ModularVoice::node_parameter(std::size_t index, std::size_t parameter) const noexcept {
    check(index < nodes.size(), "index out of bounds");
    const NodeControls& c = nodes[index].controls;
    if (const std::vector<double>* wide_values = c.wide_values()) {
        check(parameter < wide_values->size(), "index out of bounds");
        NodeParameterProbe probe{(*wide_values)[parameter], std::nullopt, true};
        // The wide value may have no binary32 counterpart at this index; the optional then stays
        // empty.
        if (parameter < c.values().size()) probe.binary32 = c.values()[parameter];
        return probe;
    }
    check(parameter < c.values().size(), "index out of bounds");
    return {double(c.values()[parameter]), c.values()[parameter], false};
}

}  // namespace orrin::synth
