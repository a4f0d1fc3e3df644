/*
 * Stores source intents as a JSON array and reads them back. Writing and reading share the same
 * name tables, and both leave ranges, duplicates and the fit with the synthesis family to
 * validate_source_intents. Reading goes from the bounded list to each source and from there to its
 * bounded list of controls, and the first error ends it. The text functions at the end wrap the
 * writer and reader for callers that hold strings.
 */
#include "orrin/sound_design/generation/source_intent/record.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "orrin/json/mapping.hpp"

namespace orrin::sound_design {

namespace {

// Position equals the numeric SourceSlot, for writing through name() and for the cast in
// read_source, so a reordering would change the meaning of stored data.
constexpr std::array<std::string_view, 3> kSlotNames = {"primary", "secondary", "tertiary"};
// The same holds here for ClassicWaveform: "pulse" is entry 2 and is cast straight to the enum.
constexpr std::array<std::string_view, 4> kWaveformNames = {"sine", "saw", "pulse", "triangle"};

constexpr json::Field kSourceFields[] = {{"slot", true}, {"waveform", false}, {"controls", false}};
constexpr json::Record kSourceRecord{"an intent object", kSourceFields};
constexpr json::Field kControlFields[] = {{"parameter", true}, {"value", true}};
constexpr json::Record kControlRecord{"an intent object", kControlFields};

// A list of at most `bound` elements, each handed to `read`.
Status<json::Error> read_bounded(const json::Value& value, std::size_t bound,
                                 FunctionRef<Status<json::Error>(const json::Value&)> read) {
    if (!value.is_array()) {
        return fail(json::invalid_type(value, fmt::format("a list of at most {} intent objects", bound)));
    }
    // The size is checked before any element is read, so an oversized list is refused as a whole.
    if (value.size() > bound) return fail(value.error("intent list exceeds its bound"));
    return json::read_elements(value, read);
}

Result<SourceControl, json::Error> read_control(const json::Value& value) {
    SourceControl out;
    ORRIN_TRY(json::read_record(value, kControlRecord, [&](std::size_t field, const json::Value& v) {
        if (field == 0) return json::store(out.parameter, read_parameter_name(v));
        // Null is the written form of a number that is not finite. It becomes NaN here and does
        // not fail the read, but validate_source_intents later refuses it.
        if (v.is_null()) {
            out.value = std::numeric_limits<float>::quiet_NaN();
            return Status<json::Error>{};
        }
        return json::store(out.value, json::read_f32(v));
    }));
    return out;
}

// Checks shape alone. Repeated controls, or a source with nothing but a slot, are read without
// complaint.
Result<SourceIntent, json::Error> read_source(const json::Value& value) {
    SourceIntent out;
    ORRIN_TRY(
        json::read_record(value, kSourceRecord, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
            if (field == 0) {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t slot, json::read_variant(v, kSlotNames));
                out.slot = static_cast<SourceSlot>(slot);
                return {};
            }
            if (field == 1) {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t waveform, json::read_variant(v, kWaveformNames));
                out.waveform = static_cast<ClassicWaveform>(waveform);
                return {};
            }
            // A missing controls field and an empty list both leave out.controls empty, which is
            // why the writer can drop the key.
            return read_bounded(v, kMaxSourceControls, [&](const json::Value& element) -> Status<json::Error> {
                ORRIN_ASSIGN_OR_RETURN(SourceControl control, read_control(element));
                out.controls.push_back(control);
                return {};
            });
        }));
    return out;
}

}  // namespace

std::string_view name(SourceSlot slot) noexcept { return kSlotNames[static_cast<std::size_t>(slot)]; }
std::string_view name(ClassicWaveform waveform) noexcept { return kWaveformNames[static_cast<std::size_t>(waveform)]; }

// Unlike parse_parameter_name, this keeps the parser's message and attaches it to the JSON value,
// so the reader of the error learns why the name was refused.
Result<synth::ParameterId, json::Error> read_parameter_name(const json::Value& value) {
    if (!value.is_string()) return fail(json::invalid_type(value, "a known scalar or bounded indexed parameter"));
    auto parsed = synth::ParameterId::parse(value.string());
    if (!parsed) return fail(value.error(parsed.error().message()));
    return *parsed;
}

// Optional parts are written only when present. On failure the writer is left with open arrays and
// objects, so its output must be dropped, as source_intents_to_json does by returning before
// finish.
Status<json::Error> write_source_intents(json::Writer& w, std::span<const SourceIntent> sources) {
    w.begin_array();
    for (const SourceIntent& source : sources) {
        w.begin_object();
        w.key("slot");
        w.string(name(source.slot));
        if (source.waveform) {
            w.key("waveform");
            w.string(name(*source.waveform));
        }
        if (!source.controls.empty()) {
            w.key("controls");
            w.begin_array();
            for (const SourceControl& control : source.controls) {
                // Checked before the control's object is begun, as an index beyond the bound would
                // give a name that should not be stored.
                if (!control.parameter.within_bound()) {
                    return fail(json::Error::write("indexed parameter exceeds its bound"));
                }
                w.begin_object();
                w.key("parameter");
                w.string(control.parameter.text().view());
                w.key("value");
                // JSON has no NaN or infinity, so both are written as null. An infinite value
                // therefore comes back as NaN after a round trip.
                if (std::isfinite(control.value)) {
                    w.f32(control.value);
                } else {
                    w.null();
                }
                w.end_object();
            }
            w.end_array();
        }
        w.end_object();
    }
    w.end_array();
    return {};
}

// Sources keep their order in the array, and two entries for the same slot are both returned.
Result<std::vector<SourceIntent>, json::Error> read_source_intents(const json::Value& value) {
    std::vector<SourceIntent> out;
    ORRIN_TRY(read_bounded(value, kMaxSourceIntents, [&](const json::Value& element) -> Status<json::Error> {
        ORRIN_ASSIGN_OR_RETURN(SourceIntent source, read_source(element));
        out.push_back(std::move(source));
        return {};
    }));
    return out;
}

Result<std::string, json::Error> source_intents_to_json(std::span<const SourceIntent> sources) {
    json::Writer w(json::Layout::Compact);
    ORRIN_TRY(write_source_intents(w, sources));
    // finish is called on an rvalue, so the writer is used up and must not be written to
    // afterwards.
    return std::move(w).finish();
}

Result<std::vector<SourceIntent>, json::Error> source_intents_from_json(std::string_view text) {
    // The document is kept in a local so that it outlives the reading of its root.
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    return read_source_intents(document.root());
}

}  // namespace orrin::sound_design
