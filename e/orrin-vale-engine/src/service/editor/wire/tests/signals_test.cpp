/*
 * Checks the live-signals codec: requests to observe or read a probe, and the responses that carry
 * a hosted observation snapshot. Fixtures build one small valid request or snapshot, and tests
 * then alter a field or a piece of the JSON text and compare the outcome as a string. Snapshots
 * are encoded and decoded together with a check function passed by the caller, usually
 * stand_in_check. Seeded random snapshots and one with its fields at their widest test the round
 * trip, the choice between versions 1 and 2, and the payload limit.
 */
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../fuzz/signals_stand_in_check.hpp"
#include "orrin/json/document.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::service::editor {
namespace {

using synth::ObservationError;
using synth::ProbeError;
using synth::ProbeRequest;
using synth::ProbeRow;
using synth_host::HostedObservationSnapshot;
using synth_host::ObservationPacket;
using synth_host::ObservationRequest;
using synth_host::PreciseProbeValue;
using synth_host::ProbeSnapshot;
using synth_host::SessionRevision;
using synth_host::StatusDto;

std::string text_of(const EditorSessionError& error) { return error.message(); }

// Reduces a result to one string, "accepted" or the error's message, so a table can list successes
// and refusals in the same column.
template <class T>
std::string error_text(const Result<T, EditorSessionError>& result) {
    return result ? std::string("accepted") : text_of(result.error());
}

// Both have owner 3, and the admitted revision is one number ahead of the stream, so a test can
// tell which of the two a field was filled from.
constexpr SessionRevision kStream{3, 5};
constexpr SessionRevision kAdmitted{3, 6};

// Asks for port 1 of node 4 in the first row and leaves the other rows empty, which is the
// smallest selection that is not refused. Its JSON form is kOutputTap followed by seven nulls.
ProbeRequest output_probe() {
    ProbeRequest probe;
    probe.rows[0] = ProbeRow{ProbeRow::Kind::NodeOutput, synth::NodeId{4}, 1, {}};
    return probe;
}

// A packet whose only value has a current reading and no base or target. That keeps a snapshot at
// version 1, because the version depends on the width of base and target; the current value is 64
// bits wide in either version.
ObservationPacket sample_packet(std::uint64_t token) {
    ObservationPacket packet;
    packet.tag = synth_host::ObservationTag{kStream, 2};
    packet.token = token;
    packet.selection = {0, 9, output_probe()};
    packet.frame = 4096;
    packet.sample_rate_hz = 48000;
    ProbeSnapshot sample;
    sample.voice = {3, 60, std::nullopt, false};
    sample.activation = 1;
    sample.values[0] = PreciseProbeValue{std::nullopt, std::nullopt, std::nullopt, std::bit_cast<std::uint64_t>(0.25),
                                         synth_host::ProbePrecision::Binary32};
    packet.result = sample;
    return packet;
}

// The valid starting point for most snapshot tests: two packets with tokens 1 and 2, and the
// snapshot's own token at 2. Tests change a copy, so a change here can alter the reason why their
// cases pass or fail.
HostedObservationSnapshot base_snapshot() {
    HostedObservationSnapshot s;
    s.stream = kStream;
    s.latest_admitted = kAdmitted;
    s.ticket = 2;
    s.token = 2;
    s.applied_token = 2;
    s.source_rate = 48000;
    s.selection = output_probe();
    s.status = StatusDto::from({kAdmitted, kAdmitted, kStream});
    s.host_rate_bits64 = std::bit_cast<std::uint64_t>(48000.0);
    s.count = 2;
    s.packets[0] = sample_packet(1);
    s.packets[1] = sample_packet(2);
    return s;
}

std::string encoded(const HostedObservationSnapshot& s) {
    // EXPECT is used because googletest's ASSERT macros need a function returning void. After a
    // failure the empty string lets the caller go on, and its own checks then fail too.
    auto bytes = encode_signals_response(s, stand_in_check);
    EXPECT_TRUE(bytes) << error_text(bytes);
    return bytes ? *bytes : std::string();
}

// Changes the first match only, so the search text must be specific enough to hit the intended
// field first. A missing match fails the test; otherwise a case could run on the unaltered payload
// and prove nothing.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The JSON form of kAdmitted: owner 3, number 6.
const std::string kRevision = R"({"version":1,"kind":"session_revision","owner":3,"number":6})";
const std::string kOutputTap = R"({"output":{"node":4,"port":1}})";

// Writes as many taps as asked, the first one real and the others null. The count is a parameter
// so that arrays of 7 and 9 can be tried against the required 8, and all_null gives a well-formed
// probe that selects nothing.
std::string probe_json(std::string_view voice, int taps, bool all_null = false) {
    std::string text = R"({"voice":)" + std::string(voice) + R"(,"taps":[)";
    for (int i = 0; i < taps; ++i) {
        text += i > 0 ? "," : "";
        text += (i == 0 && !all_null) ? kOutputTap : "null";
    }
    return text + "]}";
}

// The probe is inserted as raw text, so "null" gives a request that observes nothing, and the
// version can be set to one the reader refuses.
std::string observe_json(const std::string& probe, std::string_view version = "1") {
    return R"({"extension":"live_signals","version":)" + std::string(version) +
           R"(,"request":{"observe":{"expected":)" + kRevision + R"(,"ticket":7,"probe":)" + probe + "}}}";
}

TEST(SignalsRequests, DecodeFormsAndRefusals) {
    const std::string read = R"({"extension":"live_signals","version":1,"request":"read"})";
    // The same request in three spellings: names as strings, names as objects with a null value
    // and keys in another order, and an array holding the fields by position.
    const auto as_string = decode_signals_request(read);
    const auto as_object =
        decode_signals_request(R"({"request":{"read":null},"version":1,"extension":{"live_signals":null}})");
    ASSERT_TRUE(as_string && as_object);
    EXPECT_EQ(*as_string, *as_object);
    EXPECT_TRUE(std::holds_alternative<ObservationRequest::Read>(as_string->value));
    EXPECT_TRUE(decode_signals_request(R"(["live_signals",1,"read"])"));

    const std::string invalid(kInvalidTransportPayload);
    const std::string selection(kInvalidObservationSelection);
    // Two refusals are kept apart. Text that does not fit the format gives the transport error,
    // while a probe that reads correctly but has no tap gives the selection error. Slot 63 is the
    // highest accepted; 64 already fails as transport here, although the encoder reports the same
    // slot as a bad selection. The ticket 18446744073709551616 is one more than 64 bits can hold.
    const struct {
        std::string payload;
        std::string expected;
    } cases[] = {
        {observe_json(probe_json(R"({"slot":{"slot":63}})", 8)), "accepted"},
        {observe_json(probe_json(R"({"identified":{"note":9}})", 8)), "accepted"},
        {observe_json("null"), "accepted"},
        {R"({"extension":"live_signals","version":1,"request":"observe"})", invalid},
        {observe_json(probe_json(R"("newest")", 8), "2"), invalid},
        {observe_json(probe_json(R"({"slot":{"slot":64}})", 8)), invalid},
        {observe_json(probe_json(R"("newest")", 8, true)), selection},
        {observe_json(probe_json(R"("newest")", 7)), invalid},
        {observe_json(probe_json(R"("newest")", 9)), invalid},
        {observe_json(probe_json(R"("slot")", 8)), invalid},
        {replaced(observe_json("null"), R"("ticket":7)", R"("ticket":18446744073709551616)"), invalid},
        {replaced(observe_json("null"), R"("owner":3)", R"("owner":0)"), invalid},
        {replaced(read, "live_signals", "signals"), invalid},
        {replaced(read, R"("read")", R"("read","extra":1)"), invalid},
        {replaced(read, R"("version":1,)", ""), invalid},
        {"", invalid},
        {std::string(kSignalsPayloadMaxBytes + 1, ' '), invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(decode_signals_request(c.payload)), c.expected) << c.payload;
    }
}

TEST(SignalsRequests, EncodeRoundTripsAndGivesTheTransportKind) {
    EXPECT_EQ(encode_signals_request({ObservationRequest::Read{}}).value(),
              R"({"extension":"live_signals","version":1,"request":"read"})");

    ProbeRequest slot = output_probe();
    slot.voice = ProbeRequest::Voice::Slot;
    slot.slot = 12;
    ProbeRequest note = output_probe();
    note.voice = ProbeRequest::Voice::Note;
    // Uses the first and the last row, with an output in one and a parameter in the other, so the
    // round trip also shows that rows keep their positions across the empty ones between them.
    note.note = 77;
    note.rows[7] = ProbeRow{ProbeRow::Kind::Parameter,
                            {},
                            0,
                            synth::ParameterKey{synth::NodeId{2}, synth::ParameterId(synth::ParameterCode{5})}};
    // The kind follows from the voice when there is a probe: 0 for the default voice, 1 for a
    // slot, 2 for a note. A read is 3, and an observe without a probe is 4.
    const struct {
        ObservationRequest request;
        std::uint8_t kind;
    } cases[] = {
        {{ObservationRequest::Observe{kAdmitted, 1, output_probe()}}, 0},
        {{ObservationRequest::Observe{kAdmitted, 2, slot}}, 1},
        {{ObservationRequest::Observe{kAdmitted, 3, note}}, 2},
        {{ObservationRequest::Read{}}, 3},
        {{ObservationRequest::Observe{kAdmitted, 4, std::nullopt}}, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signals_request_kind(c.request), c.kind);
        const auto bytes = encode_signals_request(c.request);
        ASSERT_TRUE(bytes);
        const auto back = decode_signals_request(*bytes);
        ASSERT_TRUE(back) << *bytes;
        EXPECT_EQ(*back, c.request) << *bytes;
    }

    // The controller checks before sending.
    ProbeRequest empty;
    ProbeRequest high_slot = output_probe();
    high_slot.voice = ProbeRequest::Voice::Slot;
    high_slot.slot = 64;
    // One probe selects no row and the other names slot 64, one past the highest. Both must fail
    // while encoding, before any bytes exist.
    for (const auto& probe : {empty, high_slot}) {
        EXPECT_EQ(error_text(encode_signals_request({ObservationRequest::Observe{kAdmitted, 1, probe}})),
                  kInvalidObservationSelection);
    }
}

// Calls the value reader directly, below the payload layer, so a test can see the detailed JSON
// error instead of the fixed transport text.
Result<signals::Value, json::Error> value_of(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document);
    return signals::read_value(document->root());
}

