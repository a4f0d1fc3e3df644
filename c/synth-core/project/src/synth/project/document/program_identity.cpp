/*
 * Identifies a modular program by the SHA-256 of its patch JSON together with the sample rate, so
 * separately compiled copies still match.
 */
#include "orrin/synth/project/document/program_identity.hpp"

#include <span>
#include <string>

#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth {

std::optional<ModularProgramKey> modular_program_key(const compile::CompiledPatchHandle& program,
                                                     std::uint32_t sample_rate) {
    const auto text = patch_to_json(program->document);
    if (!text) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    return ModularProgramKey{sha256(std::span(bytes, text->size())), sample_rate};
}

bool same_modular_program(const compile::CompiledPatchHandle& a, std::uint32_t rate_a,
                          const compile::CompiledPatchHandle& b, std::uint32_t rate_b) {
    if (rate_a != rate_b) return false;
    // Handles to one block match without being serialised.
    if (a.same_block(b)) return true;
    const auto key_a = modular_program_key(a, rate_a);
    // The test on key_a matters because two empty optionals compare equal, which would make two
    // unserialisable patches match.
    return key_a && key_a == modular_program_key(b, rate_b);
}

}  // namespace orrin::synth
