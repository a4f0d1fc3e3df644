/*
 * Writes performance projects to bytes and reads them back under strict checks. The layout is
 * magic, u32 version, the scene with its digest, the sized take, from version 2 on a section of
 * replacement definitions and entries, and last a SHA-256 seal over what precedes it. encode
 * derives the version from the sources in use and stores equal sources once. decode checks the
 * seal first, then parses into StoredDefinition and StoredEntry, and rebuilds the sources once the
 * structure holds. Reader and writer have to change together, because decode refuses content that
 * encode would have numbered or versioned differently.
 */
#include <algorithm>
#include <map>

#include "orrin/synth/effect/setup_json.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/take/take_file.hpp"

namespace orrin::synth {
namespace {

using Kind = SourceProgramKind;

constexpr std::size_t kDigestBytes = 32;
// The offset just past the u32 version that follows the magic.
constexpr std::size_t kVersionEnd = kProjectMagic.size() + 4;
constexpr std::uint32_t kMaxDefinitions = 1'000'000;
constexpr std::uint32_t kMaxEntries = 1'000'000;
// Four bytes of track count, four for one track, 32 of digest and 8 of payload length make 48.
// decode divides the bytes left by this, so the count is bounded by the input before memory is
// reserved for it.
constexpr std::size_t kMinDefinitionBytes = 48;
// Two u64 and one u32, 8 + 8 + 4. It bounds the entry count in the same way: 50 bytes left allow
// at most two entries.
constexpr std::size_t kEntryBytes = 20;

std::unexpected<PerformanceProjectError> invalid() {
    return std::unexpected(PerformanceProjectError(PerformanceProjectError::InvalidFile));
}
std::unexpected<PerformanceProjectError> take_gap() {
    return std::unexpected(PerformanceProjectError::recording(RecordingError::IncompleteTake));
}

// Writing never fails for a value; only the cap or memory stops it.
Status<PerformanceProjectError> written(std::initializer_list<WriteStatus> statuses) {
    // Braced lists are evaluated left to right, so a caller's puts reach the writer in the order
    // listed. They have all run before the first status is looked at here.
    for (const WriteStatus status : statuses) {
        if (status != WriteStatus::Written) return std::unexpected(PerformanceProjectError::TooLarge);
    }
    return {};
}

// A u64 length and that many bytes, inside what is left.
Result<std::span<const std::uint8_t>, PerformanceProjectError> read_sized(DocumentCursor& cursor) {
    if (cursor.remaining() < 8) return invalid();
    const std::uint64_t length = *cursor.read_u64();
    // Compared as 64 bits before the cast to size_t. The result is a view into the input, not a
    // copy.
    if (length > cursor.remaining()) return invalid();
    return *cursor.read_bytes(static_cast<std::size_t>(length));
}

// [SHA-256][u64 length][payload], the digest checked; `digest` is left on the stored one.
Result<std::span<const std::uint8_t>, PerformanceProjectError> read_digested(DocumentCursor& cursor,
                                                                             std::span<const std::uint8_t>& digest) {
    if (cursor.remaining() < kDigestBytes + 8) return invalid();
    digest = *cursor.read_bytes(kDigestBytes);
    ORRIN_ASSIGN_OR_RETURN(const auto payload, read_sized(cursor));
    const Digest actual = sha256(payload);
    if (!std::equal(actual.begin(), actual.end(), digest.begin())) return invalid();
    return payload;
}

Result<std::span<const std::uint8_t>, PerformanceProjectError> read_digested(DocumentCursor& cursor) {
    std::span<const std::uint8_t> digest;
    return read_digested(cursor, digest);
}

// Mirrors read_digested: digest, length, payload. An empty payload still takes 40 bytes.
Status<PerformanceProjectError> put_digested(DocumentWriter& w, std::span<const std::uint8_t> payload) {
    return written({w.put_bytes(sha256(payload)), w.put_u64(payload.size()), w.put_bytes(payload)});
}

// Looks for one ModularUpdate alternative by its variant index. A source without modular records
// gives false.
bool holds_update(const ReplacementSource& source, std::size_t alternative) {
    const auto* records = source.modular_records();
    if (records == nullptr) return false;
    return std::any_of(records->begin(), records->end(), [&](const ModularTrackRecord& r) {
        return std::any_of(r.updates.begin(), r.updates.end(),
                           [&](const ModularUpdate& u) { return u.index() == alternative; });
    });
}

constexpr std::size_t kParameter64 = 1;
constexpr std::size_t kMacro64 = 3;
// The indices above are bare numbers, so these asserts stop the build if the variant is reordered;
// otherwise a wrong version could be chosen.
static_assert(std::is_same_v<std::variant_alternative_t<kParameter64, ModularUpdate>, modular_update::Parameter64>);
static_assert(std::is_same_v<std::variant_alternative_t<kMacro64, ModularUpdate>, modular_update::Macro64>);

// Which version-defining features a set of sources uses.
struct Features {
    bool effects = false;
    bool modular = false;
    bool controlled = false;
    bool parameter64 = false;
    bool macro64 = false;

