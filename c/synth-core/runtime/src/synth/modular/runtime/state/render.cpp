#include "orrin/synth/modular/runtime/state/render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/wide_render/epoch.hpp"
#include "synth/modular/runtime/state/frame_steps.hpp"

namespace orrin::synth {

double FrequencyCache::frequency(double reference, double offset) noexcept {
    const std::uint64_t r = orrin::bit_cast<std::uint64_t>(reference);
    const std::uint64_t o = orrin::bit_cast<std::uint64_t>(offset);
    if (r == reference_key && o == offset_key) return hz;
    reference_key = r;
    offset_key = o;
    const double raw = std::isfinite(offset) ? reference * math::exp2(offset / 12.0) : reference;
    // NaN stays NaN through the clamp; the nodes sanitise their own pitch.
    hz = std::clamp(raw, 1e-6, 1e6);
    return hz;
}

namespace {

InputDefault default_of(PortFallbackKind kind) noexcept {
    switch (kind) {
        case PortFallbackKind::NoteFrequency: return InputDefault::Frequency;
        case PortFallbackKind::NoteGate: return InputDefault::Gate;
        case PortFallbackKind::One: return InputDefault::One;
        case PortFallbackKind::Input: return InputDefault::Input;
        case PortFallbackKind::None: break;
    }
    return InputDefault::Zero;
}

}  // namespace

std::shared_ptr<const GraphBindings> graph_bindings(const compile::CompiledPatch& program) {
    auto bindings = std::make_shared<GraphBindings>();
    bindings->reserve(program.nodes.size());
    for (const compile::ExecutableNode& node : program.nodes) {
        std::vector<InputBinding> inputs;
        inputs.reserve(node.planned.inputs.size());
        for (const compile::PlannedInput& input : node.planned.inputs) {
            InputBinding binding;
            binding.cables.assign(input.terms.begin(), input.terms.end());
            binding.default_kind = default_of(input.fallback.kind);
            binding.default_argument = input.fallback.argument;
            inputs.push_back(std::move(binding));
        }
        bindings->push_back(std::move(inputs));
    }
    return bindings;
}

bool voice_sounds(const ModularVoice& voice) noexcept {
    return voice.envelope.stage() != AdsrStage::Idle || voice.output_stage.tail_remaining() > 0;
}

namespace {

std::uint8_t oversampling_factor(RenderQuality quality) noexcept {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(quality));
}

float held_value(float input) noexcept {
    return std::isfinite(input) ? std::clamp(input, -1'000'000.0f, 1'000'000.0f) : 0.0f;
}

// The note frequency without a glide and without a pitch offset: computed
// again only when note + bend changes bit for bit.
float cached_note_hz(ModularVoice& v, float bend) noexcept {
    const float n = v.note + bend;
    const std::uint32_t key = orrin::bit_cast<std::uint32_t>(n);
    if (key == v.note_cache_key) return v.note_cache_hz;
    v.note_cache_key = key;
    const float clamped = std::isfinite(n) ? std::clamp(n, -150.0f, 150.0f) : 69.0f;
    v.note_cache_hz = 440.0f * math::exp2f((clamped - 69.0f) / 12.0f);
    return v.note_cache_hz;
}

template <bool Glide>
float frame_frequency(ModularVoice& v, float bend, double z) noexcept {
    if constexpr (Glide) {
        check(v.glide.has_value(), "mono topology constructs one glide");
        const double g = v.glide->step();
        return static_cast<float>(v.frequency_cache.frequency(440.0, (g + double(bend)) + z));
    } else {
        if (!v.pitch_offset_active) return cached_note_hz(v, bend);
        if (v.standard_tuning) {
            const float p = cached_note_hz(v, bend);
            if (z != 0.0) return static_cast<float>(v.frequency_cache.frequency(double(p), z));
            v.pitch_offset_active = v.pitch_offset_setting != 0.0;  // NaN counts as set
            return p;
        }
        return static_cast<float>(v.frequency_cache.frequency(v.reference_hz, z + (double(bend) + v.detune)));
    }
}

// Runs of sub-samples rendered node by node: at most this many sub-samples,
// and this many floats of signal rows and of gathered inputs, on the stack,
// shared by the voices of a run side by side.
constexpr std::size_t kRunSubSamples = node_runtime::kRunSubSamples;
constexpr std::size_t kRunSignalFloats = 16384;
constexpr std::size_t kRunInputFloats = 4096;
constexpr std::size_t kRunUnitDelays = 16;
constexpr std::size_t kRunVoices = node_runtime::kRunVoices;
static_assert(modular_voice::kVoicesSideBySide == kRunVoices);

// The voice's part of sub-samples, one note context each: the performance
// lanes, the pitch offset and the frequency advance one step. Written in
// place: a returned context read back whole would wait on its stores. Without
// a glide, the precise lanes or a pitch offset a context is a function of the
// lanes' values alone, so once the lanes settle every later one repeats the
// last worked out.
template <bool Glide>
std::size_t sub_sample_notes(ModularVoice& v, std::span<NoteContext> notes) noexcept {
    check(notes.size() <= kRunSubSamples, "index out of bounds");
    std::array<PerformanceSignals::Values, kRunSubSamples> lanes;
    const std::size_t moving = v.performance.step_lanes(std::span(lanes).first(notes.size()));
    const bool repeats = !Glide && !v.performance.precise && !v.pitch_offset_active;
    const std::size_t stepped = repeats ? moving : notes.size();
    for (std::size_t s = moving; s < stepped; ++s) lanes[s] = lanes[moving - 1];
    const float gate = v.gate ? 1.0f : 0.0f;
    for (std::size_t s = 0; s < stepped; ++s) {
        PerformanceSignals::Values& lane = lanes[s];
        if (v.performance.precise) {
            for (std::size_t i = 0; i < 4; ++i) lane[i] = v.performance.smooth(i);
        }
        const double z = v.pitch_offset_active ? advance_pitch_offset(v) : 0.0;
        std::construct_at(&notes[s], NoteContext{.transport = &v.transport,
                                                 .frequency = frame_frequency<Glide>(v, lane[0], z),
                                                 .note = v.note,
                                                 .gate = gate,
                                                 .velocity = v.velocity,
                                                 .pressure = lane[1],
                                                 .mod_wheel = lane[2],
                                                 .pitch_bend = lane[0],
                                                 .timbre = lane[3]});
    }
    // From a copy: a store through notes[s] could alias the source, which
    // would be loaded again for every copy.
    if (stepped < notes.size()) {
        const NoteContext last = notes[stepped - 1];
        for (std::size_t s = stepped; s < notes.size(); ++s) std::construct_at(&notes[s], last);
    }
    return stepped;
}

struct SubSamples {
    std::array<float, 4> left{};
    std::array<float, 4> right{};
};

// Sub-sample k of a binary32 graph. Checked: node failures are returned;
// ordinary: they are a broken invariant.
template <bool Checked, bool Glide, bool Delays>
std::expected<void, VoiceRenderFault> binary32_sub_sample(ModularVoice& v, SubSamples& out, std::uint8_t k,
                                                          NodeWorkTally& work) noexcept {
    const compile::CompiledPatch& program = *v.program;
    const GraphBindings& bindings = *v.bindings;
    DelayLines* lines = nullptr;
    if constexpr (Delays) {
        check(v.delay_lines.has_value(), "timed loop owns transport");
        check(program.transport.has_value(), "compiled transport");
        lines = &*v.delay_lines;
    }

    NoteContext note;
    (void)sub_sample_notes<Glide>(v, std::span(&note, 1));

    if constexpr (Delays) {
        if (lines->gate_line) lines->write(*lines->gate_line, note.gate);
    }
    const std::span<float> signals(v.signals);
    const auto slot = [&](std::uint64_t index) -> float& {
        check(index < signals.size(), "index out of bounds");
        return signals[index];
    };

    for (std::uint64_t n : program.unit_delay_order) {
        check(n < v.nodes.size() && n < program.nodes.size(), "index out of bounds");
        const NodeRuntime& node = v.nodes[n];
        const compile::PlannedNode& planned = program.nodes[n].planned;
        slot(planned.output_base) =
            node.state.index() == NodeStateIndex::UnitDelay ? node.state.get<UnitDelayState>().held : 0.0f;
        if constexpr (Delays) write_node_lines(*lines, program.transport->nodes[n], signals, planned.output_base);
    }

    const auto gather = [&](std::size_t n, std::size_t count) {
        check(count <= v.inputs.size(), "index out of bounds");
        const std::span<float> destination = std::span(v.inputs).first(count);
        const std::span<const InputBinding> inputs = std::span(bindings[n]).first(count);
        if constexpr (Delays) {
            gather_timed_inputs(*lines, inputs, program.transport->nodes[n], signals, note, destination);
        } else {
            gather_inputs(inputs, signals, note, destination);
        }
        return std::span<const float>(destination);
    };

    for (std::uint64_t n : program.execution_order) {
        check(n < v.nodes.size() && n < program.nodes.size() && n < bindings.size(), "index out of bounds");
        NodeRuntime& node = v.nodes[n];
        const compile::PlannedNode& planned = program.nodes[n].planned;
        const std::span<const float> inputs = gather(n, bindings[n].size());
        const bool changed = control_recurrence::update(node.controls, node.modulation.get(), planned.modulation,
                                                        std::span<const float>(signals)) ||
                             node.modulation != nullptr;
        check(std::size_t{planned.output_base} + planned.output_count <= signals.size(), "index out of bounds");
        const std::span<float> outputs = signals.subspan(planned.output_base, planned.output_count);
        if constexpr (Checked) {
            auto stepped = node_runtime::step_checked(node, inputs, changed, note, v.node_rate, planned.clock_patched,
                                                      outputs, work);
            if (!stepped) return std::unexpected(VoiceRenderFault(stepped.error(), planned.id, k));
        } else {
            (void)work;
            node_runtime::step(node, inputs, changed, note, v.node_rate, planned.clock_patched, outputs);
        }
        if constexpr (Delays) write_node_lines(*lines, program.transport->nodes[n], signals, planned.output_base);
    }

    for (std::uint64_t n : program.unit_delay_order) {
        NodeRuntime& node = v.nodes[n];
        const std::size_t count = bindings[n].size();
        const float input = count == 0 ? 0.0f : gather(n, count)[0];
        if (node.state.index() == NodeStateIndex::UnitDelay) node.state.get<UnitDelayState>().held = held_value(input);
    }

    if constexpr (Delays) lines->advance();
    advance_transport(v);
    const std::size_t first = program.nodes[program.output].planned.output_base;
    out.left[k] = slot(first);
    out.right[k] = slot(first + 1);
    return {};
}

template <bool Checked>
std::expected<void, VoiceRenderFault> wide_sub_sample(ModularVoice& v, SubSamples& out, std::uint8_t k,
                                                      NodeWorkTally& work) noexcept {
    check(v.wide.has_value(), "construction bound wide graph");
    auto epoch = v.wide->transport ? wide_epoch_with_transport(v, work, Checked) : wide_epoch(v, work, Checked);
    if (!epoch) return std::unexpected(VoiceRenderFault(epoch.error().error(), epoch.error().node(), k));
    out.left[k] = (*epoch)[0];
    out.right[k] = (*epoch)[1];
    return {};
}

// The output stage once per frame: velocity response, envelope, gain, the
// stage's reduction, then the fade.
std::array<float, 2> finish_frame(ModularVoice& v, const SubSamples& s, std::uint8_t factor) noexcept {
    v.velocity_amount += (v.velocity_amount_target - v.velocity_amount) * v.velocity_amount_coefficient;
    const float velocity = std::isfinite(v.velocity) ? std::clamp(v.velocity, 0.0f, 1.0f) : 0.0f;
    const float velocity_gain = v.velocity_amount * (velocity * velocity - 1.0f) + 1.0f;
    const float e = v.envelope.step().f32;
    v.gain += (v.gain_target - v.gain) * v.gain_coefficient;
    const std::array<float, 2> frame = v.output_stage.render_frame(
        std::span(s.left).first(factor), std::span(s.right).first(factor), e * v.gain * velocity_gain, v.level);
    if (v.fading) {
        v.level *= v.fade_factor;
        if (v.level <= 0.001f) v.reset();
    }
    if (voice_sounds(v)) v.sounded = true;
    return frame;
}

template <bool Checked, bool Glide, bool Delays>
std::expected<std::array<float, 2>, VoiceRenderFault> frame(ModularVoice& v, NodeWorkTally& work) noexcept {
    const std::uint8_t factor = oversampling_factor(v.program->document.quality);
    SubSamples s;
    for (std::uint8_t k = 0; k < factor; ++k) {
        ORRIN_TRY(v.wide ? wide_sub_sample<Checked>(v, s, k, work)
                         : binary32_sub_sample<Checked, Glide, Delays>(v, s, k, work));
    }
    return finish_frame(v, s, factor);
}

using FrameFn = std::expected<std::array<float, 2>, VoiceRenderFault> (*)(ModularVoice&, NodeWorkTally&) noexcept;

// The route's instance for this voice, chosen once per call.
template <bool Checked>
FrameFn frame_instance(const ModularVoice& v) noexcept {
    const bool glide = v.glide.has_value() && !v.wide;
    const bool delays = v.delay_lines.has_value();
    if (glide) return delays ? &frame<Checked, true, true> : &frame<Checked, true, false>;
    return delays ? &frame<Checked, false, true> : &frame<Checked, false, false>;
}

template <bool Add>
void put(std::span<float> left, std::span<float> right, std::size_t at, const std::array<float, 2>& frame) noexcept {
    if constexpr (Add) {
        left[at] += frame[0];
        right[at] += frame[1];
    } else {
        left[at] = frame[0];
        right[at] = frame[1];
    }
}

constexpr std::size_t kNowhere = ~std::size_t{0};

// A unit delay in a run. `first_reader` is the execution position of the
// first node reading its slot, `sources_end` one past the position of the
// last node its inputs read (0: none). When its sources all come before its
// first reader, it is filled for the whole run just before that reader;
// otherwise the positions from its first reader to its last source form a
// cycle, which renders sub-sample by sub-sample (`group`), as does every
// delay first read inside a cycle.
struct RunDelay {
    std::size_t node = 0;
    std::size_t slot = 0;
    std::size_t first_reader = kNowhere;
    std::size_t sources_end = 0;
    std::size_t group = kNowhere;
};

// Execution positions [begin, end) rendered sub-sample by sub-sample.
struct RunGroup {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct RunPlan {
    std::size_t sub_samples = 0;  // whole frames of them; 0 renders frame by frame
    std::array<RunDelay, kRunUnitDelays> delays{};
    std::size_t delay_count = 0;
    std::array<RunGroup, kRunUnitDelays> groups{};
    std::size_t group_count = 0;
};

// The execution position of the node that writes `slot`, or kNowhere when a
// unit delay (or no node) writes it.
std::size_t writer_position(const compile::CompiledPatch& program, std::uint64_t slot) noexcept {
    for (std::size_t p = 0; p < program.execution_order.size(); ++p) {
        const compile::PlannedNode& planned = program.nodes[program.execution_order[p]].planned;
        if (slot >= planned.output_base && slot < std::uint64_t{planned.output_base} + planned.output_count) return p;
    }
    return kNowhere;
}

// Calls `read` with every slot node `n` reads: its cables and its routes.
template <class Read>
void each_read_slot(const ModularVoice& v, std::size_t n, Read read) noexcept {
    for (const InputBinding& input : (*v.bindings)[n]) {
        for (const compile::SignalTerm& cable : input.cables) read(cable.source_slot);
    }
    for (const compile::ModulationExpression& e : v.program->nodes[n].planned.modulation.expressions) {
        for (const compile::SignalTerm& term : e.terms) read(term.source_slot);
    }
}

// Unit delays with where they are read and what they read; false when a
// unit delay reads another one, or there are more than a run keeps.
bool plan_delays(const ModularVoice& v, RunPlan& plan) noexcept {
    const compile::CompiledPatch& program = *v.program;
    if (program.unit_delay_order.size() > kRunUnitDelays) return false;
    for (std::uint64_t n : program.unit_delay_order) {
        check(n < program.nodes.size() && n < v.bindings->size(), "index out of bounds");
        const compile::PlannedNode& planned = program.nodes[n].planned;
        if (planned.output_count != 1) return false;
        RunDelay& d = plan.delays[plan.delay_count++];
        d.node = n;
        d.slot = planned.output_base;
        bool reads_delay = false;
        each_read_slot(v, n, [&](std::uint64_t slot) {
            const std::size_t p = writer_position(program, slot);
            if (p == kNowhere)
                reads_delay = true;
            else
                d.sources_end = std::max(d.sources_end, p + 1);
        });
        if (reads_delay) return false;
    }
    if (plan.delay_count == 0) return true;
    for (std::size_t p = 0; p < program.execution_order.size(); ++p) {
        each_read_slot(v, program.execution_order[p], [&](std::uint64_t slot) {
            for (std::size_t i = 0; i < plan.delay_count; ++i) {
                if (plan.delays[i].slot == slot) plan.delays[i].first_reader = std::min(plan.delays[i].first_reader, p);
            }
        });
    }
    // Overlapping cycles merge into one group.
    for (std::size_t i = 0; i < plan.delay_count; ++i) {
        RunDelay& d = plan.delays[i];
        if (d.first_reader == kNowhere || d.sources_end <= d.first_reader) continue;
        plan.groups[plan.group_count++] = {d.first_reader, d.sources_end};
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < plan.group_count && !merged; ++i) {
            for (std::size_t j = i + 1; j < plan.group_count && !merged; ++j) {
                RunGroup& a = plan.groups[i];
                const RunGroup b = plan.groups[j];
                if (b.begin >= a.end || a.begin >= b.end) continue;
                a = {std::min(a.begin, b.begin), std::max(a.end, b.end)};
                plan.groups[j] = plan.groups[--plan.group_count];
                merged = true;
            }
        }
    }
    for (std::size_t i = 0; i < plan.delay_count; ++i) {
        RunDelay& d = plan.delays[i];
        for (std::size_t g = 0; g < plan.group_count; ++g) {
            if (d.first_reader >= plan.groups[g].begin && d.first_reader < plan.groups[g].end) d.group = g;
        }
    }
    return true;
}

// A graph renders in runs when every node reads only nodes before it in the
// execution order at the same sub-sample, which the compiler guarantees
// except through unit delays (planned above) and delay lines, and when no
// node reads the transport, which advances per sub-sample. Binary32 graphs
// only.
// `voices` of the graph's voices side by side share the run's rows.
RunPlan run_plan(const ModularVoice& v, std::size_t factor, std::size_t voices = 1) noexcept {
    RunPlan plan;
    if (v.wide || v.delay_lines || v.uses_transport || !plan_delays(v, plan)) return plan;
    const std::size_t fit =
        std::min({kRunSubSamples, kRunSignalFloats / voices / std::max<std::size_t>(v.signals.size(), 1),
                  kRunInputFloats / voices / std::max<std::size_t>(v.inputs.size(), 1)});
    plan.sub_samples = fit / factor * factor;
    return plan;
}

// Frames from now, at most `limit`, that the voice renders for sure: the
// first one (it sounds), then as long as its envelope stays out of idle (only
// a release ends there, so a releasing one is stepped on a copy); a fade
// ends the run with the frame whose reset it makes.
std::size_t frames_ahead(const ModularVoice& v, std::size_t limit) noexcept {
    std::size_t frames = 1;
    const AdsrStage stage = v.envelope.stage();
    if (stage == AdsrStage::Release) {
        VoiceEnvelope probe = v.envelope;
        for (; frames < limit; ++frames) {
            (void)probe.step();
            if (probe.stage() == AdsrStage::Idle) break;
        }
    } else if (stage != AdsrStage::Idle) {
        frames = std::max<std::size_t>(limit, 1);
    }
    if (v.fading) {
        float level = v.level;
        for (std::size_t f = 0; f < frames; ++f) {
            level *= v.fade_factor;
            if (level <= 0.001f) return f + 1;
        }
    }
    return frames;
}

// The unit delay's two halves of one sub-sample: its slot takes the value it
// holds, and later it holds its first input of the sub-sample.
void delay_out(ModularVoice& v, const RunDelay& d, std::span<float> row) noexcept {
    const NodeRuntime& node = v.nodes[d.node];
    row[d.slot] = node.state.index() == NodeStateIndex::UnitDelay ? node.state.get<UnitDelayState>().held : 0.0f;
}

void delay_in(ModularVoice& v, const RunDelay& d, std::span<const float> row, const NoteContext& note) noexcept {
    const std::span<const InputBinding> inputs = (*v.bindings)[d.node];
    check(inputs.size() <= v.inputs.size(), "index out of bounds");
    float input = 0.0f;
    if (!inputs.empty()) {
        gather_inputs(inputs, row, note, std::span(v.inputs).first(inputs.size()));
        input = v.inputs[0];
    }
    NodeRuntime& node = v.nodes[d.node];
    if (node.state.index() == NodeStateIndex::UnitDelay) node.state.get<UnitDelayState>().held = held_value(input);
}

// The view of one run: its note contexts, signal rows and gathered inputs.
struct Run {
    std::span<const NoteContext> notes;
    std::span<float> signals;
    std::span<float> gathered;
    std::size_t stride = 0;
    // The notes from this one on are copies of the one before it (none
    // known to be unless set).
    std::size_t distinct_notes = ~std::size_t{0};
};

// Node `n`'s inputs over the sub-samples of `run`, gathered, and its run.
node_runtime::NodeRun gathered_run(ModularVoice& v, std::uint64_t n, const Run& run) noexcept {
    const compile::CompiledPatch& program = *v.program;
    const GraphBindings& bindings = *v.bindings;
    check(n < v.nodes.size() && n < program.nodes.size() && n < bindings.size(), "index out of bounds");
    const compile::PlannedNode& planned = program.nodes[n].planned;
    const std::size_t inputs = bindings[n].size();
    check(inputs <= v.inputs.size(), "index out of bounds");
    const std::span<float> node_inputs = run.gathered.first(run.notes.size() * inputs);
    const node_runtime::HeldInputPorts ports = node_runtime::held_input_ports(v.nodes[n]);
    bool sparse = ports.takes;
    for (std::size_t i = 0; i < 32 && sparse; ++i) {
        if ((ports.unwired >> i & 1) != 0) sparse = i < inputs && bindings[n][i].cables.empty();
    }
    node_runtime::DirectInputs direct;
    const std::uint32_t held = gather_inputs_run(bindings[n], run.signals, run.stride, run.notes, node_inputs, sparse,
                                                 run.distinct_notes, ports.direct, &direct);
    return {.inputs = node_inputs,
            .input_count = inputs,
            .notes = run.notes,
            .signals = run.signals,
            .stride = run.stride,
            .output_base = planned.output_base,
            .output_count = planned.output_count,
            .modulation = &planned.modulation,
            .rate = v.node_rate,
            .clock_patched = planned.clock_patched,
            .held_inputs = held,
            .direct = direct};
}

// Node `n` over the sub-samples of `run`.
void node_run(ModularVoice& v, std::uint64_t n, const Run& run) noexcept {
    node_runtime::step_run(v.nodes[n], gathered_run(v, n, run));
}

// A cycle through unit delays, sub-sample after sub-sample: the delays'
// slots, the group's nodes in order, then the delays take their inputs.
void group_run(ModularVoice& v, const RunPlan& plan, std::size_t g, const Run& run) noexcept {
    const RunGroup group = plan.groups[g];
    const std::span<const RunDelay> delays = std::span(plan.delays).first(plan.delay_count);
    for (std::size_t s = 0; s < run.notes.size(); ++s) {
        const Run one{run.notes.subspan(s, 1), run.signals.subspan(s * run.stride, run.stride), run.gathered,
                      run.stride, 1};
        for (const RunDelay& d : delays) {
            if (d.group == g) delay_out(v, d, one.signals);
        }
        for (std::size_t p = group.begin; p < group.end; ++p) node_run(v, v.program->execution_order[p], one);
        for (const RunDelay& d : delays) {
            if (d.group == g) delay_in(v, d, one.signals, run.notes[s]);
        }
    }
}

// A unit delay outside every cycle, over the whole run once its sources are.
void delay_run(ModularVoice& v, const RunDelay& d, const Run& run) noexcept {
    for (std::size_t s = 0; s < run.notes.size(); ++s) {
        const std::span<float> row = run.signals.subspan(s * run.stride, run.stride);
        delay_out(v, d, row);
        delay_in(v, d, row, run.notes[s]);
    }
}

// The graph over one run in execution order: each node over the whole run,
// each cycle sub-sample by sub-sample, each other unit delay just before its
// first reader (or at the end when nothing reads it).
void graph_run(ModularVoice& v, const RunPlan& plan, const Run& run) noexcept {
    const std::span<const std::uint64_t> order = v.program->execution_order;
    const std::span<const RunDelay> delays = std::span(plan.delays).first(plan.delay_count);
    for (std::size_t p = 0; p < order.size();) {
        for (const RunDelay& d : delays) {
            if (d.group == kNowhere && d.first_reader == p) delay_run(v, d, run);
        }
        std::size_t g = 0;
        while (g < plan.group_count && plan.groups[g].begin != p) ++g;
        if (g < plan.group_count) {
            group_run(v, plan, g, run);
            p = plan.groups[g].end;
        } else {
            node_run(v, order[p], run);
            ++p;
        }
    }
    for (const RunDelay& d : delays) {
        if (d.first_reader == kNowhere) delay_run(v, d, run);
    }
}

// The graph of several voices of one program without unit delays, each over
// its own run of the same length, node after node in execution order: a
// node whose kind runs voices at once takes them in one call, any other
// steps each voice's run in turn.
void graph_run_voices(std::span<ModularVoice* const> voices, std::span<const Run> runs) noexcept {
    if (voices.size() == 1) return graph_run(*voices[0], RunPlan{}, runs[0]);
    std::array<NodeRuntime*, kRunVoices> nodes;
    std::array<node_runtime::NodeRun, kRunVoices> node_runs;
    for (const std::uint64_t n : voices[0]->program->execution_order) {
        check(n < voices[0]->nodes.size(), "index out of bounds");
        if (node_runtime::runs_voices(voices[0]->nodes[n]) != 0) {
            for (std::size_t k = 0; k < voices.size(); ++k) {
                nodes[k] = &voices[k]->nodes[n];
                node_runs[k] = gathered_run(*voices[k], n, runs[k]);
            }
            node_runtime::step_run_voices(std::span(nodes).first(voices.size()),
                                          std::span(node_runs).first(voices.size()));
        } else {
            for (std::size_t k = 0; k < voices.size(); ++k) node_run(*voices[k], n, runs[k]);
        }
    }
}

// The output stages of a run's frames, into `left` and `right` (one value
// per frame): finish_frame's steps frame after frame, with the envelope
// stepped for the whole run first and the return over the whole run. Only
// the run's last frame can end the envelope or the fade (frames_ahead), so
// every earlier frame sounds and the fade's reset comes after the last.
template <bool Add>
void finish_run(ModularVoice& v, const Run& run, std::size_t first, std::size_t factor, std::span<float> left,
                std::span<float> right) noexcept {
    const std::size_t count = left.size();
    check(count <= kRunSubSamples && count * factor == run.notes.size() && right.size() == count,
          "index out of bounds");
    std::array<double, kRunSubSamples> envelope;
    v.envelope.steps(std::span(envelope).first(count));
    std::array<float, kRunSubSamples> sub_left;
    std::array<float, kRunSubSamples> sub_right;
    std::array<float, kRunSubSamples> gains;
    std::array<float, kRunSubSamples> levels;
    std::array<std::array<float, 2>, kRunSubSamples> frames;
    const float velocity = std::isfinite(v.velocity) ? std::clamp(v.velocity, 0.0f, 1.0f) : 0.0f;
    std::size_t f = 0;
    // A smoother step depends only on the value's bits (target and
    // coefficient hold over the run), so once a step leaves both smoothers as
    // they were, every later step does too and the rest of the run skips them.
    bool settled = false;
    while (f < count && !settled) {
        const float amount = v.velocity_amount;
        const float gain = v.gain;
        v.velocity_amount += (v.velocity_amount_target - v.velocity_amount) * v.velocity_amount_coefficient;
        const float velocity_gain = v.velocity_amount * (velocity * velocity - 1.0f) + 1.0f;
        const float e = static_cast<float>(envelope[f]);
        v.gain += (v.gain_target - v.gain) * v.gain_coefficient;
        gains[f] = e * v.gain * velocity_gain;
        levels[f] = v.level;
        if (v.fading) v.level *= v.fade_factor;
        settled = same_bits(v.velocity_amount, amount) && same_bits(v.gain, gain);
        ++f;
    }
    // Settled: the gains are elementwise, and without a fade the level holds.
    const float velocity_gain = v.velocity_amount * (velocity * velocity - 1.0f) + 1.0f;
    const float gain = v.gain;
    for (std::size_t k = f; k < count; ++k) gains[k] = static_cast<float>(envelope[k]) * gain * velocity_gain;
    if (v.fading) {
        for (; f < count; ++f) {
            levels[f] = v.level;
            v.level *= v.fade_factor;
        }
    } else {
        std::fill(levels.begin() + std::ptrdiff_t(f), levels.begin() + std::ptrdiff_t(count), v.level);
    }
    check(count * factor <= sub_left.size() && count * factor <= sub_right.size() && first + 1 < run.stride &&
              count * factor * run.stride <= run.signals.size(),
          "index out of bounds");
    node_runtime::split_pairs(run.signals.data() + first, run.stride, sub_left.data(), sub_right.data(),
                              count * factor);
    v.output_stage.render_frames(std::span(sub_left).first(count * factor), std::span(sub_right).first(count * factor),
                                 std::span(gains).first(count), std::span(levels).first(count),
                                 std::span(frames).first(count));
    for (std::size_t k = 0; k < count; ++k) put<Add>(left, right, k, frames[k]);
    if (count > 1) v.sounded = true;
    if (v.fading && v.level <= 0.001f) v.reset();
    if (voice_sounds(v)) v.sounded = true;
}

// The ordinary binary32 route in runs: the voice's sub-sample part for the
// whole run first, then the graph over the run (one row of signals per
// sub-sample), then the frames' output stages. Nodes touch only their own
// state, so every value is the one the sub-sample order gives. Several voices
// of one program (no unit delays then) go run by run side by side, each run
// as long as every sounding one surely renders; each adds its frames in turn,
// so every output sample sums the voices in their order. Gives the frames the
// first voice rendered.
template <bool Add, bool Glide>
std::size_t render_runs(std::span<ModularVoice* const> voices, std::span<float> left, std::span<float> right,
                        std::size_t factor, const RunPlan& plan) noexcept {
    check(!voices.empty() && voices.size() <= kRunVoices && (voices.size() == 1 || plan.delay_count == 0),
          "index out of bounds");
    const std::size_t frames = std::min(left.size(), right.size());
    const compile::CompiledPatch& program = *voices[0]->program;
    const std::size_t stride = voices[0]->signals.size();
    const std::size_t gathered_share = plan.sub_samples * voices[0]->inputs.size();
    check(voices.size() * plan.sub_samples * stride <= kRunSignalFloats &&
              voices.size() * gathered_share <= kRunInputFloats,
          "index out of bounds");
    std::array<float, kRunSignalFloats> rows;
    std::array<float, kRunInputFloats> gathered;
    // Left unset: each run's contexts are written before they are read, and
    // setting every voice's share first would pass over 20 KB per call.
    union RunNotes {
        RunNotes() noexcept {}
        std::array<NoteContext, kRunVoices * kRunSubSamples> at;
    } notes;
    std::array<ModularVoice*, kRunVoices> sounding;
    std::array<Run, kRunVoices> runs;
    std::array<std::size_t, kRunVoices> rendered{};
    std::array<std::size_t, kRunVoices> at;
    check(program.output < program.nodes.size(), "index out of bounds");
    const std::size_t first = program.nodes[program.output].planned.output_base;
    check(first + 1 < stride, "index out of bounds");
    std::size_t done = 0;
    while (done < frames) {
        std::size_t count = std::min(plan.sub_samples / factor, frames - done);
        std::size_t playing = 0;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            ModularVoice& v = *voices[i];
            if (!voice_sounds(v)) continue;
            count = frames_ahead(v, count);
            at[playing] = i;
            sounding[playing++] = &v;
        }
        if (playing == 0) break;
        const std::size_t subs = count * factor;
        for (std::size_t k = 0; k < playing; ++k) {
            const std::span<NoteContext> voice_notes = std::span(notes.at).subspan(k * kRunSubSamples, subs);
            const std::size_t distinct = sub_sample_notes<Glide>(*sounding[k], voice_notes);
            runs[k] = {voice_notes, std::span(rows).subspan(k * plan.sub_samples * stride, subs * stride),
                       std::span(gathered).subspan(k * gathered_share, gathered_share), stride, distinct};
        }
        const std::span<ModularVoice* const> group = std::span(sounding).first(playing);
        if (playing == 1 && voices.size() == 1) {
            graph_run(*sounding[0], plan, runs[0]);
        } else {
            graph_run_voices(group, std::span(runs).first(playing));
        }
        for (std::size_t k = 0; k < playing; ++k) {
            ModularVoice& v = *sounding[k];
            const Run& run = runs[k];
            // The slots keep the last sub-sample's values, as frame by frame.
            std::copy_n(run.signals.begin() + std::ptrdiff_t((subs - 1) * stride), stride, v.signals.begin());
            finish_run<Add>(v, run, first, factor, left.subspan(done, count), right.subspan(done, count));
            rendered[at[k]] += count;
        }
        done += count;
    }
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (rendered[i] > 0 && voice_sounds(*voices[i])) voices[i]->sounded = true;
    }
    return rendered[0];
}

