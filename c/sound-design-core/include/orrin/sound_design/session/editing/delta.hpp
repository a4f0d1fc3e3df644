// What an edit of a playing sound asks of the engine: only new values (applied
// in place), a mapping continuation of the running program, or a new program.
// Pure functions of two documents; they walk each list once and allocate only
// the result.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "orrin/fx/graph/document.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"

namespace orrin::sound_design {

// One changed output-effect parameter: the updated node's id and value.
struct EffectParameterChange {
    std::uint32_t node = 0;
    fx::EffectParameter parameter = fx::EffectParameter::Level;
    double value = 0.0;
    friend bool operator==(const EffectParameterChange&, const EffectParameterChange&) = default;
};

// Node value (binary32, binary64), macro value (binary32, binary64), or the
// whole updated global-control state.
using ParameterChange =
    std::variant<synth::modular_update::Parameter, synth::modular_update::Parameter64, synth::modular_update::Macro,
                 synth::modular_update::Macro64, synth::GlobalControlState>;

namespace patch_deltas {
// Only values differ (the list may be empty).
struct Parameters {
    std::vector<ParameterChange> changes;
};
// The running program can follow the updated patch.
using Continuation = synth::MappingContinuation;
// The running program must be replaced by this one.
struct Rebuild {
    CompiledPatchHandle program;
};
}  // namespace patch_deltas

using PatchDelta = std::variant<patch_deltas::Parameters, patch_deltas::Continuation, patch_deltas::Rebuild>;

// The changed parameter values of `updated` against `running`, nodes paired by
// position and values compared by bits; absent when anything else differs.
std::optional<std::vector<EffectParameterChange>> effect_parameter_delta(const fx::EffectDocument& running,
                                                                         const fx::EffectDocument& updated);

// How the running sound's patch becomes the updated one's.
PatchDelta patch_parameter_delta(const SoundDocument& running, const SoundDocument& updated);

}  // namespace orrin::sound_design
