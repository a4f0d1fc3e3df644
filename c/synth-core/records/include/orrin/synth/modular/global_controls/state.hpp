// The value record of a modular instrument's global controls: voice settings,
// play mode, tuning, the settings remembered while they are not in force, and
// the reference frequency the patch's tuning gives. A plain value, copied
// freely and owning no storage.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// The patch's ControlMemory packed: every part filled, `flags` telling which
// are present. A part whose bit is clear is absent whatever it holds; absent
// parts keep the defaults below.
struct GlobalControlMemory {
    static constexpr std::uint8_t kPresent = 1 << 0;
    static constexpr std::uint8_t kMono = 1 << 1;
    static constexpr std::uint8_t kLinear = 1 << 2;
    static constexpr std::uint8_t kExponential = 1 << 3;
    static constexpr std::uint8_t kReference = 1 << 4;

    MonoConfig mono;
    LinearGlideControls linear;
    ExponentialGlideControls exponential;
    double reference = 0.0;
    std::uint8_t flags = 0;
    friend bool operator==(const GlobalControlMemory&, const GlobalControlMemory&) = default;
};

struct GlobalControlState {
    VoiceConfig voice;
    PlayMode play_mode;
    TuningControls tuning;
    GlobalControlMemory memory;
    double inherited_reference = 440.0;
    friend bool operator==(const GlobalControlState&, const GlobalControlState&) = default;
};

}  // namespace orrin::synth
