/*
 * Checks setups, lists of buses that each carry an effect graph as JSON text, at three depths:
 * validate_effects_setup accepts or rejects, validated_setup_latency reports latencies in frames,
 * and prepare_effects_setup returns the bytes of buffer needed at a sample rate. The helpers write
 * small documents to text, so the setups pass through the JSON reader as well. Failures are
 * compared by error kind or by full message, which also pins which of several errors is reported
 * first.
 */
#include "orrin/fx/graph/setup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/plan.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using Kind = EffectGraphError::Kind;

// The writer's result is dereferenced directly, so `doc` must be one that can be written as JSON.
std::string text_of(const EffectDocument& doc) { return *effect_document_to_json(doc); }

// Input 0 and a chain of `count - 1` gains.
std::string gains(std::uint32_t count) {
    // `count` includes the input node and must be at least 1, since count - 1 is unsigned: 64 adds
    // gains 1 to 63 and takes the output from 63.
    EffectDocument doc;
    for (std::uint32_t id = 1; id < count; ++id) doc.nodes.push_back(plain_node(id, C::Gain).with_input(id - 1, 1.0));
    doc.output = count - 1;
    return text_of(doc);
}

const std::string& limiter_text() {
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const std::string text = text_of(single(plain_node(1, C::TruePeakLimiter)));
    return text;
}

EffectBusSpec bus(EffectBus address, std::string graph) { return EffectBusSpec{address, std::move(graph)}; }

TEST(EffectsSetup, ChecksBusByBus) {
    const std::string ok = std::string(kPassThroughText);
    const std::string bad = "{\"schema_version\":1}";
    std::string bad_graph_message;
    {
        // Takes the expected message from the reader itself, so the table below follows its
        // wording.
        const auto read = effect_document_from_json(bad);
        ASSERT_FALSE(read);
        bad_graph_message = read.error().message();
    }
    EffectsSetup too_many;
    // 258 is one more than a master and 256 tracks. The cast wraps 256 and 257 to tracks 0 and 1,
    // so this setup also has duplicates and unreadable graphs; the limit error must still come
    // first.
    for (int k = 0; k < 258; ++k) too_many.buses.push_back(bus(EffectBus::track(static_cast<std::uint8_t>(k)), bad));

    struct Case {
        const char* what;
        EffectsSetup setup;
        std::size_t tracks;
        std::string expected;
    };
    const Case cases[] = {
        {"258 buses before any is read", too_many, 256, EffectGraphError::of(Kind::LimitExceeded).message()},
        {"two masters",
         {{bus(EffectBus::master(), ok), bus(EffectBus::master(), ok)}},
         4,
         "invalid effect graph: duplicate effect bus"},
        {"track 3 twice",
         {{bus(EffectBus::track(3), ok), bus(EffectBus::track(3), ok)}},
         4,
         "invalid effect graph: duplicate effect bus"},
        {"tracks 3 and 4 of 4",
         {{bus(EffectBus::track(3), ok), bus(EffectBus::track(4), ok)}},
         4,
         "invalid effect graph: unknown effect track"},
        {"a bad graph before a duplicate",
         {{bus(EffectBus::master(), bad), bus(EffectBus::master(), ok)}},
         4,
         bad_graph_message},
        {"empty", {}, 0, "ok"},
    };
    for (const Case& c : cases) {
        const auto verdict = validate_effects_setup(c.setup, c.tracks);
        EXPECT_EQ(verdict ? "ok" : verdict.error().message(), c.expected) << c.what;
    }

    // 64 nodes on the master and each of sixteen tracks: the seventeenth bus reaches 1088.
    EffectsSetup big{{bus(EffectBus::master(), gains(64))}};
    // With the master this makes 16 buses of 64 nodes, 1024 in all, which is still accepted.
    for (std::uint8_t t = 0; t < 15; ++t) big.buses.push_back(bus(EffectBus::track(t), gains(64)));
    EXPECT_TRUE(validate_effects_setup(big, 16));
    big.buses.push_back(bus(EffectBus::track(15), gains(64)));
    EXPECT_EQ(validate_effects_setup(big, 16).error().kind(), Kind::LimitExceeded);
}