Result<signals::Failure, json::Error> failure_of(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document);
    return signals::read_failure(document->root());
}

TEST(SignalsValues, UntaggedValueIsDecidedByItsKeys) {
    // There is no tag, so the key names decide. base_bits64 and target_bits64 lead to Value64. An
    // object with only current_bits64 and a precision becomes Value32, since current_bits64
    // belongs to both forms and settles nothing. Keys of both widths together match neither form.
    const auto wide = value_of(
        R"({"current_bits64":1,"base_bits64":2,"target_bits64":3,"precision":"binary64","processor_snapshot_bits32":null})");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::get<signals::Value64>(*wide), (signals::Value64{1, 2, 3, signals::Precision::Binary64, {}}));
    const auto narrow = value_of(R"({"precision":"binary32","current_bits64":1})");
    ASSERT_TRUE(narrow);
    EXPECT_EQ(std::get<signals::Value32>(*narrow), (signals::Value32{1, {}, {}, signals::Precision::Binary32, {}}));
    const auto both = value_of(R"({"current_bits64":1,"base_bits32":2,"base_bits64":2,"precision":"binary32"})");
    ASSERT_FALSE(both);
    EXPECT_NE(both.error().message().find("data did not match any variant of untagged enum Value"), std::string::npos);
}

TEST(SignalsValues, FailureVariantsAndTheirFields) {
    // A failure with fields may not be written as a bare name, while one without fields may also
    // be an object with null. The rate 4294967296 is 2^32, one more than its 32-bit field holds.
    EXPECT_FALSE(failure_of(R"("unknown_tap")"));
    EXPECT_FALSE(failure_of(R"({"graph_changed":{"actual":4,"expected":1}})"));
    EXPECT_FALSE(failure_of(R"("no_such_failure")"));
    EXPECT_FALSE(failure_of(R"({"sample_rate_mismatch":{"expected":1,"actual":4294967296}})"));
    EXPECT_TRUE(failure_of(R"({"disconnected":null})"));
    const auto tap3 = failure_of(R"({"unknown_tap":{"index":3}})");
    ASSERT_TRUE(tap3);
    EXPECT_EQ(decode_failure(*tap3).value(), ObservationError::probe(ProbeError::unknown_tap(3)));
    // Reading and decoding are separate steps. Index 8 is a fine number for the reader, but a
    // probe has eight rows numbered 0 to 7, so decode_failure is the step that refuses it.
    EXPECT_TRUE(decode_failure(failure_of(R"({"unknown_tap":{"index":7}})").value()));
    EXPECT_EQ(error_text(decode_failure(failure_of(R"({"unknown_tap":{"index":8}})").value())),
              kInvalidTransportPayload);
}

