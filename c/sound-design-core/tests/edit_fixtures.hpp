// Patches and helpers for the sound-edit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/sound_design/edit/wiring.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design::testing {

using synth::ParameterCode;
using synth::ParameterId;

inline synth::Endpoint port(std::uint32_t node, std::uint8_t index = 0) { return {NodeId{node}, index}; }

// The text of the edit's refusal, or "" when it was applied.
inline std::string refusal(const Status<AuthoringError>& status) { return status ? "" : status.error().text(); }

// The patch after `edit`, or a failure naming its refusal.
inline Patch edited(Patch patch, const SoundEdit& edit) {
    const Status<AuthoringError> status = apply_wiring_edit(patch, edit);
    if (!status) ADD_FAILURE() << status.error().message();
    return patch;
}

// Output 0; oscillators 1, 2 and 3 into it; 2 also into 1's first input; a
// modulation route from 2 to 1's level; macro 0 routed to 1's level and 3's.
inline Patch wired_patch() {
    Patch p = small_patch("wired", 3);
    p.cables.insert(p.cables.begin() + 1, synth::Cable{port(2), port(1)});
    p.modulations.push_back(
        synth::ParameterModulation{port(2), synth::ParameterKey{NodeId{1}, ParameterId(ParameterCode::Level)}});
    synth::MacroSpec macro;
    macro.id = 0;
    macro.name = "Brightness";
    macro.routes.push_back({synth::ParameterKey{NodeId{1}, ParameterId(ParameterCode::Level)}});
    macro.routes.push_back({synth::ParameterKey{NodeId{3}, ParameterId(ParameterCode::Level)}});
    p.macros.push_back(macro);
    return p;
}

}  // namespace orrin::sound_design::testing
