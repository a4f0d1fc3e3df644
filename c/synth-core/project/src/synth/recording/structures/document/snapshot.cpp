/*
 * Builds the program content of a recorded replacement and turns it into bytes and back. A
 * ReplacementSource holds a scene, an effects setup, modular programs with control updates, or one
 * of the two track kinds wrapped with effect controls. The factories check their input and fix the
 * payload. The from_payload functions parse bytes and call the same factories, and those that
 * re-encode compare the result with the input, so differently written bytes are refused. The
 * accessors for tracks, scene and records look through an effect-control wrapper to the source
 * inside it.
 */
#include "orrin/synth/recording/structures/document/snapshot.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/effect/setup_json.hpp"
#include "orrin/synth/engine/command_bytes.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/instrument/update_bytes.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {
namespace {

std::unexpected<SceneError> invalid_scene() { return std::unexpected(SceneError(SceneError::InvalidFile)); }
std::unexpected<SceneError> too_large() { return std::unexpected(SceneError(SceneError::TooLarge)); }

// Any refusal of the writer is the document limit.
bool put_all(std::initializer_list<WriteStatus> statuses) {
    // The braced list has run its writes, left to right, before this looks at them; a failure does
    // not stop the later ones.
    return std::all_of(statuses.begin(), statuses.end(), [](WriteStatus s) { return s == WriteStatus::Written; });
}

bool distinct_tracks(std::span<const std::uint8_t> tracks) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t t : tracks) {
        if (seen[t]) return false;
        seen[t] = true;
    }
    return true;
}

bool is_modular_entry(const SceneTrack& track) {
    return std::holds_alternative<ModularInstrumentSpec>(track.instrument.settings);
}

// The scene part shared by scene and modular sources: one entry per track and
// exactly the bytes a default-configured scene of those entries captures to.
Status<SceneError> check_track_scene(const SavedScene& scene, std::span<const std::uint8_t> tracks) {
    if (tracks.empty() || tracks.size() > kMaxSourceTracks || tracks.size() != scene.description.tracks.size() ||
        !distinct_tracks(tracks)) {
        return invalid_scene();
    }
    // Copies the tracks alone and leaves the rest at defaults. A scene with other settings, or one
    // whose stored bytes do not match its description, captures to different bytes and is refused.
    SceneDescription rebuilt;
    rebuilt.tracks = scene.description.tracks;
    ORRIN_ASSIGN_OR_RETURN(const SavedScene captured, SavedScene::capture(scene.sample_rate, std::move(rebuilt), {}));
    if (*captured.bytes != *scene.bytes) return invalid_scene();
    return {};
}

// Adds 8 per track to the payload: 1000 bytes with 3 tracks count as 1024. The test comes before
// the addition, which could otherwise wrap.
Result<std::uint64_t, SceneError> track_payload_size(std::uint64_t payload, std::size_t tracks) {
    const std::uint64_t extra = 8 * static_cast<std::uint64_t>(tracks);
    if (payload > UINT64_MAX - extra) return too_large();
    return payload + extra;
}

// Identifies the control an update sets, without its value. For a macro, node_or_id is the macro's
// id and parameter stays at its default; otherwise node_or_id is the node.
struct ControlName {
    bool macro = false;
    std::uint32_t node_or_id = 0;
    ParameterId parameter;
};

// Yields nothing for a NaN or infinite value and for update kinds other than parameters and
// macros, so admitted_track_record refuses a record that holds one.
std::optional<ControlName> control_of(const ModularUpdate& update) {
    return std::visit(
        [](const auto& u) -> std::optional<ControlName> {
            using U = std::decay_t<decltype(u)>;
            if constexpr (std::is_same_v<U, modular_update::Parameter> ||
                          std::is_same_v<U, modular_update::Parameter64>) {
                if (!std::isfinite(u.value)) return std::nullopt;
                return ControlName{false, u.key.node, u.key.parameter};
            } else if constexpr (std::is_same_v<U, modular_update::Macro> ||
                                 std::is_same_v<U, modular_update::Macro64>) {
                if (!std::isfinite(u.value)) return std::nullopt;
                return ControlName{true, u.id, {}};
            } else {
                return std::nullopt;
            }
        },
        update);
}

