/*
 * Writes and reads one instrument of a scene as a settings tag, a 64-bit voice count and the
 * settings of that kind. Samples are not stored inline: sampler and piano settings hold indices
 * into the scene's asset table, so intern_instrument_assets() has to run for the instruments
 * before they are encoded with that table. Modular patches travel as length-prefixed JSON whose
 * schema version depends on the scene level, and reading one also compiles it. Encoder and decoder
 * must agree on tags, field order and the level rule.
 */
#include "orrin/synth/scene/document/instrument_bytes.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orrin/synth/instrument/update_bytes.hpp"
#include "orrin/synth/instruments/models/pluck_config_bytes.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint32_t kMaxPianoLayers = 65'536;
// Size of one written layer: a 4-byte sample index, five single bytes for keys and velocities, and
// two 4-byte floats, 4 + 5 + 8 = 17. It must follow the field list of the layer record, since the
// count check in decode_piano_layers divides by it.
constexpr std::size_t kPianoLayerBytes = 17;
constexpr std::uint32_t kLevelKeepingPatchVersion = 24;

// Folds each read failure into InvalidFile, so callers can't tell a short input from a bad value.
template <class T>
Result<T, SceneError> read(Result<T, ReadCode> value) {
    if (!value) return std::unexpected(SceneError(SceneError::Kind::InvalidFile));
    return std::move(*value);
}

// Below level 24 the patch is stamped with the level's schema version, whatever its own was: at
// level 23 it is written as 27. From level 24 on it keeps its own version and is refused if the
// level does not admit it: level 24 admits up to 28, so a patch of version 29 fails.
Status<SceneError> encode_patch(const Patch& document, DocumentWriter& writer, std::uint32_t level) {
    const auto allowed = scene_level_patch_schema(level);
    if (!allowed) return fail(SceneError::UnsupportedVersion);
    // Works on a copy, because the restamping below must not reach the compiled program's own
    // document.
    Patch patch = document;
    if (level < kLevelKeepingPatchVersion) {
        patch.schema_version = *allowed;
    } else if (patch.schema_version > *allowed) {
        return fail(SceneError::UnsupportedVersion);
    }
    auto text = patch_to_json(patch);
    if (!text) return fail(SceneError::TooLarge);
    if (auto w = scene_written(writer.put_u32(static_cast<std::uint32_t>(text->size()))); !w) return w;
    return scene_written(writer.put_bytes(std::string_view(*text)));
}

Result<compile::CompiledPatchHandle, SceneError> decode_patch(DocumentCursor& cursor,
                                                              const SceneDecodeContext& context) {
    auto length = cursor.read_u32();
    if (!length) return fail(SceneError::InvalidFile);
    // The length comes from the input, so it is held against the patch limit before the bytes are
    // read.
    if (*length > kMaxPatchDocumentBytes) return fail(SceneError::TooLarge);
    auto bytes = cursor.read_bytes(*length);
    // The text is checked as UTF-8 here, before the JSON parsers see it. The view made next points
    // into the bytes the cursor returned and copies nothing.
    if (!bytes || !is_valid_utf8(*bytes)) return fail(SceneError::InvalidFile);
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Stands in when the context has no cache. It dies with this call, so a program entered in it
    // is not reused for a later instrument.
    ModularCompileCache uncached;
    return decode_modular_entry(text, context.cache != nullptr ? *context.cache : uncached,
                                context.budget ? &*context.budget : nullptr, context.stream);
}

// The first byte says where the layers come from: 0 for no bank, 1 for a layer list that follows
// with its count.
Status<SceneError> encode_piano_layers(const std::optional<PianoBankHandle>& bank, const SceneAssetTable& table,
                                       DocumentWriter& writer) {
    if (!bank) return scene_written(writer.put_u8(0));
    const auto& layers = (*bank)->layers;
    if (auto w = scene_written(writer.put_u8(1)); !w) return w;
    if (auto w = scene_written(writer.put_u32(static_cast<std::uint32_t>(layers.size()))); !w) return w;
    for (const PianoBankLayer& layer : layers) ORRIN_TRY(encode_scene_piano_layer(layer, table, writer));
    return {};
}

Result<std::optional<PianoBankHandle>, SceneError> decode_piano_layers(DocumentCursor& cursor,
                                                                       const SceneAssetTable& table) {
    ORRIN_ASSIGN_OR_RETURN(auto source, read(cursor.read_u8()));
    if (source == 0) return std::optional<PianoBankHandle>();
    // Source 2 is recognised but not readable here, so it gets its own error, while other unknown
    // values count as a broken file.
    if (source == 2) return fail(SceneError::UnsupportedSource);
    if (source != 1) return fail(SceneError::InvalidFile);
    ORRIN_ASSIGN_OR_RETURN(auto count, read(cursor.read_u32()));
    // Bounds the count before memory is reserved for it. With 100 bytes left, 100 / 17 = 5 layers
    // can fit, so a count of 6 is refused at once. Dividing the remainder also avoids a product of
    // count and size that could overflow. A bank that is present but has no layers is refused too.
    if (count == 0 || count > kMaxPianoLayers || count > cursor.remaining() / kPianoLayerBytes) {
        return fail(SceneError::InvalidFile);
    }
    std::vector<PianoBankLayer> layers;
    layers.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ORRIN_ASSIGN_OR_RETURN(auto layer, decode_scene_piano_layer(cursor, table));
        layers.push_back(std::move(layer));
    }
    // The bank's own checks run on the complete list, and their message reaches the caller as an
    // invalid description.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto bank, PianoBank::create(std::move(layers)), scene_error_from_bank);
    return std::optional<PianoBankHandle>(std::move(bank));
}

