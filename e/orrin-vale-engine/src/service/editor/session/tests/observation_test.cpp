/*
 * Checks the validation of hosted observation snapshots and the packet history built from single
 * packets. The first test starts from a consistent snapshot, changes one aspect in each row and
 * compares the verdict of check_hosted_observation. The second feeds packets to
 * ObservationHistory, where stream, token and frame decide whether a packet is added, ignored as a
 * repeat, or starts the history afresh.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "observation_packets.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"

namespace orrin::service::editor {
namespace {

using synth::ProbeRow;
using synth_host::HostedObservationSnapshot;
using synth_host::ObservationPacket;

// Tap 0 reads a node output and tap 1 a parameter; the others keep their default kind. The rows
// below rely on this: index 2 is their empty tap.
synth::ProbeRequest probe() {
    synth::ProbeRequest request;
    request.rows[0].kind = ProbeRow::Kind::NodeOutput;
    request.rows[1].kind = ProbeRow::Kind::Parameter;
    return request;
}

// The epoch is part of the packet's tag, so a different epoch stands for a different stream.
ObservationPacket packet(std::uint64_t token, std::uint64_t epoch = 0) {
    return testing::observed_packet(token, probe(), epoch);
}

// Sixteen consistent packets.
HostedObservationSnapshot snapshot() { return testing::observed_snapshot(probe()); }

// Works only while packet i holds a sample; std::get throws if its result is an error.
synth_host::ProbeSnapshot& sample_of(HostedObservationSnapshot& s, std::size_t i) {
    return std::get<synth_host::ProbeSnapshot>(s.packets[i].result);
}

// Snapshot and packets change together. Otherwise the check that their rates agree would refuse
// the snapshot, and the range limits would go untested.
void set_rate(HostedObservationSnapshot& s, std::uint32_t rate) {
    s.source_rate = rate;
    for (auto& p : s.packets) p.sample_rate_hz = rate;
}

// Most rows break one rule and expect the general snapshot error; faults in the selection itself
// have their own text. The accepted rows mark the edges, such as rates of 8000 and 384000.
TEST(HostedObservation, ChecksEveryFieldInOrder) {
    const std::string ok = "accepted";
    const std::string snap = "invalid hosted observation snapshot";
    const std::string sel = "invalid observation selection";
    struct Row {
        std::string name;
        std::function<void(HostedObservationSnapshot&)> change;
        std::string expected;
    };
    // The base snapshot has 16 packets with tokens 1 to 16 and a latest revision number of 3. So
    // an applied token of 17 is past the newest, and a stream number of 4 is ahead of the latest.
    const std::vector<Row> rows = {
        {"sixteen consistent packets", [](auto&) {}, ok},
        {"seventeen packets", [](auto& s) { s.count = 17; }, snap},
        {"rate 7999", [](auto& s) { set_rate(s, 7999); }, snap},
        {"rate 384001", [](auto& s) { set_rate(s, 384001); }, snap},
        {"rate 8000", [](auto& s) { set_rate(s, 8000); }, ok},
        {"rate 384000", [](auto& s) { set_rate(s, 384000); }, ok},
        {"host rate NaN", [](auto& s) { s.host_rate_bits64 = std::bit_cast<std::uint64_t>(std::nan("")); }, snap},
        {"host rate 44100", [](auto& s) { s.host_rate_bits64 = std::bit_cast<std::uint64_t>(44100.0); }, ok},
        {"applied past token", [](auto& s) { s.applied_token = 17; }, snap},
        {"latest not the status's", [](auto& s) { s.latest_admitted.number = 4; }, snap},
        {"stream ahead", [](auto& s) { s.stream.number = 4; }, snap},
        {"all taps empty", [](auto& s) { s.selection->rows = {}; }, sel},
        {"voice slot 64",
         [](auto& s) {
             // The slot is set together with the Slot voice mode, which gives the slot number its
             // meaning.
             s.selection->voice = synth::ProbeRequest::Voice::Slot;
             s.selection->slot = 64;
         },
         sel},
        {"packet without tag", [](auto& s) { s.packets[3].tag.reset(); }, snap},
        {"packet token 0", [](auto& s) { s.packets[0].token = 0; }, snap},
        {"newest packet of another probe",
         [](auto& s) { s.packets[15].selection.probe.rows[2] = s.selection->rows[0]; }, snap},
        {"packet of another rate", [](auto& s) { s.packets[2].sample_rate_hz = 44100; }, snap},
        {"output tap with a base", [](auto& s) { sample_of(s, 4).values[0]->base = synth_host::Bits64{0}; }, snap},
        {"parameter tap without target", [](auto& s) { sample_of(s, 4).values[1]->target.reset(); }, snap},
        {"mixed widths", [](auto& s) { sample_of(s, 4).values[1]->target = synth_host::Bits32{0}; }, snap},
        {"binary32 value not representable",
         [](auto& s) {
             // 0.1 has no exact binary32 form, so it cannot be a value of that precision. The next
             // accepted row keeps the original 0.5, which is exact.
             auto& v = *sample_of(s, 5).values[0];
             v.precision = synth_host::ProbePrecision::Binary32;
             v.current = std::bit_cast<std::uint64_t>(0.1);
         },
         snap},
        {"binary32 value representable",
         [](auto& s) { sample_of(s, 5).values[0]->precision = synth_host::ProbePrecision::Binary32; }, ok},
        {"value at an empty tap", [](auto& s) { sample_of(s, 6).values[2] = sample_of(s, 6).values[0]; }, snap},
        {"activation 0", [](auto& s) { sample_of(s, 7).activation = 0; }, snap},
        {"failure packet",
         [](auto& s) { s.packets[8].result = synth::ObservationError::of(synth::ObservationError::Kind::InvalidRate); },
         ok},
    };
    for (const Row& row : rows) {
        // Built anew for each row, because the change is made in place.
        HostedObservationSnapshot s = snapshot();
        row.change(s);
        const auto result = check_hosted_observation(s);
        EXPECT_EQ(result.has_value() ? ok : result.error().message(), row.expected) << row.name;
    }
}

// Pushes repeats, later blocks, a full history, a new stream, an older token and a failure, and
// checks what is kept after each.
TEST(ObservationHistory, KeepsOneStreamOfAtMost256) {
    ObservationHistory history;
    ASSERT_TRUE(history.push(packet(1)).has_value());
    ASSERT_TRUE(history.push(packet(1)).has_value());
    EXPECT_EQ(history.size(), 1u);  // a repeat
    // One selection's later blocks share its token and are kept.
    ObservationPacket later = packet(1);
    // The token stays 1, so only the later frame tells this block from the first.
    later.frame += 480;
    ASSERT_TRUE(history.push(later).has_value());
    // Its frame lies before the newest block, so it is not added, and it does not clear the
    // history either.
    ASSERT_TRUE(history.push(packet(1)).has_value());  // an earlier block: a repeat
    EXPECT_EQ(history.size(), 2u);
    history.clear();
    // Tokens 2 to 257 are exactly 256 packets, so the history is full and token 2 is still at the
    // front.
    for (std::uint64_t t = 2; t <= 257; ++t) ASSERT_TRUE(history.push(packet(t)).has_value());
    const auto kept = history.packets();
    ASSERT_EQ(kept.size(), 256u);
    EXPECT_EQ(kept.front().token, 2u);
    EXPECT_EQ(kept.back().token, 257u);

    // Another stream clears the rest; so does an older token or a failure.
    ASSERT_TRUE(history.push(packet(258, 1)).has_value());
    EXPECT_EQ(history.size(), 1u);
    ASSERT_TRUE(history.push(packet(259, 1)).has_value());
    // Token 3 is older than 259 in the same stream. The history drops the two packets it held and
    // starts again with this one, so the size is 1.
    ASSERT_TRUE(history.push(packet(3, 1)).has_value());
    EXPECT_EQ(history.size(), 1u);
    // Token 4 follows 3 in the same stream, so the failure result is the only reason for the
    // refusal. The push returns an error and also empties the history.
    ObservationPacket failed = packet(4, 1);
    failed.result = synth::ObservationError::of(synth::ObservationError::Kind::InvalidRate);
    EXPECT_FALSE(history.push(failed).has_value());
    EXPECT_EQ(history.size(), 0u);
}

}  // namespace
}  // namespace orrin::service::editor