    // Flags are only ever raised, so the order in which sources are added does not matter.
    void add(const ReplacementSource& s) {
        effects = effects || s.kind() == Kind::EffectsSource;
        controlled = controlled || s.kind() == Kind::EffectControlledSource;
        modular = modular || s.track_source().kind() == Kind::ModularSource;
        parameter64 = parameter64 || holds_update(s, kParameter64);
        macro64 = macro64 || holds_update(s, kMacro64);
    }
    // Tested from the highest version down, because a version also admits what the lower ones do:
    // effects and modular sources together give 4, and a Macro64 update gives 7 whatever else is
    // used.
    std::uint32_t version() const {
        if (macro64) return 7;
        if (parameter64) return 6;
        if (controlled) return 5;
        if (modular) return 4;
        if (effects) return 3;
        return 2;
    }
};

// What makes two entries share a definition.
struct DefinitionKey {
    Kind kind = Kind::SceneSource;
    std::uint32_t sample_rate = 0;
    // Stands for the payload bytes, which keeps the map's keys small; put_section compares the
    // bytes themselves when a key matches.
    Digest payload{};
    std::vector<std::uint8_t> tracks;
    friend auto operator<=>(const DefinitionKey&, const DefinitionKey&) = default;
};

DefinitionKey key_of(const ReplacementSource& source) {
    const auto tracks = source.tracks();
    return {source.kind(), source.sample_rate(), sha256(source.payload()), {tracks.begin(), tracks.end()}};
}

Status<PerformanceProjectError> put_definition(DocumentWriter& w, const ReplacementSource& source,
                                               std::uint32_t version) {
    // Version 2 has no kind byte: it is chosen when no source needs a newer feature, and
    // read_definition then assumes SceneSource.
    if (version >= 3) ORRIN_TRY(written({w.put_u8(static_cast<std::uint8_t>(source.kind()))}));
    // Effects sources store a rate where the others store their tracks; read_definition branches
    // the same way.
    if (source.kind() == Kind::EffectsSource) {
        ORRIN_TRY(written({w.put_u32(source.sample_rate())}));
    } else {
        const auto tracks = source.tracks();
        ORRIN_TRY(written({w.put_u32(static_cast<std::uint32_t>(tracks.size()))}));
        for (const std::uint8_t t : tracks) ORRIN_TRY(written({w.put_u32(t)}));
    }
    return put_digested(w, source.payload());
}

Status<PerformanceProjectError> put_section(DocumentWriter& w, const ReplacementBinding& binding,
                                            std::uint32_t version) {
    std::map<DefinitionKey, std::uint32_t> index_of;
    // Borrowed from the binding's entries, which outlive this call.
    std::vector<const ReplacementSource*> definitions;
    std::vector<std::uint32_t> entry_definitions;
    entry_definitions.reserve(binding.entries.size());
    for (const ReplacementEntry& entry : binding.entries) {
        DefinitionKey key = key_of(*entry.program);
        // A new key takes the next number, so definitions are numbered by first use: entries using
        // A, B, A store A and B once and refer to 0, 1, 0. read_entries insists on this numbering.
        const auto [at, added] = index_of.try_emplace(std::move(key), static_cast<std::uint32_t>(definitions.size()));
        if (added) {
            definitions.push_back(entry.program.get());
        } else if (!std::ranges::equal(definitions[at->second]->payload(), entry.program->payload())) {
            // The digests agree but the bytes differ, and sharing one definition would store the
            // wrong payload for this entry.
            return invalid();
        }
        entry_definitions.push_back(at->second);
    }
    ORRIN_TRY(written({w.put_u32(static_cast<std::uint32_t>(definitions.size()))}));
    for (const ReplacementSource* d : definitions) ORRIN_TRY(put_definition(w, *d, version));
    ORRIN_TRY(written({w.put_u32(static_cast<std::uint32_t>(binding.entries.size()))}));
    for (std::size_t i = 0; i < binding.entries.size(); ++i) {
        const ReplacementEntry& e = binding.entries[i];
        ORRIN_TRY(written({w.put_u64(e.frame), w.put_u64(e.command_index), w.put_u32(entry_definitions[i])}));
    }
    return {};
}

// A definition as stored, before its source is rebuilt.
struct StoredDefinition {
    // The payload and digest spans point into the bytes given to decode, so a StoredDefinition
    // must not outlive them. sample_rate stays 0 unless the kind is EffectsSource, and tracks
    // stays empty for that kind.
    Kind kind = Kind::SceneSource;
    std::vector<std::uint8_t> tracks;
    std::uint32_t sample_rate = 0;
    std::span<const std::uint8_t> payload;
    // The payload's checked SHA-256, as stored.
    std::span<const std::uint8_t> digest;
};

struct StoredEntry {
    std::uint64_t frame = 0;
    std::uint64_t command_index = 0;
    std::uint32_t definition = 0;
};

Result<StoredDefinition, PerformanceProjectError> read_definition(DocumentCursor& c, std::uint32_t version) {
    StoredDefinition d;
    if (version >= 3) {
        const auto kind = c.read_u8();
        if (!kind || *kind > 3) return invalid();
        d.kind = static_cast<Kind>(*kind);
        // A kind newer than the stated version is refused: modular needs 4 and effect-controlled
        // needs 5. Effects cannot appear before 3, because the kind byte itself is read from 3 on.
        if ((d.kind == Kind::ModularSource && version < 4) || (d.kind == Kind::EffectControlledSource && version < 5)) {
            return invalid();
        }
    }
    if (d.kind == Kind::EffectsSource) {
        const auto rate = c.read_u32();
        if (!rate || *rate < kMinSceneRate || *rate > kMaxSceneRate) return invalid();
        d.sample_rate = *rate;
        ORRIN_ASSIGN_OR_RETURN(d.payload, read_digested(c, d.digest));
        // The digest has matched by now, so an oversized setup is reported as TooLarge rather than
        // as damage.
        if (d.payload.size() > kMaxEffectsSetupBytes) return std::unexpected(PerformanceProjectError::TooLarge);
        return d;
    }
    const auto count = c.read_u32();
    if (!count || *count < 1 || *count > kMaxSourceTracks) return invalid();
    std::array<bool, 256> seen{};
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto track = c.read_u32();
        // Tracks have to be distinct, and below 256 both to index seen and to survive the
        // narrowing below. Their order is kept and counts in comparisons: 2, 1 and 1, 2 are
        // different definitions.
        if (!track || *track >= 256 || seen[*track]) return invalid();
        seen[*track] = true;
        d.tracks.push_back(static_cast<std::uint8_t>(*track));
    }
    ORRIN_ASSIGN_OR_RETURN(d.payload, read_digested(c, d.digest));
    return d;
}

// The entries in order, inside the take, numbering definitions by first use.
Result<std::vector<StoredEntry>, PerformanceProjectError> read_entries(DocumentCursor& c, const Take& take,
                                                                       std::size_t definitions) {
    if (c.remaining() < 4) return invalid();
    const std::uint32_t count = *c.read_u32();
    // The division guarantees 20 bytes for each entry, so the unchecked reads in the loop cannot
    // run out of input.
    if (count < 1 || count > kMaxEntries || count > c.remaining() / kEntryBytes) return invalid();
    const auto commands = take.commands();
    std::vector<StoredEntry> entries;
    entries.reserve(count);
    std::uint32_t next_unused = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Braces fix the read order: frame, command index, definition.
        const StoredEntry e{*c.read_u64(), *c.read_u64(), *c.read_u32()};
        if (!entries.empty() && (e.frame < entries.back().frame || e.command_index < entries.back().command_index)) {
            return invalid();
        }
        // Definitions must come in order of first use. The sequence 0, 1, 0, 2 passes; 0, 2 fails
        // because next_unused is 1 when 2 arrives.
        if (e.definition >= definitions || e.definition > next_unused) return invalid();
        if (e.definition == next_unused) ++next_unused;
        // command_index may equal the number of commands, which places the entry after the last
        // one.
        if (e.command_index > commands.size() || e.frame > take.metadata().end_frame) return invalid();
        const auto at = static_cast<std::size_t>(e.command_index);
        // The frame has to lie between the neighbouring commands: with commands at frames 100 and
        // 200, an entry at index 1 may have a frame from 100 to 200, both ends included.
        if ((at > 0 && e.frame < commands[at - 1].frame) || (at < commands.size() && e.frame > commands[at].frame)) {
            return invalid();
        }
        entries.push_back(e);
    }
    // A definition that no entry uses is refused as well.
    if (next_unused != definitions) return invalid();
    return entries;
}

