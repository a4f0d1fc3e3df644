/*
 * Reads and writes a whole patch document as JSON under one size limit. Text passes through
 * parse_patch_json to read_patch, which fills a Patch field by field and then applies the schema
 * gates to the finished value, since a gate may compare several fields. In the other direction
 * patch_to_json calls write_patch, which emits members by their index in the shared field table.
 * Writing does not run the gates.
 */
#include "orrin/synth/modular/patch/patch_json.hpp"

#include <fmt/format.h>

#include <variant>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/assets_json.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"
#include "orrin/synth/modular/patch/voice_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::assign;
using detail::read_items;

// The position of an entry is its identity: read_patch_field switches on it and write_patch_object
// passes it to the key helper. Inserting an entry in the middle shifts the later ones, so both
// functions must be renumbered with it. Each member that the writer leaves out under a condition
// is marked false here.
constexpr Field kPatchFields[] = {
    {"schema_version"},
    {"control_precision", false},
    {"signal_precision", false},
    {"parameter_precision", false},
    {"target_precision", false},
    {"mapping_precision", false},
    {"name"},
    {"nodes"},
    {"cables"},
    {"modulations", false},
    {"output"},
    {"voice"},
    {"voice_envelope_law", false},
    {"play_mode", false},
    {"macros", false},
    {"quality", false},
    {"wavetables", false},
    {"tuning", false},
    {"tuning_controls", false},
    {"control_memory", false},
    {"spectra", false},
    {"samples", false},
};
constexpr Record kPatch{"struct Patch", kPatchFields};

PatchError size_refusal() {
    // Integer division, so the message gives whole MiB, rounded down.
    return PatchError::invalid(fmt::format("document exceeds {} MiB", kMaxPatchDocumentBytes / (1024 * 1024)));
}

Status<json::Error> read_patch_field(std::size_t field, const Value& v, Patch& p) {
    switch (field) {
        case 0: return assign(json::read_u32(v), p.schema_version);
        case 1: return read_selector(v, p.control_precision);
        case 2: return read_selector(v, p.signal_precision);
        case 3: return read_selector(v, p.parameter_precision);
        case 4: return read_selector(v, p.target_precision);
        case 5: return read_selector(v, p.mapping_precision);
        case 6: return assign(json::read_string(v), p.name);
        case 7: return read_items(v, p.nodes, &read_node_spec);
        case 8: return read_items(v, p.cables, &read_cable);
        case 9: return read_items(v, p.modulations, &read_parameter_modulation);
        case 10: return assign(json::read_u32(v), p.output.value);
        case 11: return read_voice_config(v, p.voice);
        case 12: return read_selector(v, p.voice_envelope_law);
        case 13: return read_play_mode(v, p.play_mode);
        case 14: return read_items(v, p.macros, &read_macro);
        case 15: return read_selector(v, p.quality);
        case 16: return read_items(v, p.wavetables, &read_wavetable);
        case 17: return read_tuning_spec(v, p.tuning);
        case 18: return read_tuning_controls(v, p.tuning_controls);
        case 19: return read_control_memory(v, p.control_memory);
        case 20: return read_items(v, p.spectra, &read_spectrum);
        // Index 21, the last entry of kPatchFields, lands here. A new field needs its own case, or
        // its value would be read as samples.
        default: return read_items(v, p.samples, &read_sample);
    }
}

// Writes the elements of `items` as the member `key`; stops at the first
// refused element.
template <class T, class WriteOne>
Status<json::Error> write_list(json::Writer& w, std::string_view key, const std::vector<T>& items, WriteOne write_one) {
    w.key(key);
    w.begin_array();
    for (const T& item : items) {
        // The element writers come in two forms: those returning void cannot refuse, while the
        // others return a status that must be passed on. A refusal returns before end_array,
        // leaving the array open in the writer.
        if constexpr (std::is_void_v<decltype(write_one(w, item))>) {
            write_one(w, item);
        } else {
            ORRIN_TRY(write_one(w, item));
        }
    }
    w.end_array();
    return {};
}

