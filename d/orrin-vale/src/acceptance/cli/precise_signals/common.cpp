/*
 * Turns signal observations into a tree of EvidenceJson values and that tree into pretty-printed
 * JSON text. The object builders nest: a probe value goes into a sample, a sample into a packet
 * summary, and summaries into either a packet document or a phase record. Building the tree and
 * writing it are separate steps, so write failures surface in evidence_json_text and not in the
 * builders. compare_saved_milestone runs the path backwards as well: it writes a fresh summary,
 * parses it and compares it with a stored one. The functions share no mutable state, and failures
 * travel as strings in Result or Status.
 */
#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
using service::PrecisePacket;
using service::PreciseProbeValue;
using service::ValueBits;
using Object = EvidenceJson::Object;
using Array = EvidenceJson::Array;

namespace {

// precise_packet_document picks between the two packet schemas by the width of the authored
// values, and the representation strings below change with the schema.
constexpr std::string_view kPacketsV1 = "orrin-vale.precise-observation-packets.v1";
constexpr std::string_view kPacketsV2 = "orrin-vale.precise-observation-packets.v2";
constexpr std::string_view kGalleysSchema = "orrin-vale.precise-observation-galleys.v1";
constexpr std::string_view kBinary32Representation = "IEEE-754 binary32 bits in unsigned JSON integer";
constexpr std::string_view kExplicitRepresentation =
    "base and target use their explicit bits32 or bits64 field; processor snapshot is binary32";
constexpr std::string_view kCurrentRepresentation = "IEEE-754 binary64 bits in unsigned JSON integer";

}  // namespace

// Recurses once per nesting level. It returns nothing because the writer holds any error until
// finish() is called on it.
void write_evidence_json(json::Writer& writer, const EvidenceJson& value) {
    // std::visit needs an overload for each alternative of the variant, so a new kind of value has
    // to be handled here too.
    struct Visit {
        json::Writer& w;
        void operator()(std::monostate) const { w.null(); }
        void operator()(bool b) const { w.boolean(b); }
        void operator()(std::uint64_t n) const { w.unsigned_integer(n); }
        void operator()(const EvidenceJson::Float& f) const { w.f64(f.value); }
        void operator()(const std::string& s) const { w.string(s); }
        void operator()(const Array& a) const {
            w.begin_array();
            for (const EvidenceJson& e : a) write_evidence_json(w, e);
            w.end_array();
        }
        void operator()(const Object& o) const {
            w.begin_object();
            // Members go out in the iteration order of Object, which therefore fixes the order of
            // keys in the text.
            for (const auto& [key, member] : o) {
                w.key(key);
                write_evidence_json(w, member);
            }
            w.end_object();
        }
    };
    std::visit(Visit{writer}, value.value);
}