bool same_definition(const StoredDefinition& a, const StoredDefinition& b) {
    return a.kind == b.kind && a.tracks == b.tracks && a.sample_rate == b.sample_rate &&
           std::ranges::equal(a.payload, b.payload);
}

// Whether two definitions are the same. Sorted by kind, rate, tracks and payload
// digest, equal definitions sit side by side: one sort and one pass, where
// comparing every pair took hours for the million definitions a file may hold.
// The sort runs over compact keys (the digest's first bytes and a hash of the
// rest) and looks at the definitions only on ties; payloads are compared byte
// for byte within a run of equal definitions.
bool holds_duplicate(const std::vector<StoredDefinition>& stored) {
    struct Key {
        std::uint64_t digest = 0;
        std::uint64_t rest = 0;
        std::uint32_t index = 0;
    };
    // Settles ties between compact keys, including hash collisions in rest, so two keys are
    // equivalent only when kind, rate, tracks and the whole digest agree.
    const auto full_before = [&](std::uint32_t i, std::uint32_t j) {
        const StoredDefinition& a = stored[i];
        const StoredDefinition& b = stored[j];
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.sample_rate != b.sample_rate) return a.sample_rate < b.sample_rate;
        if (a.tracks != b.tracks) return a.tracks < b.tracks;
        return std::ranges::lexicographical_compare(a.digest, b.digest);
    };
    const auto before = [&](const Key& a, const Key& b) {
        if (a.digest != b.digest) return a.digest < b.digest;
        if (a.rest != b.rest) return a.rest < b.rest;
        return full_before(a.index, b.index);
    };
    std::vector<Key> keys(stored.size());
    for (std::uint32_t i = 0; i < stored.size(); ++i) {
        const StoredDefinition& d = stored[i];
        Key& k = keys[i];
        // The first byte ends up highest, so comparing the integers gives the same order as
        // comparing the first eight bytes.
        for (std::size_t b = 0; b < 8; ++b) k.digest = k.digest << 8 | d.digest[b];
        // FNV-1a over the kind, the rate and the tracks.
        std::uint64_t h = 0xcbf29ce484222325u;
        const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3u; };
        mix(static_cast<std::uint64_t>(d.kind));
        mix(d.sample_rate);
        for (const std::uint8_t t : d.tracks) mix(t);
        k.rest = h;
        k.index = i;
    }
    std::ranges::sort(keys, before);
    for (std::size_t start = 0; start < keys.size();) {
        // The keys are sorted, so keys[end] is never before keys[start], and !before means the two
        // are equivalent. Sorted keys A, A, B give the runs 0 to 2 and 2 to 3, and a run of one
        // makes no comparison.
        std::size_t end = start + 1;
        while (end < keys.size() && !before(keys[start], keys[end])) ++end;
        // Digests agree inside a run, so the first pair usually settles it; the search goes on
        // only where payloads differ despite equal digests.
        for (std::size_t i = start + 1; i < end; ++i) {
            for (std::size_t j = start; j < i; ++j) {
                if (same_definition(stored[keys[i].index], stored[keys[j].index])) return true;
            }
        }
        start = end;
    }
    return false;
}

