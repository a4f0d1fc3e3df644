// Settings changes of a running instrument: the payload of a `Params` engine
// command. A modular instrument takes a ModularUpdate (the authored control
// changes, also the entries of a mapping continuation); each built-in model
// takes a whole settings record of its own kind and ignores the others.
#pragma once

#include <cstdint>
#include <variant>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pluck_config.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// One parameter of one node of a modular patch.
struct NodeParameterKey {
    std::uint32_t node = 0;
    ParameterId parameter;
    friend constexpr bool operator==(const NodeParameterKey&, const NodeParameterKey&) = default;
};

namespace modular_update {
struct Parameter {
    NodeParameterKey key;
    float value = 0.0f;
    friend constexpr bool operator==(const Parameter&, const Parameter&) = default;
};
struct Parameter64 {
    NodeParameterKey key;
    double value = 0.0;
    friend constexpr bool operator==(const Parameter64&, const Parameter64&) = default;
};
struct Macro {
    std::uint32_t id = 0;
    float value = 0.0f;
    friend constexpr bool operator==(const Macro&, const Macro&) = default;
};
struct Macro64 {
    std::uint32_t id = 0;
    double value = 0.0;
    friend constexpr bool operator==(const Macro64&, const Macro64&) = default;
};
struct GlobalControl {
    std::uint8_t control = 0;  // the control's index, 0..=19
    double value = 0.0;
    friend constexpr bool operator==(const GlobalControl&, const GlobalControl&) = default;
};
}  // namespace modular_update

// In declaration order: node parameter (binary32, binary64), macro (binary32,
// binary64), voice settings, performance expression, tuning, mono settings,
// one global control, a whole global-control state.
using ModularUpdate = std::variant<modular_update::Parameter, modular_update::Parameter64, modular_update::Macro,
                                   modular_update::Macro64, VoiceConfig, Expression, TuningControls, MonoConfig,
                                   modular_update::GlobalControl, GlobalControlState>;
// The global controls' name for the same record.
using ControlUpdate = ModularUpdate;

// The alternative's index is the instrument kind: 0 modular, 1 subtractive,
// 2 additive, 3 FM, 4 pluck, 5 guitar, 6 sampler, 7 piano, 8 guitar string.
using InstrumentUpdate = std::variant<ModularUpdate, SubtractiveConfig, AdditiveConfig, FmConfig, PluckConfig,
                                      GuitarConfig, SamplerConfig, PianoConfig, GuitarStringConfig>;
// The same union names the settings a scene or project stores for a track.
using InstrumentSettings = InstrumentUpdate;

}  // namespace orrin::synth
