/*
 * Maps the state variant a synth node holds to the functions that build, step, restart and reset
 * it, through a constant table indexed by variant. Building picks the row from the source's
 * variant, while stepping picks it from the index of the state the node already holds, so both
 * must agree on one order, which is asserted at compile time. A node can be advanced by one sample
 * through dispatch, by a run of samples through step_run, or together with other voices of its
 * kind through step_run_voices. In a run, the row's own run form is tried first and may decline,
 * after which a general loop calls the row's step sample by sample. Control values live in the
 * node and are updated before the sample that reads them, and that order has to survive when work
 * is batched into vector passes.
 */
#include "synth/modular/nodes/state/rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/engine/patch_work.hpp"
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/nodes/adapters/sync.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"
#include "orrin/synth/modular/nodes/state/utility.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "synth/modular/nodes/state/sync_states.hpp"

namespace orrin::synth::node_rows {

namespace {

using node_events::PatchedInputs;
using node_runtime::sample_hold_step;
using node_runtime::white_noise_step;
using Source = NodeStateSource;
using Assets = NodeStateAssets;

// Shared by the port and parameter count checks, which stand in front of the unchecked span
// indexing in the step functions below.
constexpr const char* kPorts = "compiled node ports match their catalog";
constexpr const char* kCatalog = "compiled node control storage matches its catalog";
// Default for a row's mismatch text. Rows whose variant differs from a sibling by arithmetic or
// law, such as the native filters, pass a more specific message instead.
constexpr const char* kSameKind = "checkpoint node kind";

// Guards the indexing that follows it: the steps read in[0], p[3] and the like without a test of
// their own, so the count has to be settled first.
void need(bool ok) noexcept { check(ok, kPorts); }

// Forwards its arguments, so a state that owns moved storage, such as the comb or the grain cloud,
// is passed on as an rvalue.
template <class T, class... Args>
NodeState make(Args&&... args) {
    return NodeState::make<T>(std::forward<Args>(args)...);
}

// --- building ---------------------------------------------------------------

constexpr std::size_t kStartPhase = 5;
constexpr std::size_t kExternalSync = 8;  // sync and multi-wave oscillators

// A port beyond the end of the connection list counts as unpatched, so a short or empty list gives
// false and is not read out of range.
bool cabled(const Source& s, std::size_t port) noexcept { return port < s.connected.size() && s.connected[port]; }

// Reads slot 5, the same control that restarts read back with target_number(5), so a newly built
// source and a restarted one begin at the same phase. The source needs at least six parameters or
// the check fails.
float start_phase(const Source& s) noexcept {
    orrin::check(s.parameters.size() > kStartPhase, "node start phase slot");
    return s.parameters[kStartPhase];
}

// The start phase at the precision it was stored in (a binary32 entry is
// widened), so a binary64 phase is not rounded through binary32.
double wide_start_phase(const Source& s) noexcept {
    // Two things can be absent: the stored values themselves, or a start phase among them. In both
    // cases the binary32 parameter is widened instead, which brings back start_phase's check on
    // the slot.
    if (s.stored != nullptr) {
        if (const auto phase = stored_start_phase(*s.stored)) return *phase;
    }
    return start_phase(s);
}

// A kind that carries no count gives 0 here; the state's own constructor has to cope with that
// value.
std::uint8_t count_of(const Source& s) noexcept { return s.kind.count().value_or(0); }

// A kind without a waveform falls back to the saw, and the enumerator is narrowed to the byte the
// oscillator constructors take.
std::uint8_t waveform_of(const Source& s) noexcept {
    return static_cast<std::uint8_t>(s.kind.waveform().value_or(OscillatorWaveform::Saw));
}

// Used by both the binary32 and the native function rows, so the two share one fallback for a kind
// that carries no mode.
FunctionMode function_mode_of(const Source& s) noexcept { return s.kind.function_mode().value_or(FunctionMode::Gated); }

// The check comes before the dereference because reading an empty optional is undefined behaviour.
// Whether the slot lies inside a particular asset list is left to the caller, which knows the
// list.
std::uint32_t asset_of(const Source& s) noexcept {
    orrin::check(s.asset.has_value(), "node asset slot");
    return *s.asset;
}

// Returns a reference into the asset list, so it is good for as long as that list is neither
// destroyed nor reallocated. The builders below use it within their own call.
const NodeSampleAsset& sample_of(const Source& s, const Assets& assets) noexcept {
    const std::uint32_t slot = asset_of(s);
    orrin::check(slot < assets.samples.size(), "node sample slot");
    return assets.samples[slot];
}

// The stored values widened to binary64 in catalog order.
std::vector<double> wide_parameters(const Source& s) {
    // Both branches keep the catalog order, so index i means the same control either way. They
    // differ in precision: a control of 0.1 stored in binary64 stays 0.1, while the one that went
    // through binary32 comes out as about 0.1000000015.
    std::vector<double> values;
    if (s.stored != nullptr) {
        values.reserve(s.stored->size());
        for (std::size_t i = 0; i < s.stored->size(); ++i) values.push_back(s.stored->value_at(i).widened());
    } else {
        values.assign(s.parameters.begin(), s.parameters.end());
    }
    return values;
}

// Recomputes the memory layout from the sample rate and the kind's lowest frequency, with 0 when
// the kind names none, and insists that it is among the layouts prepared in the assets. A node
// whose rate or lowest frequency does not match the preparation therefore stops here, before the
// comb's memory is made.
NodeState comb_state(const Source& s, const Assets& assets) {
    const std::int32_t lowest = s.kind.minimum_frequency_hz().value_or(0);
    const auto compiled = CombMemoryLayout::create(double(s.rate), lowest);
    orrin::check(compiled.has_value() && std::ranges::find(assets.combs, *compiled) != assets.combs.end(),
                 "prepared comb layout");
    // The result can be empty, hence the second check. It has to come before the dereference in
    // the move below.
    auto state = comb_new(s.rate, lowest, s.kind.comb_mode().value_or(CombMode::Feedback), s.parameters);
    orrin::check(state.has_value(), "prepared comb layout");
    return make<CombState>(std::move(*state));
}

// Joins a sample, freshly allocated grain storage and an optional window table into one cloud. The
// storage is sized by grain_capacity, and a capacity for which no layout can be created fails the
// check before anything is allocated.
NodeState granular_state(const Source& s, const Assets& assets) {
    const NodeSampleAsset& asset = sample_of(s, assets);
    auto layout = GrainStorageLayout::create(s.grain_capacity);
    orrin::check(layout.has_value(), "grain storage layout");
    std::optional<GrainWindowTableHandle> window;
    // Window tables are looked up by node number, not by asset slot. A node past the end of the
    // list keeps an empty optional and the cloud is built without a table handle.
    if (s.node < assets.grain_windows.size()) window = assets.grain_windows[s.node];
    GrainCloud cloud(asset.sample, GrainStorage::allocate(*layout), std::move(window), s.seed, double(s.rate));
    return make<GranularState>(GranularState{std::move(cloud), asset.reference_frequency, PitchCache{}});
}

// --- stepping ---------------------------------------------------------------

float oscillator_step(OscillatorState& state, Inputs in, Parameters p) noexcept {
    // The braces below read in[0] to in[3] and p[0] to p[4], which is where the 4 and 5 come from.
    // Extra inputs or parameters are accepted and ignored.
    need(in.size() >= 4 && p.size() >= 5);
    return state.step({in[0], in[1], in[2], in[3]}, {p[0], p[1], p[2], p[3], p[4]});
}

// The oscillator over a run while its controls hold: with its four inputs
// held too, its held steps; else its steps one by one.
bool oscillator_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    // Returning false tells run_row to step the whole run itself, so this test has to stand before
    // the oscillator is advanced. An overlay or an unsettled control could change the values
    // between samples, and the loops below read them a single time.
    if (node.modulation != nullptr || !node.controls.settled()) return false;
    const std::span<const float> p = node.controls.values();
    const std::size_t samples = r.notes.size();
    // The bound on samples protects the fixed array of kRunSubSamples values below, which is
    // filled from index 0 up to samples.
    need(r.input_count >= 4 && p.size() >= 5 && samples <= node_runtime::kRunSubSamples);
    OscillatorState& o = node.state.get<OscillatorState>();
    const OscillatorParameters<float> parameters{p[0], p[1], p[2], p[3], p[4]};
    // Reads go through input_at instead of slicing r.inputs, since a held port may have its value
    // in the first row alone.
    const auto inputs_at = [&](std::size_t s) {
        return OscillatorInputs<float>{node_runtime::input_at(r, 0, s), node_runtime::input_at(r, 1, s),
                                       node_runtime::input_at(r, 2, s), node_runtime::input_at(r, 3, s)};
    };
    std::array<float, node_runtime::kRunSubSamples> values;
    // The mask looks at ports 0 to 3 and ignores higher bits. With held_inputs 0b0111 port 3 may
    // still vary, so the per-sample branch is taken; with 0b1111 the inputs at sample 0 stand for
    // the whole run.
    if ((r.held_inputs & 0b1111) == 0b1111) {
        o.steps_held(inputs_at(0), parameters, std::span(values).first(samples));
    } else {
        for (std::size_t s = 0; s < samples; ++s) values[s] = o.step(inputs_at(s), parameters);
    }
    // Zeroing has to come before the store, or it would wipe the first output again. With a single
    // output the store covers everything and the pass is skipped.
    if (r.output_count > 1) node_runtime::zero_run_outputs(r);
    node_runtime::store_clamped_down(values.data(), samples, r.signals.data() + r.output_base, r.stride);
    return true;
}

// Names the two arithmetics that native_oscillator can step. The wide entry asks this first and
// reports false for the others, leaving the state untouched for the binary32 step.
bool precise_oscillator(const OscillatorState& state) noexcept {
    return state.arithmetic == OscillatorArithmetic::PrecisePitch || state.arithmetic == OscillatorArithmetic::Native64;
}

// Native oscillator: binary64 tuning and width; PrecisePitch keeps its
// binary32 sample, Native64 its binary64 one.
double native_oscillator(OscillatorState& state, WideInputs in, WideParameters p) noexcept {
    check(in.size() >= 4 && p.size() >= 5, kPorts);
    // std::get throws when the variant holds another alternative, and a throw out of a noexcept
    // function ends the program. The row therefore calls here only after precise_oscillator has
    // said yes.
    PreciseOscillator& o = std::get<PreciseOscillator>(state.oscillator);
    o.set_frequency(tuning_law_binary64(state.cache64, in[0], in[1], in[2], p[0], p[1], p[2]));
    // The finiteness test is needed because std::clamp hands a NaN straight back. A width of 0.5
    // plus an input of 0.7 gives 1.2 and is held to the upper limit; infinity or NaN gives 0.5.
    // The limits are binary32 constants widened, so they equal the binary32 ones bit for bit and
    // differ slightly from 0.05 and 0.95 written as doubles.
    const double w = p[4] + in[3];
    o.set_pulse_width(std::isfinite(w) ? std::clamp(w, double(0.05f), double(0.95f)) : 0.5);
    const double sample = o.next_sample();
    const double shaped =
        state.arithmetic == OscillatorArithmetic::Native64 ? sample : static_cast<double>(static_cast<float>(sample));
    // The level is applied after the optional rounding, so even a PrecisePitch sample is scaled in
    // binary64 and the product may carry more digits than a float.
    return shaped * p[3];
}

// The rate is set before the value is taken, so a changed rate already counts for this sample.
// Depth scales and offset shifts: a value of 0.5 with depth 2 and offset 1 gives 2. The batched
// form in lfo_run has to keep the same order of operations to match it.
float lfo_step(LfoState& state, Parameters p) noexcept {
    need(p.size() >= 3);
    state.set_rate(p[0]);  // non-finite → 1, held to 0..40
    return state.next_value() * p[1] + p[2];
}

// --- note starts and resets ---------------------------------------------------

bool on(const NodeControls& controls, std::size_t row) noexcept { return controls.target_number(row) >= 0.5; }
// Bit i stands for input port i, so 0b10000 means that port 4 is patched. The index has to stay
// below the width of the mask, since a larger shift is undefined.
bool patched(PatchedInputs inputs, unsigned index) noexcept { return ((inputs >> index) & 1u) != 0; }

// For variants that cannot work from the binary32 values: a node without wide storage stops with
// the caller's message. The span views the controls' own vector and must not be kept past a change
// to it.
std::span<const double> wide_values(const NodeControls& controls, const char* message) noexcept {
    const std::vector<double>* wide = controls.wide_values();
    check(wide != nullptr, message);
    return *wide;
}

// Hands over the start phase twice, rounded to binary32 and at full width, so a state that runs in
// binary64 need not begin from the rounded value. It reads the control's target, not a value still
// gliding towards it.
void restart_oscillator(OscillatorState& state, const NodeControls& c) noexcept {
    state.restart(static_cast<float>(c.target_number(5)), c.target_number(5));
}

// Leaves last_clock_high alone. A note start wants just this much and keeps the remembered clock
// level; a reset calls this and then lowers that level as well.
void clear_step_clock(StepClock& clock) noexcept {
    clock.phase = 0.0;
    clock.compensation = 0.0;
    clock.index = 0;
    clock.started = false;
}

// --- the rows ---------------------------------------------------------------

using Build = NodeState (*)(const Source&, const Assets&);
using StepFn = void (*)(const Step&) noexcept;
using WideFn = bool (*)(const WideStep&) noexcept;
using NoteFn = void (*)(NodeRuntime&, PatchedInputs) noexcept;
using ResetFn = void (*)(NodeRuntime&) noexcept;

// The row of state type T; its record is one allocation of the type.
template <class T>
constexpr NodeStateRow row(std::string_view name, Build build, StepFn step, NoteFn note, ResetFn reset,
                           WideFn wide = nullptr, const char* mismatch = kSameKind) {
    // The index comes from the type's traits, so a row cannot claim another variant's place by a
    // typing slip. The final null is the run form, which with_run fills in for the rows that have
    // one.
    return {NodeStateTraits<T>::index, name, sizeof(T), build, step, wide, note, reset, mismatch, nullptr};
}

// The row with its own run form.
constexpr NodeStateRow with_run(NodeStateRow r, bool (*run)(NodeRuntime&, const node_runtime::NodeRun&) noexcept) {
    // Works on a by-value copy, so it can wrap a row inside the constant table's initialiser.
    r.run = run;
    return r;
}

// Declared ahead because the table below takes the address of this function, while its body relies
// on update_controls, which is defined after the table and reads better next to the other run
// code.
bool fm_point_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept;
// The most inputs an FM operator has.
constexpr std::size_t kFmInputs = 8;
// Like the FM form, named in the table before its body appears.
bool lfo_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept;
bool additive_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept;

// Utilities and envelopes whose controls hold (settled, no overlay) take
// their own loops: what the step decides from the controls is decided once
// for the run, the arithmetic per sample is the step's, the values are
// stored clamped. Every loop stores the first output of every sample, so
// only the others are zeroed before it; a loop that zeroes what it does not
// write (`WritesAll`) takes no zeroing pass.
template <class T, void (*Loop)(T&, const node_runtime::NodeRun&, std::span<const float>) noexcept,
          bool WritesAll = false>
bool held_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    // Same condition and same timing as in oscillator_run: the refusal comes before the state is
    // touched, because run_row will then step the run from its first sample.
    if (node.modulation != nullptr || !node.controls.settled()) return false;
    // WritesAll is a promise by the loop, not something tested here. Setting it for a loop that
    // leaves an output alone would let whatever was in the signal row before show through.
    if (!WritesAll && r.output_count > 1) node_runtime::zero_run_outputs(r);
    Loop(node.state.get<T>(), r, node.controls.values());
    return true;
}