template <bool Add>
std::size_t render_block(ModularVoice& v, std::span<float> left, std::span<float> right) noexcept {
    const std::uint8_t factor = oversampling_factor(v.program->document.quality);
    if (const RunPlan plan = run_plan(v, factor); plan.sub_samples != 0) {
        ModularVoice* const one[] = {&v};
        return v.glide ? render_runs<Add, true>(one, left, right, factor, plan)
                       : render_runs<Add, false>(one, left, right, factor, plan);
    }
    const std::size_t frames = std::min(left.size(), right.size());
    const FrameFn step = frame_instance<false>(v);
    std::size_t done = 0;
    for (; done < frames; ++done) {
        if (!voice_sounds(v)) break;
        NodeWorkTally work;
        const auto produced = step(v, work);
        if (!produced) stop("ordinary graphs contain no checked source");
        put<Add>(left, right, done, *produced);
    }
    if (done > 0 && voice_sounds(v)) v.sounded = true;
    return done;
}

}  // namespace

double advance_pitch_offset(ModularVoice& v) noexcept {
    const double c = v.pitch_offset_coefficient;
    const double target = v.pitch_offset_target;
    const double current = v.pitch_offset;
    double next = target;
    if (c != 1.0) {
        const double difference = target - current;
        next = std::isfinite(difference) ? current + c * difference : target * c + (1.0 - c) * current;
    }
    v.pitch_offset = next;
    return next;
}