Result<ReplacementSource, PerformanceProjectError> rebuild(const StoredDefinition& d,
                                                           const SceneDecodeContext& context) {
    // Starts as an error, which a kind without a case in the switch would keep.
    Result<ReplacementSource, SceneError> source = std::unexpected(SceneError(SceneError::InvalidFile));
    switch (d.kind) {
        case Kind::SceneSource: source = ReplacementSource::scene_from_payload(d.tracks, d.payload, context); break;
        case Kind::ModularSource: source = ReplacementSource::modular_from_payload(d.tracks, d.payload, context); break;
        case Kind::EffectControlledSource:
            source = ReplacementSource::effect_controlled_from_payload(d.tracks, d.payload, context);
            break;
        case Kind::EffectsSource: {
            // Unparsable or non-canonical text is damage; a setup that cannot be rebuilt is the scene's refusal.
            auto setup = effects_setup_from_json(
                std::string_view(reinterpret_cast<const char*>(d.payload.data()), d.payload.size()));
            if (!setup) return invalid();
            source = ReplacementSource::effects(std::move(*setup), d.sample_rate, context.effects);
            // The rebuilt setup must give back the stored bytes, so one setup has one accepted
            // form and comparing bytes is enough to find equal definitions. A source that failed
            // to build skips this test and is reported as a scene error below.
            if (source && !std::ranges::equal(source->payload(), d.payload)) return invalid();
            break;
        }
    }
    ORRIN_TRY_WITH(source, PerformanceProjectError::scene);
    return std::move(*source);
}

}  // namespace

