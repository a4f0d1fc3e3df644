/*
 * Turns the observation records into one fixed text form and hashes that text into a 64-bit
 * fingerprint of a view. The work is done by the overloads of put: a record opens a Fields writer,
 * which calls put again for its fields, until numbers, strings and lists append their characters.
 * Everything is appended to a string the caller owns, and only view_fingerprint clears it, reusing
 * one scratch buffer for its four records. As the fingerprint is taken over the text, changing a
 * name, a separator or the order of fields changes it even when the values stay equal.
 */
#include "orrin/plugin/observation/canonical.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/base/siphash.hpp"

namespace orrin::plugin::observation {
namespace {

using synth_host::ObservationSelection;
using synth_host::ObservationTag;
using synth_host::PreciseBits;
using synth_host::PreciseProbeValue;
using synth_host::ProbeSnapshot;
using synth_host::VoiceIdentity;

// The standard counts bool as unsigned, so it is shut out here and goes to its own overload, which
// writes true rather than 1. Scoped enums match no writer, which is why enum fields are cast to
// std::uint8_t before they are added.
template <class T>
concept Unsigned = std::is_unsigned_v<T> && !std::is_same_v<T, bool>;

// Every writer is declared before the templates, which find them by
// ordinary lookup.
void put(std::string& out, bool value);
template <Unsigned T>
void put(std::string& out, T value);
void put(std::string& out, float value);
void put(std::string& out, const std::string& text);
void put(std::string& out, const SessionRevision& value);
void put(std::string& out, const SessionStatus& value);
void put(std::string& out, const RenderDiagnosticHealth& value);
void put(std::string& out, const OutputScopeSnapshot& value);
void put(std::string& out, const ScopeFrame& value);
void put(std::string& out, const Query& value);
void put(std::string& out, const Probe& value);
void put(std::string& out, const synth::ProbeRow& value);
void put(std::string& out, const ObservationPacket& value);
void put(std::string& out, const ObservationTag& value);
void put(std::string& out, const ObservationSelection& value);
void put(std::string& out, const ProbeSnapshot& value);
void put(std::string& out, const VoiceIdentity& value);
void put(std::string& out, const PreciseProbeValue& value);
void put(std::string& out, const PreciseBits& value);
void put(std::string& out, const PreparedPatch& value);
void put(std::string& out, const LiveSignalStatus& value);
void put(std::string& out, const ReplayContext& value);
void put(std::string& out, const ReplayCatalog& value);
void put(std::string& out, const ReplayGraph& value);
void put(std::string& out, const EngineTelemetry& value);
void put(std::string& out, const ClockMeter& value);
void put(std::string& out, const GraphWorkMeter& value);
void put(std::string& out, const InputTelemetry& value);
void put(std::string& out, const MidiInputResource& value);
void put(std::string& out, const HostObservationTag& value);
void put(std::string& out, const HostedSource& value);
void put(std::string& out, const ObserverView& value);
void put(std::string& out, const LiveSignalViewSnapshot& value);
// The container writers are declared ahead of their bodies because they nest: the pointer writer
// can need the vector writer, whose body comes after it.
template <class T>
void put(std::string& out, const std::optional<T>& value);
template <class T>
void put(std::string& out, const std::shared_ptr<const T>& value);
template <class T>
void put(std::string& out, const std::vector<T>& values);
template <class T, std::size_t N>
void put(std::string& out, const std::array<T, N>& values);

template <class T>
void put(std::string& out, const std::optional<T>& value) {
    // Presence is part of the text: an empty optional gives None and one holding 3 gives Some(3).
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    put(out, *value);
    out += ')';
}

// A shared value as the value it holds.
template <class T>
void put(std::string& out, const std::shared_ptr<const T>& value) {
    // Only the pointee is written, never the address, so two separate objects with equal contents
    // give the same text. Unlike an optional, a set pointer gets no Some( ) around its value.
    if (value) {
        put(out, *value);
    } else {
        out += "None";
    }
}

// Shared by vectors and std::array. Elements keep their order: 1, 2, 3 gives [1, 2, 3], and an
// empty range gives [].
template <class Range>
void put_list(std::string& out, const Range& values) {
    out += '[';
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += ", ";
        first = false;
        // std::vector<bool> packs its elements, and its iterators may yield a proxy instead of a
        // bool; the cast makes sure the bool overload is chosen.
        if constexpr (std::is_same_v<Range, std::vector<bool>>) {
            put(out, static_cast<bool>(value));
        } else {
            put(out, value);
        }
    }
    out += ']';
}
template <class T>
void put(std::string& out, const std::vector<T>& values) {
    put_list(out, values);
}
template <class T, std::size_t N>
void put(std::string& out, const std::array<T, N>& values) {
    put_list(out, values);
}

// "Name { a: 1, b: 2 }", the fields in the order they are added.
class Fields {
public:
    // Writes the name and the open brace at once; the closing brace waits for the destructor. A
    // temporary writer therefore closes at the end of its statement, a named one at the end of its
    // scope.
    Fields(std::string& out, std::string_view name) : out_(out) {
        out_ += name;
        out_ += " {";
    }
    // A copy would run the destructor a second time and append a second closing brace.
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;
    // With no field added the text is "Name {}"; after at least one field a space goes before the
    // brace, as in "Name { a: 1 }".
    ~Fields() { out_ += first_ ? "}" : " }"; }

