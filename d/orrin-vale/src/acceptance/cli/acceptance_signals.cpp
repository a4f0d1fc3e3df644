/*
 * Checks one recorded probe packet, held as JSON, against what a precise test case must show, and
 * writes probe values and command lists as compact JSON. inspect_precise_packet carries the main
 * path: it checks the key set, the clock fields and the tap rows, then accepts either a known
 * error without a snapshot or a live voice whose first value row matches the case table.
 * precise_milestone_live_source runs the same inspection but accepts just the live outcome. The
 * checks run in a fixed order and the first failure decides the text that comes back.
 */
#include "orrin/vale/acceptance/acceptance_signals.hpp"

#include <bit>
#include <cmath>

#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/probe_error.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::uint64_t kOneBits32 = 1065353216;  // binary32 1.0

constexpr std::string_view kPacketKeys[] = {"token",           "frame", "rate",     "track", "generation",
                                            "voice_selection", "taps",  "snapshot", "error"};
constexpr std::string_view kSnapshotKeys[] = {"quality",    "slot",      "pitch", "note_id",
                                              "activation", "releasing", "values"};
constexpr std::string_view kValueKeys[] = {"current_bits64", "current_text", "base_bits32",
                                           "target_bits32",  "precision",    "processor_snapshot_bits32"};

// Passed to evidence_array for both taps and values. Row 0 carries the data, and rest_null wants
// null in the rows after it.
constexpr std::size_t kPacketRows = 8;
// Inclusive bound: frames 0 to 24575 pass, which is 24576 frames or three spans of 8192.
constexpr std::uint64_t kLastFrame = 24575;
// Note 2 is expected from this frame on; frame 4095 still belongs to note 1.
constexpr std::uint64_t kActivationChange = 4096;
// Note 3, generation 1 and quality X2 all become due at this frame; frame 8191 still needs note 2,
// generation 0 and X1.
constexpr std::uint64_t kGenerationChange = 8192;

constexpr std::string_view kClockIdentity = "Precise packet clock/selection identity differs";
constexpr std::string_view kTapIdentity = "Precise packet tap identity differs";
constexpr std::string_view kInvalidError = "Invalid precise error representation";
constexpr std::string_view kErrorSemantics = "Precise packet error/snapshot semantics differ";
constexpr std::string_view kVoiceIdentity =
    "Precise packet voice/generation identity differs from the recorded source window";
constexpr std::string_view kValueFields = "Precise represented value fields differ from the independent dyadic oracle";

// The key is written even when there is no 32-bit value, so the object keeps the same members in
// every case.
void write_compact_end(json::Writer& w, std::string_view key, const ValueBits& end) {
    w.key(key);
    if (end.width == ValueBits::Width::Bits32) {
        w.unsigned_integer(end.bits);
    } else {
        w.null();
    }
}

// A member compared as a JSON value with an unsigned integer.
bool member_is_unsigned(const json::Value& object, std::string_view key, std::uint64_t expected) {
    const std::optional<json::Value> member = evidence_member(object, key);
    // A missing member or a value of another type compares as false instead of failing the call.
    // The kind tests come first so that unsigned_value runs just on an unsigned number.
    return member && evidence_number_kind(*member) == EvidenceNumberKind::Unsigned && member->is_number() &&
           unsigned_value(*member) == expected;
}

bool member_is_text(const json::Value& object, std::string_view key, std::string_view expected) {
    const std::optional<json::Value> member = evidence_member(object, key);
    return member && member->is_string() && member->string() == expected;
}

// An absent member passes in the same way as an explicit null.
bool member_is_null(const json::Value& object, std::string_view key) {
    const std::optional<json::Value> member = evidence_member(object, key);
    return !member || member->is_null();
}

// Starts at index 1 because the callers check row 0 themselves. A list with one row or none gives
// true.
bool rest_null(const std::vector<json::Value>& rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i].is_null()) return false;
    }
    return true;
}

