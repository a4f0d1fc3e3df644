#include "orrin/synth/scene/document/pieces.hpp"

#include <algorithm>
#include <optional>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth {
namespace {

Status<SceneError> written(WriteStatus status) {
    if (status == WriteStatus::Written) return {};
    return fail(status == WriteStatus::Limit ? SceneError::TooLarge : SceneError::InvalidFile);
}

// Compact JSON with every object's members in ascending byte order of keys.
void write_canonical(json::Writer& out, const json::Value& value) {
    if (value.is_object()) {
        std::vector<json::Member> members;
        for (const json::Member& m : value.members()) members.push_back(m);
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
    if (!value) return std::string(absent);
    json::Writer out(json::Layout::Compact);
    write_canonical(out, *value);
    auto text = std::move(out).finish();
    // Parsed numbers are finite and parsed strings valid, so writing them back
    // cannot fail.
    return text ? std::move(*text) : std::string(absent);
}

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

Result<MpeMemberCounts, ReadCode> MpeMemberCounts::decode(DocumentCursor& cursor) noexcept {
    auto pair = cursor.read_bytes(2);
    if (!pair) return fail(ReadCode::Invalid);
    const MpeMemberCounts counts{(*pair)[0], (*pair)[1]};
    if (!counts.valid()) return fail(ReadCode::Invalid);
    return counts;
}

Status<SceneError> encode_scene_note(const ScheduledNote& note, DocumentWriter& writer) {
    for (const WriteStatus s : {writer.put_u64(note.start_frame), writer.put_u64(note.length), writer.put_u8(note.key),
                                writer.put_f32(note.detune_cents), writer.put_f32(note.velocity)}) {
        if (auto w = written(s); !w) return w;
    }
    return {};
}

Result<PianoBankLayer, SceneError> decode_scene_piano_layer(DocumentCursor& cursor, const SceneAssetTable& table) {
    auto index = cursor.read_u32();
    if (!index) return fail(SceneError::InvalidFile);
    auto sample = table.get(*index);
    if (!sample) return fail(sample.error());
    auto keys = cursor.read_bytes(5);
    auto cents = cursor.read_f32();
    auto gain = cursor.read_f32();
    if (!keys || !cents || !gain) return fail(SceneError::InvalidFile);
    return PianoBankLayer{std::move(*sample), *cents,     *gain,      (*keys)[0],
                          (*keys)[1],         (*keys)[2], (*keys)[3], (*keys)[4]};
}

SceneError scene_error_from_bank(const PianoBankError& error) {
    return SceneError::invalid_description(error.message());
}

SceneError scene_error_from_patch(const PatchError& error) {
    if (const SynthesisStorageError* storage = error.storage_error()) {
        return SceneError::policy(OutputRenderError(*storage));
    }
    return SceneError::invalid_description(error.message());
}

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
            if (!type || !type->is_string() || type->string() != "wavetable") continue;
            nodes.push_back("[" + canonical(member(*kind, "bank"), "null") + "," +
                            canonical(member(node, "phase_source_law"), "null") + "]");
        }
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    key += '[';
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        if (n != 0) key += ',';
        key += '[';
        for (std::size_t i = 0; i < nodes[n].size(); ++i) {
            if (i != 0) key += ',';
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
    if (cache.reuse_prepared_sources) {
        auto made = patch_asset_key(text);
        if (!made) return fail(made.error());
        key = std::move(*made);
        const auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                                     [&](const auto& entry) { return entry.first == *key; });
        if (it != cache.entries.end()) earlier = &*it->second;
    }
    // A budget pays for explicitly prepared sources; an earlier program lends
    // its prepared ones.
    auto patch = parse_patch_json(text);
    if (!patch) return fail(scene_error_from_patch(patch.error()));
    auto program = compile::compile_patch(*patch, earlier, budget, stream);
    if (!program) return fail(scene_error_from_patch(program.error()));
    if (key && earlier == nullptr) cache.entries.emplace_back(std::move(*key), *program);
    return std::move(*program);
}

}  // namespace orrin::synth