TEST(EffectsSetup, LatencyAlignsTheTracks) {
    const EffectsSetup setup{{bus(EffectBus::track(0), limiter_text())}};
    const auto latency = validated_setup_latency(setup, 2);
    ASSERT_TRUE(latency);
    EXPECT_EQ(latency->track_latencies, (std::vector<std::uint64_t>{384, 0}));
    EXPECT_EQ(latency->maximum_track_latency, 384u);
    EXPECT_EQ(latency->master_latency, 0u);
    EXPECT_EQ(latency->track_count, 2u);
    // 384 frames of alignment on track 1 come before the bus's own 10,272 bytes.
    EXPECT_EQ(prepare_effects_setup(setup, 2, 48000.0f), 3072u + 10'272u);

    const EffectsSetup master{{bus(EffectBus::master(), limiter_text())}};
    EXPECT_EQ(validated_setup_latency(master, 1)->master_latency, 384u);
    // Latency on the master delays the tracks alike, so no alignment is added to the bus's own
    // bytes.
    EXPECT_EQ(prepare_effects_setup(master, 1, 48000.0f), 10'272u);
    EXPECT_EQ(prepare_effects_setup(master, 1, 384000.5f).error().kind(), Kind::SampleRate);
    // The latency list stops at 256 entries even when 300 tracks are asked for.
    EXPECT_EQ(validated_setup_latency(EffectsSetup{}, 300)->track_latencies.size(), 256u);

    // Every track but track 0 is delayed by 384 frames: 43,692 tracks pass 16,777,216 frames.
    EXPECT_EQ(prepare_effects_setup(setup, 43'692, 48000.0f).error().kind(), Kind::LimitExceeded);
    EXPECT_EQ(prepare_effects_setup(setup, 16'000, 48000.0f), 15'999u * 384 * 8 + 10'272);
}

TEST(EffectsSetup, EmptySetupPreparesToNothingAtAnyRate) {
    for (const float rate : {48000.0f, 0.0f, std::nanf("")}) {
        // With no buses the rate is not examined, so even 0 and NaN give 0 bytes instead of a
        // sample rate error.
        EXPECT_EQ(prepare_effects_setup(EffectsSetup{}, 8, rate), 0u) << rate;
    }
}

TEST(EffectsSetup, BufferLimitOverAllBuses) {
    // Two echoes of 5000 ms at 384 kHz per bus (30.7 MB): four buses fit, five do not.
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::echo(5000.0f)).with_input(0, 1.0));
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::echo(5000.0f)).with_input(1, 1.0));
    doc.output = 2;
    EffectsSetup setup;
    for (std::uint8_t t = 0; t < 4; ++t) setup.buses.push_back(bus(EffectBus::track(t), text_of(doc)));
    // 5000 ms at 384 kHz are 1,920,000 frames, or 15,360,000 bytes at 8 bytes each, and each echo
    // counts 32 bytes more. Four buses need 122,880,256 bytes; a fifth would make it 153,600,320.
    EXPECT_EQ(prepare_effects_setup(setup, 8, 384000.0f), 4u * 2 * 15'360'032);
    setup.buses.push_back(bus(EffectBus::master(), text_of(doc)));
    EXPECT_EQ(prepare_effects_setup(setup, 8, 384000.0f).error().kind(), Kind::LimitExceeded);
}

TEST(EffectsSetup, SingleBusSetup) {
    // The default pass-through needs no bus at all. The same graph at schema version 2 is kept as
    // a master bus, so its text, version included, is not lost.
    EXPECT_TRUE(single_bus_setup(EffectDocument::pass_through()).empty());
    EffectDocument v2 = EffectDocument::pass_through();
    v2.schema_version = 2;
    const std::vector<EffectBusSpec> one = single_bus_setup(v2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].bus.is_master());
    EXPECT_EQ(one[0].graph, text_of(v2));
    EXPECT_EQ(single_bus_setup(echo_example()).size(), 1u);
}

}  // namespace
}  // namespace orrin::fx
