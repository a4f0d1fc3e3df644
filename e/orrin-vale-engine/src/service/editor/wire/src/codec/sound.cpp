/*
 * Finds the lowest envelope version that a patch or state text needs, and converts sounds to and
 * from a pair of JSON texts for patch and effects. The version path parses the text, gathers
 * precision flags from the patch header and its nodes, and maps the flags to a number; a state
 * also counts its own version. The sound path writes both documents and checks them as UTF-8, or
 * decodes both and joins them into one sound. Failures collapse into an invalid payload error,
 * except that patch decoding errors keep their detail.
 */
#include "orrin/service/editor/wire/codec/sound.hpp"

#include <algorithm>
#include <string_view>

#include "orrin/base/utf8.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;
using json::Field;
using json::Record;

// Precision flags of a patch that raise the envelope version.
struct PatchPrecisionHeader {
    bool binary64_targets = false;
    bool binary64_mapping = false;
    bool fm = false;
    bool oscillator = false;
    bool function = false;
    bool filter = false;
};

// Position 1 must stay binary64 in both tables, because read_binary64 tests the index and not the
// name.
constexpr std::string_view kPatchPrecisions[] = {"legacy_f32", "binary64"};
constexpr std::string_view kNodePrecisions[] = {"original", "binary64"};

// Positions are the field numbers read_header tests: 0 and 1 are the precisions, and what is left
// is the node list.
constexpr Field kHeaderFields[] = {{"target_precision", false}, {"mapping_precision", false}, {"nodes", false}};
constexpr Record kHeaderRecord{"struct PatchPrecisionHeader", kHeaderFields, true};
// The order has to match the flags array in read_node_precision, which is indexed by field number.
constexpr Field kNodeFields[] = {
    {"oscillator_precision", false}, {"filter_numerics", false}, {"function_numerics", false}, {"fm_numerics", false}};
constexpr Record kNodeRecord{"struct NodePrecision", kNodeFields, true};
constexpr Field kStateFields[] = {{"version"}, {"patch"}};
constexpr Record kStateRecord{"struct StateVersionHeader", kStateFields, true};

// Only ever raises the flag: with one node at binary64 and a later one at original, out stays
// true.
Status<Error> read_binary64(const json::Value& v, std::span<const std::string_view> names, bool& out) {
    ORRIN_ASSIGN_OR_RETURN(const std::size_t index, json::read_variant(v, names));
    out = out || index == 1;
    return {};
}

Status<Error> read_node_precision(const json::Value& value, PatchPrecisionHeader& out) {
    return json::read_record(value, kNodeRecord, [&](std::size_t field, const json::Value& v) {
        bool* const flags[] = {&out.oscillator, &out.filter, &out.function, &out.fm};
        return read_binary64(v, kNodePrecisions, *flags[field]);
    });
}

Status<Error> read_header(const json::Value& value, PatchPrecisionHeader& out) {
    return json::read_record(value, kHeaderRecord, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        if (field == 0) return read_binary64(v, kPatchPrecisions, out.binary64_targets);
        if (field == 1) return read_binary64(v, kPatchPrecisions, out.binary64_mapping);
        return json::read_elements(v, [&](const json::Value& node) { return read_node_precision(node, out); });
    });
}

// Tests run from the highest version down, so the most demanding flag wins: fm with filter gives
// 8, not 3. With no flag set the answer is 1.
std::uint8_t version_of(const PatchPrecisionHeader& h) {
    if (h.fm) return 8;
    if (h.oscillator) return 7;
    if (h.binary64_mapping) return 5;
    if (h.function) return 4;
    if (h.filter) return 3;
    if (h.binary64_targets) return 2;
    return 1;
}

Result<std::uint8_t, Error> patch_version(const json::Value& patch) {
    PatchPrecisionHeader header;
    ORRIN_TRY(read_header(patch, header));
    return version_of(header);
}

}  // namespace

Result<std::uint8_t, EditorSessionError> patch_required_version(std::string_view patch) {
    auto document = json::Document::parse(patch);
    if (!document) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    auto version = patch_version(document->root());
    if (!version) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    return *version;
}

Result<std::uint8_t, EditorSessionError> SoundWire::required_version() const { return patch_required_version(patch); }

Result<std::uint8_t, EditorSessionError> state_required_version(std::string_view state) {
    auto document = json::Document::parse(state);
    if (!document) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    std::uint32_t state_version = 0;
    // Starts at the lowest version, so it cannot raise the maximum taken below.
    std::uint8_t patch = 1;
    const auto read = json::read_record(document->root(), kStateRecord,
                                        [&](std::size_t field, const json::Value& v) -> Status<Error> {
                                            if (field == 0) return json::store(state_version, json::read_u32(v));
                                            return json::store(patch, patch_version(v));
                                        });
    if (!read) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    // State 9 maps to 2 and 10 or above to 5, then the patch may raise it: state 9 with an fm
    // patch gives max(2, 8) = 8, and state 12 with a plain patch gives 5.
    const std::uint8_t from_state = state_version >= 10 ? 5 : state_version == 9 ? 2 : 1;
    return std::max(from_state, patch);
}

namespace {

// Drops the detail of whatever error it receives, so writer, effects and digest failures look the
// same to the caller.
EditorSessionError refuse_sound(const auto&) { return EditorSessionError::invalid_payload(); }

// Keeps the patch error inside an authoring error, unlike refuse_sound.
EditorSessionError patch_authoring(synth::PatchError error) {
    return EditorSessionError::authoring(sound_design::AuthoringError::patch(std::move(error)));
}

}  // namespace

Result<std::string, EditorSessionError> sound_patch_text(const synth::Patch& patch, std::size_t max_bytes) {
    json::Writer writer(json::Layout::Pretty, max_bytes);
    ORRIN_TRY_WITH(synth::write_patch(writer, patch), refuse_sound);
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(writer).finish(), refuse_sound);
    return text;
}

Result<SoundWire, EditorSessionError> SoundWire::from_sound(const sound_design::SoundDocument& sound) {
    ORRIN_ASSIGN_OR_RETURN(std::string patch, sound_patch_text(sound.patch()->document));
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string effects, fx::effect_document_to_json(*sound.effects()), refuse_sound);
    // Both texts are checked before a SoundWire exists, so from_sound never returns one with
    // malformed UTF-8.
    if (!valid_utf8(patch) || !valid_utf8(effects)) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    return SoundWire{std::move(patch), std::move(effects)};
}

Result<sound_design::SoundDocument, EditorSessionError> SoundWire::into_sound(
    const std::optional<sound_design::AllocationHistoryHandle>& history) const {
    // The patch is decoded before the effects, so when both are bad the caller gets the patch
    // error. The compiled patch and the effects are then moved into the sound.
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::CompiledPatchHandle compiled,
                                sound_design::decode_embedded_patch(patch, history), patch_authoring);
    ORRIN_ASSIGN_OR_RETURN_WITH(fx::EffectDocument document, fx::effect_document_from_json(effects), refuse_sound);
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::SoundDocument sound,
                                sound_design::document_digest(std::move(compiled), std::move(document)), refuse_sound);
    return sound;
}

}  // namespace orrin::service::editor
