/*
 * Turns a scene and its engine settings into one byte document and back. Capture validates the
 * scene, picks the level its content needs, encodes it and hashes the bytes. Decoding walks the
 * same sections in the same order, since no section carries a name or an offset, then repeats
 * capture's checks. It finally encodes the result again and accepts the input only if both byte
 * sequences are equal. A change to what is written therefore has to be made on both sides, or
 * files will be refused.
 */
#include "orrin/synth/scene/document/scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "orrin/synth/effect/setup_json.hpp"
#include "orrin/synth/engine/command_bytes.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"
#include "orrin/synth/project/document/field_io.hpp"
#include "orrin/synth/scene/document/latency_limit.hpp"
#include "orrin/synth/scene/document/pieces.hpp"

namespace orrin::synth {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {0x42, 0x4E, 0x53, 0x43, 0x4E, 0x45, 0x0D, 0x0A};
// The level for scenes in which no patch has schema 28 or later and no moment counter is limited.
constexpr std::uint32_t kBaseLevel = 23;
constexpr std::uint32_t kMomentLimitLevel = 28;
constexpr std::uint32_t kLevelKeepingPatchVersion = 24;
// Level per patch schema 28..=46.
constexpr std::array<std::uint32_t, 19> kLevelOfSchema = {24, 25, 25, 26, 27, 28, 29, 30, 31, 32,
                                                          33, 34, 35, 36, 37, 38, 39, 40, 41};
// Counters written first; the moment counters 8, 9 and 10 follow from level 28 on.
constexpr std::array<std::size_t, 16> kBaseCounters = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr std::array<std::size_t, 3> kMomentCounters = {8, 9, 10};
constexpr std::size_t kMpeEntryBytes = 5;
constexpr std::size_t kMinTrackBytes = 14;  // instrument tag, voice count, gain, notes tag
// Two 8-byte frame values, one key byte and two 4-byte floats, as listed in the note field list.
constexpr std::size_t kNoteBytes = 25;

// Musical time decides first, then the presence of effect buses. Sections are gated by version
// number, so a scene of version 3 also carries the effects text, even when it has no buses.
std::uint32_t scene_version(const SceneDescription& description, const SceneEngineConfig& config) noexcept {
    if (description.musical_time) return 3;
    return config.effects.buses.empty() ? 1 : 2;
}

// A budget that exists but leaves these counters open does not count, so it does not raise the
// level.
bool limits_moment_counters(const SceneEngineConfig& config) noexcept {
    if (!config.work_budget) return false;
    return std::ranges::any_of(kMomentCounters,
                               [&](std::size_t c) { return config.work_budget->limits[c].has_value(); });
}

// One field list for both directions of an MPE input entry. The member
// counts are written as stored; the reader checks them.
template <class IO, class Entry>
void mpe_entry_fields(IO& io, Entry& e) {
    io.u8(e.input);
    io.u8(e.lower_track);
    io.u8(e.upper_track);
    io.u8(e.lower_members);
    io.u8(e.upper_members);
}

// The work budget's presence, then each counter's optional limit; the moment
// counters only from level 28 on.
template <class IO, class Budget>
void work_budget_fields(IO& io, Budget& budget, std::uint32_t level) {
    // There are two layers of presence: one flag for the whole budget, then one for each counter.
    // At level 27 a present budget has 16 optional limits, and from level 28 on it has 19, so the
    // reader must use the level from the header to stay aligned.
    io.optional(budget, [level](auto& fields, auto& b) {
        const auto limit = [&](std::size_t c) {
            fields.optional(b.limits[c], [](auto& value_io, auto& value) { value_io.u64(value); });
        };
        std::ranges::for_each(kBaseCounters, limit);
        if (level >= kMomentLimitLevel) std::ranges::for_each(kMomentCounters, limit);
    });
}

Status<SceneError> write_engine_config(DocumentWriter& writer, const SceneEngineConfig& config, std::uint32_t version,
                                       std::uint32_t level) {
    ORRIN_TRY(scene_written(writer.put_u32(static_cast<std::uint32_t>(config.mpe_inputs.size()))));
    for (const MpeInputConfig& e : config.mpe_inputs) {
        ORRIN_TRY(scene_written(field_io::write_record(writer, e, [](auto& io, auto& r) { mpe_entry_fields(io, r); })));
    }
    // The field list would silently leave these limits out at a lower level. Refusing keeps a
    // scene from being saved without a limit that it had.
    if (level < kMomentLimitLevel && limits_moment_counters(config)) return fail(SceneError::UnsupportedVersion);
    ORRIN_TRY(scene_written(field_io::write_record(writer, config.work_budget,
                                                   [level](auto& io, auto& b) { work_budget_fields(io, b, level); })));
    std::optional<LatencyLimit> replacement;
    // The replacement policy borrows the layout of a latency limit: the reservation goes into the
    // latency field and the tail capacity into the count. read_engine_config() maps them back in
    // the same way.
    if (config.replacement)
        replacement = LatencyLimit{config.replacement->latency_reservation, config.replacement->tail_capacity};
    ORRIN_TRY(scene_written(write_latency_limit(writer, replacement)));
    if (version >= 2) {
        auto text = effects_setup_to_json(config.effects);
        if (!text) {
            // The writer's only size refusal is its cap; anything else is a
            // graph text that is not one JSON value.
            if (text.error().text().starts_with("document exceeds")) return fail(SceneError::TooLarge);
            return fail(SceneError::invalid_description(text.error().message()));
        }
        // The same cap is applied when reading, so a text that is too long is refused now instead
        // of when the file is opened.
        if (text->size() > SceneDocument::kMaxEffectsBytes) return fail(SceneError::TooLarge);
        ORRIN_TRY(scene_written(put_text(writer, *text)));
    }
    return {};
}

// Makes no check of its own on the number of notes; encode() tests the running total before it
// calls this.
Status<SceneError> write_notes(DocumentWriter& writer, const std::vector<ScheduledNote>& notes) {
    ORRIN_TRY(scene_written(writer.put_u32(static_cast<std::uint32_t>(notes.size()))));
    for (const ScheduledNote& n : notes) ORRIN_TRY(encode_scene_note(n, writer));
    return {};
}

template <class T>
Result<T, SceneError> need(Result<T, ReadCode> value) {
    if (!value) return std::unexpected(SceneError(SceneError::Kind::InvalidFile));
    return std::move(*value);
}

// Tests the musical time alone, in an otherwise default scene, so that a bad one is refused before
// the assets are loaded. The full check of the scene still follows at the end of decoding.
Status<SceneError> check_musical_time(const MusicalTimeRecord& time) {
    SceneDescription probe;
    probe.musical_time = time;
    ORRIN_TRY_WITH(validate_scene_engine_settings(SceneEngineConfig{}, probe), SceneError::policy);
    return {};
}

Result<SceneEngineConfig, SceneError> read_engine_config(DocumentCursor& cursor, std::uint32_t version,
                                                         std::uint32_t level) {
    SceneEngineConfig config;
    auto count = need(cursor.read_u32());
    ORRIN_TRY(count);
    // Both bounds are tested before the resize, so a count in a short or damaged file cannot
    // trigger a large allocation. With 12 bytes left, at most 12 / 5 = 2 entries can follow.
    if (*count > kMaxSceneMpeInputs || *count > cursor.remaining() / kMpeEntryBytes) {
        return fail(SceneError::InvalidFile);
    }
    config.mpe_inputs.resize(*count);
    for (MpeInputConfig& e : config.mpe_inputs) {
        ORRIN_ASSIGN_OR_RETURN(
            e, need(field_io::read_record<MpeInputConfig>(cursor, [](auto& io, auto& r) { mpe_entry_fields(io, r); })));
        // The counts are valid only as a pair, so they are tested once the whole entry has been
        // read.
        if (!MpeMemberCounts{e.lower_members, e.upper_members}.valid()) return fail(SceneError::InvalidFile);
    }
    ORRIN_ASSIGN_OR_RETURN(config.work_budget,
                           need(field_io::read_record<std::optional<WorkBudget>>(
                               cursor, [level](auto& io, auto& b) { work_budget_fields(io, b, level); })));
    ORRIN_ASSIGN_OR_RETURN(auto replacement, need(read_latency_limit(cursor)));
    if (replacement) config.replacement = ReplacementPolicy{replacement->maximum_latency, replacement->count};
    if (version >= 2) {
        ORRIN_ASSIGN_OR_RETURN(auto length, need(cursor.read_u32()));
        // The length is held against the cap before the read, so an oversized claim is reported as
        // TooLarge and not as a short file.
        if (length > SceneDocument::kMaxEffectsBytes) return fail(SceneError::TooLarge);
        ORRIN_ASSIGN_OR_RETURN(auto bytes, need(cursor.read_bytes(length)));
        auto setup =
            effects_setup_from_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // The parser's own message is dropped: in a file, a faulty effects text is simply an
        // invalid file.
        if (!setup) return fail(SceneError::InvalidFile);
        config.effects = std::move(*setup);
    }
    return config;
}

Result<std::vector<ScheduledNote>, SceneError> read_notes(DocumentCursor& cursor, std::uint64_t& total) {
    auto count = need(cursor.read_u32());
    ORRIN_TRY(count);
    // The total runs across all tracks of the scene. It never passes the limit, because it grows
    // only after this test, so the unsigned subtraction cannot wrap. At the limit, only a count of
    // 0 still passes.
    if (*count > kMaxSceneNotes - total) return fail(SceneError::TooLarge);
    // With 60 bytes left only 60 / 25 = 2 notes can fit, so a count of 3 fails here, before the
    // vector is allocated.
    if (*count > cursor.remaining() / kNoteBytes) return fail(SceneError::InvalidFile);
    total += *count;
    std::vector<ScheduledNote> notes(*count);
    for (ScheduledNote& n : notes) {
        ORRIN_ASSIGN_OR_RETURN(n, decode_scene_note(cursor));
    }
    // Notes are brought into normal form after reading. If that alters the list, the scene no
    // longer encodes to the input bytes, and decode() refuses the file.
    normalise_scene_notes(notes);
    return notes;
}

Result<SceneTrack, SceneError> read_track(DocumentCursor& cursor, const SceneAssetTable& table,
                                          const SceneDecodeContext& context, std::uint64_t& total) {
    ORRIN_ASSIGN_OR_RETURN(auto instrument, decode_scene_instrument(cursor, table, context));
    SceneTrack track{std::move(instrument), std::nullopt, 1.0f};
    ORRIN_ASSIGN_OR_RETURN(auto gain, need(cursor.read_f32()));
    track.gain = gain;
    ORRIN_ASSIGN_OR_RETURN(auto has_notes, need(read_presence(cursor)));
    // A track without notes and a track with an empty list are different states. The flag keeps
    // them apart, and only the second has a count in the file.
    if (has_notes) {
        ORRIN_ASSIGN_OR_RETURN(auto notes, read_notes(cursor, total));
        track.notes = std::move(notes);
    }
    return track;
}

// Capture's checks before anything is written: rate, engine settings and,
// with the library, the effects setup sized at the rate.
Status<SceneError> check_capture(std::uint32_t rate, const SceneDescription& description,
                                 const SceneEngineConfig& config, const EffectGraphs* effects) {
    // Both ends of the rate range are allowed. The rate is tested first because the effects setup
    // below is sized with it.
    if (rate < kMinSceneRate || rate > kMaxSceneRate) return fail(SceneError::InvalidSampleRate);
    ORRIN_TRY_WITH(validate_scene_engine_settings(config, description, effects), SceneError::policy);
    // Without the effect library this step is skipped, so a scene checked that way has not had its
    // effects setup prepared.
    if (effects != nullptr) {
        auto prepared =
            prepare_effects_setup(*effects, config.effects, description.tracks.size(), static_cast<float>(rate));
        if (!prepared) return fail(SceneError::policy(OutputRenderError(prepared.error())));
    }
    return {};
}

}  // namespace