// Layout: u32 update count, the updates, a u8 that is 1 when control states follow, then the two
// states. read_records reads the same order.
[[nodiscard]] WriteStatus put_record(DocumentWriter& w, const ModularTrackRecord& record) {
    if (const WriteStatus s = w.put_u32(static_cast<std::uint32_t>(record.updates.size())); s != WriteStatus::Written) {
        return s;
    }
    for (const ModularUpdate& u : record.updates) {
        if (const WriteStatus s = encode_modular_update(w, u); s != WriteStatus::Written) return s;
    }
    if (const WriteStatus s = w.put_u8(record.global_states ? 1 : 0); s != WriteStatus::Written) return s;
    if (!record.global_states) return WriteStatus::Written;
    for (const GlobalControlState& state : *record.global_states) {
        if (const WriteStatus s = encode_global_control_state(w, state); s != WriteStatus::Written) return s;
    }
    return WriteStatus::Written;
}

Result<std::vector<std::uint8_t>, SceneError> modular_payload(const SavedScene& scene,
                                                              std::span<const ModularTrackRecord> records) {
    // Layout: u64 scene length, the scene bytes, u32 record count, the records. The length prefix
    // lets read_sized cut the scene out before it is decoded.
    DocumentWriter w;
    const auto& scene_bytes = *scene.bytes;
    if (!put_all({w.put_u64(scene_bytes.size()), w.put_bytes(scene_bytes),
                  w.put_u32(static_cast<std::uint32_t>(records.size()))})) {
        return too_large();
    }
    for (const ModularTrackRecord& r : records) {
        const WriteStatus s = put_record(w, r);
        if (s == WriteStatus::Limit) return too_large();
        if (s != WriteStatus::Written) return invalid_scene();
    }
    return w.take();
}

Result<std::vector<ModularTrackRecord>, SceneError> read_records(DocumentCursor& c, std::size_t track_count) {
    const auto count = c.read_u32();
    // The stored count has to match the caller's tracks, and the vector is sized from those, so
    // the input cannot ask for a larger allocation.
    if (!count || *count != track_count) return invalid_scene();
    std::vector<ModularTrackRecord> records(track_count);
    // Updates read so far over the whole source. The limit is shared between tracks: after a
    // record with 10 updates, the next may claim at most kMaxSourceUpdates - 10.
    std::uint64_t total = 0;
    for (ModularTrackRecord& r : records) {
        // Each update takes at least 6 bytes.
        const auto updates = read_count(c, static_cast<std::uint32_t>(kMaxSourceUpdates - total), 6, ReadCode::Limit);
        if (!updates) return invalid_scene();
        total += *updates;
        r.updates.reserve(*updates);
        for (std::uint32_t i = 0; i < *updates; ++i) {
            auto u = decode_modular_update(c);
            if (!u) return invalid_scene();
            r.updates.push_back(*u);
        }
        const auto flag = read_presence(c);
        if (!flag) return invalid_scene();
        if (*flag) {
            auto before = decode_global_control_state(c);
            if (!before) return invalid_scene();
            auto after = decode_global_control_state(c);
            if (!after) return invalid_scene();
            r.global_states = std::array<GlobalControlState, 2>{*before, *after};
        }
        // Applied here as well as in ReplacementSource::modular, so a bad record stops the read
        // before the scene is decoded.
        if (!admitted_track_record(r)) return invalid_scene();
    }
    return records;
}

// The stored scene bytes as a u64 length and the bytes, inside what is left.
Result<std::span<const std::uint8_t>, SceneError> read_sized(DocumentCursor& c) {
    const auto length = c.read_u64();
    // Comparing with the remaining bytes first keeps the cast below from losing bits and lets the
    // read be dereferenced without a test.
    if (!length || *length > c.remaining()) return invalid_scene();
    return *c.read_bytes(static_cast<std::size_t>(*length));
}

}  // namespace

// Accepts finite parameter and macro updates, no control twice, parameters first, and valid
// control states if there are any. merge_updates yields this order and drops repeats. An empty
// record passes.
bool admitted_track_record(const ModularTrackRecord& record) {
    const std::size_t n = record.updates.size();
    std::vector<ControlName> names;
    names.reserve(n);
    for (const ModularUpdate& update : record.updates) {
        const auto name = control_of(update);
        if (!name) return false;
        // Every parameter before every macro.
        if (!names.empty() && names.back().macro && !name->macro) return false;
        // Macros match by id alone. Parameters need node and parameter both equal, so parameter p
        // of node 1 and p of node 2 may stand together.
        const bool repeated = std::any_of(names.begin(), names.end(), [&](const ControlName& other) {
            return other.macro == name->macro && other.node_or_id == name->node_or_id &&
                   (name->macro || other.parameter == name->parameter);
        });
        if (repeated) return false;
        names.push_back(*name);
    }
    if (record.global_states) {
        for (const GlobalControlState& state : *record.global_states) {
            if (!global_controls::validate(state)) return false;
        }
    }
    return true;
}