Status<json::Error> write_patch_object(json::Writer& w, const Patch& p) {
    const detail::Keys key{w, kPatchFields};
    w.begin_object();
    key(0).unsigned_integer(p.schema_version);
    write_member(w, key[1], p.control_precision);
    write_member(w, key[2], p.signal_precision);
    write_member(w, key[3], p.parameter_precision);
    write_member(w, key[4], p.target_precision);
    write_member(w, key[5], p.mapping_precision);
    key(6).string(p.name);
    if (auto ok = write_list(w, key[7], p.nodes, write_node_spec); !ok) return ok;
    write_list(w, key[8], p.cables, write_cable);
    // An empty list is left out, matching the schema 21 gate, which tests for a non-empty list. A
    // patch that passed the gates at version 20 is thus written without this member.
    if (!p.modulations.empty()) {
        if (auto ok = write_list(w, key[9], p.modulations, write_parameter_modulation); !ok) return ok;
    }
    key(10).unsigned_integer(p.output.value);
    write_voice_config(key(11), p.voice);
    write_member(w, key[12], p.voice_envelope_law);
    if (!p.play_mode.is_polyphonic()) write_play_mode(key(13), p.play_mode);
    if (auto ok = write_list(w, key[14], p.macros, write_macro); !ok) return ok;
    write_member(w, key[15], p.quality);
    write_list(w, key[16], p.wavetables, write_wavetable);
    // The two conditions here are the same ones the schema 5 gate uses to detect tuning content,
    // so they should stay in step with it.
    if (!std::holds_alternative<tuning::EqualTemperament>(p.tuning)) write_tuning_spec(key(17), p.tuning);
    if (!p.tuning_controls.is_default()) write_tuning_controls(key(18), p.tuning_controls);
    if (p.control_memory) write_control_memory(key(19), *p.control_memory);
    if (!p.spectra.empty()) write_list(w, key[20], p.spectra, write_spectrum);
    if (!p.samples.empty()) write_list(w, key[21], p.samples, write_sample);
    w.end_object();
    return {};
}

}  // namespace

std::expected<Patch, PatchError> read_patch(const json::Value& value) {
    // Repeats the limit for callers that bring an already parsed value and do not come through
    // parse_patch_json.
    if (value.raw().size() > kMaxPatchDocumentBytes) return std::unexpected(size_refusal());
    Patch patch;
    auto read = json::read_record(value, kPatch,
                                  [&](std::size_t field, const Value& v) { return read_patch_field(field, v, patch); });
    ORRIN_TRY_WITH(read, PatchError::json);
    auto version = check_schema_gates(patch);
    if (!version) return std::unexpected(PatchError::invalid(version.error().message()));
    // The gates judge the version as stored in the document; only afterwards is it replaced by the
    // returned one, which is never below kBasePatchSchema. Raising it earlier would let old
    // documents pass with newer content.
    patch.schema_version = *version;
    return patch;
}

std::expected<void, PatchError> write_patch(json::Writer& writer, const Patch& patch) {
    // The writer may already hold other output, so only the bytes added since this point count
    // against the limit. The test comes after writing, so a refused patch has already been added
    // to the writer.
    const std::size_t start = writer.size();
    ORRIN_TRY_WITH(write_patch_object(writer, patch), PatchError::json);
    if (writer.size() - start > kMaxPatchDocumentBytes) return std::unexpected(size_refusal());
    return {};
}

std::expected<Patch, PatchError> parse_patch_json(std::string_view bytes) {
    // Tested before parsing, so an oversized text costs no parse.
    if (bytes.size() > kMaxPatchDocumentBytes) return std::unexpected(size_refusal());
    ORRIN_ASSIGN_OR_RETURN_WITH(auto document, json::Document::parse(bytes), PatchError::json);
    return read_patch(document.root());
}

std::expected<std::string, PatchError> patch_to_json(const Patch& patch) {
    json::Writer writer(json::Layout::Pretty, kMaxPatchDocumentBytes);
    ORRIN_TRY(write_patch(writer, patch));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto text, std::move(writer).finish(), PatchError::json);
    return text;
}

}  // namespace orrin::synth