// The size test together with the three named members leaves no room for an extra member.
bool tap_matches(const json::Value& tap, std::string_view parameter) {
    return tap.is_object() && tap.size() == 3 && member_is_text(tap, "kind", "parameter") &&
           member_is_unsigned(tap, "node", 1) && member_is_text(tap, "parameter", parameter);
}

// The text comes from the error type itself, so the comparison in inspect_precise_packet follows
// any change of wording there.
std::string graph_changed_text() { return synth::ObservationError::graph_changed(1).message(); }

std::string not_audible_text() {
    return synth::ObservationError::probe(synth::ProbeError::of(synth::ProbeError::Kind::VoiceUnavailable)).message();
}

// Needs a case_index already checked against kPreciseCaseCount, since it indexes the table
// directly, and a snapshot that has a "values" member.
Status<std::string> check_represented_value(const json::Value& snapshot, std::uint8_t case_index) {
    ORRIN_ASSIGN_OR_RETURN(const std::vector<json::Value> values,
                           evidence_array(snapshot.find("values").value(), kPacketRows));
    ORRIN_ASSIGN_OR_RETURN(const json::Value first, evidence_object(values[0], kValueKeys));
    const std::uint64_t bits = kPreciseCaseTable[case_index].expected_bits64;
    // The expected text is derived from the expected bits, so the table needs no separate text
    // that could drift away from them.
    const std::string text = shortest_value_text(std::bit_cast<double>(bits), ValuePrecision::Binary64);
    // Case 3 must report the processor snapshot as the bits of 1.0; the other cases must leave it
    // null.
    const bool snapshot_ok = case_index == 3 ? member_is_unsigned(first, "processor_snapshot_bits32", kOneBits32)
                                             : member_is_null(first, "processor_snapshot_bits32");
    const bool ok = member_is_unsigned(first, "current_bits64", bits) && member_is_text(first, "current_text", text) &&
                    member_is_unsigned(first, "base_bits32", kOneBits32) &&
                    member_is_unsigned(first, "target_bits32", kOneBits32) &&
                    member_is_text(first, "precision", "binary64") && snapshot_ok && rest_null(values);
    if (!ok) return fail(std::string(kValueFields));
    return {};
}

}  // namespace

std::string_view precision_name(ValuePrecision precision) noexcept {
    return precision == ValuePrecision::Binary32 ? "binary32" : "binary64";
}

// NaN and the infinities get fixed names before any formatting. Narrowing matters for Binary32:
// 0.1f widened to double is 0.10000000149011612, and the cast back lets float_text see the float
// again.
std::string shortest_value_text(double value, ValuePrecision precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return precision == ValuePrecision::Binary32 ? float_text(static_cast<float>(value)) : float_text(value);
}

Status<std::string> write_compact_value_record(json::Writer& w, const PreciseProbeValue& value) {
    // Refused before anything is written, so a failure leaves the writer as it was. The width of
    // current is not tested, as it is narrowed below.
    if (value.base.width == ValueBits::Width::Bits64 || value.target.width == ValueBits::Width::Bits64) {
        return fail(std::string(kWideValueNeedsReceipt));
    }
    w.begin_object();
    write_compact_end(w, "base_bits", value.base);
    w.key("current_bits");
    // The cast rounds to binary32 first and then the bits are taken, so a current value of 1.0 is
    // written as 1065353216.
    w.unsigned_integer(std::bit_cast<std::uint32_t>(static_cast<float>(value.current)));
    write_compact_end(w, "target_bits", value.target);
    w.end_object();
    return {};
}

// An absent value is a valid result: it is written as null and reported as success.
Status<std::string> observed_values_to_json(json::Writer& w, const std::optional<PreciseProbeValue>& value) {
    if (!value) {
        w.null();
        return {};
    }
    return write_compact_value_record(w, *value);
}

void timed_commands_to_json(json::Writer& w, std::span<const synth::RecordedCommand> commands) {
    w.begin_array();
    write_command_entries(w, commands);
    w.end_array();
}