// The size limit applies to the generated text, the same text an effects source returns as its
// payload and effects_from_payload caps.
Result<std::string, SceneError> canonical_effects_json(const EffectsSetup& setup) {
    auto json = effects_setup_to_json(setup);
    if (!json) return invalid_scene();
    if (json->size() > kMaxEffectsSetupBytes) return too_large();
    return std::move(*json);
}

Result<ReplacementSource, SceneError> ReplacementSource::scene(SavedScene scene, std::vector<std::uint8_t> tracks) {
    ORRIN_TRY(check_track_scene(scene, tracks));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t size, track_payload_size(scene.bytes->size(), tracks.size()));
    return ReplacementSource(Scene{std::move(scene), std::move(tracks)}, size);
}

// With graphs, the setup is prepared and the result thrown away, as a test that it works at this
// rate. Without graphs, only check_effect_buses runs.
Result<ReplacementSource, SceneError> ReplacementSource::effects(EffectsSetup setup, std::uint32_t sample_rate,
                                                                 const EffectGraphs* graphs) {
    if (sample_rate < kMinSceneRate || sample_rate > kMaxSceneRate) {
        return std::unexpected(SceneError(SceneError::InvalidSampleRate));
    }
    // Any engine of up to 256 tracks may install it.
    constexpr std::size_t kAnyTracks = 256;
    if (graphs != nullptr) {
        auto prepared = prepare_effects_setup(*graphs, setup, kAnyTracks, static_cast<float>(sample_rate));
        if (!prepared) return std::unexpected(SceneError::policy(OutputRenderError(prepared.error())));
    } else if (auto buses = check_effect_buses(setup, kAnyTracks); !buses) {
        return std::unexpected(SceneError::policy(OutputRenderError(buses.error())));
    }
    ORRIN_ASSIGN_OR_RETURN(std::string json, canonical_effects_json(setup));
    const std::uint64_t size = json.size();
    return ReplacementSource(Effects{std::move(setup), std::move(json), sample_rate}, size);
}

Result<ReplacementSource, SceneError> ReplacementSource::modular(SavedScene scene, std::vector<std::uint8_t> tracks,
                                                                 std::vector<ModularTrackRecord> records) {
    const auto& entries = scene.description.tracks;
    // Records and scene tracks are paired by position, so their counts must match, and modular
    // updates have no meaning for another instrument kind.
    if (records.size() != entries.size() || !std::all_of(entries.begin(), entries.end(), is_modular_entry) ||
        !std::all_of(records.begin(), records.end(), admitted_track_record)) {
        return invalid_scene();
    }
    ORRIN_TRY(check_track_scene(scene, tracks));
    ORRIN_ASSIGN_OR_RETURN(std::vector<std::uint8_t> payload, modular_payload(scene, records));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t size, track_payload_size(payload.size(), tracks.size()));
    return ReplacementSource(Modular{std::move(scene), std::move(tracks), std::move(records), std::move(payload)},
                             size);
}