// Lists the native errors in the order of the wire variants: 11 observation kinds, then 6 probe
// kinds, 17 in all. The order matters, because the next test expects the list index to equal the
// wire kind.
std::vector<ObservationError> every_native_error() {
    std::vector<ObservationError> errors;
    for (std::uint8_t k = 0; k <= 10; ++k) {
        const auto kind = static_cast<ObservationError::Kind>(k);
        // These two kinds carry data and need their own factories. The values include the largest
        // 32-bit and 64-bit numbers, so a narrower field on the wire would show up as a changed
        // error.
        if (kind == ObservationError::Kind::SampleRateMismatch) {
            errors.push_back(ObservationError::sample_rate_mismatch(44100, 4294967295u));
        } else if (kind == ObservationError::Kind::GraphChanged) {
            errors.push_back(ObservationError::graph_changed(18446744073709551615ull));
        } else {
            errors.push_back(ObservationError::of(kind));
        }
    }
    for (std::uint8_t k = 0; k <= 5; ++k) {
        const auto kind = static_cast<ProbeError::Kind>(k);
        errors.push_back(ObservationError::probe(kind == ProbeError::Kind::UnknownTap ? ProbeError::unknown_tap(7)
                                                                                      : ProbeError::of(kind)));
    }
    return errors;
}