namespace {

template <class F>
std::string plain_float_text(F value) {
    const ShortestDigits digits = shortest_digits(value);
    // The buffer is sized before writing and cut to the real end afterwards, so plain_decimal_size
    // must never return less than write_plain_decimal writes.
    std::string out(plain_decimal_size(digits), '\0');
    char* end = write_plain_decimal(digits, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

// The key carries the width: name "base" with 64-bit data gives "base_bits64". A value with no
// width still gets a key, "base_bits32" with null, so one key per name is present in each case.
void put_value_bits(Object& object, std::string_view name, const ValueBits& bits) {
    switch (bits.width) {
        case ValueBits::Width::None: object[std::string(name) + "_bits32"] = EvidenceJson(); break;
        case ValueBits::Width::Bits32: object[std::string(name) + "_bits32"] = EvidenceJson(bits.bits); break;
        case ValueBits::Width::Bits64: object[std::string(name) + "_bits64"] = EvidenceJson(bits.bits); break;
    }
}

// Text form of the voice choice: slot 3 gives "Slot(3)", note 7 gives "Identified(7)", and
// Sounding gives "Newest".
std::string evidence_voice_selection(const PrecisePacket& packet) {
    switch (packet.voice) {
        case synth::ProbeRequest::Voice::Sounding: return "Newest";
        case synth::ProbeRequest::Voice::Slot: return fmt::format("Slot({})", packet.voice_slot);
        case synth::ProbeRequest::Voice::Note: return fmt::format("Identified({})", packet.voice_note);
    }
    // A value that matches no case reads as "Newest" as well.
    return "Newest";
}

// Anything other than 1 or 2 falls through to "X1", so 0 and 3 give the same name.
std::string_view evidence_quality_name(std::uint8_t quality) {
    return quality == 2 ? "X4" : quality == 1 ? "X2" : "X1";
}

// Small integers are widened to 64 bits because the tree holds integers as std::uint64_t. A sample
// without a note id keeps the key with null.
EvidenceJson evidence_sample_object(const service::PreciseSample& sample) {
    Array values;
    // An empty value becomes null instead of being dropped, so index i of the array stays index i
    // of sample.values.
    for (const auto& value : sample.values) values.push_back(value ? precise_value_object(*value) : EvidenceJson());
    return Object{{"activation", sample.activation},
                  {"note_id", sample.note_id ? EvidenceJson(*sample.note_id) : EvidenceJson()},
                  {"pitch", std::uint64_t{sample.pitch}},
                  {"quality", std::string(evidence_quality_name(sample.quality))},
                  {"releasing", sample.releasing},
                  {"slot", std::uint64_t{sample.slot}},
                  {"values", std::move(values)}};
}

// True when a base or target in the sample is 64 bits wide. The current value does not count, as
// it is written as 64 bits in both schemas. A packet that holds no sample gives false.
bool has_wide_authored(const PrecisePacket& packet) {
    const auto* sample = std::get_if<service::PreciseSample>(&packet.content);
    if (!sample) return false;
    return std::ranges::any_of(sample->values, [](const std::optional<PreciseProbeValue>& v) {
        return v && (v->base.width == ValueBits::Width::Bits64 || v->target.width == ValueBits::Width::Bits64);
    });
}

// The order is min x, min y, max x, max y, the same order in which precise_galley_box reads the
// four numbers back.
EvidenceJson galley_rect_array(const gui::Rect& r) {
    Array out;
    for (const float v : {r.min.x, r.min.y, r.max.x, r.max.y}) out.emplace_back(EvidenceJson::Float{v});
    return out;
}

// Equal JSON values, number kinds apart: an integer equals only an integer of
// the same digits, a float only the same binary64.
bool same_evidence_json(const json::Value& a, const json::Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case json::Kind::Null: return true;
        case json::Kind::Boolean: return a.boolean() == b.boolean();
        case json::Kind::String: return a.string() == b.string();
        case json::Kind::Number:
            // 1 and 1.0 are different here, although they are the same number.
            if (a.is_integer() != b.is_integer()) return false;
            // Integers are compared by their digits because a double cannot hold all 64-bit
            // values: 9007199254740993 and 9007199254740992 would become equal after conversion.
            return a.is_integer() ? a.raw() == b.raw() : a.number() == b.number();
        case json::Kind::Array: {
            if (a.size() != b.size()) return false;
            // The size check above is what allows this iterator to advance in step with a without
            // passing the end of b.
            auto other = b.elements().begin();
            for (const json::Value element : a.elements()) {
                if (!same_evidence_json(element, *other)) return false;
                ++other;
            }
            return true;
        }
        case json::Kind::Object: {
            // With unique names, equal sizes plus a match for each member of a mean that b has
            // nothing extra. Members are looked up by name, so their order does not matter.
            if (a.size() != b.size()) return false;
            for (const json::Member member : a.members()) {
                const auto found = b.find(member.name);
                if (!found || !same_evidence_json(member.value, *found)) return false;
            }
            return true;
        }
    }
    return false;
}

// A value that is not an object gives the same empty result as a missing key, so callers need one
// test for both.
std::optional<json::Value> evidence_member_of(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    return object.find(key);
}

}  // namespace

// finish() consumes the writer and is the point where an error from any earlier write comes out,
// here as its message.
Result<std::string, std::string> evidence_json_text(const EvidenceJson& value) {
    json::Writer writer(json::Layout::Pretty);
    write_evidence_json(writer, value);
    auto text = std::move(writer).finish();
    if (!text) return fail(text.error().message());
    return std::move(*text);
}

// The two overloads must stay separate, since the shortest digits depend on the type: 0.1f gives
// 0.1 as a float but 0.10000000149011612 once widened to double.
std::string float_text(double value) { return plain_float_text(value); }
std::string float_text(float value) { return plain_float_text(value); }

// Padded with zeros to 16 lower-case digits, so the bits of 1.0 give 3ff0000000000000 and 255
// gives 00000000000000ff.
std::string hex_bits64(std::uint64_t bits) { return fmt::format("{:016x}", bits); }

// Two lower-case hex digits per digest byte, with a leading zero kept, so the length does not vary
// with the content.
std::string evidence_digest(std::span<const std::uint8_t> bytes) {
    const synth::Digest digest = synth::sha256(bytes);
    std::string out;
    out.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) fmt::format_to(std::back_inserter(out), "{:02x}", byte);
    return out;
}