// Wraps a scene or modular source with an effects setup and control bindings. Effects sources and
// already wrapped ones are refused, which keeps the wrapping one level deep; track_source depends
// on that.
Result<ReplacementSource, SceneError> ReplacementSource::effect_controlled(ReplacementSourceHandle inner,
                                                                           EffectsSetup setup,
                                                                           std::vector<EffectControlBinding> bindings,
                                                                           const EffectGraphs* graphs) {
    if (!inner ||
        (inner->kind() != SourceProgramKind::SceneSource && inner->kind() != SourceProgramKind::ModularSource)) {
        return invalid_scene();
    }
    if (bindings.empty() || bindings.size() > kMaxEffectControlBindings) return invalid_scene();
    // Stays null without graphs; the bindings are then stored without being matched to a graph.
    std::shared_ptr<const EffectControlLayout> layout;
    if (graphs != nullptr) {
        auto bound = bind_effect_controls(*graphs, setup, bindings);
        if (!bound) return invalid_scene();
        layout = std::move(*bound);
    }
    ORRIN_ASSIGN_OR_RETURN(std::string json, canonical_effects_json(setup));
    const auto inner_payload = inner->payload();
    // Layout: kind byte, u64 length and inner payload, u64 length and effects JSON, u32 binding
    // count, then bus, key and f64 value per binding. effect_controlled_from_payload reads it back
    // in this order.
    DocumentWriter w;
    if (!put_all({w.put_u8(static_cast<std::uint8_t>(inner->kind())), w.put_u64(inner_payload.size()),
                  w.put_bytes(inner_payload), w.put_u64(json.size()), w.put_bytes(std::string_view(json)),
                  w.put_u32(static_cast<std::uint32_t>(bindings.size()))})) {
        return too_large();
    }
    for (const EffectControlBinding& b : bindings) {
        if (!put_all({encode_effect_bus(w, b.bus), encode_effect_parameter_key(w, b.key), w.put_f64(b.value)})) {
            return too_large();
        }
    }
    std::vector<std::uint8_t> payload = w.take();
    // The inner payload is already part of these bytes, but without its per-track extra, which is
    // added once here: an inner payload of 1000 bytes on 2 tracks contributes 1016.
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t size, track_payload_size(payload.size(), inner->tracks().size()));
    return ReplacementSource(EffectControlled{std::move(inner), std::move(setup), std::move(json), std::move(bindings),
                                              std::move(payload), std::move(layout)},
                             size);
}

Result<ReplacementSource, SceneError> ReplacementSource::scene_from_payload(std::vector<std::uint8_t> tracks,
                                                                            std::span<const std::uint8_t> payload,
                                                                            const SceneDecodeContext& context) {
    ORRIN_ASSIGN_OR_RETURN(SavedScene scene, SceneDocument::decode(payload, context));
    return ReplacementSource::scene(std::move(scene), std::move(tracks));
}

Result<ReplacementSource, SceneError> ReplacementSource::effects_from_payload(std::span<const std::uint8_t> payload,
                                                                              std::uint32_t sample_rate,
                                                                              const EffectGraphs* graphs) {
    if (payload.size() > kMaxEffectsSetupBytes) return too_large();
    auto setup =
        effects_setup_from_json(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!setup) return invalid_scene();
    ORRIN_ASSIGN_OR_RETURN(ReplacementSource source, effects(std::move(*setup), sample_rate, graphs));
    // The source's payload is freshly generated JSON. Input that means the same but is written
    // differently, say with one more space, fails here.
    if (!std::ranges::equal(source.payload(), payload)) return invalid_scene();
    return source;
}

Result<ReplacementSource, SceneError> ReplacementSource::modular_from_payload(std::vector<std::uint8_t> tracks,
                                                                              std::span<const std::uint8_t> payload,
                                                                              const SceneDecodeContext& context) {
    // Refused up front, because read_records sizes its vector from this count.
    if (tracks.empty() || tracks.size() > kMaxSourceTracks) return invalid_scene();
    DocumentCursor c(payload);
    ORRIN_ASSIGN_OR_RETURN(const auto scene_bytes, read_sized(c));
    ORRIN_ASSIGN_OR_RETURN(std::vector<ModularTrackRecord> records, read_records(c, tracks.size()));
    // Trailing bytes are refused before the scene is decoded.
    if (c.remaining() != 0) return invalid_scene();
    ORRIN_ASSIGN_OR_RETURN(SavedScene scene, SceneDocument::decode(scene_bytes, context));
    ORRIN_ASSIGN_OR_RETURN(ReplacementSource source, modular(std::move(scene), std::move(tracks), std::move(records)));
    // Re-encoding must give back the input byte for byte, so a source read and written again is
    // unchanged.
    if (!std::ranges::equal(source.payload(), payload)) return invalid_scene();
    return source;
}