TEST(SignalsValues, EveryNativeErrorTravelsAsItsWireVariant) {
    const auto errors = every_native_error();
    // A wire failure kind added without a native error in the list, or the reverse, makes the
    // sizes differ and stops the test here.
    ASSERT_EQ(errors.size(), signals::kFailureKinds);
    // Each error in a failure packet of its own snapshot, so the JSON path is
    // taken too.
    for (std::size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(encode_failure(errors[i]).kind), i);
        HostedObservationSnapshot s = base_snapshot();
        // The count and the second slot are reduced together, so the snapshot holds just the
        // packet with the error.
        s.count = 1;
        s.packets[1] = {};
        s.packets[0].result = errors[i];
        const auto back = decode_signals_response(encoded(s), stand_in_check);
        ASSERT_TRUE(back) << i;
        const auto& error = std::get<ObservationError>(back->packets[0].result);
        EXPECT_EQ(error, errors[i]);
        EXPECT_EQ(error.message(), errors[i].message());
    }
    EXPECT_EQ(ObservationError::sample_rate_mismatch(44100, 48000).message(),
              "observation rate 44100 differs from engine rate 48000");
}

TEST(SignalsSnapshots, SourceRateBits) {
    // The wire gives the rate as the bit pattern of a 32-bit float. 48000 is 1.46484375 times
    // 2^15, so the exponent field is 127 + 15 = 142; 142 * 2^23 is 1191182336, and the fraction
    // adds 15232 * 256 = 3899392, which makes 1195081728.
    EXPECT_EQ(source_rate_bits32(44100), 1194083328u);
    EXPECT_EQ(source_rate_bits32(48000), 1195081728u);
    const std::string bytes = encoded(base_snapshot());
    EXPECT_NE(bytes.find(R"("source_rate_bits32":1195081728)"), std::string::npos);
    EXPECT_TRUE(decode_signals_response(bytes, stand_in_check));
    // The pattern repeats what the integer rate already says, so the reader can compare the two. A
    // difference of one in the last bit is enough for a refusal.
    EXPECT_EQ(error_text(decode_signals_response(replaced(bytes, "1195081728", "1195081729"), stand_in_check)),
              kInvalidTransportPayload);
}