// T has to be the type the node currently holds. Inside a row that follows from the dispatch,
// which chose the row by the state's own index; outside the table the caller must know the kind
// first.
template <class T>
T& state(NodeRuntime& node) noexcept {
    return node.state.get<T>();
}
template <class T>
T& state(const Step& c) noexcept {
    return c.node.state.get<T>();
}
template <class T>
T& state(const WideStep& c) noexcept {
    return c.node.state.get<T>();
}

// These are the binary32 control values. Rows that need full precision go through wide_values or
// the wide pointer instead.
std::span<const float> values(const NodeRuntime& node) noexcept { return node.controls.values(); }

// clang-format off
constexpr NodeStateRow kRows[] = {
    with_run(row<OscillatorState>("Oscillator",
        [](const Source& s, const Assets&) {
            // Native64 is split off because it takes the phase in binary64. PrecisePitch goes
            // through the general constructor below with the binary32 phase, although its steps
            // also run in the wide entry.
            if (s.oscillator == OscillatorArithmetic::Native64) {
                return make<OscillatorState>(
                    OscillatorState::create_native64(waveform_of(s), s.rate, wide_start_phase(s)));
            }
            return make<OscillatorState>(OscillatorState::create(waveform_of(s), s.oscillator, s.rate, start_phase(s)));
        },
        [](const Step& c) noexcept { c.out[0] = oscillator_step(state<OscillatorState>(c), c.in, c.p); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Control 6 is this node's restart switch, counted as on from 0.5 upwards. With it
            // off, a new note leaves the phase running; the reset below restarts regardless of the
            // switch.
            if (on(n.controls, 6)) restart_oscillator(state<OscillatorState>(n), n.controls);
        },
        [](NodeRuntime& n) noexcept { restart_oscillator(state<OscillatorState>(n), n.controls); },
        [](const WideStep& c) noexcept {
            OscillatorState& o = state<OscillatorState>(c);
            // Declining here has no side effect, so the same sample can still go through the
            // binary32 step.
            if (!precise_oscillator(o)) return false;
            check(!c.out.empty(), kPorts);
            c.out[0] = native_oscillator(o, c.in, c.p);
            return true;
        }), oscillator_run),
    row<SyncAdapterState>("SyncOscillator",
        [](const Source& s, const Assets&) {
            // Whether port 8 is patched is fixed when the state is built, so changing that cable
            // calls for a new state and not merely a new input value.
            return sync_oscillator_state(s.rate, s.cubic_sync_filter, waveform_of(s), s.parameters,
                                         cabled(s, kExternalSync));
        },
        [](const Step& c) noexcept { sync_oscillator_step(state<SyncAdapterState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Note start and reset share one function here; the switch is the whole difference
            // between them.
            if (on(n.controls, 6)) sync_state_note_start(state<SyncAdapterState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { sync_state_note_start(state<SyncAdapterState>(n), values(n)); }),
    row<MultiWaveState>("MultiWave",
        [](const Source& s, const Assets&) {
            // Takes the external sync connection at build time in the same way as the sync
            // oscillator, on the same port number.
            return multi_wave_state(s.rate, s.cubic_sync_filter, s.parameters, cabled(s, kExternalSync));
        },
        [](const Step& c) noexcept { multi_wave_step(state<MultiWaveState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            if (on(n.controls, 6)) multi_wave_state_note_start(state<MultiWaveState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { multi_wave_state_reset(state<MultiWaveState>(n), values(n)); }),
    row<WavefolderState>("Wavefolder",
        [](const Source&, const Assets&) { return make<WavefolderState>(); },
        [](const Step& c) noexcept { wavefolder_step(state<WavefolderState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Clearing takes no control values, unlike the phase restarts above, so the switch is
            // the single control consulted.
            if (on(n.controls, 6)) state<WavefolderState>(n).clear();
        },
        [](NodeRuntime& n) noexcept { state<WavefolderState>(n).clear(); }),
    row<CombState>("Comb",
        comb_state,
        [](const Step& c) noexcept { comb_step(state<CombState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // The comb's restart switch sits at control 8, not 6 as for the sources. With it off,
            // the delay contents carry over from one note to the next.
            if (on(n.controls, 8)) state<CombState>(n).clear();
        },
        [](NodeRuntime& n) noexcept { state<CombState>(n).clear(); }),
    with_run(row<FmSource>("Fm",
        [](const Source& s, const Assets& assets) {
            return make<FmSource>(
                FmSource::create(s.phase_source_law, start_phase(s), assets.phase_source_plan, s.rate));
        },
        [](const Step& c) noexcept { c.out[0] = state<FmSource>(c).next_sample(c.in, c.p, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // The target is rounded to binary32, which is the precision this state was given its
            // phase in when it was built.
            if (on(n.controls, 6)) state<FmSource>(n).restart(static_cast<float>(n.controls.target_number(5)));
        },
        [](NodeRuntime& n) noexcept { state<FmSource>(n).restart(static_cast<float>(n.controls.target_number(5))); }),
        fm_point_run),
    row<NativeFmSource>("NativeFm",
        [](const Source& s, const Assets& assets) {
            // The wide start phase matters here: the restarts below pass target_number(5)
            // unrounded, so building from the binary32 phase would make the first note differ from
            // later ones.
            return make<NativeFmSource>(
                NativeFmSource::create(s.phase_source_law, s.rate, wide_start_phase(s), assets.phase_source_plan));
        },
        [](const Step&) noexcept { stop("native FM requires the validated wide entry"); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            if (on(n.controls, 6)) state<NativeFmSource>(n).restart(n.controls.target_number(5));
        },
        [](NodeRuntime& n) noexcept { state<NativeFmSource>(n).restart(n.controls.target_number(5)); },
        [](const WideStep& c) noexcept {
            // Without wide controls this reports false and does nothing. The binary32 step of this
            // row stops the program, so a native node has to be driven with wide values
            // throughout.
            if (c.wide == nullptr) return false;
            check(!c.out.empty(), kPorts);
            c.out[0] = state<NativeFmSource>(c).next_sample(c.in, c.p);
            return true;
        },
        "checkpoint native FM law"),
    with_run(row<AdditiveState>("Additive",
        [](const Source& s, const Assets&) {
            return make<AdditiveState>(
                AdditiveState::create(count_of(s), s.shared_partial_cache, s.parameters, s.rate));
        },
        [](const Step& c) noexcept {
            // Passes on whether the parameters may have changed; additive_run gives its run object
            // the same flag with each sample, so the two paths see equal information.
            c.out[0] = additive_step(state<AdditiveState>(c), c.in, c.p, c.parameters_changed, c.rate);
        },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // Phases on the restart switch; envelopes only while their gate is free.
            AdditiveState& a = state<AdditiveState>(n);
            const std::span<const float> p = values(n);
            // p[5] is the common start phase and the partials' own values follow from
            // kAdditiveFirstPartial. The switch is read as a target, while the phases come from
            // the current values.
            if (on(n.controls, 6)) a.bank.set_phases(p.subspan(kAdditiveFirstPartial), p[5]);
            // With inputs 0b10000 the gate on port 4 is patched and the envelopes are left alone.
            // With that bit clear the note itself starts them, whatever the restart switch says.
            if (!patched(inputs, 4)) a.bank.note_start(p.subspan(kAdditiveFirstPartial));
        },
        [](NodeRuntime& n) noexcept { additive_reset(state<AdditiveState>(n), values(n)); }),
        additive_run),
    with_run(row<WavetableSource>("Wavetable",
        [](const Source& s, const Assets& assets) {
            // Tests presence before range, since the && keeps the empty optional from being
            // dereferenced. The same index is used again for the bank and the moment resources.
            orrin::check(s.asset.has_value() && *s.asset < assets.wavetables.size(), "compiled wavetable bank");
            const MomentWavetableResources* moment =
                *s.asset < assets.moment_sources.size() ? assets.moment_sources[*s.asset] : nullptr;
            return make<WavetableSource>(WavetableSource::create(assets.wavetables[*s.asset], s.phase_source_law,
                                                                 start_phase(s), moment, s.rate));
        },
        [](const Step& c) noexcept { c.out[0] = state<WavetableSource>(c).next_sample(c.in, c.p, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // The restart rounds to binary32, matching the start_phase used when the source was
            // built.
            if (on(n.controls, 6)) {
                state<WavetableSource>(n).restart(static_cast<float>(n.controls.target_number(5)));
            }
        },
        [](NodeRuntime& n) noexcept {
            state<WavetableSource>(n).restart(static_cast<float>(n.controls.target_number(5)));
        }), [](NodeRuntime& n, const node_runtime::NodeRun& r) noexcept {
            // Adapts a function without a result to the run form's signature. Since it reports
            // true in each case, run_row's general loop is not reached for this kind.
            wavetable_run(n, r);
            return true;
        }),
    with_run(row<LfoState>("Lfo",
        [](const Source& s, const Assets&) {
            // The initial rate is read from slot 0 on the next line, so an empty parameter list
            // has to be caught first.
            orrin::check(!s.parameters.empty(), "lfo parameter slot");
            return make<LfoState>(static_cast<std::uint8_t>(s.kind.lfo_shape().value_or(LfoShape::Sine)),
                                  s.accurate_lfo, s.rate, s.parameters[0]);
        },
        [](const Step& c) noexcept { c.out[0] = lfo_step(state<LfoState>(c), c.p); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Rate, depth and offset take controls 0 to 2, which puts this node's restart switch
            // at 3.
            if (on(n.controls, 3)) state<LfoState>(n).restart();
        },
        [](NodeRuntime& n) noexcept { state<LfoState>(n).restart(); }),
        lfo_run),
    with_run(row<EnvelopeNodeState>("Envelope",
        [](const Source& s, const Assets&) {
            const auto p = s.parameters;
            // Five parameters are unpacked below without further tests. They give the envelope its
            // starting shape, and later changes arrive through the step's parameters.
            orrin::check(p.size() >= 5, "envelope parameter slot");
            return make<EnvelopeNodeState>(envelope_node_new(
                s.envelope_law, EnvelopeNodeParameters{p[0], p[1], p[2], p[3], p[4]}, double(s.rate)));
        },
        [](const Step& c) noexcept {
            // Port 0 is the gate. The step is also told whether an overlay exists, because an
            // overlay can alter the parameters from sample to sample.
            need(!c.in.empty());
            c.out[0] = envelope_node_step(state<EnvelopeNodeState>(c), c.in[0], c.node.modulation != nullptr, c.p,
                                          c.rate);
        },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // With the gate unpatched nothing else would begin the envelope, so the note does. A
            // patched gate keeps that role and the note start changes nothing.
            if (!patched(inputs, 0)) state<EnvelopeNodeState>(n).envelope.start();
        },
        [](NodeRuntime& n) noexcept {
            // Both halves go back together: a reset that cleared the envelope but kept a high gate
            // level would leave the state remembering a gate from before the reset.
            EnvelopeNodeState& e = state<EnvelopeNodeState>(n);
            e.envelope.clear();
            e.gate_high = false;
        }),
        held_run<EnvelopeNodeState, envelope_node_run>),
    row<FilterNodeState>("Filter",
        [](const Source& s, const Assets&) {
            // A kind that names no filter mode gets the low-pass. There is no note entry either,
            // so the filter's memory carries on across note starts and is emptied by a reset.
            return make<FilterNodeState>(s.rate, s.kind.filter_mode().value_or(FilterMode::Lowpass));
        },
        [](const Step& c) noexcept {
            c.out[0] = filter_node_step(state<FilterNodeState>(c), c.in, c.p, c.note, c.rate);
        },
        nullptr,
        [](NodeRuntime& n) noexcept { state<FilterNodeState>(n).clear(); }),
    row<SvfNodeState>("StateVariable",
        [](const Source& s, const Assets&) { return make<SvfNodeState>(s.rate); },
        [](const Step& c) noexcept {
            // Tests for equality, not a minimum as the port checks do: a catalog that gains or
            // loses a control for this node has to be matched by this number and by the step that
            // reads the values.
            check(c.p.size() == 8, kCatalog);
            svf_node_step(state<SvfNodeState>(c), c.in, c.p, c.note, c.out, c.rate);
        },
        nullptr,
        [](NodeRuntime& n) noexcept { state<SvfNodeState>(n).clear(); }),
    row<LadderNodeState>("Ladder",
        [](const Source& s, const Assets&) {
            // The mode is fixed at build time with a low-pass fallback, the same rule the native
            // ladder row below uses.
            return make<LadderNodeState>(s.rate, s.kind.ladder_mode().value_or(LadderMode::Lowpass));
        },
        [](const Step& c) noexcept { ladder_node_step(state<LadderNodeState>(c), c.in, c.p, c.note, c.out, c.rate); },
        nullptr,
        [](NodeRuntime& n) noexcept { state<LadderNodeState>(n).ladder.clear(); }),
    row<NativeLadderNodeState>("NativeLadder",
        [](const Source& s, const Assets&) {
            return make<NativeLadderNodeState>(s.rate, s.kind.ladder_mode().value_or(LadderMode::Lowpass));
        },
        [](const Step&) noexcept { stop("native wide filter cannot enter binary32 dispatcher"); },
        nullptr,
        [](NodeRuntime& n) noexcept { state<NativeLadderNodeState>(n).ladder.clear(); },
        [](const WideStep& c) noexcept {
            // Wide controls are required. Reporting false is harmless in itself, but following it
            // with the binary32 step is not, since that one stops the program.
            if (c.wide == nullptr) return false;
            ladder_node_step_binary64(state<NativeLadderNodeState>(c), c.in, c.p, c.note, c.out, c.rate);
            return true;
        },
        "checkpoint filter law"),
    row<NativeSvfNodeState>("NativeStateVariable",
        [](const Source& s, const Assets&) { return make<NativeSvfNodeState>(s.rate); },
        [](const Step&) noexcept { stop("native wide filter cannot enter binary32 dispatcher"); },
        nullptr,
        [](NodeRuntime& n) noexcept { state<NativeSvfNodeState>(n).clear(); },
        [](const WideStep& c) noexcept {
            // Same condition as the native ladder. The step called below shares its name with the
            // binary32 one and is selected by the types of the state and the spans.
            if (c.wide == nullptr) return false;
            svf_node_step(state<NativeSvfNodeState>(c), c.in, c.p, c.note, c.out, c.rate);
            return true;
        },
        "checkpoint filter law"),
    row<FilterBankNodeState>("FilterBank",
        [](const Source& s, const Assets&) { return make<FilterBankNodeState>(s.rate); },
        [](const Step& c) noexcept {
            // An exact count, as for the state variable filter, because the bank's controls are
            // laid out at fixed positions.
            check(c.p.size() == 34, kCatalog);
            filter_bank_step(state<FilterBankNodeState>(c), c.in, c.p, c.note, c.out, c.rate);
        },
        nullptr,
        [](NodeRuntime& n) noexcept { state<FilterBankNodeState>(n).bank.reset(); }),
    row<NoiseState>("Noise",
        [](const Source& s, const Assets&) {
            // A zero word would hold the generator at zero for good.
            const std::uint32_t word = s.seed == 0 ? 1u : s.seed;
            // The first word is the running generator and the second is kept for resets. A seed of
            // 0 therefore gives {1, 1}, and a reset goes back to 1, not to 0.
            return make<NoiseState>(NoiseState{word, word});
        },
        [](const Step& c) noexcept {
            // The level in p[0] is the one control this step reads.
            need(!c.p.empty());
            c.out[0] = white_noise_step(state<NoiseState>(c), c.p[0]);
        },
        nullptr,
        [](NodeRuntime& n) noexcept {
            NoiseState& noise = state<NoiseState>(n);
            // Going back to the kept word replays the same noise sequence after a reset. There is
            // no note entry, so consecutive notes draw on one continuing sequence.
            noise.state = noise.seed;
        }),
    row<ColoredNoiseState>("ColoredNoise",
        [](const Source& s, const Assets&) {
            // One state type serves two node kinds. The comparison tells the constructor which of
            // them it is building, and the rest of the row is common to both.
            return make<ColoredNoiseState>(noise_node_new(s.kind.code() == NodeKindCode::PhysicalNoise, count_of(s),
                                                          s.seed, s.parameters, s.rate));
        },
        [](const Step& c) noexcept { noise_node_step(state<ColoredNoiseState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            if (on(n.controls, 6)) noise_node_restart(state<ColoredNoiseState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { noise_node_restart(state<ColoredNoiseState>(n), values(n)); }),
    row<SampleHoldState>("SampleHold",
        [](const Source&, const Assets&) { return make<SampleHoldState>(); },
        [](const Step& c) noexcept {
            // The step below reads inputs 0 and 1, so two is the least it can work with.
            need(c.in.size() >= 2);
            c.out[0] = sample_hold_step(state<SampleHoldState>(c), c.in[0], c.in[1]);
        },
        nullptr,
        [](NodeRuntime& n) noexcept { state<SampleHoldState>(n) = SampleHoldState{}; }),
    row<SampleHoldBankState>("SampleHoldBank",
        [](const Source& s, const Assets&) {
            // The connections are handed over when the bank is made, so the bank reflects the
            // patching at build time.
            return make<SampleHoldBankState>(SampleHoldBankState::create(count_of(s), s.connected));
        },
        [](const Step& c) noexcept { hold_bank_step(state<SampleHoldBankState>(c), c.in, c.p, c.out, c.rate); },
        // The adapter reads its own restart rows.
        [](NodeRuntime& n, PatchedInputs) noexcept {
            sample_hold_bank_note_start(state<SampleHoldBankState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { sample_hold_bank_clear(state<SampleHoldBankState>(n)); }),
    row<SlewNodeState>("Slew",
        [](const Source& s, const Assets&) {
            // A kind without a mode counts as linear and so gets the Rates law; the exponential
            // mode selects time constants. The same rise and fall numbers mean different things
            // under the two laws.
            const bool exponential = s.kind.slew_mode().value_or(SlewMode::Linear) == SlewMode::Exponential;
            return make<SlewNodeState>(
                slew_node_new(exponential ? SlewLawMode::TimeConstants : SlewLawMode::Rates, s.parameters, s.rate));
        },
        [](const Step& c) noexcept { slew_node_step(state<SlewNodeState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Rise and fall stay as sanitised; only the reset value is new.
            if (on(n.controls, 3)) {
                // Passes just the value in control 2, taken from its target so that a control
                // still settling does not start the note halfway.
                slew_note_start(state<SlewNodeState>(n), static_cast<float>(n.controls.target_number(2)));
            }
        },
        [](NodeRuntime& n) noexcept {
            const NodeControls& c = n.controls;
            // Unlike the note start, a reset supplies rise and fall again from controls 0 and 1
            // together with the value, and so does not depend on what the state held before.
            slew_note_reset(state<SlewNodeState>(n), static_cast<float>(c.target_number(0)),
                            static_cast<float>(c.target_number(1)), static_cast<float>(c.target_number(2)));
        },
        [](const WideStep& c) noexcept {
            // Has no test for wide controls, because this state steps from either entry. It
            // reports true in each case and the binary32 step is then not needed for that sample.
            slew_node_step(state<SlewNodeState>(c), c.in, c.p, c.out, c.rate);
            return true;
        }),
    row<StepClock>("StepSequencer",
        [](const Source&, const Assets&) { return make<StepClock>(); },
        [](const Step& c) noexcept {
            // Pitch and gate are written to the first two outputs, so both have to exist even if a
            // patch listens to one of them.
            need(c.out.size() >= 2);
            // Takes clock_patched as a separate flag, since an input value of zero cannot tell an
            // unpatched clock from one that is low.
            const StepClockOutput r = step_clock_step(state<StepClock>(c), c.in, c.p, c.clock_patched, c.rate);
            c.out[0] = r.pitch_offset;
            c.out[1] = r.gate;
        },
        [](NodeRuntime& n, PatchedInputs) noexcept { clear_step_clock(state<StepClock>(n)); },
        [](NodeRuntime& n) noexcept {
            // Goes further than the note start by also forgetting the clock level, so nothing of
            // the earlier clock signal remains in the state.
            StepClock& clock = state<StepClock>(n);
            clear_step_clock(clock);
            clock.last_clock_high = false;
        }),
    row<MusicalClockNode>("MusicalClock",
        [](const Source& s, const Assets&) {
            MusicalClockNode clock;
            // Decided once from the source at build time. If the use of the quadrature outputs
            // changes, the state has to be built again for the flag to follow.
            clock.needs_trig = s.quadrature_used ? 1 : 0;
            return make<MusicalClockNode>(clock);
        },
        [](const Step& c) noexcept {
            need(c.p.size() >= 3 && c.out.size() >= 6);
            // The transport is an optional part of the note context, and the step dereferences it
            // on the next line. A caller that steps this kind has to supply one.
            check(c.note.transport != nullptr, "musical clock reads the voice transport");
            musical_clock_step(state<MusicalClockNode>(c), *c.note.transport, c.p[0], c.p[1], c.p[2], c.out);
        },
        nullptr,
        [](NodeRuntime& n) noexcept {
            MusicalClockNode& clock = state<MusicalClockNode>(n);
            // The cache and the last phase are dropped together. There is no note entry, as this
            // clock follows the transport and not the notes; needs_trig is left as built.
            clock.cache = {};
            clock.last_phase = 0.0;
        }),
    row<SwitchState>("SequentialSwitch",
        [](const Source& s, const Assets&) {
            // Connections 0, 1 and 3 are read below and 2 is passed over, so four entries are
            // needed even though three are used.
            orrin::check(s.connected.size() >= 4, "sequential switch input connections");
            return make<SwitchState>(switch_new(
                switch_read_settings(s.parameters),
                SwitchConnections{.clock = s.connected[0], .reset = s.connected[1], .address = s.connected[3]}));
        },
        [](const Step& c) noexcept { switch_node_step(state<SwitchState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // The restart switch is control 5 for this node. Note start and reset otherwise do the
            // same work.
            if (on(n.controls, 5)) switch_note_reset(state<SwitchState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { switch_note_reset(state<SwitchState>(n), values(n)); }),
    row<ControlSequencerState>("ControlSequencer",
        [](const Source& s, const Assets&) {
            return make<ControlSequencerState>(
                ControlSequencerState::create(count_of(s), s.parameters, s.connected, s.rate));
        },
        [](const Step& c) noexcept {
            control_sequencer_step(state<ControlSequencerState>(c), c.in, c.p, c.out, c.rate);
        },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // With the switch off the sequence carries on through a new note. The reset uses a
            // different function and does not ask the switch.
            if (on(n.controls, 6)) control_sequence_note_start(state<ControlSequencerState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { control_sequence_reset(state<ControlSequencerState>(n), values(n)); }),
    row<TriggerDelayState>("TriggerDelay",
        [](const Source& s, const Assets&) { return make<TriggerDelayState>(count_of(s), s.connected, s.rate); },
        [](const Step& c) noexcept { trigger_delay_step(state<TriggerDelayState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // No switch is tested in this row; the current values are passed along so that the
            // adapter can decide for itself. The reset takes no values.
            trigger_delay_note_start(state<TriggerDelayState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { trigger_delay_reset(state<TriggerDelayState>(n)); }),
    row<UnitDelayState>("UnitDelay",
        [](const Source&, const Assets&) { return make<UnitDelayState>(); },
        [](const Step&) noexcept {},  // the render writes its output and holds its input
        nullptr,
        [](NodeRuntime& n) noexcept { state<UnitDelayState>(n).held = 0.0f; }),
    row<ValueNodeState>("WideValue",
        [](const Source& s, const Assets&) {
            // The state is shaped by the kind's catalog key and its connections, so one row covers
            // several value nodes.
            return make<ValueNodeState>(value_node_new(parameter_catalog::key_of(s.kind), s.parameters, s.connected));
        },
        [](const Step&) noexcept { stop("wide value state requires precise signal dispatch"); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // Prefers the binary64 values when the controls keep them and falls back to the
            // binary32 ones. Both calls go to the same overloaded function, so the rule for a note
            // start is the same at either precision.
            if (const auto* wide = n.controls.wide_values()) {
                value_node_note_start(state<ValueNodeState>(n), std::span<const double>(*wide));
            } else {
                value_node_note_start(state<ValueNodeState>(n), values(n));
            }
        },
        [](NodeRuntime& n) noexcept {
            // Makes the same choice as the note start, so that a reset and a note begin from
            // values of equal precision.
            if (const auto* wide = n.controls.wide_values()) {
                value_node_note_reset(state<ValueNodeState>(n), std::span<const double>(*wide));
            } else {
                value_node_note_reset(state<ValueNodeState>(n), values(n));
            }
        },
        [](const WideStep& c) noexcept {
            // Does not decline when wide controls are absent: the signals stay in binary64 and the
            // binary32 control values are used with them. That matters because this row's ordinary
            // step stops the program.
            if (c.wide != nullptr) {
                value_node_step(state<ValueNodeState>(c), c.in, c.p, c.out, c.rate);
            } else {
                value_node_step(state<ValueNodeState>(c), c.in, values(c.node), c.out, c.rate);
            }
            return true;
        },
        "checkpoint signal precision"),
    with_run(row<UtilityState>("Utility",
        [](const Source& s, const Assets&) { return make<UtilityState>(utility_new(s.kind, s.parameters)); },
        [](const Step& c) noexcept { utility_step(state<UtilityState>(c), c.in, c.p, c.note, c.out); },
        nullptr,
        [](NodeRuntime&) noexcept {},
        [](const WideStep& c) noexcept {
            // The same utility_step serves both entries, chosen by overload. The reset above is
            // empty yet still present, because the table's check asks for a reset in each row.
            utility_step(state<UtilityState>(c), c.in, c.p, c.note, c.out);
            return true;
        }),
        held_run<UtilityState, utility_run, true>),
    row<ContourNodeState>("ContourEnvelope",
        [](const Source& s, const Assets&) {
            return make<ContourNodeState>(ContourNodeState::create(s.parameters, s.rate));
        },
        [](const Step& c) noexcept {
            need(!c.in.empty());
            // The changed flag travels with the values, as it does for the additive and spectral
            // nodes, whereas most other steps in the table are not given it.
            c.out[0] = contour_node_step(state<ContourNodeState>(c), c.in[0], c.p, c.parameters_changed, c.rate);
        },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // Follows the envelope's rule: port 0 is the gate, and the note starts the contour
            // only when that port is free.
            if (!patched(inputs, 0)) contour_note_start(state<ContourNodeState>(n).contour, nullptr, values(n));
        },
        [](NodeRuntime& n) noexcept { state<ContourNodeState>(n).clear(); }),
    row<FunctionState>("Function",
        [](const Source& s, const Assets&) {
            return make<FunctionState>(function_generator_new(count_of(s), function_mode_of(s), s.parameters, s.rate));
        },
        [](const Step& c) noexcept { function_generator_step(state<FunctionState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // Either input on its own takes over the start. With inputs 0b10 port 0 is free but
            // port 1 is patched, so the note does not start the generator; it does so with both
            // bits clear.
            if (!patched(inputs, 0) && !patched(inputs, 1)) {
                function_generator_note_start(state<FunctionState>(n), values(n));
            }
        },
        [](NodeRuntime& n) noexcept { function_generator_reset(state<FunctionState>(n), values(n)); }),
    row<NativeFunctionState>("NativeFunction",
        [](const Source& s, const Assets&) {
            // The widened values are held in a local vector for the length of the constructor
            // call. They come from the stored values where those exist, so the native generator is
            // not built from rounded times or levels.
            const std::vector<double> wide = wide_parameters(s);
            return make<NativeFunctionState>(
                function_generator_new_binary64(count_of(s), function_mode_of(s), wide, s.rate));
        },
        [](const Step&) noexcept { stop("native function cannot enter binary32 dispatcher"); },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // Has the same two-port rule as the binary32 function node. The difference is in the
            // values: this one stops if the controls hold no binary64 set.
            if (!patched(inputs, 0) && !patched(inputs, 1)) {
                function_generator_note_start(state<NativeFunctionState>(n),
                                              wide_values(n.controls, "compiled native function values"));
            }
        },
        [](NodeRuntime& n) noexcept {
            function_generator_reset(state<NativeFunctionState>(n),
                                     wide_values(n.controls, "compiled native function values"));
        },
        [](const WideStep& c) noexcept {
            // Reports false without wide controls, as the native filters do, and likewise has no
            // binary32 step to fall back on.
            if (c.wide == nullptr) return false;
            function_generator_step(state<NativeFunctionState>(c), c.in, c.p, c.out, c.rate);
            return true;
        },
        "checkpoint function law"),
    row<SpectralMorphState>("SpectralMorph",
        [](const Source& s, const Assets& assets) {
            const std::uint32_t slot = asset_of(s);
            // The slot's presence was checked in asset_of; its range is checked here against the
            // spectra, because slots of different asset lists have different limits.
            orrin::check(slot < assets.spectra.size(), "node spectrum slot");
            return make<SpectralMorphState>(SpectralMorphState::create(
                count_of(s), s.shared_partial_cache, assets.spectra[slot],
                s.kind.interpolation().value_or(MorphInterpolation::Polar), s.parameters, s.rate));
        },
        [](const Step& c) noexcept {
            c.out[0] = spectral_morph_step(state<SpectralMorphState>(c), c.in, c.p, c.parameters_changed, c.rate);
        },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            SpectralMorphState& m = state<SpectralMorphState>(n);
            const std::span<const float> p = values(n);
            // The phases follow the restart switch in control 6 and take p[5] as their start,
            // while the envelopes below depend on port 4. A note can thus do both, one or neither.
            if (on(n.controls, 6)) spectral_restart_phases(m, p[5]);
            if (!patched(inputs, 4)) m.bank.note_start(p.subspan(kSpectralFirstPartial));
        },
        [](NodeRuntime& n) noexcept { spectral_reset(state<SpectralMorphState>(n), values(n)); }),
    row<SamplePlayerState>("SamplePlayer",
        [](const Source& s, const Assets& assets) {
            const NodeSampleAsset& asset = sample_of(s, assets);
            // Takes both the sample's own rate and the node's rate, which need not be equal, so
            // the player can relate the two.
            return make<SamplePlayerState>(
                SamplePlayerState::create(asset.sample, asset.sample_rate, asset.reference_frequency, s.rate));
        },
        [](const Step& c) noexcept { sample_player_step(state<SamplePlayerState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // The note asks for playback only if port 5 is unpatched. This is a request to the
            // player, which acts on it in its own step.
            if (!patched(inputs, 5)) state<SamplePlayerState>(n).player.request_start();
        },
        [](NodeRuntime& n) noexcept { state<SamplePlayerState>(n).player.reset(); }),
    row<GranularState>("Granular",
        granular_state,
        [](const Step& c) noexcept { granular_step(state<GranularState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs inputs) noexcept {
            // The same rule as the sample player, with the trigger at port 7.
            if (!patched(inputs, 7)) state<GranularState>(n).cloud.request_start();
        },
        [](NodeRuntime& n) noexcept { state<GranularState>(n).cloud.reset(); }),
    row<UnisonState>("Unison",
        [](const Source& s, const Assets&) {
            return make<UnisonState>(UnisonState::create(count_of(s), waveform_of(s), s.rate, s.parameters));
        },
        [](const Step& c) noexcept { unison_step(state<UnisonState>(c), c.in, c.p, c.out, c.rate); },
        [](NodeRuntime& n, PatchedInputs) noexcept {
            // The reset below does the same without asking the switch, so a reset realigns the
            // voices even when notes leave their phases running.
            if (on(n.controls, 6)) unison_restart_phases(state<UnisonState>(n), values(n));
        },
        [](NodeRuntime& n) noexcept { unison_restart_phases(state<UnisonState>(n), values(n)); }),
};
// clang-format on

// Every state variant has exactly one row, at its own index.
constexpr bool covers_every_variant() {
    // Runs at compile time. The count is compared first, so the loop cannot read past the end of a
    // table that is too short.
    if (std::size(kRows) != kNodeStateVariantCount) return false;
    for (std::size_t i = 0; i < kNodeStateVariantCount; ++i) {
        const NodeStateRow& r = kRows[i];
        // This equality is what lets row() and the dispatchers use the variant's index directly as
        // a table position, with no search.
        if (static_cast<std::size_t>(r.index) != i) return false;
        // Build, step and reset are mandatory and are called without a null test. The note, wide
        // and run entries are left out of this list, so code that uses those must be ready for
        // null.
        if (r.name.empty() || r.build == nullptr || r.step == nullptr || r.reset == nullptr) return false;
    }
    return true;
}
// Adding a state variant without a row, or inserting a row in the wrong place, fails to compile
// here, before it could run another kind's step on a state.
static_assert(covers_every_variant(), "one runtime row per node state variant, in index order");

// One comparison per row at a constant index; the compiler turns the chain
// into a jump table whose cases are the rows' own steps, inlined (forced, so
// the dispatch stays the one call between the node step and a kernel).
template <std::size_t... I>
[[gnu::always_inline]] inline void step_at(std::size_t index, const Step& call, std::index_sequence<I...>) noexcept {
    // The fold over || stops at the first match: for index 2 it compares 0, 1 and 2, calls that
    // step, and the comma makes the term true. An index with no match leaves the result false and
    // the check reports it.
    const bool stepped = ((index == I ? (kRows[I].step(call), true) : false) || ...);
    check(stepped, "node state variant");
}

// The controls' update before sample s of a run, as the node step takes it:
// whether the parameters may have changed. A settled node without an
// overlay skips the update call.
bool update_controls(NodeRuntime& node, ModulationOverlay* overlay, const node_runtime::NodeRun& r,
                     std::size_t s) noexcept {
    // Three cases come out of this. Settled without an overlay: false, and no update call.
    // Unsettled without an overlay: the update runs and its own answer is returned. With an
    // overlay: the update runs and the result is true whatever it answers. The overlay test stands
    // after the call so that it cannot skip it.
    return (overlay != nullptr || !node.controls.settled()) &&
           (control_recurrence::update(node.controls, overlay, *r.modulation,
                                       std::span<const float>(r.signals.subspan(s * r.stride, r.stride))) ||
            overlay != nullptr);
}

// The run of row I: the loop holds the row's step inlined, so the variant is
// told apart once per run instead of once per sample. A step writes only its
// own row and no node reads its own outputs within a sub-sample, so the
// outputs are zeroed before the run and clamped after it.
template <std::size_t I>
void run_row(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    // The row is a compile-time constant, so for rows without a run form this test and call vanish
    // from the generated function.
    if constexpr (kRows[I].run != nullptr) {
        // A refusal falls through to the general loop, which starts again at sample 0. A run form
        // must therefore return false before it has advanced the state or the controls, as those
        // below do.
        if (kRows[I].run(node, r)) return;
    }
    // Taken once and used for the whole run. It works because the updates change the values behind
    // the span; an update that moved them to other storage would leave the steps reading stale
    // memory.
    const std::span<const float> p = node.controls.values();
    ModulationOverlay* const overlay = node.modulation.get();
    // The loop below gives the step a plain slice of r.inputs, and a port left in its own slot
    // would not be found there. A row may be offered such ports only under conditions in which its
    // run form accepts the run.
    check(r.direct.ports == 0, "ports left to a run are read by it");
    node_runtime::zero_run_outputs(r);
    {
        for (std::size_t s = 0; s < r.notes.size(); ++s) {
            // Row s holds this sample's signals. With stride 10, output base 4 and two outputs,
            // sample 3 has the row starting at 30 and its outputs at 34 and 35.
            const std::span<float> row = r.signals.subspan(s * r.stride, r.stride);
            // Has to precede the step, which reads the updated values through p and is told by
            // this flag whether they may differ from the last sample.
            const bool changed = update_controls(node, overlay, r, s);
            const std::span<float> out = row.subspan(r.output_base, r.output_count);
            const Step call{node,
                            r.inputs.subspan(s * r.input_count, r.input_count),
                            p,
                            changed,
                            r.notes[s],
                            r.rate,
                            r.clock_patched,
                            out};
            kRows[I].step(call);
        }
    }
    // Comes after the loop so that one pass covers the whole block of outputs, including those a
    // step left at zero.
    node_runtime::clamp_run_outputs(r);
}

// The FM operator's point law over the run: the controls update and the phase
// step sample by sample in their order (held controls skip both the update
// and the pitch inputs that did not change), the sines in vector passes; the
// reconstructed law takes the loop of steps.
// A run is one chunk of the point run, so its held ports are in the chunk's first row.
static_assert(FmPointRun::kCapacity >= node_runtime::kRunSubSamples);
bool fm_point_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    FmSource& fm = state<FmSource>(node);
    // The refusal is made before any control is updated, so the general loop can take over the run
    // from its start.
    if (fm.reconstructed) return false;
    const std::span<const float> p = node.controls.values();
    ModulationOverlay* const overlay = node.modulation.get();
    const bool held_controls = overlay == nullptr && node.controls.settled();
    // Held ports are in the first row only: the samples pushed one by one
    // take them from a copy with every row filled.
    std::array<float, FmPointRun::kCapacity * kFmInputs> filled;
    // Points at the caller's inputs until a filled copy is needed, so the usual cases avoid the
    // copy.
    std::span<const float> inputs = r.inputs;
    std::uint32_t held = r.held_inputs;
    // The held rows can be used as they are only if the controls hold and ports 0 to 2 are held.
    // With held 0b011, port 2 still varies and the copy is made; with 0b111 and settled controls
    // the mask is passed on unchanged.
    if (held != 0 && (!held_controls || (held & 0b111) != 0b111)) {
        // Keeps samples times inputs within the local array, whose size is the product of these
        // two limits.
        check(r.notes.size() <= FmPointRun::kCapacity && r.input_count <= kFmInputs, "index out of bounds");
        const std::size_t n = r.notes.size() * r.input_count;
        std::copy_n(r.inputs.begin(), n, filled.begin());
        for (std::size_t i = 0; i < r.input_count; ++i) {
            if ((held >> i & 1) == 0) continue;
            // Starts at row 1, as row 0 already has the value. With three inputs and port 1 held,
            // filled[1] is copied to 4, 7, 10 and so on.
            for (std::size_t s = 1; s < r.notes.size(); ++s) filled[s * r.input_count + i] = filled[i];
        }
        inputs = std::span<const float>(filled).first(n);
        // After the filling each row is complete, so later calls must treat the ports as ordinary
        // varying ones.
        held = 0;
    }
    FmPointRun points(fm, r.rate);
    for (std::size_t from = 0; from < r.notes.size(); from += FmPointRun::kCapacity) {
        const std::size_t count = std::min(FmPointRun::kCapacity, r.notes.size() - from);
        // Asked again for each chunk instead of reusing held_controls, because controls that were
        // still moving may have settled meanwhile. In that case any held ports were already filled
        // in and the mask is 0.
        if (overlay == nullptr && node.controls.settled()) {
            points.push_held(inputs.subspan(from * r.input_count), r.input_count, count, p, held);
        } else {
            for (std::size_t s = from; s < from + count; ++s) {
                (void)update_controls(node, overlay, r, s);
                // The push follows the update of the same sample, so the phase step sees this
                // sample's controls through p. The outputs are not written yet; finish does that
                // for the chunk.
                points.push(inputs.subspan(s * r.input_count, r.input_count), p);
            }
        }
        // Must be called before the next chunk is pushed, because the run object holds kCapacity
        // samples at most. It writes from the first output of the chunk's first row, one stride
        // apart.
        points.finish(r.signals.subspan(from * r.stride + r.output_base), r.stride, r.output_count);
    }
    return true;
}

// The FM point law of several voices, in pairs: a pair whose controls and
// pitch inputs hold over the run takes its two phase chains in one loop,
// any other voice its own run; each voice gets the bits of its own run.
void fm_voices_run(std::span<NodeRuntime* const> nodes, std::span<const node_runtime::NodeRun> runs) noexcept {
    // Decides whether a voice may share a loop. Beyond held controls and held pitch ports, the run
    // must be non-empty and fit one chunk, because the paired path below pushes and finishes a
    // single time with no chunk loop.
    const auto held = [&](std::size_t k) {
        const NodeRuntime& node = *nodes[k];
        const node_runtime::NodeRun& r = runs[k];
        return !node.state.get<FmSource>().reconstructed && node.modulation == nullptr && node.controls.settled() &&
               (r.held_inputs & 0b111) == 0b111 && !r.notes.empty() && r.notes.size() <= FmPointRun::kCapacity;
    };
    std::size_t k = 0;
    for (; k + 1 < nodes.size(); k += 2) {
        // Equal lengths are required because one loop drives both phase chains. If either voice
        // fails a test, the two are run singly, which gives the same result for the one that
        // qualified.
        if (!held(k) || !held(k + 1) || runs[k].notes.size() != runs[k + 1].notes.size()) {
            node_runtime::step_run(*nodes[k], runs[k]);
            node_runtime::step_run(*nodes[k + 1], runs[k + 1]);
            continue;
        }
        const node_runtime::NodeRun& ra = runs[k];
        const node_runtime::NodeRun& rb = runs[k + 1];
        // One run object per voice, bound to that voice's own source and rate, so the voices share
        // the loop but no state.
        FmPointRun a(state<FmSource>(*nodes[k]), ra.rate);
        FmPointRun b(state<FmSource>(*nodes[k + 1]), rb.rate);
        FmPointRun::push_held_pair(
            a, {ra.inputs, ra.input_count, ra.notes.size(), nodes[k]->controls.values(), ra.held_inputs}, b,
            {rb.inputs, rb.input_count, rb.notes.size(), nodes[k + 1]->controls.values(), rb.held_inputs});
        // Both phase chains are complete by now; the sines and the output rows are done per voice.
        a.finish(ra.signals.subspan(ra.output_base), ra.stride, ra.output_count);
        b.finish(rb.signals.subspan(rb.output_base), rb.stride, rb.output_count);
    }
    // With an odd number of voices the last has no partner: for three, the loop takes 0 and 1 and
    // leaves k at 2 for this call.
    if (k < nodes.size()) node_runtime::step_run(*nodes[k], runs[k]);
}

// The binary32 LFO over the run: per sample the controls update, the rate
// and the step up to the sine, then the sines in vector passes, then depth
// and offset as lfo_step applies them. Held controls (settled, no overlay)
// set the rate once and take the steps in one loop.
bool lfo_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    LfoState& lfo = state<LfoState>(node);
    // The accurate LFO is stepped by the general loop. Nothing has been updated at this point, so
    // that loop sees the run from its beginning.
    if (lfo.accurate()) return false;
    const std::span<const float> p = node.controls.values();
    need(p.size() >= 3);
    ModulationOverlay* const overlay = node.modulation.get();
    const bool held = overlay == nullptr && node.controls.settled();
    // Setting the rate once is enough because p[0] cannot change while the controls hold. The
    // branch for moving controls sets it for each sample, as lfo_step does.
    if (held) lfo.set_rate(p[0]);
    // Bounds the local arrays, not the run: 150 samples are handled as chunks of 64, 64 and 22.
    constexpr std::size_t kChunk = 64;
    // The arrays start uninitialised. Only the first count entries of a chunk are written and then
    // read, and depths and offsets stay unused when the controls hold.
    std::array<double, kChunk> values;
    std::array<float, kChunk> depths;
    std::array<float, kChunk> offsets;
    std::array<float, kChunk> outputs;
    // The values in a pass of their own, clamped only if one is out of range,
    // then stored in their rows.
    const auto write = [&](std::size_t from, std::size_t count, auto depth, auto offset) noexcept {
        std::uint32_t out_of_range = 0;  // a bit mask, so that the pass vectorises
        for (std::size_t s = 0; s < count; ++s) {
            // The value is narrowed to binary32 before the multiplication, so that the product and
            // sum are taken at the precision of lfo_step. Depth and offset come in as callables,
            // which lets held controls supply constants and moving ones an array.
            outputs[s] = static_cast<float>(values[s]) * depth(s) + offset(s);
            out_of_range |= node_runtime::output_in_range(outputs[s]) ? 0u : 1u;
        }
        if (out_of_range != 0) {
            for (std::size_t s = 0; s < count; ++s) outputs[s] = node_runtime::clamped_output(outputs[s]);
        }
        const std::size_t stride = r.stride;
        // Points to the first output in the chunk's first row. Sample s is then s times the stride
        // further on, and its remaining outputs follow directly after it.
        float* const out = r.signals.data() + from * stride + r.output_base;
        for (std::size_t s = 0; s < count; ++s) out[s * stride] = outputs[s];
        if (r.output_count > 1) {
            // Nothing was zeroed before this run, so the outputs after the first have to be
            // cleared here or they would keep old values.
            for (std::size_t s = 0; s < count; ++s) std::fill_n(out + s * stride + 1, r.output_count - 1, 0.0f);
        }
    };
    for (std::size_t from = 0; from < r.notes.size(); from += kChunk) {
        const std::size_t count = std::min(kChunk, r.notes.size() - from);
        if (held) {
            lfo.next_arguments(std::span(values).first(count));
        } else {
            for (std::size_t s = 0; s < count; ++s) {
                (void)update_controls(node, overlay, r, from + s);
                // The order update, rate, argument is that of the single step: the rate has to be
                // current before the phase moves on.
                lfo.set_rate(p[0]);
                values[s] = lfo.next_argument();
                // Depth and offset are saved because they are applied after the sine pass, by
                // which time p shows the values of the chunk's last sample.
                depths[s] = p[1];
                offsets[s] = p[2];
            }
        }
        // A vector pass gives each element math::sin's bits.
        if (lfo.sine()) dsp::transcendental_kernels().sine(values.data(), values.data(), count);
        // Held controls use one depth and one offset for the chunk; otherwise the saved arrays
        // give sample s the pair that was current when its argument was taken.
        if (held) {
            const float depth = p[1], offset = p[2];
            write(
                from, count, [depth](std::size_t) noexcept { return depth; },
                [offset](std::size_t) noexcept { return offset; });
        } else {
            write(
                from, count, [&](std::size_t s) noexcept { return depths[s]; },
                [&](std::size_t s) noexcept { return offsets[s]; });
        }
    }
    return true;
}

// The additive node over the run: each sample's controls update in its
// order, then the sample goes to the run, which holds back the samples whose
// frame holds for its vector passes.
bool additive_run(NodeRuntime& node, const node_runtime::NodeRun& r) noexcept {
    // Checked before the outputs are zeroed or the run object is made. This form does not decline,
    // so run_row's general loop is not used for the additive node.
    need(r.input_count >= 5);
    ModulationOverlay* const overlay = node.modulation.get();
    // Has to come first, since the run object writes results through the pointers it is given and
    // clearing afterwards would erase them.
    node_runtime::zero_run_outputs(r);
    AdditiveRun run(state<AdditiveState>(node), node.controls.values(), r.rate);
    for (std::size_t s = 0; s < r.notes.size(); ++s) {
        // The flag belongs to this sample and goes into the push beside its inputs, so batching
        // the work later does not blur which sample saw a change.
        const bool changed = update_controls(node, overlay, r, s);
        run.push(r.inputs.subspan(s * r.input_count, r.input_count), changed,
                 r.signals.data() + s * r.stride + r.output_base);
    }
    // Writes out the samples still held back. Clamping before this call would miss them, so the
    // order of these two lines matters.
    run.finish();
    node_runtime::clamp_run_outputs(r);
    return true;
}

// A ladder sample's eight outputs × gain, each as the run's clamp pass would
// leave it, stored in two groups of four straight from the response (a
// clamp pass reading them back would wait on the stores). The groups are
// write_ladder_outputs's port order: the slope tap and LP1..LP3, then LP4,
// HP4, BP12 and BP24, shuffled from the rows as the response's writer stored
// them (the band-pass pair in 8 bytes), so that each load takes its value
// straight from a pending store.
void store_ladder_outputs(const LadderWrite& w, const filter::LadderResponse& r, float* out) noexcept {
    // The slope tap is the one value that depends on the chosen row and slope; the others sit at
    // fixed places in the response.
    const __m128 tap = _mm_set_ss(filter::ladder_slope_blend(r.rows[w.row], w.slope));
    const __m128 lp = _mm_loadu_ps(r.rows[filter::kLadderLowPassRow].data());
    const __m128 hp = _mm_loadu_ps(r.rows[filter::kLadderHighPassRow].data());
    const __m128 bp =
        _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r.rows[filter::kLadderBandPassRow].data()));
    // The shuffle yields LP1, LP1, LP2, LP3 from lane 0 upwards, and the move then replaces lane 0
    // by the tap, giving tap, LP1, LP2, LP3.
    const __m128 first = _mm_move_ss(_mm_shuffle_ps(lp, lp, _MM_SHUFFLE(2, 1, 0, 0)), tap);
    const __m128 fourth = _mm_shuffle_ps(lp, hp, _MM_SHUFFLE(3, 3, 3, 3));  // LP4, LP4, HP4, HP4
    // Picks lanes 0 and 2 of the previous vector and the two low lanes of the band-pass pair,
    // which gives LP4, HP4, BP12, BP24.
    const __m128 second = _mm_shuffle_ps(fourth, bp, _MM_SHUFFLE(1, 0, 2, 0));
    const __m128 gain = _mm_set1_ps(w.gain);
    // The two stores fill out[0] to out[3] and out[4] to out[7], so the caller must provide at
    // least eight outputs. ladder_voices_run tests this before calling.
    node_runtime::store_group_down(_mm_mul_ps(first, gain), out, 1);
    node_runtime::store_group_down(_mm_mul_ps(second, gain), out + 4, 1);
}

// The ladder of several voices over their runs: per sample, each voice's
// controls update and tuning, then one filter call for every voice's sample
// (side by side in vector lanes), then each voice's outputs. Each voice's
// steps are run_row's, in its order; the voices share nothing. A voice whose
// controls hold (settled, no overlay) takes what its outputs need from them
// once for the run.
void ladder_voices_run(std::span<NodeRuntime* const> nodes, std::span<const node_runtime::NodeRun> runs) noexcept {
    const std::size_t voices = nodes.size();
    // Guards the fixed arrays of kRunVoices entries below. It does not rule out an empty list;
    // step_run_voices has done that before runs[0] is read.
    check(voices == runs.size() && voices <= node_runtime::kRunVoices, "index out of bounds");
    // What each sample of a voice reads and writes, found once for the run:
    // the samples' loops then touch only these rows.
    struct Voice {
        // Non-owning pointers to the caller's nodes and runs, good for the duration of this call.
        NodeRuntime* node;
        const node_runtime::NodeRun* run;
        LadderNodeState* state;
        // Decided once at the start of the run. A voice whose controls settle halfway keeps taking
        // the updating path, which costs time but not correctness.
        bool held;
        LadderWrite write;  // a held voice's
    };
    std::array<Voice, node_runtime::kRunVoices> of;
    // Entry v belongs to voice v, the same order as the array above; the filter call matches its
    // audio and responses to the voices by position.
    std::array<filter::LadderDesign*, node_runtime::kRunVoices> designs;
    const std::size_t samples = runs[0].notes.size();
    for (std::size_t v = 0; v < voices; ++v) {
        NodeRuntime& node = *nodes[v];
        const node_runtime::NodeRun& r = runs[v];
        // One sample loop drives all the voices, so runs of different lengths cannot be joined.
        check(r.notes.size() == samples, "index out of bounds");
        LadderNodeState& ladder = state<LadderNodeState>(node);
        Voice& voice = of[v];
        voice = {&node, &r, &ladder, node.modulation == nullptr && node.controls.settled(), {}};
        // For a held voice the plan cannot change during the run. Other voices leave this member
        // at its default and work out a plan for each sample.
        if (voice.held) voice.write = ladder_node_write_plan(ladder, node.controls.values());
        designs[v] = &ladder.ladder;
        // The writes below cover every output up to the ladder's own.
        if (r.output_count > kLadderNodeOutputs) node_runtime::zero_run_outputs(r);
    }
    // Cuts the array to the voices in use, since the entries past them are uninitialised.
    const std::span<const Voice> voice_of = std::span(of).first(voices);
    // The tuning sets only the designs' parameters, and the writes read only the
    // responses and the nodes' controls, as the run of the designs allows.
    const auto tune = [&](std::size_t s, std::span<float> audio) noexcept {
        for (std::size_t v = 0; const Voice& voice : voice_of) {
            NodeRuntime& node = *voice.node;
            const node_runtime::NodeRun& r = *voice.run;
            // The update comes before the tuning of the same sample, because ladder_node_tune
            // reads the control values. Held voices skip it, as update_controls would do nothing
            // for them.
            if (!voice.held) (void)update_controls(node, node.modulation.get(), r, s);
            // The returned audio goes to the voice's own position, and v moves on once per voice
            // so that it stays in step with designs.
            audio[v++] = ladder_node_tune(*voice.state, r.inputs.subspan(s * r.input_count, r.input_count),
                                          node.controls.values(), r.notes[s]);
        }
    };
    // A run with all eight outputs (and the zeros past them) has them clamped
    // as they are stored; one with fewer by the clamp pass after.
    const auto take = [&](std::size_t s, std::span<const filter::LadderResponse> responses) noexcept {
        for (std::size_t v = 0; const Voice& voice : voice_of) {
            const node_runtime::NodeRun& r = *voice.run;
            const std::span<float> out = r.signals.subspan(s * r.stride + r.output_base, r.output_count);
            const filter::LadderResponse& response = responses[v++];
            // For a voice whose controls move, the plan is derived from its current values; using
            // the one stored at the start would fix its gain and slope for the whole run.
            const LadderWrite write =
                voice.held ? voice.write : ladder_node_write_plan(*voice.state, voice.node->controls.values());
            // Eight or more outputs take the direct vector store. A shorter span must not, as that
            // store writes eight floats regardless.
            if (out.size() >= kLadderNodeOutputs) {
                store_ladder_outputs(write, response, out.data());
            } else {
                ladder_node_write(write, response, out);
            }
        }
    };
    // Calls tune for the inputs and take for the responses, so all reading of controls and writing
    // of signals happens in the two lambdas above.
    filter::LadderDesign::process_run(std::span(designs).first(voices), samples, tune, take);
    for (const node_runtime::NodeRun& r : runs) {
        // Applies to the voices that went through ladder_node_write. The direct store clamped its
        // eight values already, and anything past them is zero.
        if (r.output_count < kLadderNodeOutputs) node_runtime::clamp_run_outputs(r);
    }
}

template <std::size_t... I>
void run_at(std::size_t index, NodeRuntime& node, const node_runtime::NodeRun& run,
            std::index_sequence<I...>) noexcept {
    // Selects as step_at does, but once for a run, so the loop over samples sits inside the chosen
    // run_row. The check fires if no variant matches.
    const bool ran = ((index == I ? (run_row<I>(node, run), true) : false) || ...);
    check(ran, "node state variant");
}

}  // namespace

// Gives code outside this namespace a row for its function pointers, for instance for building.
// The range is checked first, and the static assertion on the table makes the plain lookup land on
// the right variant.
const NodeStateRow& row(NodeStateIndex index) noexcept {
    const auto i = static_cast<std::size_t>(index);
    check(i < std::size(kRows), "node state variant");
    return kRows[i];
}

}  // namespace orrin::synth::node_rows

namespace orrin::synth {

// The binary32 dispatch: a switch over the rows at constant indexes, so each
// row's step inlines here instead of being called through its pointer.
namespace node_runtime {

// Advances one sample. It neither zeroes nor clamps the outputs itself, whereas step_run's paths
// do, so a caller that needs either has to see to it.
void dispatch(NodeRuntime& node, std::span<const float> in, bool parameters_changed, const NoteContext& note,
              float rate, bool clock_patched, std::span<float> out) noexcept {
    const NodeStateIndex index = node.state.index();
    // The unit delay is let through without outputs because its step does nothing. For other kinds
    // an empty span would have the step write out of range.
    node_rows::need(!out.empty() || index == NodeStateIndex::UnitDelay);
    const node_rows::Step call{node, in, node.controls.values(), parameters_changed, note, rate, clock_patched, out};
    node_rows::step_at(static_cast<std::size_t>(index), call, std::make_index_sequence<kNodeStateVariantCount>{});
}

// The single-voice entry for a run. All bounds are settled here once, so the run forms and the
// general loop can slice the buffers by sample.
void step_run(NodeRuntime& node, const NodeRun& run) noexcept {
    const NodeStateIndex index = node.state.index();
    node_rows::need(run.output_count != 0 || index == NodeStateIndex::UnitDelay);
    const std::size_t samples = run.notes.size();
    // Outputs must fit inside a row and the rows inside the buffers. Four samples with stride 10
    // and three inputs need at least 40 signals and 12 inputs.
    check(run.modulation != nullptr && run.output_base + run.output_count <= run.stride &&
              samples * run.stride <= run.signals.size() && samples * run.input_count <= run.inputs.size(),
          "index out of bounds");
    node_rows::run_at(static_cast<std::size_t>(index), node, run, std::make_index_sequence<kNodeStateVariantCount>{});
}

// Tells how many voices of this node can be worked on together, with 0 for a node that has to run
// alone. Ladders fill vector lanes up to kRunVoices; point-law FM goes in pairs, hence 2.
std::size_t runs_voices(const NodeRuntime& node) noexcept {
    switch (node.state.index()) {
        case NodeStateIndex::Ladder: return kRunVoices;
        case NodeStateIndex::Fm: return node.state.get<FmSource>().reconstructed ? 0 : 2;
        default: return 0;
    }
}

// Tells the preparer of a run which ports it may leave out of the usual input rows. The answer has
// to agree with the run forms above: if it offered ports to a node whose run form then declines,
// the general loop would read incomplete rows.
HeldInputPorts held_input_ports(const NodeRuntime& node) noexcept {
    switch (node.state.index()) {
        // The FM point law and the point-law wavetable: their pitch inputs,
        // which decide the stretches and the bank's level.
        case NodeStateIndex::Fm:
            // The reconstructed law is the case fm_point_run refuses, and the general loop needs
            // complete rows, so nothing is offered.
            if (node.state.get<FmSource>().reconstructed) return {};
            return {true, 0b111};
        // An oscillator whose controls hold takes its own loop, which reads
        // held ports.
        case NodeStateIndex::Oscillator:
            // The same test with which oscillator_run declines, so held ports are offered exactly
            // when that loop will take the run.
            if (node.modulation != nullptr || !node.controls.settled()) return {};
            return {true, 0};
        // The point-law wavetable also reads its phase modulation and position
        // from their slots.
        case NodeStateIndex::Wavetable:
            if (node.state.get<WavetableSource>().law == PhaseSourceLaw::Moment20) return {};
            // The last mask, 0b11000, names ports 3 and 4 as the ones read straight from their
            // slots.
            return {true, 0b111, 0b11000};
        // A mixer or an output whose controls hold takes its own loop (the
        // utilities' held run), which reads held and direct ports.
        case NodeStateIndex::Utility: {
            // Mirrors the refusal in held_run. Without it, a node with moving controls would reach
            // run_row's check on direct ports and stop there.
            if (node.modulation != nullptr || !node.controls.settled()) return {};
            const UtilityKind kind = node.state.get<UtilityState>().kind;
            // The mixer may have ports 0 to 3 left in their slots and the output node ports 0 and
            // 1. Other utilities get the empty answer and so receive full rows.
            if (kind == UtilityKind::Mixer) return {true, 0, 0b1111};
            if (kind == UtilityKind::Output) return {false, 0, 0b11};
            return {};
        }
        default: return {};
    }
}

void step_run_voices(std::span<NodeRuntime* const> nodes, std::span<const NodeRun> runs) noexcept {
    // Rules out the empty list, which the comparisons with nodes[0] and the later read of runs[0]
    // depend on.
    check(!nodes.empty() && nodes.size() == runs.size(), "index out of bounds");
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        const NodeRun& run = runs[v];
        // Each voice must hold the same variant as the first, because the voice loops read their
        // states as one type. No exception for the unit delay is needed, as that kind does not run
        // in voices.
        node_rows::need(run.output_count != 0 && nodes[v]->state.index() == nodes[0]->state.index());
        // The same limits as in step_run, tested per voice since the joined loops use these
        // buffers without going through that function.
        check(run.modulation != nullptr && run.output_base + run.output_count <= run.stride &&
                  run.notes.size() * run.stride <= run.signals.size() &&
                  run.notes.size() * run.input_count <= run.inputs.size(),
              "index out of bounds");
    }
    // Asks the first node alone, which settles the kind for the group. Whether an FM voice uses
    // the reconstructed law can differ between voices and is tested again for each pair.
    check(runs_voices(*nodes[0]) != 0, "node kind runs several voices");
    if (nodes[0]->state.index() == NodeStateIndex::Fm) return node_rows::fm_voices_run(nodes, runs);
    // Ladder is the one kind left here, given the check above and the FM branch. A further kind
    // added to runs_voices needs its own branch before this line, or its state would be read as a
    // ladder's.
    node_rows::ladder_voices_run(nodes, runs);
}

}  // namespace node_runtime

// The row is chosen by source.variant, not by the node's kind, as one kind can be built into
// different states. The row's build function then checks the assets and parameters it needs.
NodeState NodeState::build(const NodeStateSource& source, const NodeStateAssets& assets) {
    return node_rows::row(source.variant).build(source, assets);
}

}  // namespace orrin::synth
