/*
 * Tests the limits on comb resonator memory: the allowed range of the lowest frequency, the total
 * over all combs in a patch, and the frames needed by one node. History length grows as the lowest
 * frequency falls, so 20 Hz is the most expensive setting and is used to reach the total limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/compile/comb_memory.hpp"

namespace orrin::synth::compile {
namespace {

NodeSpec comb(std::uint32_t id, std::uint16_t lowest) {
    NodeSpec node;
    node.id = NodeId{id};
    node.kind = NodeKind::comb_resonator(lowest, CombMode::Feedback);
    return node;
}

// Returns the reason without the "invalid modular patch: " prefix that message() adds.
std::string refusal(const std::vector<NodeSpec>& nodes) {
    const auto plan = comb_memory_layout(nodes);
    return plan ? std::string("ok") : plan.error().reason();
}

TEST(CombMemoryLayout, LowestFrequencyRange) {
    NodeSpec other;
    other.kind = NodeKind(NodeKindCode::Output);
    EXPECT_EQ(refusal({}), "ok");
    // Both ends of the range are accepted, and nodes of other kinds are passed over.
    EXPECT_EQ(refusal({other, comb(4, 20), comb(5, 1000)}), "ok");
    EXPECT_EQ(refusal({comb(3, 20), comb(7, 19)}), "comb node 7: comb construction minimum must be in 20..=1000 Hz");
    EXPECT_EQ(refusal({comb(8, 1001)}), "comb node 8: comb construction minimum must be in 20..=1000 Hz");
    EXPECT_EQ(comb_memory_layout(std::vector{comb(8, 1001)}).error().message(),
              "invalid modular patch: comb node 8: comb construction minimum must be in 20..=1000 Hz");
}

// A 20 Hz comb takes 76,800 frames of 8 bytes plus 32: 614,432 bytes, so 218
// fit in 134,217,728 bytes and the 219th does not.
TEST(CombMemoryLayout, TotalLimit) {
    std::vector<NodeSpec> nodes;
    for (std::uint32_t i = 1; i <= 218; ++i) nodes.push_back(comb(i, 20));
    EXPECT_EQ(refusal(nodes), "ok");
    nodes.push_back(comb(219, 20));
    EXPECT_EQ(refusal(nodes),
              "comb histories require 134560608 bytes at maximum internal rate and voice capacity; "
              "limit is 134217728 bytes");
    // 1,536,000 / 1000 frames: small combs still count their 32 bytes.
    nodes.back() = comb(219, 1000);
    // 1536 frames take 12,320 bytes, which brings the total to 133,958,496 and back under the
    // limit.
    EXPECT_EQ(refusal(nodes), "ok");
}

TEST(CombMemoryLayout, HistoryFramesOfOneNode) {
    EXPECT_EQ(comb_history_frames(NodeKindCode::Output, 20, 48000.0), std::nullopt);
    const auto plan = comb_history_frames(NodeKindCode::CombResonator, 20, 48000.0);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan, *CombMemoryLayout::create(48000.0, 20));
    // At this stage an out-of-range minimum is a broken precondition and aborts, whereas the
    // layout call returns it as an error.
    EXPECT_DEATH(comb_history_frames(NodeKindCode::CombResonator, 19, 48000.0),
                 "prepared comb construction and bounded internal sample rate");
}

}  // namespace
}  // namespace orrin::synth::compile