// Takes the lowest level that fits the newest patch and the limited counters. Schema 33 gives
// index 5 and level 28, while schema 30 alone gives 25 but 28 once a moment counter is limited.
// Schemas above 46 are clamped to stay inside the table; check_scene_level() then refuses them,
// because level 41 admits no more than 46.
std::uint32_t choose_scene_level(const SceneDescription& description, const SceneEngineConfig& config) noexcept {
    std::uint32_t highest = 0;
    for (const SceneTrack& track : description.tracks) {
        if (const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings)) {
            highest = std::max(highest, modular->program->document.schema_version);
        }
    }
    std::uint32_t level = kBaseLevel;
    if (highest >= 28) level = kLevelOfSchema[std::min<std::uint32_t>(highest, 46) - 28];
    if (limits_moment_counters(config)) level = std::max(level, kMomentLimitLevel);
    return level;
}

Status<SceneError> check_scene_level(std::uint32_t level, const SceneDescription& description) {
    const auto allowed = scene_level_patch_schema(level);
    if (!allowed) return fail(SceneError::UnsupportedVersion);
    // Only modular tracks carry a patch, so other instruments pass at each supported level.
    for (const SceneTrack& track : description.tracks) {
        const auto* modular = std::get_if<ModularInstrumentSpec>(&track.instrument.settings);
        if (modular == nullptr) continue;
        // Below level 24 the patch is written as the level's version; from 24
        // on it keeps its own, which the level must allow. Either way it may
        // use only what the written version admits.
        Patch written_form = modular->program->document;
        if (level < kLevelKeepingPatchVersion) {
            written_form.schema_version = *allowed;
        } else if (written_form.schema_version > *allowed) {
            return fail(SceneError::UnsupportedVersion);
        }
        // The gates are run on the form that will be written. For a restamped patch this means its
        // features are judged by the new version number and not by its own.
        if (!check_schema_gates(written_form)) return fail(SceneError::UnsupportedVersion);
    }
    return {};
}