std::string_view precise_case_parameter(std::uint8_t case_index) noexcept { return case_index == 3 ? "ratio" : "gain"; }

Result<PrecisePacketEvidence, std::string> inspect_precise_packet(const json::Value& packet, std::uint8_t case_index) {
    // Must stay ahead of the value check, which uses case_index as a table index.
    if (case_index >= kPreciseCaseCount) return fail("unknown precise case " + std::to_string(case_index));
    ORRIN_TRY(evidence_object(packet, kPacketKeys));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t frame, evidence_unsigned(packet, "frame"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t token, evidence_unsigned(packet, "token"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t generation, evidence_unsigned(packet, "generation"));

    // Generation is limited to 0 or 1 here. Its tie to the frame is tested further down, for live
    // packets alone, so an error packet passes with either generation.
    const bool clock_ok = frame <= kLastFrame && token != 0 && member_is_unsigned(packet, "rate", kPreciseRate) &&
                          member_is_unsigned(packet, "track", 0) && generation <= 1 &&
                          member_is_text(packet, "voice_selection", "Newest");
    if (!clock_ok) return fail(std::string(kClockIdentity));

    ORRIN_ASSIGN_OR_RETURN(const std::vector<json::Value> taps, evidence_array(*packet.find("taps"), kPacketRows));
    if (!tap_matches(taps[0], precise_case_parameter(case_index)) || !rest_null(taps)) {
        return fail(std::string(kTapIdentity));
    }

    // Dereferencing needs both keys to be present, so these lines must stay after the
    // evidence_object call on kPacketKeys.
    const json::Value error = *packet.find("error");
    const json::Value snapshot = *packet.find("snapshot");
    if (!error.is_null()) {
        if (!error.is_string()) return fail(std::string(kInvalidError));
        const std::string_view text = error.string();
        // An error is accepted with one of two known texts and a null snapshot; an error beside a
        // snapshot is refused.
        if ((text != not_audible_text() && text != graph_changed_text()) || !snapshot.is_null()) {
            return fail(std::string(kErrorSemantics));
        }
        return PreciseNoSource{frame, token};
    }

    ORRIN_TRY(evidence_object(snapshot, kSnapshotKeys));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t slot, evidence_unsigned(snapshot, "slot"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t note_id, evidence_unsigned(snapshot, "note_id"));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t activation, evidence_unsigned(snapshot, "activation"));
    // Frames 0 to 4095 give note 1, 4096 to 8191 give note 2, and 8192 onwards give note 3.
    const std::uint64_t expected_note = frame < kActivationChange ? 1 : frame < kGenerationChange ? 2 : 3;
    const json::Value pitch = *snapshot.find("pitch");
    const json::Value releasing = *snapshot.find("releasing");
    // Comparing the two booleans ties generation and frame both ways: generation 1 at frame 8000
    // fails, and so does generation 0 at frame 9000.
    const bool voice_ok = (generation == 1) == (frame >= kGenerationChange) && note_id == expected_note && slot <= 7 &&
                          activation != 0 && pitch.is_number() && pitch.number() == 69.0 && releasing.is_boolean() &&
                          !releasing.boolean() && member_is_text(snapshot, "quality", generation == 1 ? "X2" : "X1");
    if (!voice_ok) return fail(std::string(kVoiceIdentity));

    ORRIN_TRY(check_represented_value(snapshot, case_index));
    return PreciseLiveSource{generation, slot, note_id, activation, frame, token};
}

Result<PreciseLiveSource, std::string> precise_milestone_live_source(const json::Value& packet,
                                                                     std::uint8_t case_index) {
    ORRIN_ASSIGN_OR_RETURN(const PrecisePacketEvidence evidence, inspect_precise_packet(packet, case_index));
    // A packet with an accepted error passes the inspection but ends here as a failure, because it
    // holds no live voice.
    if (const auto* live = std::get_if<PreciseLiveSource>(&evidence)) return *live;
    return fail(std::string(kNoLiveSource));
}

}  // namespace orrin::vale::app