    // Returns the writer itself so that calls can be chained. raw runs while the arguments of put
    // are evaluated, so the field's name and colon are in the string before its value.
    template <class T>
    Fields& operator()(std::string_view name, const T& value) {
        put(raw(name), value);
        return *this;
    }
    // Starts a field whose value the caller writes.
    std::string& raw(std::string_view name) {
        // The first field follows the brace after a space, later ones after a comma. The caller of
        // raw must append a value before the next field starts, or the text would read "a: , b: ".
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        return out_;
    }

private:
    // Borrowed, and written to once more by the destructor, so the string must outlive the writer.
    std::string& out_;
    bool first_ = true;
};

// A string literal or raw pointer would also land here, since the built-in conversion to bool
// beats the one to std::string. Text has to arrive as a std::string.
void put(std::string& out, bool value) { out += value ? "true" : "false"; }

template <Unsigned T>
void put(std::string& out, T value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so 24 characters always
    // suffice and the error code of to_chars needs no look. No terminator is written; the end
    // pointer bounds the append. Widening first makes a std::uint8_t of 7 come out as the digit 7,
    // not as a character.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), static_cast<std::uint64_t>(value)).ptr;
    out.append(digits, end);
}

// Non-finite values have spellings of their own. A NaN carries its bits in decimal, so 0x7fc00000
// gives NaN(2143289344): the same NaN repeats the same text although it compares unequal to
// itself, and NaNs with other bits stay apart.
void put(std::string& out, float value) {
    if (std::isfinite(value)) {
        out += number_text(value).view();
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        out += "NaN(";
        put(out, std::bit_cast<std::uint32_t>(value));
        out += ')';
    }
}

// Quotes and backslashes inside the text get a backslash, so a quote in a value can't pass for the
// end of the string: a"b is written as "a\"b". Other bytes, line breaks included, are copied as
// they are.
void put(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void put(std::string& out, const SessionRevision& v) {
    Fields(out, "SessionRevision")("owner", v.owner)("number", v.number);
}

void put(std::string& out, const SessionStatus& v) {
    Fields(out, "SessionStatus")("latest_admitted", v.latest_admitted)("installed", v.installed)("last_rendered",
                                                                                                 v.last_rendered);
}

void put(std::string& out, const RenderDiagnosticHealth& v) {
    Fields(out, "RenderDiagnosticHealth")("ordinal", v.ordinal)("active", v.active)("dropped", v.dropped)("exhausted",
                                                                                                          v.exhausted);
}

void put(std::string& out, const OutputScopeSnapshot& v) {
    Fields(out, "OutputScopeSnapshot")("connected", v.connected)("dropped", v.dropped)("frame", v.frame);
}

// The channels are plain C arrays, which match no container writer: passed to put they would decay
// to a pointer and come out as "true". The array reference also fixes the length at compile time.
void put_samples(std::string& out, const float (&samples)[pcm::kCaptureBlockFrames]) {
    out += '[';
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        if (i != 0) out += ", ";
        put(out, samples[i]);
    }
    out += ']';
}

// In the wire's field order.
void put(std::string& out, const ScopeFrame& v) {
    // A named writer lets the fields run over several statements; its closing brace is written
    // when f goes out of scope.
    Fields f(out, "ScopeFrame");
    f("generation", v.generation)("sequence", v.sequence)("sample_rate_hz", v.sample_rate)("stride", v.stride);
    f("first_frame", v.first_frame);
    put_samples(f.raw("left"), v.left);
    put_samples(f.raw("right"), v.right);
}

void put(std::string& out, const Query& v) { Fields(out, "Query")("track", v.track)("probe", v.probe); }

void put_voice(std::string& out, Probe::Voice voice) {
    switch (voice) {
        case Probe::Voice::Sounding: out += "Sounding"; return;
        case Probe::Voice::Slot: out += "Slot"; return;
        case Probe::Voice::Note: out += "Note"; return;
    }
    // Reached only by a value outside the three enumerators, which is written as its number: 7
    // gives Voice(7).
    out += "Voice(";
    put(out, static_cast<std::uint8_t>(voice));
    out += ')';
}

void put(std::string& out, const Probe& v) {
    Fields f(out, "Probe");
    put_voice(f.raw("voice"), v.voice);
    f("slot", v.slot)("note", v.note)("rows", v.rows);
}

void put(std::string& out, const synth::ProbeRow& v) {
    Fields f(out, "ProbeRow");
    // The kind goes in as its number, so renumbering that enum changes the text, and with it the
    // fingerprint, of the same row.
    f("kind", static_cast<std::uint8_t>(v.kind))("node", v.node.value)("port", v.port);
    f("parameter_node", v.parameter.node.value);
    // The parameter's text is appended straight to the open field, without quotes or escapes.
    f.raw("parameter") += v.parameter.parameter.text().view();
}

void put(std::string& out, const ObservationTag& v) {
    Fields(out, "ObservationTag")("session", v.session)("reset_epoch", v.reset_epoch);
}

void put(std::string& out, const ObservationSelection& v) {
    Fields(out, "ObservationSelection")("track", v.track)("generation", v.generation)("probe", v.probe);
}

void put(std::string& out, const VoiceIdentity& v) {
    Fields(out, "VoiceIdentity")("slot", v.slot)("pitch", v.pitch)("note_id", v.note_id)("releasing", v.releasing);
}

void put(std::string& out, const PreciseBits& v) {
    // The width is part of the text, so the number 1 held as 32 bits and as 64 bits gives
    // Bits32(1) and Bits64(1). The else branch counts on there being just these two alternatives:
    // std::get throws on anything else.
    if (const auto* bits = std::get_if<synth_host::Bits32>(&v)) {
        out += "Bits32(";
        put(out, bits->bits);
    } else {
        out += "Bits64(";
        put(out, std::get<synth_host::Bits64>(v).bits);
    }
    out += ')';
}

void put(std::string& out, const PreciseProbeValue& v) {
    Fields f(out, "PreciseProbeValue");
    f("processor_snapshot", v.processor_snapshot)("base", v.base)("target", v.target)("current", v.current);
    f("precision", static_cast<std::uint8_t>(v.precision));
}

void put(std::string& out, const ProbeSnapshot& v) {
    Fields f(out, "ProbeSnapshot");
    f("quality", static_cast<std::uint8_t>(v.quality))("voice", v.voice)("activation", v.activation)("values",
                                                                                                     v.values);
}

void put(std::string& out, const ObservationPacket& v) {
    Fields f(out, "ObservationPacket");
    f("tag", v.tag)("token", v.token)("selection", v.selection)("frame", v.frame)("sample_rate_hz", v.sample_rate_hz);
    // Opens the field and leaves the value to the branches below, which wrap it in Sample( or
    // Failure( so that the two outcomes can't be confused. The last line closes either one.
    f.raw("result");
    if (const auto* sample = std::get_if<ProbeSnapshot>(&v.result)) {
        out += "Sample(";
        put(out, *sample);
    } else {
        out += "Failure(";
        out += std::get<ObservationError>(v.result).debug();
    }
    out += ')';
}

// This type and LiveSignalStatus bring their own finished text, so no Fields writer is opened
// around it.
void put(std::string& out, const PreparedPatch& v) { out += v.canonical_text(); }

void put(std::string& out, const LiveSignalStatus& v) { out += v.canonical_text(); }

void put(std::string& out, const ReplayGraph& v) { Fields(out, "ReplayGraph")("patch", v.patch)("voices", v.voices); }

void put(std::string& out, const ReplayCatalog& v) { Fields(out, "ReplayCatalog")("tracks", v.tracks); }

void put(std::string& out, const ClockMeter& v) {
    Fields(out, "ClockMeter")("quarter_bits", v.quarter_bits)("tempo_bits", v.tempo_bits)("playing", v.playing);
}

void put(std::string& out, const GraphWorkMeter& v) {
    Fields(out, "GraphWorkMeter")("known", v.known)("values", v.values);
}

void put(std::string& out, const InputTelemetry& v) {
    Fields(out, "InputTelemetry")("spec", v.spec)("zones", v.zones)("ranges", v.ranges)("keys", v.keys)(
        "rejected", v.rejected)("unmatched", v.unmatched)("exhausted", v.exhausted);
}

void put(std::string& out, const MidiInputResource& v) { Fields(out, "MidiInputResource")("identity", v.identity); }

// The fields are listed by hand, here as in the other records. A new member that is not added to
// its writer can change without the text or the fingerprint showing it.
void put(std::string& out, const EngineTelemetry& v) {
    Fields f(out, "EngineTelemetry");
    f("musical_time", v.musical_time)("latency_samples", v.latency_samples)("effect_latency_frames",
                                                                            v.effect_latency_frames);
    f("note_action_tracks", v.note_action_tracks)("global_expression_tracks", v.global_expression_tracks);
    f("midi_inputs", v.midi_inputs)("graph_work_tracks", v.graph_work_tracks)("track_generations", v.track_generations);
    f("graph_work", v.graph_work)("graph_budget_rejections", v.graph_budget_rejections)("position_frames",
                                                                                        v.position_frames);
    f("playing", v.playing)("active_voices", v.active_voices)("blocks_rendered", v.blocks_rendered);
    f("skipped_note_ons", v.skipped_note_ons)("last_block_micros", v.last_block_micros)("block_budget_micros",
                                                                                        v.block_budget_micros);
    f("overrun_blocks", v.overrun_blocks)("source_faults", v.source_faults)("midi_resource", v.midi_resource);
}

void put(std::string& out, const ReplayContext& v) {
    Fields f(out, "ReplayContext");
    f("catalog", v.catalog)("engine", v.engine)("source_frame", v.source_frame)("submitted_frame", v.submitted_frame);
    f("duration", v.duration)("source_finished", v.source_finished)("output_missing_frames", v.output_missing_frames);
}

// Has the same two fields as ObservationTag; the leading name is what tells the two apart in the
// text.
void put(std::string& out, const HostObservationTag& v) {
    Fields(out, "HostObservationTag")("session", v.session)("reset_epoch", v.reset_epoch);
}

void put(std::string& out, const HostedSource& v) {
    Fields(out, "HostedSource")("connection", v.connection)("stream", v.stream)("tag", v.tag)(
        "source_rate_bits32", v.source_rate_bits32)("host_rate_bits64", v.host_rate_bits64);
}

void put(std::string& out, const ObserverView& v) {
    Fields(out, "ObserverView")("query", v.query)("subscribers", v.subscribers)("registered", v.registered)("revision",
                                                                                                            v.revision);
}

void put(std::string& out, const LiveSignalViewSnapshot& v) {
    Fields f(out, "LiveSignalViewSnapshot");
    f("stream", v.stream)("token", v.token)("query", v.query)("design", v.design)("status", v.status);
    f("dropped", v.dropped)("latest", v.latest)("points", v.points)("replay", v.replay)("hosted", v.hosted);
    f("detail", v.detail)("observer", v.observer);
}

}  // namespace