Result<std::vector<std::uint8_t>, SceneError> SceneDocument::encode(std::uint32_t rate,
                                                                    const SceneDescription& description,
                                                                    const SceneEngineConfig& config,
                                                                    std::uint32_t level) {
    ORRIN_TRY(check_scene_level(level, description));
    if (description.tracks.size() > kMaxSceneTracks) return fail(SceneError::TooLarge);
    SceneAssetTable table;
    // Every track's samples are gathered before anything is written, because the asset section
    // precedes the tracks and their instruments refer to it by index.
    for (const SceneTrack& track : description.tracks) ORRIN_TRY(intern_instrument_assets(track.instrument, table));

    DocumentWriter writer;
    // Room for the samples up front, so that large assets are not moved as
    // the buffer grows; a refusal here shows again at the first append past
    // the cap.
    std::uint64_t asset_bytes = 4096;
    // One sample of 1000 frames adds 44 + 8000 bytes to the starting 4096, giving 12140. The sum
    // is kept in 64 bits and compared with the writer's limit before it is narrowed.
    for (const SampleDataHandle& asset : table.assets()) asset_bytes += 44 + 8 * std::uint64_t{asset->frames()};
    if (asset_bytes < DocumentWriter::kCapacityLimit) (void)writer.reserve(static_cast<std::size_t>(asset_bytes));
    const std::uint32_t version = scene_version(description, config);
    ORRIN_TRY(scene_written(writer.put_bytes(kMagic)));
    // The version is written twice in a row, and decode() refuses a header in which the two copies
    // differ.
    ORRIN_TRY(scene_written(writer.put_u32(version)));
    ORRIN_TRY(scene_written(writer.put_u32(version)));
    ORRIN_TRY(scene_written(writer.put_u32(level)));
    ORRIN_TRY(scene_written(writer.put_u32(rate)));
    // Only this version has the section, and the dereference holds because scene_version() gives 3
    // just when musical time is present.
    if (version == 3) ORRIN_TRY(scene_written(encode_musical_time(writer, *description.musical_time)));
    ORRIN_TRY(table.encode(writer));
    ORRIN_TRY(write_engine_config(writer, config, version, level));

    ORRIN_TRY(scene_written(writer.put_f32(description.master_gain)));
    ORRIN_TRY(scene_written(put_flag(writer, description.loop_region.has_value())));
    if (description.loop_region) ORRIN_TRY(scene_written(encode_loop_region(writer, *description.loop_region)));
    ORRIN_TRY(scene_written(writer.put_u64(description.voice_limit)));
    ORRIN_TRY(scene_written(writer.put_u32(static_cast<std::uint32_t>(description.tracks.size()))));
    std::uint64_t total = 0;
    for (const SceneTrack& track : description.tracks) {
        ORRIN_TRY(encode_scene_instrument(track.instrument, table, writer, level));
        ORRIN_TRY(scene_written(writer.put_f32(track.gain)));
        ORRIN_TRY(scene_written(put_flag(writer, track.notes.has_value())));
        if (track.notes) {
            // Subtracting from the limit avoids an overflowing sum, and the test comes before the
            // notes are written, so the total stays within the limit.
            if (track.notes->size() > kMaxSceneNotes - total) return fail(SceneError::TooLarge);
            total += track.notes->size();
            ORRIN_TRY(write_notes(writer, *track.notes));
        }
    }
    return writer.take();
}