TEST(SignalsSnapshots, ReaderRefusalsAndDefaults) {
    // Giving one value a 64-bit base and target lifts the whole snapshot to version 2. Its
    // precision stays Binary32, so it is the width of the two fields that counts.
    HostedObservationSnapshot wide = base_snapshot();
    std::get<ProbeSnapshot>(wide.packets[1].result).values[0]->base = synth_host::Bits64{5};
    std::get<ProbeSnapshot>(wide.packets[1].result).values[0]->target = synth_host::Bits64{6};
    const std::string narrow_bytes = encoded(base_snapshot());
    const std::string wide_bytes = encoded(wide);
    ASSERT_NE(wide_bytes.find(R"("version":2)"), std::string::npos);
    ASSERT_NE(narrow_bytes.find(R"("version":1)"), std::string::npos);

    const std::string packet1_start = R"(,{"session":)";
    std::string slot1_null = narrow_bytes;
    {
        const auto second = slot1_null.find(packet1_start, slot1_null.find(R"("packets":[)"));
        const auto end = slot1_null.find(",null", second);
        slot1_null.replace(second, end - second, ",null");
    }
    // Encodes three packets and then claims two, so a packet sits in a slot past the count. The
    // reader must refuse it rather than drop it quietly.
    HostedObservationSnapshot three = base_snapshot();
    three.count = 3;
    three.packets[2] = sample_packet(2);
    std::string in_slot2 = replaced(encoded(three), R"("count":3)", R"("count":2)");
    std::string count17 = replaced(narrow_bytes, R"("count":2)", R"("count":17)");

    const std::string invalid(kInvalidTransportPayload);
    // A narrow snapshot is accepted under version 2, but a wide one is refused under version 1.
    // The count may not exceed the 16 packet slots, and numbers one past their field's range are
    // refused: 2^64 for dropped, 2^32 for the rate, 256 for the track. A missing note_id is fine
    // because it is optional; a missing count is not.
    const struct {
        std::string payload;
        std::string expected;
    } cases[] = {
        {replaced(narrow_bytes, R"("version":1)", R"("version":2)"), "accepted"},
        {wide_bytes, "accepted"},
        {replaced(wide_bytes, R"("version":2)", R"("version":1)"), invalid},
        {replaced(narrow_bytes, R"("version":1)", R"("version":3)"), invalid},
        {replaced(narrow_bytes, R"("version":1)", R"("version":0)"), invalid},
        {replaced(narrow_bytes, R"("count":2,)", ""), invalid},
        {replaced(narrow_bytes, R"("count":2,)", R"("count":2,"extra":0,)"), invalid},
        {count17, invalid},
        {in_slot2, invalid},
        {slot1_null, invalid},
        {replaced(narrow_bytes, R"("kind":"session_revision")", R"("kind":"authoring_revision")"), invalid},
        {replaced(narrow_bytes, R"("owner":3)", R"("owner":0)"), invalid},
        {replaced(narrow_bytes, R"("dropped":0)", R"("dropped":18446744073709551616)"), invalid},
        {replaced(narrow_bytes, R"("rate":48000,"dropped")", R"("rate":4294967296,"dropped")"), invalid},
        {replaced(narrow_bytes, R"({"sample":)", R"("sample",{"x":)"), invalid},
        {replaced(narrow_bytes, R"("note_id":null,)", ""), "accepted"},
        {replaced(narrow_bytes, R"("values":)", R"("other":)"), invalid},
        {replaced(narrow_bytes, R"("track":0)", R"("track":256)"), invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(decode_signals_response(c.payload, stand_in_check)), c.expected) << c.payload;
    }

    // Absent optional fields read as none.
    std::string without = replaced(narrow_bytes, R"("selection":)", R"("removed":)");
    without =
        replaced(without, R"("host_rate_bits64":)" + std::to_string(std::bit_cast<std::uint64_t>(48000.0)) + ",", "");
    const auto doc = json::Document::parse(replaced(without, R"("removed":)" + probe_json(R"("newest")", 8) + ",", ""));
    ASSERT_TRUE(doc);
    // Reads the envelope itself and skips the conversion to a native snapshot, so an absent field
    // can be seen as none before later steps act on it.
    const auto envelope = signals::read_response_envelope(doc->root());
    ASSERT_TRUE(envelope) << envelope.error().message();
    EXPECT_FALSE(envelope->signals.selection);
    EXPECT_FALSE(envelope->signals.host_rate_bits64);

    // The revision texts reach the reader's message, then the one refusal.
    for (const auto& [from, to, text] : {
             std::tuple{R"("kind":"session_revision")", R"("kind":"authoring_revision")",
                        "invalid session revision transport version or kind"},
             std::tuple{R"("owner":3)", R"("owner":0)", "zero session revision identity"},
         }) {
        const auto bad = json::Document::parse(replaced(narrow_bytes, from, to));
        ASSERT_TRUE(bad);
        const auto refused = signals::read_response_envelope(bad->root());
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message().find(text), std::string::npos) << refused.error().message();
    }
}

