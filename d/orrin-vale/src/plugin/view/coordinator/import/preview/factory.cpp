/*
 * Compiles a patch, takes the digest of the resulting program and wraps it with the patch's name
 * in a preset document; a built-in sound, picked by index, takes the same path and is then encoded
 * as a preset file. The first step that fails ends the work, and its message becomes the error
 * text.
 */
#include "orrin/plugin/view/coordinator/import/factory.hpp"

#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"

namespace orrin::plugin::coordinator::import {

Result<sound_design::PresetDocument, std::string> patch_document(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    if (!program) return fail(program.error().message());
    auto sound = sound_design::document_digest_of(std::move(*program));
    if (!sound) return fail(sound.error().message());
    auto document =
        sound_design::PresetDocument::create(sound_design::Metadata{patch.name, "", {}, false}, std::move(*sound));
    if (!document) return fail(document.error().message());
    return std::move(*document);
}

Result<std::string, std::string> factory_sound_file(std::uint8_t index) {
    // The bound is checked before the cast, so a number outside the enumeration never reaches
    // current_factory_document.
    if (index >= sound_design::kFactorySoundCount)
        return fail("no factory sound " + std::to_string(static_cast<unsigned>(index)));
    auto document = patch_document(
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(index), std::nullopt));
    ORRIN_TRY(document);
    auto bytes = sound_design::encode_preset(*document);
    if (!bytes) return fail(bytes.error().message());
    return std::move(*bytes);
}

}  // namespace orrin::plugin::coordinator::import