Result<SavedScene, SceneError> SavedScene::capture(std::uint32_t rate, SceneDescription description,
                                                   SceneEngineConfig config, const EffectGraphs* effects) {
    ORRIN_TRY(check_capture(rate, description, config, effects));
    const std::uint32_t level = choose_scene_level(description, config);
    ORRIN_ASSIGN_OR_RETURN(auto bytes, SceneDocument::encode(rate, description, config, level));
    // The hash has to be taken before the bytes are moved into the result. The description and
    // config are likewise moved only after encoding has finished with them.
    const Digest digest = sha256(bytes);
    return SavedScene{
        std::move(description), std::move(config), {}, SceneBytes(std::nullopt, std::move(bytes)), digest, rate};
}

Result<SavedScene, SceneError> SceneDocument::decode(std::span<const std::uint8_t> bytes,
                                                     const SceneDecodeContext& context) {
    if (bytes.size() > kMaxBytes) return fail(SceneError::TooLarge);
    // Twelve bytes cover the 8-byte signature and the first version number. The version read below
    // dereferences its result without a check and depends on this test.
    if (bytes.size() < 12 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return fail(SceneError::InvalidFile);
    }
    DocumentCursor cursor(bytes.subspan(8));
    const std::uint32_t version = *cursor.read_u32();
    if (version < 1 || version > 3) return fail(SceneError::UnsupportedVersion);
    ORRIN_ASSIGN_OR_RETURN(auto again, need(cursor.read_u32()));
    if (again != version) return fail(SceneError::UnsupportedVersion);
    auto level = need(cursor.read_u32());
    ORRIN_TRY(level);
    // The level is settled before the sections are read, because it decides which budget counters
    // the input contains.
    if (*level < kOldestSceneLevel || *level > kNewestSceneLevel) return fail(SceneError::UnsupportedVersion);
    ORRIN_ASSIGN_OR_RETURN(auto rate, need(cursor.read_u32()));
    if (rate < kMinSceneRate || rate > kMaxSceneRate) return fail(SceneError::InvalidSampleRate);

    SceneDescription description;
    if (version == 3) {
        ORRIN_ASSIGN_OR_RETURN(auto time, need(decode_musical_time(cursor)));
        ORRIN_TRY(check_musical_time(time));
        description.musical_time = time;
    }
    // The assets come ahead of the tracks so that each sample index can be resolved as soon as its
    // instrument is read.
    ORRIN_ASSIGN_OR_RETURN(auto table,
                           read_asset_section(cursor, context.budget ? &*context.budget : nullptr, context.stream));
    ORRIN_ASSIGN_OR_RETURN(auto config, read_engine_config(cursor, version, *level));

    ORRIN_ASSIGN_OR_RETURN(auto master, need(cursor.read_f32()));
    description.master_gain = master;
    ORRIN_ASSIGN_OR_RETURN(auto looped, need(read_presence(cursor)));
    if (looped) {
        ORRIN_ASSIGN_OR_RETURN(auto region, need(decode_loop_region(cursor)));
        description.loop_region = region;
    }
    ORRIN_ASSIGN_OR_RETURN(auto voices, need(cursor.read_u64()));
    description.voice_limit = voices;
    ORRIN_ASSIGN_OR_RETURN(auto count, need(cursor.read_u32()));
    // Each track needs at least 14 bytes, so 100 remaining bytes allow no more than 7. The test
    // comes before the reserve, which would otherwise take its size straight from the file.
    if (count > kMaxSceneTracks || count > cursor.remaining() / kMinTrackBytes) return fail(SceneError::InvalidFile);
    description.tracks.reserve(count);
    // Shared by all tracks through the calls below, so the note limit applies to the scene and not
    // to each track.
    std::uint64_t total = 0;
    for (std::uint32_t t = 0; t < count; ++t) {
        ORRIN_ASSIGN_OR_RETURN(auto track, read_track(cursor, table, context, total));
        description.tracks.push_back(std::move(track));
    }
    // The last track must end exactly at the end of the input; trailing bytes are refused.
    if (cursor.remaining() != 0) return fail(SceneError::InvalidFile);

    // Capture's checks, then the canonical check at the header's level.
    ORRIN_TRY(check_capture(rate, description, config, context.effects));
    ORRIN_ASSIGN_OR_RETURN(auto canonical, encode(rate, description, config, *level));
    // This catches input that reads correctly but is not what the encoder would write, such as
    // different spacing in the effects text or another sample order in the asset table. An
    // accepted scene therefore has exactly one byte form at its level, and its digest identifies
    // it.
    if (!std::ranges::equal(canonical, bytes)) return fail(SceneError::InvalidFile);
    const Digest digest = sha256(bytes);
    // The re-encoded buffer is kept instead of a copy of the input. Both are equal at this point,
    // so the digest of the input fits it as well.
    return SavedScene{
        std::move(description), std::move(config), {}, SceneBytes(std::nullopt, std::move(canonical)), digest, rate};
}

}  // namespace orrin::synth