void advance_transport(ModularVoice& v) noexcept {
    VoiceTransport& t = v.transport;
    if (!v.uses_transport || t.playing == 0) return;
    if (t.frames == ~static_cast<unsigned __int128>(0)) {
        // 2^128 frames of beats folded into the origin so the position stays continuous.
        t.quarter_position += (t.tempo * 0x1p128) / (t.frame_rate * 60.0);
        t.frames = 1;
    } else {
        ++t.frames;
    }
}

namespace modular_voice {

std::expected<FrameOutcome, VoiceRenderFault> render(ModularVoice& voice, float& left, float& right,
                                                     NodeWorkTally& work) noexcept {
    if (!voice_sounds(voice)) return FrameOutcome::Silent;
    ORRIN_ASSIGN_OR_RETURN(const auto produced, frame_instance<true>(voice)(voice, work));
    left = produced[0];
    right = produced[1];
    return FrameOutcome::Produced;
}

std::array<float, 2> render_ordinary(ModularVoice& voice, NodeWorkTally& work) noexcept {
    const auto produced = frame_instance<false>(voice)(voice, work);
    if (!produced) stop("ordinary graphs contain no checked source");
    return *produced;
}

std::size_t render_voice_into(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept {
    return render_block<false>(voice, left, right);
}

std::size_t render_voice_add(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept {
    return render_block<true>(voice, left, right);
}

bool render_together(const ModularVoice& a, const ModularVoice& b) noexcept {
    return a.program.same_block(b.program) && !a.glide && !b.glide && a.signals.size() == b.signals.size() &&
           a.inputs.size() == b.inputs.size();
}

// The voices side by side in groups as wide as the widest of the program's
// nodes that run voices at once takes: a narrower group keeps the rows of a
// run longer.
void render_voices_add(std::span<ModularVoice* const> voices, std::span<float> left, std::span<float> right) noexcept {
    check(voices.size() <= kVoicesSideBySide, "index out of bounds");
    if (voices.size() > 1) {
        ModularVoice& lead = *voices[0];
        std::size_t width = 0;
        for (const std::uint64_t n : lead.program->execution_order) {
            check(n < lead.nodes.size(), "index out of bounds");
            width = std::max(width, node_runtime::runs_voices(lead.nodes[n]));
        }
        const std::uint8_t factor = oversampling_factor(lead.program->document.quality);
        if (width > 1) {
            for (const ModularVoice* v : voices)
                check(render_together(lead, *v), "voices side by side share a program");
            for (std::size_t from = 0; from < voices.size(); from += width) {
                const std::span<ModularVoice* const> group =
                    voices.subspan(from, std::min(width, voices.size() - from));
                if (const RunPlan plan = run_plan(lead, factor, group.size());
                    group.size() > 1 && plan.sub_samples != 0 && plan.delay_count == 0) {
                    (void)render_runs<true, false>(group, left, right, factor, plan);
                } else {
                    for (ModularVoice* v : group) (void)render_block<true>(*v, left, right);
                }
            }
            return;
        }
    }
    for (ModularVoice* v : voices) (void)render_block<true>(*v, left, right);
}

}  // namespace modular_voice

std::string VoiceRenderFault::message() const {
    return "node " + std::to_string(node_.value) + ", sub-sample " + std::to_string(sub_sample_) + ": " +
           error_.message();
}

}  // namespace orrin::synth
