// The ".bnpreset" file record: version, metadata, the patch and, as raw JSON
// texts never parsed here, the recipes, the output effects and the replay.
// Limits are checked before the costly work: the whole file before parsing,
// the embedded texts before they are read or compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/preset/document/metadata.hpp"
#include "orrin/sound_design/preset/recipe/kinds.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

inline constexpr std::size_t kMaxPresetBytes = 134'217'728;
inline constexpr std::size_t kMaxEmbeddedEffectsBytes = 1'048'576;

struct PresetWire {
    std::uint32_t version = 1;
    Metadata metadata;
    std::string patch;  // each text exactly as it stood in the file
    std::optional<std::string> recipe;
    std::optional<std::string> creation;
    std::optional<std::string> effects;
    std::optional<std::string> replay;
};

// A text the writer inserts as it stands reads back as itself only when it is
// one JSON value with nothing around it; Json otherwise.
Status<PresetError> check_inserted_json(std::string_view text);

// The record after the size, version, combination, metadata and patch-size
// rules, in that order; the first broken one is the result.
Result<PresetWire, PresetError> parse_preset_wire(std::string_view bytes);

enum class PresetOrigin : std::uint8_t { Variation = 0, Creation = 1, Plain = 2 };

struct PresetSummary {
    Metadata metadata;
    PresetOrigin origin = PresetOrigin::Plain;
};

// What a library listing needs; the patch is not compiled, the effects not read.
Result<PresetSummary, PresetError> read_preset_summary(std::string_view bytes);

class PresetDocument;

// The preset's document: the wire rules, then the patch compiled, the effects
// read (pass-through when absent) and the sound's digest computed anew.
// Recipe, creation and replay texts are kept as read.
Result<PresetDocument, PresetError> decode_preset(std::string_view bytes,
                                                  const std::optional<AllocationHistoryHandle>& history = std::nullopt);

// A kept variation: its recipe and, when it was replayed, the replay record's
// JSON text, carried unparsed.
struct SavedVariation {
    StoredVariationRecipe recipe;
    std::optional<std::string> replay;
};

// A kept sound with what the file says about it. A value: made by
// `decode_preset`, `create` or `with_recipe`, changed only by `set_metadata`,
// so its metadata is always valid and it never holds both recipes.
class PresetDocument {
public:
    // Version 2 when the sound has custom effects, else 1.
    static Result<PresetDocument, PresetError> create(Metadata metadata, SoundDocument sound);
    // As `create`, keeping `recipe` in the form it has.
    static Result<PresetDocument, PresetError> with_recipe(Metadata metadata, SoundDocument sound,
                                                           SavedVariation recipe);
    // As `create`, keeping the creation recipe a file came with.
    static Result<PresetDocument, PresetError> with_creation(Metadata metadata, SoundDocument sound,
                                                             StoredCreationRecipe creation);

    // On refusal the document keeps its metadata.
    Status<PresetError> set_metadata(Metadata metadata);

    const Metadata& metadata() const noexcept { return metadata_; }
    const std::optional<SavedVariation>& recipe() const noexcept { return recipe_; }
    const std::optional<StoredCreationRecipe>& creation() const noexcept { return creation_; }
    const SoundDocument& sound() const noexcept { return sound_; }
    // The version the file was read with; for a new document, 1 or 2 as `create` says.
    std::uint32_t version() const noexcept { return version_; }

private:
    friend Result<PresetDocument, PresetError> decode_preset(std::string_view,
                                                             const std::optional<AllocationHistoryHandle>&);
    PresetDocument(Metadata metadata, SoundDocument sound, std::uint32_t version)
        : metadata_(std::move(metadata)), sound_(std::move(sound)), version_(version) {}

    Metadata metadata_;
    std::optional<SavedVariation> recipe_;
    std::optional<StoredCreationRecipe> creation_;
    SoundDocument sound_;
    std::uint32_t version_;
};

// The embedded patch compiled: against the history's budget and stream when
// one is given, else against a budget of `limits`, so that what a file's patch
// prepares is accounted and refused past the engine's ceilings.
Result<CompiledPatchHandle, PatchError> decode_embedded_patch(
    std::string_view text, const std::optional<AllocationHistoryHandle>& history,
    const dsp::ResourceLimits& limits = dsp::kEngineResourceLimits);

// The file's bytes in the pretty form, at the version the content needs: 3
// with a replay, 2 with custom effects or when a version-2 document has a
// recipe, else 1. The document is not changed.
Result<std::string, PresetError> encode_preset(const PresetDocument& document);

// The record as it is written: borrowed metadata, raw texts and stored recipes.
struct PresetWireRef {
    std::uint32_t version = 1;
    const Metadata* metadata = nullptr;
    std::string_view patch;
    const StoredVariationRecipe* recipe = nullptr;
    const StoredCreationRecipe* creation = nullptr;
    std::optional<std::string_view> effects;
    std::optional<std::string_view> replay;

    // Members in order; `recipe` always (null when none), the rest only when present.
    void serialize(json::Writer& writer) const;
};

}  // namespace orrin::sound_design
