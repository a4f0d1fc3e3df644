/*
 * Supplies the smaller parts of a scene document: notes, piano layers, MPE member counts, error
 * conversion and the loading of modular patches. Notes and layers each have one field list that
 * runs for both reading and writing, which keeps the two directions in step. For patches, a key is
 * built from the asset-related parts of the JSON, and a program compiled earlier under the same
 * key is handed to the compiler so that its prepared sources can be reused.
 */
#include "orrin/synth/scene/document/pieces.hpp"

#include <algorithm>
#include <optional>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/project/document/field_io.hpp"

namespace orrin::synth {
namespace {

// One field list for both directions of a timed note.
template <class IO, class Note>
void note_fields(IO& io, Note& n) {
    // The order and widths here are the file layout, 8 + 8 + 1 + 4 + 4 = 25 bytes a note. The
    // scene reader bounds its note counts with that size, so a change here must reach it as well.
    io.u64(n.start_frame);
    io.u64(n.length);
    io.u8(n.key);
    io.f32(n.detune_cents);
    io.f32(n.velocity);
}

// A piano layer as written: its sample is an index into the asset table.
struct PianoLayerRecord {
    std::uint32_t sample = 0;
    std::uint8_t root_key = 0;
    std::uint8_t key_low = 0;
    std::uint8_t key_high = 0;
    std::uint8_t velocity_low = 0;
    std::uint8_t velocity_high = 0;
    float cents = 0.0f;
    float gain = 0.0f;
};

template <class IO, class Layer>
void piano_layer_fields(IO& io, Layer& l) {
    // This order is the file layout and differs from the member order of PianoBankLayer, where the
    // cents and the gain come before the keys.
    io.u32(l.sample);
    io.u8(l.root_key);
    io.u8(l.key_low);
    io.u8(l.key_high);
    io.u8(l.velocity_low);
    io.u8(l.velocity_high);
    io.f32(l.cents);
    io.f32(l.gain);
}

// Compact JSON with every object's members in ascending byte order of keys.
void write_canonical(json::Writer& out, const json::Value& value) {
    if (value.is_object()) {
        std::vector<json::Member> members;
        for (const json::Member& m : value.members()) members.push_back(m);
        // The sort is stable, so members that share a name keep their order from the source text
        // and the output stays deterministic.
        std::stable_sort(members.begin(), members.end(),
                         [](const json::Member& a, const json::Member& b) { return a.name < b.name; });
        out.begin_object();
        for (const json::Member& m : members) {
            out.key(m.name);
            write_canonical(out, m.value);
        }
        out.end_object();
    } else if (value.is_array()) {
        out.begin_array();
        for (const json::Value& e : value.elements()) write_canonical(out, e);
        out.end_array();
    } else {
        out.value(value);
    }
}

// J(v) of an optional member, with the given text when it is absent.
std::string canonical(const std::optional<json::Value>& value, std::string_view absent) {
    // A missing member and one written out as the default give the same text, so both spellings
    // lead to the same key.
    if (!value) return std::string(absent);
    json::Writer out(json::Layout::Compact);
    write_canonical(out, *value);
    auto text = std::move(out).finish();
    // Parsed numbers are finite and parsed strings valid, so writing them back
    // cannot fail.
    return text ? std::move(*text) : std::string(absent);
}

// A value that is not an object is treated like an object without the member, so callers can chain
// lookups without checking types first.
std::optional<json::Value> member(const json::Value& object, std::string_view name) {
    if (!object.is_object()) return std::nullopt;
    return object.find(name);
}

}  // namespace

bool MpeMemberCounts::valid() const noexcept { return valid_mpe_member_counts(lower, upper); }

WriteStatus MpeMemberCounts::encode(DocumentWriter& writer) const noexcept {
    if (const auto s = writer.put_u8(lower); s != WriteStatus::Written) return s;
    return writer.put_u8(upper);
}

// Reads both bytes at once, lower count first, and accepts them only as a valid combination.
// encode() makes no such check and writes the counts as they are.
Result<MpeMemberCounts, ReadCode> MpeMemberCounts::decode(DocumentCursor& cursor) noexcept {
    auto pair = cursor.read_bytes(2);
    if (!pair) return fail(ReadCode::Invalid);
    const MpeMemberCounts counts{(*pair)[0], (*pair)[1]};
    if (!counts.valid()) return fail(ReadCode::Invalid);
    return counts;
}

Status<SceneError> encode_scene_note(const ScheduledNote& note, DocumentWriter& writer) {
    return scene_written(field_io::write_record(writer, note, [](auto& io, auto& n) { note_fields(io, n); }));
}

Result<ScheduledNote, SceneError> decode_scene_note(DocumentCursor& cursor) {
    auto note = field_io::read_record<ScheduledNote>(cursor, [](auto& io, auto& n) { note_fields(io, n); });
    if (!note) return fail(SceneError::InvalidFile);
    return *note;
}

Status<SceneError> encode_scene_piano_layer(const PianoBankLayer& layer, const SceneAssetTable& table,
                                            DocumentWriter& writer) {
    // The layer's sample must already be in the table; otherwise the lookup error is returned
    // before a byte of the layer is written.
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t index, table.index_of(*layer.sample));
    const PianoLayerRecord record{index,          layer.root_key,     layer.key_low,
                                  layer.key_high, layer.velocity_low, layer.velocity_high,
                                  layer.cents,    layer.gain};
    return scene_written(field_io::write_record(writer, record, [](auto& io, auto& r) { piano_layer_fields(io, r); }));
}