// Hashes the bytes of the view in place; a terminator after the text is not part of the digest.
std::string evidence_digest(std::string_view text) {
    return evidence_digest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// "kind" tells a reader whether to expect "port" or "parameter" beside "node". An empty tap gives
// null, which keeps its place in the "taps" array.
EvidenceJson precise_tap_object(const synth::ProbeRow& tap) {
    switch (tap.kind) {
        case synth::ProbeRow::Kind::Empty: return {};
        case synth::ProbeRow::Kind::NodeOutput:
            return Object{
                {"kind", "output"}, {"node", std::uint64_t{tap.node.value}}, {"port", std::uint64_t{tap.port}}};
        case synth::ProbeRow::Kind::Parameter:
            return Object{{"kind", "parameter"},
                          {"node", std::uint64_t{tap.parameter.node.value}},
                          {"parameter", std::string(tap.parameter.parameter.text().view())}};
    }
    return {};
}

EvidenceJson precise_value_object(const PreciseProbeValue& value) {
    Object object;
    // The value is stored twice, as bits that keep it exactly and as text for its own precision
    // that a person can read.
    object["current_bits64"] = std::bit_cast<std::uint64_t>(value.current);
    object["current_text"] = shortest_value_text(value.current, value.precision);
    object["precision"] = std::string(precision_name(value.precision));
    // The snapshot is already an unsigned integer: the braces would not compile for a conversion
    // from a floating type.
    object["processor_snapshot_bits32"] =
        value.processor_snapshot ? EvidenceJson(std::uint64_t{*value.processor_snapshot}) : EvidenceJson();
    put_value_bits(object, "base", value.base);
    put_value_bits(object, "target", value.target);
    return object;
}

// "snapshot" and "error" are both present whatever the packet holds: a sample fills the first, an
// error the second, and a packet with neither leaves both null. compare_saved_milestone looks up
// most of these keys by name, so a renamed key must change there too.
EvidenceJson precise_packet_summary(const PrecisePacket& packet) {
    Array taps;
    for (const synth::ProbeRow& tap : packet.taps) taps.push_back(precise_tap_object(tap));
    const auto* sample = std::get_if<service::PreciseSample>(&packet.content);
    const auto* error = std::get_if<service::ObservationError>(&packet.content);
    return Object{{"error", error ? EvidenceJson(error->message()) : EvidenceJson()},
                  {"frame", packet.frame},
                  {"generation", packet.generation},
                  {"rate", std::uint64_t{packet.rate}},
                  {"snapshot", sample ? evidence_sample_object(*sample) : EvidenceJson()},
                  {"taps", std::move(taps)},
                  {"token", packet.token},
                  {"track", std::uint64_t{packet.track}},
                  {"voice_selection", evidence_voice_selection(packet)}};
}

EvidenceJson precise_packet_document(std::span<const PrecisePacket> packets) {
    // One wide value is enough to move the whole document to v2: with three packets and a single
    // 64-bit target among them, all three are written under v2. No packets at all gives v1 with an
    // empty array.
    const bool v2 = std::ranges::any_of(packets, has_wide_authored);
    Array summaries;
    for (const PrecisePacket& packet : packets) summaries.push_back(precise_packet_summary(packet));
    return Object{
        {"authored_and_processor_representation", std::string(v2 ? kExplicitRepresentation : kBinary32Representation)},
        {"current_representation", std::string(kCurrentRepresentation)},
        {"packets", std::move(summaries)},
        {"schema", std::string(v2 ? kPacketsV2 : kPacketsV1)}};
}

// The identity joins the packet's generation with the sample's slot, note id and activation. A
// sample without a note id is a failure, as the identity would be incomplete.
Result<NoteIdentity, std::string> observed_note_identity(const PrecisePacket& packet) {
    if (const auto* sample = std::get_if<service::PreciseSample>(&packet.content)) {
        if (!sample->note_id) return fail(std::string("Missing observed note identity"));
        return NoteIdentity{packet.generation, sample->slot, *sample->note_id, sample->activation};
    }
    if (const auto* error = std::get_if<service::ObservationError>(&packet.content)) return fail(error->message());
    // Neither content: the tap had no selection to answer.
    return fail(service::ObservationError::of(service::ObservationError::Kind::NoSelection).message());
}

// The second argument is a constant, so two labels can differ only through slot, note id or
// activation. check_precise_phase searches painted text for this label as a prefix.
std::string precise_source_label(std::uint8_t slot, std::uint64_t note_id, std::uint64_t activation) {
    return views::voice_source_label(slot, 69, note_id, activation);
}

EvidenceJson painted_galley_object(const PaintedGalley& galley) {
    return Object{{"clip", galley_rect_array(galley.clip)},
                  {"fully_visible", galley.fully_visible},
                  {"rect", galley_rect_array(galley.rect)},
                  {"text", galley.text}};
}

Result<EvidenceJson, std::string> precise_phase_record(std::string_view phase,
                                                       const service::SessionObservation& observation,
                                                       std::span<const PaintedGalley> galleys) {
    EvidenceJson design;
    // Points into observation.compiled and is used only during this call. Without a compiled
    // design it stays null, and the digest stays null too.
    const synth::Patch* patch = nullptr;
    if (observation.compiled) {
        patch = &(*observation.compiled)->document;
        // The digest covers the patch's JSON text, made by the same call as evidence_patch_text
        // uses, so check_precise_phase can compare it with digests it is given.
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text, synth::validated_patch_to_json(*patch), error_message);
        design = evidence_digest(text);
    }
    // History and latest go through the same conversion, so a packet present in both gives equal
    // objects. check_precise_phase relies on that when it compares the last history entry with
    // "latest".
    const auto summary = [&](const service::ObservationPacket& packet) {
        return precise_packet_summary(service::precise_packet(packet, observation.generation, patch));
    };
    Array history;
    // A missing history becomes an empty array and not null, because the checks on a phase require
    // an array.
    if (observation.history) {
        for (const service::ObservationPacket& packet : *observation.history) history.push_back(summary(packet));
    }
    Array galley_objects;
    for (const PaintedGalley& galley : galleys) galley_objects.push_back(painted_galley_object(galley));
    return EvidenceJson(Object{{"design_sha256", std::move(design)},
                               {"galleys", std::move(galley_objects)},
                               {"history", std::move(history)},
                               {"latest", observation.packet ? summary(*observation.packet) : EvidenceJson()},
                               {"phase", std::string(phase)},
                               {"query", service::observation_query_text(observation.selection)},
                               {"status", service::observation_status_name(observation.state)},
                               {"stream", observation.observation_id},
                               {"token", observation.request_id}});
}

