/*
 * Joins a compiled patch and an effects document into one SoundDocument, with a digest over both
 * JSON texts and an estimated cost of keeping it in history. It also derives repeatable
 * pseudo-random numbers from a key and a label, hashed under a tag of their own so that they never
 * share an input with document digests. Cost sums saturate, so a huge document ends at the maximum
 * instead of wrapping to a small number.
 */
#include "orrin/sound_design/session/editing/document.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "orrin/base/saturating.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Domain tags, each hashed with its terminating zero byte.
constexpr std::string_view kDocumentTag{"brenik.sound-design.document\0", 29};
// The explicit length keeps the final zero byte, which a view built from the bare literal would
// drop: 30 characters plus the zero make 31. It must follow any edit of the text.
constexpr std::string_view kGenerationTag{"brenik.sound-design.generation\0", 31};

std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::array<std::uint8_t, 8> le64(std::uint64_t value) noexcept {
    std::array<std::uint8_t, 8> out{};
    // Shifting fixes the byte order whatever the host uses, so digests match across machines:
    // 0x0102 becomes 02 01 and six zeros.
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

}  // namespace

std::uint64_t compiled_history_cost(const CompiledPatch& program, std::uint64_t patch_json_length) noexcept {
    if (patch_json_length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return kMax;
    // For 10,000 bytes of JSON, 50 planned parameters and no wavetable, spectrum or sample data,
    // the sum is 20,000 + 6,400 + 1,048,576 = 1,074,976.
    std::uint64_t cost = saturating_mul(2, patch_json_length);
    cost = saturating_add(cost, synth::compile::wavetable_bank_size(program));
    cost = saturating_add(cost, synth::compile::spectrum_payload_size(program));
    cost = saturating_add(cost, synth::compile::sample_payload_size(program));
    const auto& samples = program.assets.sources.prepared_samples;
    if (!samples.empty()) cost = saturating_add(cost, saturating_mul(4, samples.front().object->frames()));
    std::uint64_t parameters = 0;
    for (const auto& node : program.nodes) parameters = saturating_add(parameters, node.planned.parameters.size());
    cost = saturating_add(cost, saturating_mul(128, parameters));
    return saturating_add(cost, 1'048'576);
}

Result<SoundDocument, AuthoringError> document_digest(CompiledPatchHandle patch, fx::EffectDocument effects) {
    Digest digest;
    std::uint64_t cost = 0;
    {
        // Each text lives only while it is hashed and measured.
        ORRIN_ASSIGN_OR_RETURN_WITH(auto patch_text, synth::patch_to_json(patch->document), AuthoringError::patch);
        ORRIN_ASSIGN_OR_RETURN_WITH(auto effects_text, fx::effect_document_to_json(effects), AuthoringError::effects);
        synth::Sha256 hash;
        hash.update(bytes_of(kDocumentTag));
        // Each length goes in ahead of its text to fix the boundary; without it, "ab" then "c"
        // would hash like "a" then "bc".
        hash.update(le64(patch_text.size()));
        hash.update(bytes_of(patch_text));
        hash.update(le64(effects_text.size()));
        hash.update(bytes_of(effects_text));
        digest = hash.finish();
        cost = compiled_history_cost(*patch, patch_text.size());
        cost = saturating_add(cost, saturating_mul(2, effects_text.size()));
        cost = saturating_add(cost, saturating_mul(1024, effects.nodes.size()));
    }
    // Must be computed before `effects` is moved into the handle below.
    const bool custom = !(effects == fx::EffectDocument::pass_through());
    return SoundDocument(std::move(patch), EffectsHandle(std::nullopt, std::move(effects)), digest, cost, custom);
}

Result<SoundDocument, AuthoringError> document_digest_of(CompiledPatchHandle patch) {
    return document_digest(std::move(patch), fx::EffectDocument::pass_through());
}

float generation_draw(DrawKey key, std::string_view label) noexcept {
    synth::Sha256 hash;
    hash.update(bytes_of(kGenerationTag));
    constexpr std::array<std::uint8_t, 4> kVersion{1, 0, 0, 0};
    hash.update(kVersion);
    hash.update(le64(key.seed));
    hash.update(std::span(&key.index, 1));
    // The label needs no length prefix, as it comes last and the fields before it have fixed
    // sizes.
    hash.update(bytes_of(label));
    const Digest d = hash.finish();
    // Three digest bytes form a 24-bit integer, which a float holds exactly. Dividing by the
    // largest such value makes both ends reachable: all zero bits give 0.0 and all one bits give
    // 1.0.
    const std::uint32_t v = d[5] | (std::uint32_t{d[6]} << 8) | (std::uint32_t{d[7]} << 16);
    return static_cast<float>(v) / 16777215.0f;
}

}  // namespace orrin::sound_design