Result<ReplacementSource, SceneError> ReplacementSource::effect_controlled_from_payload(
    std::vector<std::uint8_t> tracks, std::span<const std::uint8_t> payload, const SceneDecodeContext& context) {
    DocumentCursor c(payload);
    const auto inner_kind = c.read_u8();
    // Kind byte 0 leads to scene_from_payload and 2 to modular_from_payload below. Other values
    // are refused before anything else is read.
    if (!inner_kind || (*inner_kind != 0 && *inner_kind != 2)) return invalid_scene();
    ORRIN_ASSIGN_OR_RETURN(const auto inner_payload, read_sized(c));
    const auto json_length = c.read_u64();
    if (!json_length) return invalid_scene();
    // A length over the fixed limit reports too large even when the input is also too short for
    // it.
    if (*json_length > kMaxEffectsSetupBytes) return too_large();
    if (*json_length > c.remaining()) return invalid_scene();
    const auto json = *c.read_bytes(static_cast<std::size_t>(*json_length));
    // Each binding takes at least 14 bytes.
    const auto count = read_count(c, kMaxEffectControlBindings, 14, ReadCode::Invalid);
    if (!count || *count == 0) return invalid_scene();
    std::vector<EffectControlBinding> bindings;
    bindings.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto bus = decode_effect_bus(c);
        if (!bus) return invalid_scene();
        auto key = decode_effect_parameter_key(c);
        if (!key) return invalid_scene();
        auto value = c.read_f64();
        if (!value) return invalid_scene();
        bindings.push_back({*bus, *key, *value});
    }
    // Framing is settled for the whole input before the JSON and the inner source are parsed.
    if (c.remaining() != 0) return invalid_scene();
    auto setup = effects_setup_from_json(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    if (!setup) return invalid_scene();

    // One arm runs, so tracks is moved once.
    ORRIN_ASSIGN_OR_RETURN(auto inner, *inner_kind == 0
                                           ? scene_from_payload(std::move(tracks), inner_payload, context)
                                           : modular_from_payload(std::move(tracks), inner_payload, context));
    ORRIN_ASSIGN_OR_RETURN(ReplacementSource source,
                           effect_controlled(std::make_shared<const ReplacementSource>(std::move(inner)),
                                             std::move(*setup), std::move(bindings), context.effects));
    // Covers the wrapper's own parts as well, such as the JSON, which the inner checks did not
    // see.
    if (!std::ranges::equal(source.payload(), payload)) return invalid_scene();
    return source;
}

// An effects source stores its own rate; the others take it from their scene, a wrapper from the
// inner one.
std::uint32_t ReplacementSource::sample_rate() const noexcept {
    if (const auto* e = std::get_if<Effects>(&value_)) return e->sample_rate;
    const SavedScene* s = scene();
    return s ? s->sample_rate : 0;
}

// One step is enough, because effect_controlled accepts no wrapped source as inner.
const ReplacementSource& ReplacementSource::track_source() const noexcept {
    if (const auto* w = std::get_if<EffectControlled>(&value_)) return *w->inner;
    return *this;
}

// Empty for an effects source, which names no tracks. The span points into this source, or the
// inner one, and lasts no longer than it.
std::span<const std::uint8_t> ReplacementSource::tracks() const noexcept {
    const Value& v = track_source().value_;
    if (const auto* s = std::get_if<Scene>(&v)) return s->tracks;
    if (const auto* m = std::get_if<Modular>(&v)) return m->tracks;
    return {};
}

// Borrows the stored bytes. The last branch serves modular and effect-controlled sources, which
// keep an encoded payload; a scene gives its document bytes and an effects source its JSON.
std::span<const std::uint8_t> ReplacementSource::payload() const noexcept {
    return std::visit(
        [](const auto& v) -> std::span<const std::uint8_t> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Scene>) {
                return *v.scene.bytes;
            } else if constexpr (std::is_same_v<V, Effects>) {
                return {reinterpret_cast<const std::uint8_t*>(v.json.data()), v.json.size()};
            } else {
                return v.payload;
            }
        },
        value_);
}

// Null for an effects source; for a wrapper, the scene of the inner source.
const SavedScene* ReplacementSource::scene() const noexcept {
    const Value& v = track_source().value_;
    if (const auto* s = std::get_if<Scene>(&v)) return &s->scene;
    if (const auto* m = std::get_if<Modular>(&v)) return &m->scene;
    return nullptr;
}

// Null unless the source, or the one inside a wrapper, is modular.
const std::vector<ModularTrackRecord>* ReplacementSource::modular_records() const noexcept {
    const auto* m = std::get_if<Modular>(&track_source().value_);
    return m ? &m->records : nullptr;
}

}  // namespace orrin::synth
