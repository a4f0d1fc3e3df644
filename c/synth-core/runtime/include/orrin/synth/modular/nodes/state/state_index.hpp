// The runtime state variants of a node, by discriminant. The number is shared
// by storage plans, state construction and checkpoints, so the order never
// changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::synth {

enum class NodeStateIndex : std::uint8_t {
    Oscillator = 0,
    SyncOscillator = 1,
    MultiWave = 2,
    Wavefolder = 3,
    Comb = 4,
    Fm = 5,
    NativeFm = 6,
    Additive = 7,
    Wavetable = 8,
    Lfo = 9,
    Envelope = 10,
    Filter = 11,
    StateVariable = 12,
    Ladder = 13,
    NativeLadder = 14,
    NativeStateVariable = 15,
    FilterBank = 16,
    Noise = 17,
    ColoredNoise = 18,
    SampleHold = 19,
    SampleHoldBank = 20,
    Slew = 21,
    StepSequencer = 22,
    MusicalClock = 23,
    SequentialSwitch = 24,
    ControlSequencer = 25,
    TriggerDelay = 26,
    UnitDelay = 27,
    WideValue = 28,
    Utility = 29,
    ContourEnvelope = 30,
    Function = 31,
    NativeFunction = 32,
    SpectralMorph = 33,
    SamplePlayer = 34,
    Granular = 35,
    Unison = 36,
};

inline constexpr std::size_t kNodeStateVariantCount = 37;

std::string_view name(NodeStateIndex index) noexcept;

}  // namespace orrin::synth
