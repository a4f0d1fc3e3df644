/*
 * Turns live control updates into JSON and back. A "type" tag picks the variant, whose key or id
 * is followed by the value as a raw bit pattern in an unsigned integer, so no decimal rounding
 * touches it. The reader and writer share the name and record tables and rely on their order
 * matching the variant's alternatives. Neither judges the value itself: ControlWire::check does
 * that as a separate step, which a caller has to make.
 */
#include "orrin/service/editor/wire/codec/controls.hpp"

#include <array>
#include <bit>
#include <type_traits>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;
using json::Field;
using json::Record;

// Position is meaning here: the reader casts the matched position to GlobalControl and the writer
// looks the name up by index. "decay" at position 1 becomes GlobalControl value 1, so reordering
// entries changes which control a message moves.
constexpr std::array<std::string_view, synth::kGlobalControlCount> kGlobalNames = {
    "attack",
    "decay",
    "sustain",
    "release",
    "gain",
    "velocity_amount",
    "play_mode",
    "priority",
    "legato",
    "legato_velocity",
    "glide_application",
    "glide_mode",
    "linear_glide_rise",
    "linear_glide_fall",
    "exponential_glide_rise",
    "exponential_glide_fall",
    "transpose",
    "fine",
    "reference_enabled",
    "reference_hz",
};

// The order must match the alternatives of ControlWire::Value, because the writer picks a tag with
// value.index(), and also the cases in read_control_wire and the rows of kControlRecords.
constexpr std::string_view kControlTags[] = {"parameter", "parameter64", "macro", "macro64", "output_effect", "global"};
constexpr Field kKeyBits[] = {{"key"}, {"bits"}};
constexpr Field kIdBits[] = {{"id"}, {"bits"}};
constexpr Record kControlRecords[] = {
    {"struct variant ControlWire::Parameter", kKeyBits},    {"struct variant ControlWire::Parameter64", kKeyBits},
    {"struct variant ControlWire::Macro", kIdBits},         {"struct variant ControlWire::Macro64", kIdBits},
    {"struct variant ControlWire::OutputEffect", kKeyBits}, {"struct variant ControlWire::Global", kIdBits},
};

constexpr std::uint32_t kLargestFinite32 = 0x7F7F'FFFFu;
constexpr std::uint64_t kLargestFinite64 = 0x7FEF'FFFF'FFFF'FFFFull;

// Masking off the sign bit lets one comparison cover both signs. Negative infinity, 0xFF800000,
// becomes 0x7F800000, which is above the limit and fails, as does any NaN; -1.0f, 0xBF800000,
// becomes 0x3F800000 and passes.
bool finite32(std::uint32_t bits) { return (bits & 0x7FFF'FFFFu) <= kLargestFinite32; }
bool finite64(std::uint64_t bits) { return (bits & 0x7FFF'FFFF'FFFF'FFFFull) <= kLargestFinite64; }

// The visitor has one overload per alternative and no generic fallback, so adding an alternative
// to ControlWire::Value stops the build until its rule is written here.
bool admitted(const ControlWire::Value& value) {
    struct Check {
        bool operator()(const ControlWire::Parameter& v) const { return finite32(v.bits); }
        bool operator()(const ControlWire::Macro& v) const { return finite32(v.bits); }
        bool operator()(const ControlWire::Parameter64& v) const { return finite64(v.bits); }
        bool operator()(const ControlWire::Macro64& v) const { return finite64(v.bits); }
        bool operator()(const ControlWire::OutputEffect& v) const { return finite64(v.bits); }
        bool operator()(const ControlWire::Global& v) const {
            // Play mode rebuilds the sound: never a live value.
            return v.id != synth::GlobalControl::PlayMode &&
                   synth::ControlLaw::of(v.id).admits(std::bit_cast<double>(v.bits));
        }
    };
    return std::visit(Check{}, value);
}

// The two overloads let the templates below serve both widths: the type of the bits member selects
// the 32-bit or 64-bit integer reader.
Status<Error> read_bits(const json::Value& v, std::uint32_t& out) { return json::store(out, json::read_u32(v)); }
Status<Error> read_bits(const json::Value& v, std::uint64_t& out) { return json::store(out, json::read_u64(v)); }

template <class T>
Result<ControlWire::Value, Error> read_keyed(const json::Body& body, const Record& record) {
    T out;
    ORRIN_TRY(json::read_fields(body, record, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        // Field numbers are positions in kKeyBits, so 1 is "bits" and 0 is "key".
        if (field == 1) {
            return read_bits(v, out.bits);
        }
        if constexpr (std::is_same_v<decltype(out.key), synth::ParameterKey>) {
            return synth::read_parameter_key(v, out.key);
        } else {
            return synth_host::read_effect_parameter_key(v, out.key);
        }
    }));
    return ControlWire::Value(out);
}

// Serves both macro widths. The id is read as a 32-bit integer in either case and is not
// range-checked here.
template <class T>
Result<ControlWire::Value, Error> read_macro(const json::Body& body, const Record& record) {
    T out;
    ORRIN_TRY(json::read_fields(body, record, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        if (field == 0) {
            return json::store(out.id, json::read_u32(v));
        }
        return read_bits(v, out.bits);
    }));
    return ControlWire::Value(out);
}

}  // namespace

// Hands the update back unchanged or fails with invalid_payload. An infinite or NaN value, a play
// mode change and a global value outside its law all end in that same error.
Result<ControlWire, EditorSessionError> ControlWire::check(ControlWire update) {
    if (!admitted(update.value)) {
        return std::unexpected(EditorSessionError::invalid_payload());
    }
    return update;
}

Result<ControlWire, Error> read_control_wire(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const json::Tagged tagged,
                           json::read_tagged(value, "internally tagged enum ControlWire", kControlTags));
    const Record& record = kControlRecords[tagged.variant];
    // Starts as an error and is overwritten by whichever case runs; the default case takes the
    // last tag, "global".
    Result<ControlWire::Value, Error> read = std::unexpected(Error::data("unreachable"));
    switch (tagged.variant) {
        case 0: read = read_keyed<ControlWire::Parameter>(tagged.body, record); break;
        case 1: read = read_keyed<ControlWire::Parameter64>(tagged.body, record); break;
        case 2: read = read_macro<ControlWire::Macro>(tagged.body, record); break;
        case 3: read = read_macro<ControlWire::Macro64>(tagged.body, record); break;
        case 4: read = read_keyed<ControlWire::OutputEffect>(tagged.body, record); break;
        default: {
            ControlWire::Global global;
            ORRIN_TRY(
                json::read_fields(tagged.body, record, [&](std::size_t field, const json::Value& v) -> Status<Error> {
                    if (field == 1) {
                        return read_bits(v, global.bits);
                    }
                    ORRIN_ASSIGN_OR_RETURN(const std::size_t id, json::read_variant(v, kGlobalNames));
                    global.id = static_cast<synth::GlobalControl>(id);
                    return {};
                }));
            read = ControlWire::Value(global);
            break;
        }
    }
    ORRIN_ASSIGN_OR_RETURN(ControlWire::Value out, std::move(read));
    return ControlWire{out};
}

