/*
 * Checks the plan made from an effect document at a sample rate: buffer sizes, storage shapes,
 * latency, and the allocations and bytes the runtime will need. Most tests build a small graph,
 * run it through plan_effect_graph and compare the result with figures written out by hand. Others
 * call the layout functions directly, reaching rates and kinds that a whole plan would refuse.
 * Node plans are indexed with the graph input at 0, so the first effect of a document is read at
 * index 1. A plan refers back to its document, which must therefore outlive it.
 */
#include "orrin/fx/graph/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using Kind = EffectGraphError::Kind;

// Input 0 feeding `count` copies of `kind` in parallel, summed by a mixer.
EffectDocument parallel(EffectKind kind, std::uint32_t count) {
    EffectDocument doc;
    doc.schema_version = 18;
    EffectNodeSpec mixer = plain_node(100, C::Mixer);
    // Identities start at 1 because 0 is the graph input. The count must stay below 100, or a copy
    // would share the mixer's identity.
    for (std::uint32_t k = 1; k <= count; ++k) {
        doc.nodes.push_back(EffectNodeSpec(k, kind).with_input(0, 1.0));
        mixer = std::move(mixer).with_input(k, 1.0);
    }
    doc.nodes.push_back(std::move(mixer));
    doc.output = 100;
    return doc;
}