TEST(SignalsSnapshots, EncodingRefusals) {
    const std::string invalid(kInvalidTransportPayload);
    // Sets base and target of the first value in the second packet. They have to be both absent or
    // both present with one width, because a value on the wire is either the 32-bit or the 64-bit
    // form.
    auto with_value = [](std::optional<synth_host::PreciseBits> base, std::optional<synth_host::PreciseBits> target) {
        HostedObservationSnapshot s = base_snapshot();
        auto& value = std::get<ProbeSnapshot>(s.packets[1].result).values[0];
        value->base = base;
        value->target = target;
        return s;
    };
    HostedObservationSnapshot untagged = base_snapshot();
    untagged.packets[1].tag.reset();
    // Has two faults at once, a packet without a tag and an incoherent status. The expected text
    // is the status error, which fixes the order of the two checks in the encoder.
    HostedObservationSnapshot incoherent = base_snapshot();
    incoherent.packets[0].tag.reset();  // the status is refused first
    incoherent.status = StatusDto::from({kStream, kAdmitted, std::nullopt});
    // Only the count is set to 0 and the packets stay in the array, so this also shows that the
    // count alone decides what is encoded.
    HostedObservationSnapshot empty = base_snapshot();
    empty.count = 0;

    const struct {
        HostedObservationSnapshot snapshot;
        std::string expected;
    } cases[] = {
        {with_value(synth_host::Bits32{1}, synth_host::Bits64{2}), invalid},
        {with_value(synth_host::Bits32{1}, std::nullopt), invalid},
        {with_value(std::nullopt, synth_host::Bits64{2}), invalid},
        {with_value(synth_host::Bits32{1}, synth_host::Bits32{2}), "accepted"},
        {untagged, invalid},
        {incoherent, "incoherent session status transport observation"},
        {empty, "accepted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(encode_signals_response(c.snapshot, stand_in_check)), c.expected);
    }
    EXPECT_NE(encoded(empty).find(R"("version":1,)"), std::string::npos);
}

// Native snapshots that pass the stand-in check, in the canonical forms a
// decode gives back (unused fields zero).
class SnapshotMaker {
public:
    explicit SnapshotMaker(std::uint32_t seed) : random_(seed) {}

    HostedObservationSnapshot make() {
        HostedObservationSnapshot s;
        s.stream = {pick(1, 50), pick(1, 50)};
        // Related fields are drawn from each other to stay coherent: the admitted revision has the
        // stream's owner and a number up to 3 higher, and applied_token never exceeds token.
        s.latest_admitted = {s.stream.owner, s.stream.number + pick(0, 3)};
        s.status = StatusDto::from({s.latest_admitted, s.latest_admitted, std::nullopt});
        s.ticket = pick(0, ~0ull);
        s.token = pick(1, ~0ull);
        s.applied_token = pick(0, s.token);
        s.dropped = pick(0, ~0ull);
        s.source_rate = static_cast<std::uint32_t>(pick(8000, 384000));
        s.closed = pick(0, 1) == 1;
        if (pick(0, 1) == 1) {
            s.selection = probe();
        }
        if (pick(0, 1) == 1) {
            s.host_rate_bits64 = pick(0, ~0ull);
        }
        // From no packets up to the full 16. Slots past the count keep their default, as they do
        // after decoding.
        s.count = static_cast<std::uint8_t>(pick(0, 16));
        for (std::size_t i = 0; i < s.count; ++i) {
            s.packets[i] = packet();
        }
        return s;
    }

    // Every failure variant appears in order across the calls.
    std::size_t failures_made = 0;

private:
    std::uint64_t pick(std::uint64_t low, std::uint64_t high) {
        // Both ends are included, so pick(0, 1) is a coin toss. The standard fixes the output of
        // mt19937_64 but not that of the distribution, so one seed can give different snapshots
        // with different standard libraries.
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
    }

    ProbeRequest probe() {
        ProbeRequest p;
        // slot and note are set only for the voice that uses them and otherwise keep their
        // defaults.
        p.voice = static_cast<ProbeRequest::Voice>(pick(0, 2));
        if (p.voice == ProbeRequest::Voice::Slot) {
            p.slot = static_cast<std::uint8_t>(pick(0, 63));
        } else if (p.voice == ProbeRequest::Voice::Note) {
            p.note = pick(0, ~0ull);
        }
        // One row, chosen at random, draws from 1 to 2 and so cannot be empty. Without it all
        // eight rows could draw 0, and a probe without a tap is refused.
        const std::size_t always = pick(0, 7);
        for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
            const auto kind = i == always ? pick(1, 2) : pick(0, 2);
            if (kind == 1) {
                p.rows[i] = ProbeRow{ProbeRow::Kind::NodeOutput,
                                     synth::NodeId{static_cast<std::uint32_t>(pick(0, ~0u))},
                                     static_cast<std::uint8_t>(pick(0, 255)),
                                     {}};
            } else if (kind == 2) {
                const auto code = static_cast<synth::ParameterCode>(pick(0, synth::kParameterCodeCount - 1));
                p.rows[i] =
                    ProbeRow{ProbeRow::Kind::Parameter,
                             {},
                             0,
                             {synth::NodeId{static_cast<std::uint32_t>(pick(0, 1000))}, synth::ParameterId(code)}};
            }
        }
        return p;
    }

    std::optional<synth_host::PreciseBits> bits(bool wide) {
        if (wide) {
            return synth_host::Bits64{pick(0, ~0ull)};
        }
        return synth_host::Bits32{static_cast<std::uint32_t>(pick(0, ~0u))};
    }

    // Builds the selection before the result, because the sample's values have to match the rows
    // of this probe.
    ObservationPacket packet() {
        ObservationPacket packet;
        packet.tag = synth_host::ObservationTag{{pick(1, 9), pick(1, 9)}, pick(0, ~0ull)};
        packet.token = pick(0, ~0ull);
        packet.selection = {static_cast<std::uint8_t>(pick(0, 255)), pick(0, ~0ull), probe()};
        packet.frame = pick(0, ~0ull);
        packet.sample_rate_hz = static_cast<std::uint32_t>(pick(0, ~0u));
        // About one packet in three is a failure. The counter walks through the list and wraps, so
        // with 17 errors the 18th failure starts again at index 0.
        if (pick(0, 2) == 0) {
            static const auto errors = every_native_error();
            packet.result = errors[failures_made++ % errors.size()];
            return packet;
        }
        ProbeSnapshot sample;
        sample.quality = static_cast<synth::RenderQuality>(pick(0, 2));
        sample.voice.slot = static_cast<std::uint8_t>(pick(0, 255));
        sample.voice.pitch = static_cast<std::uint8_t>(pick(0, 255));
        if (pick(0, 1) == 1) {
            sample.voice.note_id = pick(0, ~0ull);
        }
        sample.voice.releasing = pick(0, 1) == 1;
        sample.activation = pick(0, ~0ull);
        for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
            // Values exist only for rows the probe selects. An output row has just its current
            // reading, and a parameter row also has a base and a target.
            const auto row = packet.selection.probe.rows[i].kind;
            if (row == ProbeRow::Kind::Empty) {
                continue;
            }
            PreciseProbeValue value;
            value.current = pick(0, ~0ull);
            value.precision = static_cast<synth_host::ProbePrecision>(pick(0, 1));
            if (pick(0, 1) == 1) {
                value.processor_snapshot = static_cast<std::uint32_t>(pick(0, ~0u));
            }
            if (row == ProbeRow::Kind::Parameter) {
                // One draw decides both widths. Separate draws could pair a 32-bit base with a
                // 64-bit target, which the encoder refuses.
                const bool wide = pick(0, 1) == 1;
                value.base = bits(wide);
                value.target = bits(wide);
            }
            sample.values[i] = value;
        }
        packet.result = sample;
        return packet;
    }

    std::mt19937_64 random_;
};