// The case numbers are part of the file format and have to match what instrument_settings_tag()
// gives on the writing side. Renumbering them would make existing files read as another
// instrument.
Result<InstrumentKindSpec, SceneError> decode_settings(std::uint8_t tag, std::uint64_t voices, DocumentCursor& cursor,
                                                       const SceneAssetTable& table,
                                                       const SceneDecodeContext& context) {
    switch (tag) {
        case 0: {
            ORRIN_ASSIGN_OR_RETURN(auto program, decode_patch(cursor, context));
            return InstrumentKindSpec{ModularInstrumentSpec{std::move(program)}};
        }
        case 1: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_subtractive_config(cursor)));
            return InstrumentKindSpec{config};
        }
        case 2: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_additive_config(cursor)));
            return InstrumentKindSpec{config};
        }
        case 3: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_fm_config(cursor)));
            return InstrumentKindSpec{config};
        }
        case 4: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_pluck_config(cursor)));
            return InstrumentKindSpec{config};
        }
        case 5: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_sampler_config(cursor)));
            ORRIN_ASSIGN_OR_RETURN(auto index, read(cursor.read_u32()));
            // The index is resolved while reading, so the finished spec holds the sample itself
            // and no longer needs the table.
            ORRIN_ASSIGN_OR_RETURN(auto sample, table.get(index));
            return InstrumentKindSpec{SamplerInstrumentSpec{config, std::move(sample)}};
        }
        case 6: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_piano_config(cursor)));
            ORRIN_ASSIGN_OR_RETURN(auto bank, decode_piano_layers(cursor, table));
            return InstrumentKindSpec{PianoInstrumentSpec{config, std::move(bank)}};
        }
        case 7: {
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_guitar_config(cursor)));
            return InstrumentKindSpec{config};
        }
        case 8: {
            // The encoder writes 1 for this kind whatever the spec says, so another count can't
            // come from it and is refused.
            if (voices != 1) return fail(SceneError::InvalidFile);
            ORRIN_ASSIGN_OR_RETURN(auto config, read(decode_guitar_string_config(cursor)));
            return InstrumentKindSpec{config};
        }
        default: return fail(SceneError::InvalidFile);
    }
}

}  // namespace

// Gives the highest patch schema a level admits, or nothing outside the supported levels. The
// offset changes from 4 to 5 at level 25, because that level covers two schemas: 24 gives 28, 25
// gives 30, and 26 gives 31.
std::optional<std::uint32_t> scene_level_patch_schema(std::uint32_t level) noexcept {
    if (level < kOldestSceneLevel || level > kNewestSceneLevel) return std::nullopt;
    if (level <= 24) return level + 4;
    if (level == 25) return 30;
    return level + 5;
}

// Kinds without samples, and a piano without a bank, add nothing and succeed. Layers are visited
// in bank order, so the order of calls and layers decides the order in which samples are offered
// to the table.
Status<SceneError> intern_instrument_assets(const InstrumentSpec& spec, SceneAssetTable& table) {
    if (const auto* sampler = std::get_if<SamplerInstrumentSpec>(&spec.settings)) {
        ORRIN_TRY(table.intern(sampler->sample));
    } else if (const auto* piano = std::get_if<PianoInstrumentSpec>(&spec.settings); piano && piano->bank) {
        for (const PianoBankLayer& layer : (*piano->bank)->layers) {
            ORRIN_TRY(table.intern(layer.sample));
        }
    }
    return {};
}

Status<SceneError> encode_scene_instrument(const InstrumentSpec& spec, const SceneAssetTable& table,
                                           DocumentWriter& writer, std::uint32_t level) {
    const auto kind = spec.settings.index();
    if (auto w = scene_written(writer.put_u8(instrument_settings_tag(kind))); !w) return w;
    const std::uint64_t voices = spec.kind() == InstrumentKind::GuitarString ? 1 : spec.voices;
    if (auto w = scene_written(writer.put_u64(voices)); !w) return w;
    return std::visit(
        [&](const auto& settings) -> Status<SceneError> {
            using T = std::decay_t<decltype(settings)>;
            if constexpr (std::is_same_v<T, ModularInstrumentSpec>) {
                return encode_patch(settings.program->document, writer, level);
            } else if constexpr (std::is_same_v<T, SamplerInstrumentSpec>) {
                if (auto w = scene_written(encode_settings(writer, settings.config)); !w) return w;
                // The sample is looked up in the table, not added, and a failed lookup ends the
                // encoding with that error.
                ORRIN_ASSIGN_OR_RETURN(auto index, table.index_of(*settings.sample));
                return scene_written(writer.put_u32(index));
            } else if constexpr (std::is_same_v<T, PianoInstrumentSpec>) {
                if (auto w = scene_written(encode_settings(writer, settings.config)); !w) return w;
                return encode_piano_layers(settings.bank, table, writer);
            } else if constexpr (std::is_same_v<T, PluckConfig>) {
                // This config has its own encoder and needs its own branch; without it the
                // settings would fall through to the general encode_settings() call.
                return scene_written(encode_pluck_config(writer, settings));
            } else {
                return scene_written(encode_settings(writer, settings));
            }
        },
        spec.settings);
}

Result<InstrumentSpec, SceneError> decode_scene_instrument(DocumentCursor& cursor, const SceneAssetTable& table,
                                                           const SceneDecodeContext& context) {
    ORRIN_ASSIGN_OR_RETURN(auto tag, read(cursor.read_u8()));
    // The voice count is read before the settings because one kind restricts its value while its
    // settings are decoded.
    ORRIN_ASSIGN_OR_RETURN(auto voices, read(cursor.read_u64()));
    ORRIN_ASSIGN_OR_RETURN(auto settings, decode_settings(tag, voices, cursor, table, context));
    return InstrumentSpec{std::move(settings), voices};
}

}  // namespace orrin::synth