TEST(PlanEffectGraph, BufferBytesByKindAndRate) {
    struct Case {
        const char* what;
        EffectDocument doc;
        float rate;
        std::uint64_t bytes;
    };
    // Echo sizes can be checked by hand: 5000 ms at 48 kHz is 240,000 samples, and 4 more make
    // 240,004; at 4 bytes in each of two channels that is 1,920,032 bytes. The 1 ms echo at 8 kHz
    // takes 16 samples a channel, not 8 + 4 = 12, hence 128 bytes.
    const Case cases[] = {
        {"echo 1 ms at 8 kHz", single(EffectNodeSpec(1, EffectKind::echo(1.0f))), 8000.0f, 128},
        {"echo 5000 ms at 48 kHz", single(EffectNodeSpec(1, EffectKind::echo(5000.0f))), 48000.0f, 1'920'032},
        {"echo 5000 ms at 384 kHz", single(EffectNodeSpec(1, EffectKind::echo(5000.0f))), 384000.0f, 15'360'032},
        {"four such echoes", parallel(EffectKind::echo(5000.0f), 4), 384000.0f, 4 * 15'360'032},
        {"chorus at 44.1 kHz", single(plain_node(1, C::Chorus)), 44100.0f, 21'232},
        {"phaser of 12 stages", single(EffectNodeSpec(1, EffectKind::phaser(12))), 48000.0f, 384},
        {"plate at 48 kHz", single(plain_node(1, C::Reverb)), 48000.0f, 113'388},
        {"plate at 44.1 kHz", single(plain_node(1, C::Reverb)), 44100.0f, 104'176},
        {"stereo delay at 48 kHz", single(plain_node(1, C::StereoDelay)), 48000.0f, 770'328},
        {"resonance at 48 kHz", single(plain_node(1, C::ResonanceSuppressor)), 48000.0f, 16 * 2048},
        {"limiter arrays", single(plain_node(1, C::TruePeakLimiter)), 48000.0f, 10'272},
        {"expander long", single(EffectNodeSpec(1, EffectKind::expander(ExpanderLookahead::Long))), 48000.0f, 7680},
        {"rotary twice its lines", single(plain_node(1, C::RotarySpeaker)), 48000.0f, 2 * 4 * 4 * (360 + 3)},
        {"saturation", single(plain_node(1, C::Saturation)), 48000.0f, 0},
    };
    for (const Case& c : cases) {
        const auto plan = plan_effect_graph(c.doc, c.rate);
        ASSERT_TRUE(plan) << c.what << ": " << plan.error().message();
        EXPECT_EQ(plan->buffer_bytes, c.bytes) << c.what;
        // The size-only function must agree with the full plan, so both are held to the same
        // figure.
        EXPECT_EQ(effect_graph_buffer_bytes(c.doc, c.rate), c.bytes) << c.what;
    }
    // Four of these echoes take 61,440,128 bytes and are accepted above; a fifth would make
    // 76,800,160, which is refused.
    const EffectDocument five_echoes = parallel(EffectKind::echo(5000.0f), 5);
    const auto five = plan_effect_graph(five_echoes, 384000.0f);
    EXPECT_EQ(five.error().kind(), Kind::LimitExceeded);
}

TEST(PlanEffectGraph, InputOnlyDocument) {
    const EffectDocument doc = EffectDocument::pass_through();
    const auto plan = plan_effect_graph(doc, 48000.0f);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->node_plans.size(), 1u);
    const NodePlan& node = plan->node_plans[0];
    EXPECT_TRUE(std::holds_alternative<NoShape>(node.shape));
    EXPECT_TRUE(node.parameters.empty());
    EXPECT_TRUE(node.delays.empty());
    EXPECT_EQ(plan->buffer_bytes, 0u);
    EXPECT_EQ(plan->output_latency, 0u);
    // Compares addresses, not contents: the plan keeps a reference to the caller's document.
    EXPECT_EQ(&plan->document(), &doc);
    // Node, frame, order, input-list and the two run tables; no input lists, slots or processors.
    EXPECT_EQ(plan->total.allocations, 6u);
    // One run table grows with the node count, the other holds a single wide frame per run frame
    // whatever the graph's size.
    EXPECT_EQ(plan->total.bytes, kNodeRecordBytes + kFrameBytes + kOrderEntryBytes + kInputListHeaderBytes +
                                     kEffectRunFrames * (kFrameBytes + kWideFrameBytes));
    EXPECT_EQ(plan->sample_rate, 48000.0f);
}

TEST(PlanEffectGraph, ShapesOfTheSizedKinds) {
    // The document dies with each call, so only the shape is moved out and the plan that refers to
    // it is dropped. EXPECT is used because ASSERT needs a function returning void.
    const auto shape_of = [](EffectNodeSpec node, float rate) {
        const EffectDocument doc = single(std::move(node));
        auto plan = plan_effect_graph(doc, rate);
        EXPECT_TRUE(plan);
        return std::move(plan->node_plans[1].shape);
    };
    const StorageShape echo = shape_of(EffectNodeSpec(1, EffectKind::echo(1.0f)), 8000.0f);
    EXPECT_EQ(std::get<EchoShape>(echo), (EchoShape{16, 64, 128, 2, 8000.0f}));
    EXPECT_EQ(std::get<ChorusShape>(shape_of(plain_node(1, C::Chorus), 44100.0f)),
              (ChorusShape{2654, 10616, 44100.0f}));

    const StorageShape plate = shape_of(plain_node(1, C::Reverb), 48000.0f);
    const PlateLayout& p = *std::get<PlateShape>(plate).layout;
    EXPECT_EQ(p.predelay.samples, 12'672u);
    EXPECT_EQ(p.storage, (StorageSize{113'388, 17}));
    EXPECT_EQ(p.tank_allpasses[2].samples, 384u);
    const PlateLayout slow = *plate_reverb_layout(44100.0f);
    EXPECT_EQ(slow.predelay.samples, 11'642u);
    EXPECT_EQ(slow.input_allpasses[0].samples, 135u);
    EXPECT_EQ(slow.lines[3].samples, 3418u);
    EXPECT_EQ(slow.output_second[1].samples, 839u);
    // These excursions match rate / 12000 rounded to a whole sample: 3.675 gives 4 here, 0.67
    // gives 1 at 8 kHz, and 96 kHz gives 8.
    EXPECT_EQ(slow.excursion, 4u);
    EXPECT_EQ(plate_reverb_layout(8000.0f)->excursion, 1u);
    EXPECT_EQ(plate_reverb_layout(96000.0f)->excursion, 8u);
    // A rate that is not a number falls back to the 48 kHz storage instead of failing.
    EXPECT_EQ(plate_reverb_layout(std::nanf(""))->storage, p.storage);

    struct Resonance {
        float rate;
        std::uint64_t decimation;
        std::uint64_t n;
    };
    // The transform size goes with the decimated rate: 96000 / 2 is 48000 and gets the same 2048
    // points as 48 kHz, while 384000 / 10 is 38400 and gets 1024.
    for (const Resonance r : {Resonance{48000.0f, 1, 2048}, Resonance{96000.0f, 2, 2048}, Resonance{8000.0f, 1, 256},
                              Resonance{384000.0f, 10, 1024}}) {
        const ResonanceShape s = std::get<ResonanceShape>(shape_of(plain_node(1, C::ResonanceSuppressor), r.rate));
        EXPECT_EQ(s.decimation, r.decimation) << r.rate;
        EXPECT_EQ(s.fft_size, r.n) << r.rate;
    }
    const StorageShape chorus = shape_of(plain_node(1, C::StereoChorus), 48000.0f);
    EXPECT_EQ(std::get<LinesShape>(chorus).layout.lines[0].samples, 3747u);
    const StorageShape room = shape_of(plain_node(1, C::RoomReverb), 48000.0f);
    const RoomLayout& r = *std::get<RoomShape>(room).layout;
    EXPECT_EQ(r.layouts[1].lines[0].samples, 2624u);
    EXPECT_EQ(r.layouts[2].count, 6u);
    EXPECT_EQ(r.layouts[3].count, 8u);
    // Worked through: (125.96 + 2) * 48 = 6142.08, rounded up to 6143, plus 3 gives 6146 samples.
    EXPECT_EQ(r.layouts[3].lines[7].samples, static_cast<std::uint64_t>(std::ceil((2 * 62.98 + 2) * 48.0)) + 3);
}

TEST(PlanEffectGraph, ResonanceSizeAtEveryAcceptedRate) {
    // Multiples of 250 in this range are exact in binary32, so the loop does not drift and its
    // last pass is exactly 384000.
    for (float rate = 8000.0f; rate <= 384000.0f; rate += 250.0f) {
        const auto shape = effect_storage_layout(EffectKind::plain(C::ResonanceSuppressor), rate);
        ASSERT_TRUE(shape);
        const std::uint64_t n = std::get<ResonanceShape>(*shape).fft_size;
        ASSERT_TRUE(n >= 256 && n <= 2048) << rate;
    }
}

TEST(PlanEffectGraph, RateIsTestedAfterTheCompile) {
    const EffectDocument echo = echo_example();
    EffectDocument broken = echo_example();
    broken.output = 9;
    // 384000.5 is exact in binary32, so it really lies above the limit. The intact document shows
    // that each rate is refused; the broken one shows that its compile error is reported first.
    for (const float rate : {384000.5f, 7999.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(plan_effect_graph(echo, rate).error().kind(), Kind::SampleRate) << rate;
        EXPECT_EQ(plan_effect_graph(broken, rate).error().text(), "unknown output identity") << rate;
    }
    EXPECT_EQ(plan_effect_graph(broken, 48000.0f).error().text(), "unknown output identity");
}

TEST(PlanEffectGraph, CountsEveryAllocationOfTheRuntime) {
    // input -> limiter -> mixer <- input: one 384-frame compensation line on the mixer.
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(plain_node(1, C::TruePeakLimiter).with_input(0, 1.0));
    doc.nodes.push_back(plain_node(2, C::Mixer).with_input(0, 1.0).with_input(1, 1.0));
    doc.output = 2;
    const auto plan = plan_effect_graph(doc, 48000.0f);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->output_latency, 384u);
    EXPECT_EQ(plan->buffer_bytes, 384u * 8 + 10'272);
    const NodePlan& mixer = plan->node_plans[2];
    // The direct input waits 384 frames, at 8 bytes each, to line up with the limiter's output.
    // The second input already carries that latency and needs no line.
    EXPECT_EQ(mixer.delays, (std::vector<DelayLayout>{{384, 3072}, {0, 0}}));
    // Each input has a delay record, even the one with no delay.
    EXPECT_EQ(mixer.delay_record_bytes, 2 * kDelayLineRecordBytes);
    EXPECT_EQ(plan->input_layouts[2], (InputLayout{2, 32}));
    const std::uint64_t limiter_state = effect_kind_record(C::TruePeakLimiter).storage.state_bytes;
    // Slot counts come from the plan itself, so this test checks how they are totalled, not their
    // values.
    const std::uint64_t slots = plan->node_plans[1].slot_count + mixer.slot_count;
    // The three inputs are one on the limiter and two on the mixer. The limiter's 10,272 buffer
    // bytes get no term of their own; it enters only through its state bytes, as one allocation.
    const std::uint64_t bytes = 3 * (kNodeRecordBytes + kFrameBytes + kOrderEntryBytes + kInputListHeaderBytes) +
                                3 * kInputBytes + slots * kControlSlotBytes + 3072 + 2 * kDelayLineRecordBytes +
                                limiter_state + kEffectRunFrames * (3 * kFrameBytes + kWideFrameBytes);
    // 6 tables, 2 input lists, 2 slot tables, 1 delay line, 1 delay record table, the limiter's record.
    EXPECT_EQ(plan->total, (StorageSize{bytes, 13}));
}

TEST(EffectStorageLayout, OnlyStudioKindsAndGuardedCounts) {
    // An echo is refused here although it plans well in the tests above; node_storage_shape is the
    // call that takes it.
    EXPECT_EQ(effect_storage_layout(EffectKind::echo(5.0f), 48000.0f).error(), StorageLayoutError::InvalidShape);
    EXPECT_EQ(effect_storage_layout(EffectKind(), 48000.0f).error(), StorageLayoutError::InvalidShape);
    // The largest finite rate makes the sample counts overflow without relying on infinity, which
    // is tried separately below.
    const float huge = std::numeric_limits<float>::max();
    EXPECT_EQ(effect_storage_layout(EffectKind::plain(C::PatternDelay), huge).error(),
              StorageLayoutError::CapacityOverflow);
    EXPECT_EQ(effect_storage_layout(EffectKind::plain(C::RoomReverb), huge).error(),
              StorageLayoutError::CapacityOverflow);
    EXPECT_EQ(effect_storage_layout(EffectKind::plain(C::ResonanceSuppressor), std::numeric_limits<float>::infinity())
                  .error(),
              StorageLayoutError::CapacityOverflow);
    // The stereo chorus clamps its rate, so no rate overflows it.
    const auto chorus = effect_storage_layout(EffectKind::plain(C::StereoChorus), huge);
    EXPECT_EQ(std::get<LinesShape>(*chorus).sample_rate, 384000.0);
    EXPECT_EQ(std::get<RateShape>(*effect_storage_layout(EffectKind::plain(C::AutoPan), 48000.0f)).mode, 1u);
    EXPECT_EQ(node_storage_shape(EffectKind::echo(5000.0f), huge).error(), StorageLayoutError::CapacityOverflow);
    // A rate that is not a number is an invalid shape, while one that is merely too large is an
    // overflow; callers can tell them apart.
    EXPECT_EQ(node_storage_shape(EffectKind::plain(C::Chorus), std::nanf("")).error(),
              StorageLayoutError::InvalidShape);
    // Twelve stages are planned in the first test, so 13 is the first count refused.
    EXPECT_EQ(node_storage_shape(EffectKind::phaser(13), 48000.0f).error(), StorageLayoutError::InvalidShape);
}

}  // namespace
}  // namespace orrin::fx