Result<PianoBankLayer, SceneError> decode_scene_piano_layer(DocumentCursor& cursor, const SceneAssetTable& table) {
    const auto record =
        field_io::read_record<PianoLayerRecord>(cursor, [](auto& io, auto& r) { piano_layer_fields(io, r); });
    if (!record) return fail(SceneError::InvalidFile);
    ORRIN_ASSIGN_OR_RETURN(auto sample, table.get(record->sample));
    // The initialiser follows the member order of PianoBankLayer. Several neighbours share a type,
    // so a swapped pair would still compile.
    return PianoBankLayer{std::move(sample), record->cents,    record->gain,         record->root_key,
                          record->key_low,   record->key_high, record->velocity_low, record->velocity_high};
}

SceneError scene_error_from_bank(const PianoBankError& error) {
    return SceneError::invalid_description(error.message());
}

SceneError scene_error_from_patch(const PatchError& error) {
    // A storage failure stays a typed policy error, so callers can tell an exceeded resource rule
    // from a faulty patch; other patch errors keep only their message.
    if (const SynthesisStorageError* storage = error.storage_error()) {
        return SceneError::policy(OutputRenderError(*storage));
    }
    return SceneError::invalid_description(error.message());
}

// Builds a text that is equal for patches with the same asset tables, precisions and wavetable
// node settings, however their JSON is spaced or ordered. An empty object gives
// [[],[],[],null,null,null,null,[]]. Text that isn't JSON fails as an invalid description.
Result<std::string, SceneError> patch_asset_key(std::string_view text) {
    auto document = json::Document::parse(text);
    if (!document) return fail(SceneError::invalid_description(document.error().message()));
    const json::Value root = document->root();
    std::string key = "[";
    for (const char* name : {"wavetables", "spectra", "samples"}) {
        key += canonical(member(root, name), "[]");
        key += ',';
    }
    for (const char* name : {"control_precision", "signal_precision", "parameter_precision", "target_precision"}) {
        key += canonical(member(root, name), "null");
        key += ',';
    }
    std::vector<std::string> nodes;
    if (const auto list = member(root, "nodes"); list && list->is_array()) {
        for (const json::Value& node : list->elements()) {
            const auto kind = member(node, "kind");
            const auto type = kind ? member(*kind, "type") : std::nullopt;
            // Other node types, and nodes whose type is missing or not a string, leave the key
            // unchanged, so patches that differ only in those can share an entry.
            if (!type || !type->is_string() || type->string() != "wavetable") continue;
            nodes.push_back("[" + canonical(member(*kind, "bank"), "null") + "," +
                            canonical(member(node, "phase_source_law"), "null") + "]");
        }
    }
    // Sorting and removing repeats makes the key independent of node order and of how many nodes
    // use the same bank and phase law.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    key += '[';
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        if (n != 0) key += ',';
        key += '[';
        for (std::size_t i = 0; i < nodes[n].size(); ++i) {
            if (i != 0) key += ',';
            // Each node text goes in as a list of byte values, so its opening bracket becomes 91.
            // The cast keeps bytes above 127 from turning into negative numbers where char is
            // signed.
            key += std::to_string(static_cast<unsigned char>(nodes[n][i]));
        }
        key += ']';
    }
    key += "]]";
    return key;
}

Result<compile::CompiledPatchHandle, SceneError> decode_modular_entry(std::string_view text, ModularCompileCache& cache,
                                                                      const dsp::SynthesisBudget* budget,
                                                                      StreamIdentity stream) {
    std::optional<std::string> key;
    const compile::CompiledPatch* earlier = nullptr;
    // Without reuse the key is not built and the cache is neither searched nor filled. With it,
    // the text is parsed once for the key and again for the patch.
    if (cache.reuse_prepared_sources) {
        ORRIN_ASSIGN_OR_RETURN(auto made, patch_asset_key(text));
        key = std::move(made);
        const auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                                     [&](const auto& entry) { return entry.first == *key; });
        if (it != cache.entries.end()) earlier = &*it->second;
    }
    // A budget pays for explicitly prepared sources; an earlier program lends
    // its prepared ones.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto patch, parse_patch_json(text), scene_error_from_patch);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto program, compile::compile_patch(patch, earlier, budget, stream),
                                scene_error_from_patch);
    // Only the first program for a key is stored. A program compiled with the help of an earlier
    // one is returned but not added, so the list keeps one entry per key, and a failed compile
    // leaves no entry.
    if (key && earlier == nullptr) cache.entries.emplace_back(std::move(*key), program);
    return program;
}

}  // namespace orrin::synth
