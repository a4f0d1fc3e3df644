// A compiled sound as the editor, presets, variations and the engine hand it
// around: the compiled patch and the output effects, both shared and
// immutable, with the content digest that identifies the pair. Copies share;
// nothing in a document changes after it is made.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::sound_design {

using synth::Digest;
using synth::compile::CompiledPatch;
using synth::compile::CompiledPatchHandle;
using EffectsHandle = dsp::SharedHandle<fx::EffectDocument>;

class SoundDocument {
public:
    const CompiledPatchHandle& patch() const noexcept { return patch_; }
    const EffectsHandle& effects() const noexcept { return effects_; }
    // Equal digests mean the same patch text and the same effects text.
    const Digest& digest() const noexcept { return digest_; }
    // Bytes that keeping this sound in an undo history is estimated to hold.
    std::uint64_t history_cost() const noexcept { return history_cost_; }
    // False only for the pass-through output effects.
    bool custom_effects() const noexcept { return custom_effects_; }

private:
    friend Result<SoundDocument, AuthoringError> document_digest(CompiledPatchHandle patch, fx::EffectDocument effects);
    SoundDocument(CompiledPatchHandle patch, EffectsHandle effects, const Digest& digest, std::uint64_t cost,
                  bool custom) noexcept
        : patch_(std::move(patch)),
          effects_(std::move(effects)),
          digest_(digest),
          history_cost_(cost),
          custom_effects_(custom) {}

    CompiledPatchHandle patch_;
    EffectsHandle effects_;
    Digest digest_;
    std::uint64_t history_cost_;
    bool custom_effects_;
};

// The sound of a compiled patch and its output effects. Patch when the patch
// text cannot be written (over 64 MiB included), Effects when the effect
// document does not validate.
Result<SoundDocument, AuthoringError> document_digest(CompiledPatchHandle patch, fx::EffectDocument effects);
// The same with the pass-through output effects.
Result<SoundDocument, AuthoringError> document_digest_of(CompiledPatchHandle patch);

// The compiled patch's share of a document's history cost, for a patch text of
// `patch_json_length` bytes; saturates at the u64 maximum.
std::uint64_t compiled_history_cost(const CompiledPatch& program, std::uint64_t patch_json_length) noexcept;

struct DrawKey {
    std::uint64_t seed = 0;
    std::uint8_t index = 0;  // the candidate
};

// A value in 0..=1 fixed by the key and the label, the same on every machine.
float generation_draw(DrawKey key, std::string_view label) noexcept;

}  // namespace orrin::sound_design
