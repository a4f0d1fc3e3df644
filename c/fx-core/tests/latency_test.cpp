/*
 * Checks how many frames each node input must wait so that signals meeting at a node line up, and
 * what latency the whole graph then reports. Small documents are compiled and planned, and the
 * resulting lists are compared with counts worked out by hand. Those counts rest on a limiter
 * adding 384 frames and a saturation 42.
 */
#include "orrin/fx/graph/latency.hpp"

#include <gtest/gtest.h>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/plan.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using Delays = std::vector<std::vector<std::uint64_t>>;

// Input 0; `chain` nodes 1.. each fed by the one before; a mixer 50 fed by
// `first` then `second`, the output unless `output` says otherwise.
EffectDocument merged(std::vector<EffectKind> chain, std::uint32_t first, std::uint32_t second) {
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t k = 0; k < chain.size(); ++k)
        doc.nodes.push_back(EffectNodeSpec(k + 1, chain[k]).with_input(k, 1.0));
    doc.nodes.push_back(plain_node(50, C::Mixer).with_input(first, 1.0).with_input(second, 0.5));
    doc.output = 50;
    return doc;
}

LatencyPlan latency_of(const EffectDocument& doc) {
    const auto graph = compile_effect_graph(doc);
    EXPECT_TRUE(graph) << graph.error().message();
    return plan_latency_compensation(doc, *graph);
}

TEST(LatencyCompensation, AlignsInputsToTheSlowest) {
    const EffectKind limiter = EffectKind::plain(C::TruePeakLimiter);
    const EffectKind saturation = EffectKind::plain(C::Saturation);
    struct Case {
        const char* what;
        EffectDocument doc;
        std::vector<std::uint64_t> mixer;  // the mixer's list
        std::uint64_t output;
    };
    // An input waits for the slowest input's latency less its own. In the third case the paths
    // arrive at 384 and 768, so the first waits 384 and the mixer puts out at 768. In the last
    // both arrive at 42, so the list is empty rather than two zeros.
    const Case cases[] = {
        {"input and limiter", merged({limiter}, 0, 1), {384, 0}, 384},
        {"limiter and input", merged({limiter}, 1, 0), {0, 384}, 384},
        {"two limiters against one", merged({limiter, limiter}, 1, 2), {384, 0}, 768},
        {"one saturation twice", merged({saturation}, 1, 1), {}, 42},
    };
    for (const Case& c : cases) {
        const LatencyPlan plan = latency_of(c.doc);
        ASSERT_EQ(plan.delays.size(), c.doc.nodes.size()) << c.what;
        // merged() adds the mixer last, so back() is the mixer's list.
        EXPECT_EQ(plan.delays.back(), c.mixer) << c.what;
        EXPECT_EQ(plan.output_latency, c.output) << c.what;
        EXPECT_EQ(effect_graph_latency(c.doc), c.output) << c.what;
    }

    // A saturation as output: lists for every node, all empty.
    const LatencyPlan alone = latency_of(single(plain_node(1, C::Saturation)));
    EXPECT_EQ(alone.delays, (Delays{{}, {}}));
    EXPECT_EQ(alone.output_latency, 42u);

    // A limiter on a branch that does not reach the output.
    EffectDocument branch = merged({EffectKind::plain(C::Gain)}, 0, 1);
    branch.nodes.push_back(EffectNodeSpec(60, limiter).with_input(50, 1.0));
    branch.nodes.push_back(plain_node(61, C::Mixer).with_input(60, 1.0).with_input(0, 1.0));
    // Node 61 delays its direct input by 384, but the output is still node 50, whose two paths
    // both arrive at 0.
    EXPECT_EQ(latency_of(branch).delays.back(), (std::vector<std::uint64_t>{0, 384}));
    EXPECT_EQ(latency_of(branch).output_latency, 0u);
}

TEST(LatencyCompensation, ExpanderLooksAheadInFrames) {
    const EffectDocument off = single(EffectNodeSpec(1, EffectKind::expander(ExpanderLookahead::Off)));
    // With no latency anywhere the plan holds no lists at all, not one empty list per node as
    // above.
    EXPECT_EQ(latency_of(off), LatencyPlan{});
    const EffectDocument gains = single(plain_node(1, C::Gain));
    EXPECT_TRUE(latency_of(gains).delays.empty());

    const EffectDocument long_look = single(EffectNodeSpec(1, EffectKind::expander(ExpanderLookahead::Long)));
    for (const float rate : {48000.0f, 96000.0f}) {
        const auto plan = plan_effect_graph(long_look, rate);
        ASSERT_TRUE(plan);
        // 480 frames last 10 ms at 48 kHz and 5 ms at 96 kHz: the count stays, the time does not.
        EXPECT_EQ(plan->output_latency, 480u) << rate;
        EXPECT_TRUE(plan->node_plans[1].delays.empty());
    }
    EXPECT_EQ(effect_kind_latency(EffectKind::expander(ExpanderLookahead::Short)), 96u);
    EXPECT_EQ(effect_kind_latency(EffectKind::expander(ExpanderLookahead::Medium)), 240u);
    EXPECT_EQ(effect_kind_latency(EffectKind::plain(C::HarmonicDrive)), 42u);
}

TEST(LatencyCompensation, DelayBytesAreGuarded) {
    EXPECT_EQ(compensation_delay_bytes(LatencyPlan{{{384, 0}, {}}, 384}), 3072u);
    const std::uint64_t most = (std::uint64_t{1} << 60) - 1;
    // At 8 bytes a frame this comes to 2^63 - 8. One frame more makes 2^63, which the unsigned
    // type could still hold but which is reported as an overflow.
    EXPECT_EQ(compensation_delay_bytes(LatencyPlan{{{most}}, 0}), most * 8);
    EXPECT_EQ(compensation_delay_bytes(LatencyPlan{{{most, 1}}, 0}).error(),
              EffectGraphError::storage_layout(StorageLayoutError::CapacityOverflow));
    EffectDocument broken = single(plain_node(1, C::Saturation));
    broken.output = 7;
    EXPECT_EQ(effect_graph_latency(broken).error().text(), "unknown output identity");
}

}  // namespace
}  // namespace orrin::fx
