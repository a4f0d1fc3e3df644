#include "orrin/synth/modular/nodes/state/events.hpp"

#include <span>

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
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"

namespace orrin::synth::node_events {
namespace {

bool on(const NodeControls& controls, std::size_t row) noexcept { return controls.target_number(row) >= 0.5; }
bool patched(PatchedInputs inputs, unsigned index) noexcept { return ((inputs >> index) & 1u) != 0; }

std::span<const double> wide_values(const NodeControls& controls, const char* message) noexcept {
    const std::vector<double>* wide = controls.wide_values();
    check(wide != nullptr, message);
    return *wide;
}

void restart_oscillator(OscillatorState& state, const NodeControls& c) noexcept {
    state.restart(static_cast<float>(c.target_number(5)), c.target_number(5));
}

// Row 5 at the precision of the operator's arithmetic.
void restart_fm(NodeState& s, const NodeControls& c) noexcept {
    if (s.index() == NodeStateIndex::Fm) {
        s.get<FmSource>().restart(static_cast<float>(c.target_number(5)));
    } else {
        s.get<NativeFmSource>().restart(c.target_number(5));
    }
}

void clear_step_clock(StepClock& clock) noexcept {
    clock.phase = 0.0;
    clock.compensation = 0.0;
    clock.index = 0;
    clock.started = false;
}

}  // namespace

void note_start(NodeRuntime& node, PatchedInputs inputs) noexcept {
    NodeState& s = node.state;
    const NodeControls& c = node.controls;
    const std::span<const float> p = c.values();
    switch (s.index()) {
        case NodeStateIndex::Oscillator:
            if (on(c, 6)) restart_oscillator(s.get<OscillatorState>(), c);
            break;
        case NodeStateIndex::SyncOscillator:
            if (on(c, 6)) sync_adapter_note_start(s.get<SyncAdapterState>(), p);
            break;
        case NodeStateIndex::MultiWave:
            if (on(c, 6)) multi_wave_note_start(s.get<MultiWaveState>(), p);
            break;
        case NodeStateIndex::Wavefolder:
            if (on(c, 6)) s.get<WavefolderState>().clear();
            break;
        case NodeStateIndex::Comb:
            if (on(c, 8)) s.get<CombState>().clear();
            break;
        case NodeStateIndex::Lfo:
            if (on(c, 3)) s.get<LfoState>().restart();
            break;
        case NodeStateIndex::Envelope:
            if (!patched(inputs, 0)) s.get<EnvelopeNodeState>().envelope.start();
            break;
        case NodeStateIndex::ColoredNoise:
            if (on(c, 6)) noise_node_restart(s.get<ColoredNoiseState>(), p);
            break;
        case NodeStateIndex::Slew:
            // Rise and fall stay as sanitised; only the reset value is new.
            if (on(c, 3)) slew_note_start(s.get<SlewNodeState>(), static_cast<float>(c.target_number(2)));
            break;
        case NodeStateIndex::StepSequencer: clear_step_clock(s.get<StepClock>()); break;
        case NodeStateIndex::SequentialSwitch:
            if (on(c, 5)) switch_note_reset(s.get<SwitchState>(), p);
            break;
        case NodeStateIndex::WideValue:
            if (const auto* wide = c.wide_values()) {
                value_node_note_start(s.get<ValueNodeState>(), std::span<const double>(*wide));
            } else {
                value_node_note_start(s.get<ValueNodeState>(), p);
            }
            break;
        case NodeStateIndex::Function:
            if (!patched(inputs, 0) && !patched(inputs, 1)) function_generator_note_start(s.get<FunctionState>(), p);
            break;
        case NodeStateIndex::NativeFunction:
            if (!patched(inputs, 0) && !patched(inputs, 1)) {
                function_generator_note_start(s.get<NativeFunctionState>(),
                                              wide_values(c, "compiled native function values"));
            }
            break;
        case NodeStateIndex::Additive: {
            // Phases on the restart switch; envelopes only while their gate is free.
            AdditiveState& a = s.get<AdditiveState>();
            if (on(c, 6)) a.bank.set_phases(p.subspan(kAdditiveFirstPartial), p[5]);
            if (!patched(inputs, 4)) a.bank.note_start(p.subspan(kAdditiveFirstPartial));
            break;
        }
        // The adapters read their own restart rows.
        case NodeStateIndex::SampleHoldBank: sample_hold_bank_note_start(s.get<SampleHoldBankState>(), p); break;
        case NodeStateIndex::ControlSequencer:
            if (on(c, 6)) control_sequence_note_start(s.get<ControlSequencerState>(), p);
            break;
        case NodeStateIndex::TriggerDelay: trigger_delay_note_start(s.get<TriggerDelayState>(), p); break;
        case NodeStateIndex::ContourEnvelope:
            if (!patched(inputs, 0)) contour_note_start(s.get<ContourNodeState>().contour, nullptr, p);
            break;
        case NodeStateIndex::SpectralMorph: {
            SpectralMorphState& m = s.get<SpectralMorphState>();
            if (on(c, 6)) spectral_restart_phases(m, p[5]);
            if (!patched(inputs, 4)) m.bank.note_start(p.subspan(kSpectralFirstPartial));
            break;
        }
        case NodeStateIndex::SamplePlayer:
            if (!patched(inputs, 5)) s.get<SamplePlayerState>().player.request_start();
            break;
        case NodeStateIndex::Granular:
            if (!patched(inputs, 7)) s.get<GranularState>().cloud.request_start();
            break;
        case NodeStateIndex::Unison:
            if (on(c, 6)) unison_restart_phases(s.get<UnisonState>(), p);
            break;
        case NodeStateIndex::Fm:
        case NodeStateIndex::NativeFm:
            if (on(c, 6)) restart_fm(s, c);
            break;
        case NodeStateIndex::Wavetable:
            if (on(c, 6)) s.get<WavetableSource>().restart(static_cast<float>(c.target_number(5)));
            break;
        default: break;  // nothing restarts on a note
    }
}

void reset(NodeRuntime& node) noexcept {
    if (node.modulation) node.modulation->mark_unapplied();
    node.controls.snap();
    NodeState& s = node.state;
    const NodeControls& c = node.controls;
    const std::span<const float> p = c.values();
    switch (s.index()) {
        case NodeStateIndex::Oscillator: restart_oscillator(s.get<OscillatorState>(), c); break;
        case NodeStateIndex::SyncOscillator: sync_adapter_note_start(s.get<SyncAdapterState>(), p); break;
        case NodeStateIndex::MultiWave: multi_wave_reset(s.get<MultiWaveState>(), p); break;
        case NodeStateIndex::Wavefolder: s.get<WavefolderState>().clear(); break;
        case NodeStateIndex::Comb: s.get<CombState>().clear(); break;
        case NodeStateIndex::Lfo: s.get<LfoState>().restart(); break;
        case NodeStateIndex::Envelope: {
            EnvelopeNodeState& e = s.get<EnvelopeNodeState>();
            e.envelope.clear();
            e.gate_high = false;
            break;
        }
        case NodeStateIndex::Filter: s.get<FilterNodeState>().clear(); break;
        case NodeStateIndex::StateVariable: s.get<SvfNodeState>().clear(); break;
        case NodeStateIndex::NativeStateVariable: s.get<NativeSvfNodeState>().clear(); break;
        case NodeStateIndex::NativeLadder: s.get<NativeLadderNodeState>().ladder.clear(); break;
        case NodeStateIndex::FilterBank: s.get<FilterBankNodeState>().bank.reset(); break;
        case NodeStateIndex::Noise: {
            NoiseState& n = s.get<NoiseState>();
            n.state = n.seed;
            break;
        }
        case NodeStateIndex::ColoredNoise: noise_node_restart(s.get<ColoredNoiseState>(), p); break;
        case NodeStateIndex::SampleHold: s.get<SampleHoldState>() = SampleHoldState{}; break;
        case NodeStateIndex::Slew:
            slew_note_reset(s.get<SlewNodeState>(), static_cast<float>(c.target_number(0)),
                            static_cast<float>(c.target_number(1)), static_cast<float>(c.target_number(2)));
            break;
        case NodeStateIndex::StepSequencer: {
            StepClock& clock = s.get<StepClock>();
            clear_step_clock(clock);
            clock.last_clock_high = false;
            break;
        }
        case NodeStateIndex::MusicalClock: {
            MusicalClockNode& clock = s.get<MusicalClockNode>();
            clock.cache = {};
            clock.last_phase = 0.0;
            break;
        }
        case NodeStateIndex::SequentialSwitch: switch_note_reset(s.get<SwitchState>(), p); break;
        case NodeStateIndex::UnitDelay: s.get<UnitDelayState>().held = 0.0f; break;
        case NodeStateIndex::WideValue:
            if (const auto* wide = c.wide_values()) {
                value_node_note_reset(s.get<ValueNodeState>(), std::span<const double>(*wide));
            } else {
                value_node_note_reset(s.get<ValueNodeState>(), p);
            }
            break;
        case NodeStateIndex::Utility: break;
        case NodeStateIndex::Function: function_generator_reset(s.get<FunctionState>(), p); break;
        case NodeStateIndex::NativeFunction:
            function_generator_reset(s.get<NativeFunctionState>(), wide_values(c, "compiled native function values"));
            break;
        case NodeStateIndex::Additive: additive_reset(s.get<AdditiveState>(), p); break;
        case NodeStateIndex::Ladder: s.get<LadderNodeState>().ladder.clear(); break;
        case NodeStateIndex::SampleHoldBank: sample_hold_bank_clear(s.get<SampleHoldBankState>()); break;
        case NodeStateIndex::ControlSequencer: control_sequence_reset(s.get<ControlSequencerState>(), p); break;
        case NodeStateIndex::TriggerDelay: trigger_delay_reset(s.get<TriggerDelayState>()); break;
        case NodeStateIndex::ContourEnvelope: s.get<ContourNodeState>().clear(); break;
        case NodeStateIndex::SpectralMorph: spectral_reset(s.get<SpectralMorphState>(), p); break;
        case NodeStateIndex::SamplePlayer: s.get<SamplePlayerState>().player.reset(); break;
        case NodeStateIndex::Granular: s.get<GranularState>().cloud.reset(); break;
        case NodeStateIndex::Unison: unison_restart_phases(s.get<UnisonState>(), p); break;
        case NodeStateIndex::Fm:
        case NodeStateIndex::NativeFm: restart_fm(s, c); break;
        case NodeStateIndex::Wavetable: s.get<WavetableSource>().restart(static_cast<float>(c.target_number(5))); break;
    }
}

}  // namespace orrin::synth::node_events