Status<Error> write_control_wire(json::Writer& w, const ControlWire& update) {
    const auto* parameter = std::get_if<ControlWire::Parameter>(&update.value);
    const auto* parameter64 = std::get_if<ControlWire::Parameter64>(&update.value);
    if (parameter || parameter64) {
        const synth::ParameterKey key = parameter ? parameter->key : parameter64->key;
        // An out-of-bound key is handled before the object is opened, so that the key writer's
        // status reaches the caller. The call inside the visitor below discards that status and
        // depends on this test having passed.
        if (!key.parameter.within_bound()) {
            return synth::write_parameter_key(w, key);
        }
    }
    w.begin_object();
    w.key("type");
    w.string(kControlTags[update.value.index()]);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ControlWire::Parameter> || std::is_same_v<T, ControlWire::Parameter64>) {
                w.key("key");
                (void)synth::write_parameter_key(w, v.key);
            } else if constexpr (std::is_same_v<T, ControlWire::OutputEffect>) {
                w.key("key");
                synth_host::write_effect_parameter_key(w, v.key);
            } else if constexpr (std::is_same_v<T, ControlWire::Global>) {
                w.key("id");
                w.string(kGlobalNames[synth::index_of(v.id)]);
            } else {
                // What remains here is the two macro forms, whose id is a plain number.
                w.key("id");
                w.unsigned_integer(v.id);
            }
            w.key("bits");
            w.unsigned_integer(v.bits);
        },
        update.value);
    w.end_object();
    return {};
}

Result<std::vector<ControlWire>, Error> read_control_updates(const json::Value& value) {
    std::vector<ControlWire> out;
    ORRIN_TRY(json::read_elements(value, [&](const json::Value& element) -> Status<Error> {
        // Tested before the element is read, so exactly kMaxControlUpdates entries are accepted
        // and the next one fails without being parsed. An empty array gives an empty vector.
        if (out.size() == kMaxControlUpdates) {
            return std::unexpected(element.error(std::string(kEntryLimit)));
        }
        ORRIN_ASSIGN_OR_RETURN(ControlWire update, read_control_wire(element));
        out.push_back(update);
        return {};
    }));
    return out;
}

Status<Error> write_control_updates(json::Writer& w, std::span<const ControlWire> updates) {
    w.begin_array();
    for (const ControlWire& update : updates) {
        // A failing update returns at once and leaves the array open, so the writer's output is
        // incomplete after an error.
        ORRIN_TRY(write_control_wire(w, update));
    }
    w.end_array();
    return {};
}

}  // namespace orrin::service::editor
