/*
 * Reads and writes presets as JSON. Reading goes from bytes to a PresetWire, which holds patch,
 * recipes, effects and replay as raw text, then through the version, size and metadata rules, and
 * only then to a compiled patch and a PresetDocument. Writing works out the version from the
 * content, checks the texts that are spliced in raw, and serializes a PresetWireRef that points
 * into the document. Both directions apply the same total size limit.
 */
#include "orrin/sound_design/preset/document/codec.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/preset/document/metadata_json.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design {

namespace {

// A field's position here is its case number in read_wire, so the two must change together. Fields
// marked false may be absent.
constexpr json::Field kWireFields[] = {
    {"version"}, {"metadata"}, {"patch"}, {"recipe", false}, {"creation", false}, {"effects", false}, {"replay", false},
};
constexpr json::Record kWire{"struct Wire", kWireFields};

constexpr std::string_view kUnsupported = "unsupported preset version";
constexpr std::string_view kOversizedPreset = "preset exceeds its 128 MiB portable limit";

// An explicit null reads the same as an absent field, so the null recipe that the writer emits
// comes back as no recipe.
void store_raw(const json::Value& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
    } else {
        out = std::string(value.raw());
    }
}

Result<PresetWire, json::Error> read_wire(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(bytes));
    PresetWire out;
    const auto read_field = [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(out.version, json::read_u32(v));
            case 1: return json::store(out.metadata, read_metadata(v));
            // Kept as raw text, so a summary can be read without decoding or compiling the patch.
            case 2: out.patch = std::string(v.raw()); return {};
            case 3: store_raw(v, out.recipe); return {};
            case 4: store_raw(v, out.creation); return {};
            case 5: store_raw(v, out.effects); return {};
            default: store_raw(v, out.replay); return {};
        }
    };
    ORRIN_TRY(json::read_record(document.root(), kWire, read_field));
    return out;
}

// The version and combination rules, in order.
bool supported(const PresetWire& w) noexcept {
    if (w.version < 1 || w.version > 3) return false;
    if (w.version == 1 && w.effects) return false;
    // Version 3 and replay require each other: replay in a version 2 preset is refused, and so is
    // version 3 without it.
    if (w.replay.has_value() != (w.version == 3)) return false;
    if (w.replay && (!w.recipe || w.creation)) return false;
    // Version 2 must hold something that calls for it. encode_preset keeps to this by choosing 2
    // only with custom effects, a recipe or a creation.
    if (w.version == 2 && !w.effects && !w.recipe && !w.creation) return false;
    return true;
}

template <class Kind>
Status<PresetError> check_inserted(const StoredRecipe<Kind>* recipe) {
    // Only a recipe held as text is spliced in raw and needs the check. A missing recipe, or one
    // held as a record, passes.
    const std::string* text = recipe != nullptr ? recipe->text_form() : nullptr;
    return text != nullptr ? check_inserted_json(*text) : Status<PresetError>{};
}

}  // namespace

Status<PresetError> check_inserted_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document document, json::Document::parse(text), PresetError::json);
    // The raw root value must span the whole text. For example, "{} " has three bytes but a root
    // of two, so it is refused.
    if (document.root().raw().size() != text.size()) {
        return fail(PresetError::json(json::Error::write("an inserted JSON text has white space around its value")));
    }
    return {};
}

Result<PresetWire, PresetError> parse_preset_wire(std::string_view bytes) {
    // Checked before parsing, so an oversized input costs no parsing work.
    if (bytes.size() > kMaxPresetBytes) return fail(PresetError::message(kOversizedPreset));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto wire, read_wire(bytes), PresetError::json);
    if (!supported(wire)) return fail(PresetError::message(kUnsupported));
    if (wire.effects && wire.effects->size() > kMaxEmbeddedEffectsBytes) {
        return fail(PresetError::message("embedded effects exceed their portable limit"));
    }
    ORRIN_TRY(validate_metadata(wire.metadata));
    if (wire.patch.size() > synth::kMaxPatchDocumentBytes) {
        return fail(PresetError::message("embedded patch exceeds its portable limit"));
    }
    // Only versions 1 and 2 get this far with both, since supported() has already refused version
    // 3 with a creation recipe.
    if (wire.recipe && wire.creation) {
        return fail(PresetError::message("preset cannot contain both variation and creation recipes"));
    }
    return wire;
}

Result<PresetSummary, PresetError> read_preset_summary(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(PresetWire wire, parse_preset_wire(bytes));
    // At most one of the two is set after parsing, so the order of these tests does not affect the
    // result.
    const PresetOrigin origin = wire.recipe     ? PresetOrigin::Variation
                                : wire.creation ? PresetOrigin::Creation
                                                : PresetOrigin::Plain;
    return PresetSummary{std::move(wire.metadata), origin};
}

// ---- The document ---------------------------------------------------------------

Result<PresetDocument, PresetError> PresetDocument::create(Metadata metadata, SoundDocument sound) {
    ORRIN_TRY(validate_metadata(metadata));
    const std::uint32_t version = sound.custom_effects() ? 2 : 1;
    return PresetDocument(std::move(metadata), std::move(sound), version);
}

Result<PresetDocument, PresetError> PresetDocument::with_recipe(Metadata metadata, SoundDocument sound,
                                                                SavedVariation recipe) {
    // The version stays at the 1 or 2 that create() chose, even if the recipe carries a replay.
    // encode_preset derives version 3 by itself.
    ORRIN_ASSIGN_OR_RETURN(PresetDocument document, create(std::move(metadata), std::move(sound)));
    document.recipe_ = std::move(recipe);
    return document;
}

