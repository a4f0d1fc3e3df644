/*
 * Pins the built-in preset list, the turning of output port indices into names and the texts of
 * two acceptance errors. The tests share no state and can run in any order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/vale/ui/lookups.hpp"

namespace orrin::vale::ui {
namespace {

TEST(AppLookups, PresetIdsAreTheFactoryIdentifiersWithTheirDisplayNames) {
    // Stops the test on a wrong size, because the loop below reads all() at every index up to 27.
    ASSERT_EQ(BuiltinPreset::all().size(), 28u);
    EXPECT_EQ(BuiltinPreset::id(BuiltinPreset(0)), "init");
    EXPECT_EQ(BuiltinPreset::display_name(BuiltinPreset(0)), "Classic subtractive");
    EXPECT_EQ(BuiltinPreset::id(BuiltinPreset(27)), "musical-sequence");
    EXPECT_EQ(BuiltinPreset::display_name(BuiltinPreset(27)), "Project-synced sequence");
    EXPECT_EQ(BuiltinPreset::id(BuiltinPreset(13)), "mono-lead");
    EXPECT_EQ(BuiltinPreset::display_name(BuiltinPreset(13)), "Mono lead");
    for (std::size_t i = 0; i < 28; ++i) {
        const BuiltinPreset p = BuiltinPreset::all()[i];
        EXPECT_EQ(p.index(), i);
        EXPECT_FALSE(BuiltinPreset::id(p).empty());
        EXPECT_FALSE(BuiltinPreset::display_name(p).empty());
    }
    // 28 is one past the last preset; the constructor must end the process with this message,
    // which the death test observes in a child process.
    EXPECT_DEATH(BuiltinPreset(28), "built-in preset index out of range");
}

TEST(AppLookups, OutputPortNamesKeepIndexOrderAndSkipMissingPorts) {
    synth::NodeSpec node{};
    node.kind = synth::NodeKind::sequential_switch(4);
    const auto ports = node.kind.outputs();
    ASSERT_EQ(ports.size(), 8u);
    // Of eight ports, index 1 exists and 200 does not. The bad index is skipped without leaving a
    // gap, and the repeated 1 yields its name twice.
    const std::uint8_t indices[] = {1, 200, 1};
    EXPECT_EQ(output_port_names(indices, node), (std::vector<std::string_view>{ports[1].name, ports[1].name}));
    EXPECT_TRUE(output_port_names({}, node).empty());
    node.kind = synth::NodeKind::sequential_switch(0);  // count out of range: no ports
    EXPECT_TRUE(output_port_names(indices, node).empty());
}

TEST(AppLookups, AcceptanceFailuresCarryTheirTexts) {
    EXPECT_EQ(saved_source_absent_error().message(), "Saved observation source is absent");
    EXPECT_EQ(saved_source_absent_error().kind(), AcceptanceFailureKind::SavedSourceAbsent);
    EXPECT_EQ(replay_request_missed_error().message(), "Actual Replay widget missed its request");
    EXPECT_EQ(error_message(replay_request_missed_error()), "Actual Replay widget missed its request");
}

}  // namespace
}  // namespace orrin::vale::ui
