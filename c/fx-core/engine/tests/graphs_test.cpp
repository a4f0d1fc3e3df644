/*
 * Checks the effects library as the engine uses it, from graph text to control layouts, plans,
 * latencies and parameter ranges. Small helpers write one-node graphs whose properties are known,
 * and the expected numbers follow from those nodes. No audio is rendered here.
 */
#include "orrin/fx/engine/graphs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"

namespace orrin::fx {
namespace {

using P = EffectParameter;
using C = EffectKindCode;

const EffectGraphLibrary kLibrary;

// Input 0 -> echo 1 of `capacity` ms at connection `gain`, with a stored mix.
std::string echo_text(float capacity, double gain, double mix) {
    EffectDocument doc;
    doc.schema_version = 5;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::echo(capacity)).with_parameter(P::Mix, mix).with_input(0, gain));
    doc.output = 1;
    return *effect_document_to_json(doc);
}

// The limiter is the node that brings latency, 384 in the measurements below.
std::string limiter_text() {
    EffectDocument doc;
    doc.schema_version = 5;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(C::TruePeakLimiter)).with_input(0, 1.0));
    doc.output = 1;
    return *effect_document_to_json(doc);
}

TEST(EffectGraphLibrary, ControlLayoutsFollowTheRouting) {
    // Binds one feedback control on the graph and returns a copy of the resulting layout, so that
    // graphs can be compared through their bindings alone.
    const auto layout = [](std::string graph) {
        const EffectsSetup setup{{{EffectBus::track(0), std::move(graph)}}};
        const synth::EffectControlBinding bindings[] = {{EffectBus::track(0), {1, P::Feedback}, 0.5}};
        auto bound = synth::bind_effect_controls(kLibrary, setup, bindings);
        EXPECT_TRUE(bound);
        return **bound;
    };
    const synth::EffectControlLayout base = layout(echo_text(350.0f, 0.5, 0.2));
    // The stored mix is a parameter value and not routing, so changing it keeps the layout.
    EXPECT_TRUE(base == layout(echo_text(350.0f, 0.5, 0.9)));
    EXPECT_FALSE(base == layout(echo_text(351.0f, 0.5, 0.2)));
    // The gain moves by the smallest step a double allows, which shows that gains are compared
    // exactly.
    EXPECT_FALSE(base == layout(echo_text(350.0f, std::nextafter(0.5, 1.0), 0.2)));

    // A value outside the kind's range, and a key the kind does not have.
    const EffectsSetup setup{{{EffectBus::track(0), echo_text(350.0f, 0.5, 0.2)}}};
    // The upper limit of the delay is the node's own capacity, so 400 ms is refused by an echo of
    // 350 ms.
    const synth::EffectControlBinding too_long[] = {{EffectBus::track(0), {1, P::DelayMs}, 400.0}};
    EXPECT_EQ(synth::bind_effect_controls(kLibrary, setup, too_long).error().kind(),
              synth::EffectControlError::Kind::InvalidValue);
    const synth::EffectControlBinding foreign[] = {{EffectBus::track(0), {1, P::Voices}, 2.0}};
    EXPECT_EQ(synth::bind_effect_controls(kLibrary, setup, foreign).error().kind(),
              synth::EffectControlError::Kind::UnknownParameter);
}

TEST(EffectGraphLibrary, PlansAndMeasuresSetups) {
    // The limiter sits on track 0 and the echo on the master, so the two latencies can be told
    // apart.
    const EffectsSetup setup{{{EffectBus::track(0), limiter_text()}, {EffectBus::master(), echo_text(1.0f, 1, 0)}}};
    EXPECT_TRUE(kLibrary.validate_setup(setup, 2));
    // With no tracks at all, even track 0 is unknown.
    EXPECT_EQ(kLibrary.validate_setup(setup, 0).error().text(), "unknown effect track");

    const synth::EffectsSetupLatency latency = kLibrary.measure_setup(setup);
    // Track 1 has no effects but still needs an entry, which must read 0.
    ASSERT_GE(latency.tracks.size(), 2u);
    EXPECT_EQ(latency.tracks[0], 384.0f);
    EXPECT_EQ(latency.tracks[1], 0.0f);
    EXPECT_EQ(latency.largest_track, 384.0f);
    // The echo's delay is part of its sound and does not count as latency.
    EXPECT_EQ(latency.master, 0.0f);

    const auto plan = kLibrary.plan_graph(limiter_text(), 48000.0f);
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)->history_bytes(), 10'272u);
    const EffectDocument doc = *effect_document_from_json(limiter_text());
    // Planning the same document directly gives the same total, so the library's wrapper adds
    // nothing to the reported storage.
    EXPECT_EQ((*plan)->storage(), plan_effect_graph(doc, 48000.0f)->total);
    // The rate is half a hertz above 384000 and exactly representable as a float, so it tests the
    // upper limit closely.
    EXPECT_EQ(kLibrary.plan_graph(limiter_text(), 384000.5f).error().kind(), EffectGraphError::Kind::SampleRate);
    EXPECT_EQ(kLibrary.plan_graph("{", 48000.0f).error().kind(), EffectGraphError::Kind::Invalid);

    // The engine's own preparation plans every bus and sizes the track alignment.
    const auto prepared = synth::prepare_effects_setup(kLibrary, setup, 2, 48000.0f);
    ASSERT_TRUE(prepared);
    // A lower bound of 10,272 + 128 + 3,072 = 13,472 bytes, which leaves room for further storage.
    EXPECT_GE(prepared->history_bytes, 10'272u + 128u + 384u * 8);
    EXPECT_EQ(prepared->total_latency, 384.0f);
}

TEST(EffectGraphLibrary, ParameterRangesOfAKind) {
    // The field carries the bits of the float 350, which comes back as the maximum delay below.
    const auto ranges = kLibrary.parameter_ranges({1, static_cast<std::uint8_t>(C::Echo), 0x43AF0000u, {}});
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges[0].key, P::DelayMs);
    EXPECT_EQ(ranges[0].maximum, 350.0);
    const auto chorus = kLibrary.parameter_ranges({1, static_cast<std::uint8_t>(C::Chorus), 0, {}});
    EXPECT_EQ(chorus[0].key, P::Voices);
    EXPECT_EQ(chorus[0].integer, 1u);
    // An unknown kind code gives an empty list.
    EXPECT_TRUE(kLibrary.parameter_ranges({1, 200, 0, {}}).empty());
}

}  // namespace
}  // namespace orrin::fx