// Phases keep the caller's order, which matters because check_precise_evidence identifies each one
// by its index.
EvidenceJson precise_galley_document(std::vector<EvidenceJson> phases) {
    return Object{{"phases", Array(std::move(phases))}, {"schema", std::string(kGalleysSchema)}};
}

// The fresh summary is written out and parsed again so that both sides are parsed JSON and numbers
// are compared in their written form.
Status<std::string> compare_saved_milestone(const json::Value& stored, const PrecisePacket& packet) {
    ORRIN_ASSIGN_OR_RETURN(const std::string fresh_text, evidence_json_text(precise_packet_summary(packet)));
    auto fresh = json::Document::parse(fresh_text);
    if (!fresh) return fail(fresh.error().message());
    const json::Value fresh_root = fresh->root();
    // "frame" and "token" are not compared, so the same observation taken at another frame or
    // under another token still matches.
    static constexpr std::array<std::string_view, 7> kKeys{"rate", "track",    "generation", "voice_selection",
                                                           "taps", "snapshot", "error"};
    for (const std::string_view key : kKeys) {
        const auto a = evidence_member_of(stored, key);
        const auto b = evidence_member_of(fresh_root, key);
        // A missing key counts as null: a stored milestone without "error" matches a fresh one
        // whose "error" is null.
        const bool a_null = !a || a->is_null();
        const bool b_null = !b || b->is_null();
        if (a_null && b_null) continue;
        // When the first test is false here, both sides are known to be present, which is what
        // makes the two dereferences valid.
        if (a_null != b_null || !same_evidence_json(*a, *b)) {
            return fail("Precise saved milestone differs in " + std::string(key));
        }
    }
    return {};
}

}  // namespace orrin::vale::app
