// One kind value per kind code, for tests that walk every kind.
#pragma once

#include <vector>

#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth::testing {

// The kind for `code` with its count (counted kinds) and otherwise fixed,
// non-default settings so that a lost setting shows.
inline NodeKind kind_with_count(NodeKindCode code, std::uint8_t count) {
    using C = NodeKindCode;
    // The count is handed on without a check. Tests for refused counts pass 0 or values above the
    // maximum on purpose, so clamping here would hide the very case they need.
    switch (code) {
        case C::Oscillator: return NodeKind::oscillator(OscillatorWaveform::Pulse);
        case C::SyncOscillator: return NodeKind::sync_oscillator(OscillatorWaveform::Triangle);
        // 55 lies inside the accepted range of 20 to 1000 Hz, so this kind passes validation.
        case C::CombResonator: return NodeKind::comb_resonator(55, CombMode::DecayNegative);
        case C::Unison: return NodeKind::unison(OscillatorWaveform::Saw, count);
        case C::Additive: return NodeKind::additive(count);
        // This value needs the full unsigned 32-bit range; a signed 32-bit integer ends at
        // 2147483647.
        case C::Wavetable: return NodeKind::wavetable(4000000000u);
        case C::Lfo: return NodeKind::lfo(LfoShape::Triangle);
        case C::Filter: return NodeKind::filter(FilterMode::Highpass);
        case C::LadderFilter: return NodeKind::ladder_filter(LadderMode::Highpass);
        case C::Math: return NodeKind::math(MathOperation::Clamp);
        case C::ColoredNoise: return NodeKind::colored_noise(count);
        case C::PhysicalNoise: return NodeKind::physical_noise(count);
        case C::SampleHoldBank: return NodeKind::sample_hold_bank(count);
        case C::TriggerDelay: return NodeKind::trigger_delay(count);
        case C::Slew: return NodeKind::slew(SlewMode::Exponential);
        case C::SequentialSwitch: return NodeKind::sequential_switch(count);
        case C::ControlSequencer: return NodeKind::control_sequencer(count);
        case C::FunctionGenerator: return NodeKind::function_generator(count, FunctionMode::Gated);
        case C::SpectralMorph: return NodeKind::spectral_morph(count, 9, MorphInterpolation::Cartesian);
        case C::SamplePlayer: return NodeKind::sample_player(12);
        // The count is the second argument here, whereas spectral_morph above takes it first. The
        // 3 is a fixed setting and does not follow the count.
        case C::Granular: return NodeKind::granular(3, count);
        // Kinds that need no setting are built from the code alone. A new kind with a count or a
        // setting needs its own case; without one it lands here and its count is silently lost.
        default: return NodeKind(code);
    }
}

// Every kind, counted kinds at their largest count.
inline std::vector<NodeKind> every_kind() {
    std::vector<NodeKind> kinds;
    // Codes are taken as contiguous from 0, so a kind's place in the result equals its code.
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        const auto code = static_cast<NodeKindCode>(i);
        // The maximum is looked up for uncounted kinds too, but kind_with_count drops it for them.
        kinds.push_back(kind_with_count(code, count_maximum(code)));
    }
    return kinds;
}

}  // namespace orrin::synth::testing
