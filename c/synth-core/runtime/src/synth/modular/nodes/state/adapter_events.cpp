/*
 * Routes note starts and voice resets to the adapter node states by switching on the variant held
 * in NodeState. A note start is conditional: some variants ask a parameter row first, and others
 * leave the start to a gate cable when one is patched. A reset asks neither. Each case must fetch
 * the type that belongs to its index, since the two are paired by hand.
 */
#include "synth/modular/nodes/state/adapter_events.hpp"

#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"

namespace orrin::synth::node_events {

namespace {

constexpr std::size_t kRestartPhase = 6;            // additive, spectral and unison
constexpr std::size_t kSequencerResetOnNote = 6;    // control sequencer
constexpr std::size_t kContourGate = 0;             // envelope_gate
constexpr std::size_t kSampleGate = 5, kGrainGate = 7;

// A row past the end of the parameters counts as off, and so does NaN, because the comparison
// fails.
bool on(std::span<const float> p, std::size_t row) noexcept { return row < p.size() && p[row] >= 0.5f; }
// One bit per input port: index 5 tests the mask 0b100000. The index must be below the width of
// the mask.
bool patched(PatchedInputs inputs, unsigned index) noexcept { return ((inputs >> index) & 1u) != 0; }

}  // namespace

void adapter_note_start(NodeState& s, std::span<const float> p, PatchedInputs inputs) noexcept {
    switch (s.index()) {
        case NodeStateIndex::Additive: additive_note_start(s.get<AdditiveState>(), p); break;
        case NodeStateIndex::SpectralMorph: spectral_note_start(s.get<SpectralMorphState>(), p); break;
        case NodeStateIndex::SampleHoldBank: sample_hold_bank_note_start(s.get<SampleHoldBankState>(), p); break;
        case NodeStateIndex::TriggerDelay: trigger_delay_note_start(s.get<TriggerDelayState>(), p); break;
        case NodeStateIndex::ControlSequencer:
            // With the row off, the note leaves the sequencer state untouched, so the sequence
            // carries on across notes.
            if (on(p, kSequencerResetOnNote)) control_sequence_note_start(s.get<ControlSequencerState>(), p);
            break;
        case NodeStateIndex::ContourEnvelope:
            // A cabled gate starts the contour itself.
            if (!patched(inputs, kContourGate)) contour_note_start(s.get<ContourNodeState>().contour, nullptr, p);
            break;
        case NodeStateIndex::SamplePlayer:
            // Only an unpatched player is started by the note; with a cable in the gate, a start
            // here would come on top of the gate's own. The granular case below follows the same
            // rule.
            if (!patched(inputs, kSampleGate)) s.get<SamplePlayerState>().player.request_start();
            break;
        case NodeStateIndex::Granular:
            if (!patched(inputs, kGrainGate)) s.get<GranularState>().cloud.request_start();
            break;
        case NodeStateIndex::Unison:
            if (on(p, kRestartPhase)) unison_restart_phases(s.get<UnisonState>(), p);
            break;
        default: break;
    }
}

// Unlike a note start, this covers the ladder and does not look at patched inputs.
void adapter_reset(NodeState& s, std::span<const float> p) noexcept {
    switch (s.index()) {
        case NodeStateIndex::Additive: additive_reset(s.get<AdditiveState>(), p); break;
        case NodeStateIndex::SpectralMorph: spectral_reset(s.get<SpectralMorphState>(), p); break;
        case NodeStateIndex::Ladder: s.get<LadderNodeState>().ladder.clear(); break;
        case NodeStateIndex::SampleHoldBank: sample_hold_bank_clear(s.get<SampleHoldBankState>()); break;
        case NodeStateIndex::TriggerDelay: trigger_delay_reset(s.get<TriggerDelayState>()); break;
        case NodeStateIndex::ControlSequencer: control_sequence_reset(s.get<ControlSequencerState>(), p); break;
        case NodeStateIndex::ContourEnvelope: s.get<ContourNodeState>().clear(); break;
        case NodeStateIndex::SamplePlayer: s.get<SamplePlayerState>().player.reset(); break;
        case NodeStateIndex::Granular: s.get<GranularState>().cloud.reset(); break;
        // The phases restart here even when row 6 is off, since that row governs note starts only.
        case NodeStateIndex::Unison: unison_restart_phases(s.get<UnisonState>(), p); break;
        default: break;
    }
}

}  // namespace orrin::synth::node_events