// Works out, apart from the encoder, whether a snapshot needs version 2. Looking at the base is
// enough, since base and target have the same width in a snapshot that can be encoded. Failure
// packets have no values and are passed over.
bool carries_value64(const HostedObservationSnapshot& s) {
    for (std::size_t i = 0; i < s.count; ++i) {
        if (const auto* sample = std::get_if<ProbeSnapshot>(&s.packets[i].result)) {
            for (const auto& value : sample->values) {
                if (value && value->base && std::holds_alternative<synth_host::Bits64>(*value->base)) {
                    return true;
                }
            }
        }
    }
    return false;
}

TEST(SignalsSnapshots, SeededSnapshotsRoundTripAtTheVersionTheyNeed) {
    SnapshotMaker maker(186);
    std::size_t wide = 0;
    std::size_t largest = 0;
    // ASSERT ends the test at the first snapshot that fails to encode or decode, and the bytes in
    // the message let a maintainer replay a failed decode without the generator.
    for (int i = 0; i < 400; ++i) {
        const HostedObservationSnapshot s = maker.make();
        const auto bytes = encode_signals_response(s, stand_in_check);
        ASSERT_TRUE(bytes) << error_text(bytes);
        largest = std::max(largest, bytes->size());
        const bool needs_two = carries_value64(s);
        wide += needs_two ? 1 : 0;
        EXPECT_NE(bytes->find(needs_two ? R"("version":2)" : R"("version":1)"), std::string::npos);
        const auto back = decode_signals_response(*bytes, stand_in_check);
        ASSERT_TRUE(back) << error_text(back) << *bytes;
        EXPECT_EQ(*back, s) << *bytes;
    }
    // These bounds test the generator, not the codec: the run must have included wide values and
    // as many failures as there are kinds. A new seed or changed draws could otherwise lose that
    // coverage unnoticed.
    EXPECT_GT(wide, 0u);
    EXPECT_GE(maker.failures_made, signals::kFailureKinds);
    EXPECT_LT(largest, kSignalsPayloadMaxBytes);
}