// These four are the way in from outside, as the put overloads are local to this file. They append
// without clearing, so a caller who wants one record alone starts with an empty string.
void append_canonical_text(std::string& out, const SessionStatus& status) { put(out, status); }
void append_canonical_text(std::string& out, const RenderDiagnosticHealth& health) { put(out, health); }
void append_canonical_text(std::string& out, const OutputScopeSnapshot& scope) { put(out, scope); }
void append_canonical_text(std::string& out, const LiveSignalViewSnapshot& snapshot) { put(out, snapshot); }

// Hashes the four records with a new hasher for each call. scratch only lends its storage: its old
// contents are dropped, and on return it holds the text of the last record and its end byte.
std::uint64_t view_fingerprint(const ViewRecords& records, std::string& scratch) {
    orrin::SipHasher13 hasher;
    const auto feed = [&](const auto& record) {
        scratch.clear();
        append_canonical_text(scratch, record);
        // The byte 0xff does not occur in UTF-8, so it marks where a record's text ends. Without
        // it, "ab" then "c" would feed the same bytes as "a" then "bc".
        scratch += '\xff';
        hasher.write({reinterpret_cast<const std::uint8_t*>(scratch.data()), scratch.size()});
    };
    // The order of the four calls is part of the result; swapping two of them gives other
    // fingerprints for the same view.
    feed(records.live);
    feed(records.status);
    feed(records.health);
    feed(records.scope);
    return hasher.finish();
}

}  // namespace orrin::plugin::observation
