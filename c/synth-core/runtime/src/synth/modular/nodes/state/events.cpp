#include "orrin/synth/modular/nodes/state/events.hpp"

#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/nodes/adapters/sync.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"
#include "synth/modular/nodes/state/adapter_events.hpp"

namespace orrin::synth::node_events {
namespace {

[[noreturn]] void missing_kernel() noexcept { stop("node kernel is not available in this build"); }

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
        case NodeStateIndex::Fm:
        case NodeStateIndex::NativeFm:
        case NodeStateIndex::Wavetable: missing_kernel();
        case NodeStateIndex::Additive:
        case NodeStateIndex::SampleHoldBank:
        case NodeStateIndex::ControlSequencer:
        case NodeStateIndex::TriggerDelay:
        case NodeStateIndex::ContourEnvelope:
        case NodeStateIndex::SpectralMorph:
        case NodeStateIndex::SamplePlayer:
        case NodeStateIndex::Granular:
        case NodeStateIndex::Unison: adapter_note_start(s, p, inputs); break;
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
        case NodeStateIndex::Fm:
        case NodeStateIndex::NativeFm:
        case NodeStateIndex::Wavetable: missing_kernel();
        case NodeStateIndex::Additive:
        case NodeStateIndex::Ladder:
        case NodeStateIndex::SampleHoldBank:
        case NodeStateIndex::ControlSequencer:
        case NodeStateIndex::TriggerDelay:
        case NodeStateIndex::ContourEnvelope:
        case NodeStateIndex::SpectralMorph:
        case NodeStateIndex::SamplePlayer:
        case NodeStateIndex::Granular:
        case NodeStateIndex::Unison: adapter_reset(s, p); break;
    }
}

}  // namespace orrin::synth::node_events