TEST(SignalsSnapshots, TheCheckRunsFirstOnEncodeAndLastOnDecode) {
    // The counter is static so that the lambda can use it without a capture.
    static int calls = 0;
    const HostedObservationCheck refusing = [](const HostedObservationSnapshot&) -> Status<EditorSessionError> {
        ++calls;
        return std::unexpected(EditorSessionError::message(kInvalidHostedObservationSnapshot));
    };
    // The missing tag would give the transport error on its own. Getting the check's message
    // instead proves that the check ran before the packets were encoded.
    HostedObservationSnapshot untagged = base_snapshot();
    untagged.packets[0].tag.reset();
    EXPECT_EQ(error_text(encode_signals_response(untagged, refusing)), kInvalidHostedObservationSnapshot);
    // The payload is made with stand_in_check, so it does not add to the counter. The total of 2
    // is then one call for the encode and one for the decode.
    EXPECT_EQ(error_text(decode_signals_response(encoded(base_snapshot()), refusing)),
              kInvalidHostedObservationSnapshot);
    EXPECT_EQ(calls, 2);
}

// Every field at its widest: the response writer's cap is never reached by a
// snapshot these records can hold, and the reader takes the largest one.
TEST(SignalsSnapshots, TheLargestSnapshotFitsThePayloadLimit) {
    std::uint8_t widest_code = 0;
    std::size_t widest = 0;
    // Finds the parameter whose text is longest, since the JSON carries parameters as text and a
    // longer one makes a longer payload. On a tie the first code found stays, which gives the same
    // size.
    for (std::uint8_t c = 0; c < synth::kParameterCodeCount; ++c) {
        const auto size = synth::ParameterId(static_cast<synth::ParameterCode>(c), 0).text().view().size();
        if (size > widest) {
            widest = size;
            widest_code = c;
        }
    }
    ProbeRequest probe;
    probe.voice = ProbeRequest::Voice::Note;
    probe.note = ~0ull;
    // All eight rows are parameters with the largest node number, so no tap shrinks to null.
    for (auto& row : probe.rows) {
        row = ProbeRow{ProbeRow::Kind::Parameter,
                       {},
                       0,
                       {synth::NodeId{~0u}, synth::ParameterId(static_cast<synth::ParameterCode>(widest_code))}};
    }
    HostedObservationSnapshot s = base_snapshot();
    s.selection = probe;
    // ~0ull is 18446744073709551615, which at 20 digits is the longest a 64-bit number gets in
    // decimal.
    s.ticket = s.dropped = ~0ull;
    s.count = 16;
    for (auto& packet : s.packets) {
        packet = sample_packet(2);
        packet.tag->reset_epoch = packet.frame = packet.selection.generation = ~0ull;
        packet.selection.track = 255;
        packet.selection.probe = probe;
        ProbeSnapshot sample;
        sample.voice = {255, 255, ~0ull, true};
        sample.activation = ~0ull;
        for (auto& value : sample.values) {
            // 64-bit base and target values also put this snapshot at version 2.
            value = PreciseProbeValue{~0u, synth_host::Bits64{~0ull}, synth_host::Bits64{~0ull}, ~0ull,
                                      synth_host::ProbePrecision::Binary64};
        }
        packet.result = sample;
    }
    const std::string bytes = encoded(s);
    // The lower bound shows that the snapshot really is large; if the fields above were no longer
    // filled, the check against the limit would pass without meaning much.
    EXPECT_GT(bytes.size(), 40'000u);
    EXPECT_LT(bytes.size(), kSignalsPayloadMaxBytes);
    const auto back = decode_signals_response(bytes, stand_in_check);
    ASSERT_TRUE(back) << error_text(back);
    EXPECT_EQ(*back, s);
}

// Seeds of the fuzz targets stay accepted inputs.
TEST(SignalsSnapshots, EveryFuzzSeedIsAccepted) {
    // A file that cannot be opened gives an empty string, which the request reader refuses (see
    // the empty payload among the refusals above), so an unreadable request seed shows up as a
    // failure.
    const auto read_all = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::size_t seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(orrin::testing::build_path(ORRIN_EDITOR_WIRE_SEEDS "/signals_request"))) {
        EXPECT_TRUE(decode_signals_request(read_all(entry.path()))) << entry.path();
        ++seeds;
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(orrin::testing::build_path(ORRIN_EDITOR_WIRE_SEEDS "/signals_response"))) {
        EXPECT_TRUE(decode_signals_response(read_all(entry.path()), stand_in_check)) << entry.path();
        ++seeds;
    }
    // Counts request and response seeds together, so that empty directories cannot make this test
    // pass.
    EXPECT_GE(seeds, 27u);
}

}  // namespace
}  // namespace orrin::service::editor
