// The factory sounds: the builder of each, and its patch in the current form
// new documents take (every numeric law and precision at its newest choice, an
// optional render quality, the sound's own voice gain).
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

// 0..=27 in the factory table's order; any other byte builds the init sound.
enum class FactorySound : std::uint8_t {
    Init = 0,
    FmBell = 1,
    WavetablePad = 2,
    LadderBass = 3,
    FilterBank = 4,
    StateVariable = 5,
    Additive = 6,
    AdditiveContours = 7,
    Spectral = 8,
    SpectralCartesian = 9,
    SampleLoop = 10,
    GrainCloud = 11,
    Unison = 12,
    MonoLead = 13,
    FunctionGated = 14,
    FunctionOneShot = 15,
    ColoredNoise = 16,
    PhysicalNoise = 17,
    Slew = 18,
    SequentialSwitch = 19,
    ControlSequence = 20,
    TriggerDelay = 21,
    SampleHoldBank = 22,
    SyncOscillator = 23,
    MultiWave = 24,
    Wavefolder = 25,
    ParameterModulation = 26,
    MusicalSequence = 27,
};

inline constexpr std::uint8_t kFactorySoundCount = 28;

// The builder's patch as authored.
synth::Patch factory_patch(FactorySound sound);

// The patch in its current form; `quality` replaces the builder's when given.
synth::Patch current_factory_document(FactorySound sound, std::optional<synth::RenderQuality> quality);

}  // namespace orrin::sound_design