Result<PresetDocument, PresetError> PresetDocument::with_creation(Metadata metadata, SoundDocument sound,
                                                                  StoredCreationRecipe creation) {
    ORRIN_ASSIGN_OR_RETURN(PresetDocument document, create(std::move(metadata), std::move(sound)));
    document.creation_ = std::move(creation);
    return document;
}

Status<PresetError> PresetDocument::set_metadata(Metadata metadata) {
    // Validated before the assignment, so a refused change leaves the old metadata in place.
    ORRIN_TRY(validate_metadata(metadata));
    metadata_ = std::move(metadata);
    return {};
}

// ---- Reading ----------------------------------------------------------------------

Result<CompiledPatchHandle, PatchError> decode_embedded_patch(std::string_view text,
                                                              const std::optional<AllocationHistoryHandle>& history,
                                                              const dsp::ResourceLimits& limits) {
    ORRIN_ASSIGN_OR_RETURN(const synth::Patch patch, synth::parse_patch_json(text));
    // With a history, the budget and stream both come from it and the limits argument is not used.
    // Without one, a temporary budget made from the limits serves for this compile.
    if (history) return synth::compile::compile_patch(patch, nullptr, &(*history)->owner, (*history)->stream);
    const dsp::SynthesisBudget budget(limits);
    return synth::compile::compile_patch(patch, nullptr, &budget);
}

Result<PresetDocument, PresetError> decode_preset(std::string_view bytes,
                                                  const std::optional<AllocationHistoryHandle>& history) {
    ORRIN_ASSIGN_OR_RETURN(PresetWire wire, parse_preset_wire(bytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(CompiledPatchHandle program, decode_embedded_patch(wire.patch, history),
                                PresetError::patch);
    // Drops the patch text once it is compiled, so a large copy is not held while the effects are
    // decoded.
    wire.patch = std::string();
    fx::EffectDocument effects = fx::EffectDocument::pass_through();
    if (wire.effects) {
        ORRIN_ASSIGN_OR_RETURN_WITH(effects, fx::effect_document_from_json(*wire.effects), PresetError::effects);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument sound, document_digest(std::move(program), std::move(effects)),
                                PresetError::design);
    PresetDocument document(std::move(wire.metadata), std::move(sound), wire.version);
    if (wire.recipe) {
        // The recipe stays as text and is not turned into a record here. Its fields are examined
        // when the recipe is restored.
        document.recipe_ = SavedVariation{StoredVariationRecipe::text(std::move(*wire.recipe)), std::move(wire.replay)};
    }
    if (wire.creation) document.creation_ = StoredCreationRecipe::text(std::move(*wire.creation));
    return document;
}

// ---- Writing ----------------------------------------------------------------------

void PresetWireRef::serialize(json::Writer& writer) const {
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(version);
    writer.key("metadata");
    write_metadata(writer, *metadata);
    writer.key("patch");
    writer.raw(patch);
    // The recipe key is always written, as null when there is none, while creation, effects and
    // replay are left out when absent.
    writer.key("recipe");
    if (recipe) {
        write_stored_recipe(*recipe, writer);
    } else {
        writer.null();
    }
    if (creation) {
        writer.key("creation");
        write_stored_recipe(*creation, writer);
    }
    if (effects) {
        writer.key("effects");
        writer.raw(*effects);
    }
    if (replay) {
        writer.key("replay");
        writer.raw(*replay);
    }
    writer.end_object();
}

Result<std::string, PresetError> encode_preset(const PresetDocument& document) {
    ORRIN_TRY(validate_metadata(document.metadata()));
    const SoundDocument& sound = document.sound();
    const auto& saved = document.recipe();
    const bool replayed = saved && saved->replay;
    // A document read as version 2 with a recipe but no custom effects is written as 2 again,
    // while a newly created one with the same content is written as 1.
    const std::uint32_t version = replayed                                                    ? 3
                                  : sound.custom_effects()                                    ? 2
                                  : document.version() == 2 && (saved || document.creation()) ? 2
                                                                                              : 1;

    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string patch, synth::patch_to_json(sound.patch()->document),
                                PresetError::patch);
    std::optional<std::string> effects;
    if (sound.custom_effects()) {
        ORRIN_ASSIGN_OR_RETURN_WITH(effects, fx::effect_document_to_json(*sound.effects()), PresetError::effects);
        check(valid_utf8(*effects), "JSON is UTF-8");
    }
    if (replayed) ORRIN_TRY(check_inserted_json(*saved->replay));

    // The record points into the document and refers to the texts made above, so these must
    // outlive serialize().
    PresetWireRef record;
    record.version = version;
    record.metadata = &document.metadata();
    record.patch = patch;
    record.recipe = saved ? &saved->recipe : nullptr;
    record.creation = document.creation() ? &*document.creation() : nullptr;
    if (effects) record.effects = *effects;
    if (replayed) record.replay = *saved->replay;
    ORRIN_TRY(check_inserted(record.recipe));
    ORRIN_TRY(check_inserted(record.creation));
    json::Writer writer(json::Layout::Pretty);
    record.serialize(writer);
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string bytes, std::move(writer).finish(), PresetError::json);
    // The same limit that parse_preset_wire applies, so a preset is never returned that would be
    // too large to read back.
    if (bytes.size() > kMaxPresetBytes) return fail(PresetError::message(kOversizedPreset));
    return bytes;
}

}  // namespace orrin::sound_design
