// Which compiled modular programs a project treats as the same: equal patch
// text at equal rate. Identity of the compiled object cannot serve, because a
// read project compiles its own scene and every source's scene separately.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {

struct ModularProgramKey {
    // SHA-256 of the program's patch as the scene document writes it.
    Digest patch{};
    std::uint32_t sample_rate = 0;
    friend bool operator==(const ModularProgramKey&, const ModularProgramKey&) = default;
};

// None when the patch has no text form (it could not have been saved).
std::optional<ModularProgramKey> modular_program_key(const compile::CompiledPatchHandle& program,
                                                     std::uint32_t sample_rate);

// The same object, or equal keys.
bool same_modular_program(const compile::CompiledPatchHandle& a, std::uint32_t rate_a,
                          const compile::CompiledPatchHandle& b, std::uint32_t rate_b);

}  // namespace orrin::synth
