// The binary32 node step: one switch on the state variant, the small kinds
// computed inline, the rest handed to their kernels, every output clamped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "orrin/base/assert.hpp"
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
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"

namespace orrin::synth {

namespace node_runtime {
namespace {

constexpr const char* kPorts = "compiled node ports match their catalog";
constexpr const char* kCatalog = "compiled node control storage matches its catalog";

void need(bool ok) noexcept { check(ok, kPorts); }

float oscillator_step(OscillatorState& state, Inputs in, Parameters p) noexcept {
    need(in.size() >= 4 && p.size() >= 5);
    return state.step({in[0], in[1], in[2], in[3]}, {p[0], p[1], p[2], p[3], p[4]});
}

float lfo_step(LfoState& state, Parameters p) noexcept {
    need(p.size() >= 3);
    state.set_rate(p[0]);  // non-finite → 1, held to 0..40
    return state.next_value() * p[1] + p[2];
}

}  // namespace

float white_noise_step(NoiseState& state, float level) noexcept {
    std::uint32_t x = state.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state.state = x;
    return (static_cast<float>(x >> 8) * 0x1p-23f - 1.0f) * level;
}

float sample_hold_step(SampleHoldState& state, float value, float trigger) noexcept {
    const bool high = trigger >= 0.5f;  // NaN compares low
    if (high && !state.trigger_high) state.held = value;
    state.trigger_high = high;
    return state.held;
}

bool vector_arithmetic_is_default() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kStickyFlags = 0x3Fu;
    constexpr unsigned kPowerOn = 0x1F80u;
    return (_mm_getcsr() & ~kStickyFlags) == kPowerOn;
#else
    return true;
#endif
}

void clamp_outputs(std::span<float> outputs) noexcept {
    for (float& v : outputs) v = clamp_output(v);
}

void dispatch(NodeRuntime& node, Inputs in, bool parameters_changed, const NoteContext& note, float rate,
              bool clock_patched, Outputs out) noexcept {
    NodeState& s = node.state;
    const Parameters p = node.controls.values();
    need(!out.empty() || s.index() == NodeStateIndex::UnitDelay);
    switch (s.index()) {
        case NodeStateIndex::Oscillator: out[0] = oscillator_step(s.get<OscillatorState>(), in, p); break;
        case NodeStateIndex::SyncOscillator: sync_oscillator_step(s.get<SyncAdapterState>(), in, p, out, rate); break;
        case NodeStateIndex::MultiWave: multi_wave_step(s.get<MultiWaveState>(), in, p, out, rate); break;
        case NodeStateIndex::Wavefolder: wavefolder_step(s.get<WavefolderState>(), in, p, out, rate); break;
        case NodeStateIndex::Comb: comb_step(s.get<CombState>(), in, p, out, rate); break;
        case NodeStateIndex::Fm: out[0] = s.get<FmSource>().next_sample(in, p, rate); break;
        case NodeStateIndex::NativeFm: stop("native FM requires the validated wide entry");
        case NodeStateIndex::Additive:
            out[0] = additive_step(s.get<AdditiveState>(), in, p, parameters_changed, rate);
            break;
        case NodeStateIndex::Wavetable: out[0] = s.get<WavetableSource>().next_sample(in, p, rate); break;
        case NodeStateIndex::Lfo: out[0] = lfo_step(s.get<LfoState>(), p); break;
        case NodeStateIndex::Envelope:
            need(!in.empty());
            out[0] = envelope_node_step(s.get<EnvelopeNodeState>(), in[0], node.modulation != nullptr, p, rate);
            break;
        case NodeStateIndex::Filter: out[0] = filter_node_step(s.get<FilterNodeState>(), in, p, note, rate); break;
        case NodeStateIndex::StateVariable:
            check(p.size() == 8, kCatalog);
            svf_node_step(s.get<SvfNodeState>(), in, p, note, out, rate);
            break;
        case NodeStateIndex::Ladder: ladder_node_step(s.get<LadderNodeState>(), in, p, note, out, rate); break;
        case NodeStateIndex::NativeLadder:
        case NodeStateIndex::NativeStateVariable: stop("native wide filter cannot enter binary32 dispatcher");
        case NodeStateIndex::FilterBank:
            check(p.size() == 34, kCatalog);
            filter_bank_step(s.get<FilterBankNodeState>(), in, p, note, out, rate);
            break;
        case NodeStateIndex::Noise:
            need(!p.empty());
            out[0] = white_noise_step(s.get<NoiseState>(), p[0]);
            break;
        case NodeStateIndex::ColoredNoise: noise_node_step(s.get<ColoredNoiseState>(), in, p, out, rate); break;
        case NodeStateIndex::SampleHold:
            need(in.size() >= 2);
            out[0] = sample_hold_step(s.get<SampleHoldState>(), in[0], in[1]);
            break;
        case NodeStateIndex::SampleHoldBank: hold_bank_step(s.get<SampleHoldBankState>(), in, p, out, rate); break;
        case NodeStateIndex::Slew: slew_node_step(s.get<SlewNodeState>(), in, p, out, rate); break;
        case NodeStateIndex::StepSequencer: {
            need(out.size() >= 2);
            const StepClockOutput r = step_clock_step(s.get<StepClock>(), in, p, clock_patched, rate);
            out[0] = r.pitch_offset;
            out[1] = r.gate;
            break;
        }
        case NodeStateIndex::MusicalClock:
            need(p.size() >= 3 && out.size() >= 6);
            check(note.transport != nullptr, "musical clock reads the voice transport");
            musical_clock_step(s.get<MusicalClockNode>(), *note.transport, p[0], p[1], p[2], out);
            break;
        case NodeStateIndex::SequentialSwitch: switch_node_step(s.get<SwitchState>(), in, p, out, rate); break;
        case NodeStateIndex::ControlSequencer:
            control_sequencer_step(s.get<ControlSequencerState>(), in, p, out, rate);
            break;
        case NodeStateIndex::TriggerDelay: trigger_delay_step(s.get<TriggerDelayState>(), in, p, out, rate); break;
        case NodeStateIndex::UnitDelay: break;  // the render writes its output and holds its input
        case NodeStateIndex::WideValue: stop("wide value state requires precise signal dispatch");
        case NodeStateIndex::Utility: utility_step(s.get<UtilityState>(), in, p, note, out); break;
        case NodeStateIndex::ContourEnvelope:
            need(!in.empty());
            out[0] = contour_node_step(s.get<ContourNodeState>(), in[0], p, parameters_changed, rate);
            break;
        case NodeStateIndex::Function: function_generator_step(s.get<FunctionState>(), in, p, out, rate); break;
        case NodeStateIndex::NativeFunction: stop("native function cannot enter binary32 dispatcher");
        case NodeStateIndex::SpectralMorph:
            out[0] = spectral_morph_step(s.get<SpectralMorphState>(), in, p, parameters_changed, rate);
            break;
        case NodeStateIndex::SamplePlayer: sample_player_step(s.get<SamplePlayerState>(), in, p, out, rate); break;
        case NodeStateIndex::Granular: granular_step(s.get<GranularState>(), in, p, out, rate); break;
        case NodeStateIndex::Unison: unison_step(s.get<UnisonState>(), in, p, out, rate); break;
    }
}

void step(NodeRuntime& node, std::span<const float> inputs, bool parameters_changed, const NoteContext& note,
          float rate, bool clock_patched, std::span<float> outputs) noexcept {
    std::fill(outputs.begin(), outputs.end(), 0.0f);
    dispatch(node, inputs, parameters_changed, note, rate, clock_patched, outputs);
    clamp_outputs(outputs);
}

namespace {

std::uint32_t panels_of(const MomentSourceError& e) noexcept {
    return e.kind == MomentSourceErrorKind::Integration ? e.integration.work.candidate_panels : e.work.candidate_panels;
}

// The checked path of a `moment20` wavetable: only output 0 is written, and
// a failure leaves the source as it was.
std::expected<void, InstrumentSourceError> moment_wavetable_step(WavetableSource& w, Inputs in, Parameters p,
                                                                 float rate, std::span<float> outputs,
                                                                 NodeWorkTally& work) noexcept {
    need(in.size() >= 5 && p.size() >= 8 && !outputs.empty());
    MomentWavetableSource& source = *w.moment;
    if (!source.resources.reconstruction) {
        return std::unexpected(InstrumentSourceError::wavetable_preparation(source.resources.failure));
    }
    const float bound = 0.45f * rate;
    const float frequency = std::clamp(node_pitch_frequency(source.cache, in, p), -bound, bound);
    const PhaseControls controls{double(frequency), double(p[7]) * double(in[3]), double(p[3]), double(p[4] + in[4])};
    const auto fail = [](const MomentSourceError& e) { return std::unexpected(InstrumentSourceError::phase(e)); };
    const double expected = 32.0 * double(rate);
    if (source.lookup_rate() != expected) {
        return fail(MomentSourceError::lookup_rate_mismatch(expected, source.lookup_rate()));
    }
    if (!vector_arithmetic_is_default()) return fail(MomentSourceError::unsupported_arithmetic());
    const auto sample = source.next_sample(controls);
    // A refused sample's panels count too.
    if (!sample) work.candidate_panels += panels_of(sample.error());
    ORRIN_TRY_WITH(sample, InstrumentSourceError::phase);
    work.candidate_panels += source.moment.work.candidate_panels;
    const auto value = static_cast<float>(*sample);
    if (!std::isfinite(value))
        return std::unexpected(InstrumentSourceError::of(InstrumentSourceError::Kind::NonfiniteSample));
    outputs[0] = clamp_output(value);
    return {};
}

}  // namespace

std::expected<void, InstrumentSourceError> step_checked(NodeRuntime& node, std::span<const float> inputs,
                                                        bool parameters_changed, const NoteContext& note, float rate,
                                                        bool clock_patched, std::span<float> outputs,
                                                        NodeWorkTally& work) noexcept {
    if (node.state.index() == NodeStateIndex::Wavetable) {
        WavetableSource& w = node.state.get<WavetableSource>();
        if (w.moment) return moment_wavetable_step(w, inputs, node.controls.values(), rate, outputs, work);
    }
    step(node, inputs, parameters_changed, note, rate, clock_patched, outputs);
    return {};
}

}  // namespace node_runtime
}  // namespace orrin::synth