// Both directions use this: encode writes the result, and decode compares it with the version it
// read. A binding gives at least 2, even with no entries.
std::uint32_t PerformanceProject::version_for(const ReplacementBinding* replacements) {
    if (replacements == nullptr) return 1;
    Features features;
    for (const ReplacementEntry& e : replacements->entries) features.add(*e.program);
    return features.version();
}

Result<std::vector<std::uint8_t>, PerformanceProjectError> PerformanceProject::encode() const {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto take_bytes, performance_file::encode(*take_), PerformanceProjectError::recording);
    const std::vector<std::uint8_t>& scene_bytes = *scene_.bytes;
    const ReplacementBinding* binding = replacements();
    const std::uint32_t version = version_for(binding);

    DocumentWriter writer;
    ORRIN_TRY(written({writer.put_bytes(kProjectMagic), writer.put_u32(version)}));
    ORRIN_TRY(put_digested(writer, scene_bytes));
    // No digest is written beside the take, unlike the scene; the seal covers it.
    ORRIN_TRY(written({writer.put_u64(take_bytes.size()), writer.put_bytes(take_bytes)}));
    if (binding != nullptr) ORRIN_TRY(put_section(writer, *binding, version));
    // Has to come after the section and before the seal is appended, since it hashes what the
    // writer holds at this point.
    const Digest seal = sha256_buffer(writer);
    ORRIN_TRY(written({writer.put_bytes(seal)}));
    return writer.take();
}

Result<PerformanceProject, PerformanceProjectError> PerformanceProject::decode(std::span<const std::uint8_t> bytes,
                                                                               const SceneDecodeContext& context) {
    if (bytes.size() > kMaxProjectBytes) return std::unexpected(PerformanceProjectError::TooLarge);
    // The seal comes first: nothing under it is looked at until it holds.
    if (bytes.size() < kDigestBytes) return invalid();
    const auto body = bytes.first(bytes.size() - kDigestBytes);
    const auto seal = bytes.last(kDigestBytes);
    const Digest digest = sha256(body);
    if (!std::equal(digest.begin(), digest.end(), seal.begin())) return invalid();
    // The order of these tests matters: the first ensures that body is at least as long as the
    // magic before the two are compared, and the last ensures the four version bytes that are read
    // below.
    if (bytes.size() < kDigestBytes + kProjectMagic.size() ||
        !std::equal(kProjectMagic.begin(), kProjectMagic.end(), body.begin()) ||
        bytes.size() < kDigestBytes + kVersionEnd) {
        return invalid();
    }

    DocumentCursor cursor(body.subspan(kProjectMagic.size()));
    const std::uint32_t version = *cursor.read_u32();
    if (version < 1 || version > 7) return std::unexpected(PerformanceProjectError::UnsupportedVersion);

    ORRIN_ASSIGN_OR_RETURN(const auto scene_bytes, read_digested(cursor));
    ORRIN_ASSIGN_OR_RETURN(const auto take_bytes, read_sized(cursor));
    auto take = performance_file::decode(take_bytes);
    ORRIN_TRY_WITH(take, PerformanceProjectError::recording);

    const bool has_section = version >= 2;
    std::vector<StoredDefinition> stored;
    std::vector<StoredEntry> entries;
    if (!has_section) {
        // Without a section the take has to be closed and free of gaps; with one, its gap flags
        // must be exactly kReplacementGapFlag, which is tested after the entries are read.
        if (!take->metadata().closed || take->metadata().gap_flags != 0) return take_gap();
    } else {
        if (cursor.remaining() < 4) return invalid();
        const std::uint32_t count = *cursor.read_u32();
        if (count < 1 || count > kMaxDefinitions || count > cursor.remaining() / kMinDefinitionBytes) return invalid();
        stored.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ORRIN_ASSIGN_OR_RETURN(StoredDefinition d, read_definition(cursor, version));
            stored.push_back(std::move(d));
        }
        const auto has = [&](Kind kind) {
            return std::any_of(stored.begin(), stored.end(), [&](const StoredDefinition& d) { return d.kind == kind; });
        };
        // An early refusal based on the stored kinds alone. Versions 6 and 7 depend on updates
        // inside the payloads, so they are left to the version_for comparison on the rebuilt
        // sources.
        if ((version == 3 && !has(Kind::EffectsSource)) || (version == 4 && !has(Kind::ModularSource)) ||
            (version == 5 && !has(Kind::EffectControlledSource))) {
            return invalid();
        }
        ORRIN_ASSIGN_OR_RETURN(entries, read_entries(cursor, *take, stored.size()));
        if (take->metadata().gap_flags != kReplacementGapFlag) return take_gap();
    }
    // Bytes left over between the last field and the seal are refused.
    if (cursor.remaining() != 0) return invalid();
    ORRIN_TRY(check_project_take(*take, has_section));

    // Equal definitions are written once.
    if (holds_duplicate(stored)) return invalid();
    std::vector<ReplacementSourceHandle> sources(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Effects sources are rebuilt before the scene is decoded and the others after it, so when
        // several parts are broken this order decides which error is returned.
        if (stored[i].kind != Kind::EffectsSource) continue;
        ORRIN_ASSIGN_OR_RETURN(ReplacementSource source, rebuild(stored[i], context));
        sources[i] = std::make_shared<const ReplacementSource>(std::move(source));
    }

    ORRIN_ASSIGN_OR_RETURN_WITH(auto scene, SceneDocument::decode(scene_bytes, context),
                                PerformanceProjectError::scene);

    std::optional<ReplacementBinding> binding;
    if (has_section) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (sources[i]) continue;
            ORRIN_ASSIGN_OR_RETURN(ReplacementSource source, rebuild(stored[i], context));
            sources[i] = std::make_shared<const ReplacementSource>(std::move(source));
        }
        // The file does not repeat the recording's identity; a stamped take carries it.
        const auto& stamp = take->replacement_stamp();
        // Without a stamp, recording is 0 and count is the number of entries read.
        binding = ReplacementBinding{true, stamp ? stamp->recording : 0, stamp ? stamp->count : entries.size(), {}};
        binding->entries.reserve(entries.size());
        std::vector<ReplacementPosition> positions;
        positions.reserve(entries.size());
        for (const StoredEntry& e : entries) {
            // Entries that name the same definition share one source object.
            binding->entries.push_back({sources[e.definition], e.frame, e.command_index});
            positions.push_back({e.frame, e.command_index});
        }
        ORRIN_TRY_WITH(check_replacement_positions(positions), PerformanceProjectError::recording);
        // The version is the lowest the content needs, and only that.
        if (version_for(&*binding) != version) return invalid();
    }
    // For a version 1 file binding is still empty here, so the project is created without
    // replacements.
    return create(std::move(scene), std::move(*take), std::move(binding), context.effects);
}

}  // namespace orrin::synth
