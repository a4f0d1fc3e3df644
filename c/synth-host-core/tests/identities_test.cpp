/*
 * Checks how a host parameter's index, id, title and text relate, with plain function calls and no
 * shared state. The first tests walk the index-to-id mapping in both directions and its edges,
 * including ids that belong to nothing. The later ones check the description of a channel control,
 * then formatting and parsing, where text typed by a user must give a normalized value or be
 * refused. Bad ids and bad text come back as an empty optional, while a channel or control number
 * out of range stops the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "orrin/synth_host/channel/identities/controls.hpp"
#include "orrin/synth_host/channel/identities/descriptions.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::synth_host {
namespace {

using K = ChannelControlKind;

// The rows are the two ends of three runs. Indices 0 to 1023 are their own ids, 1024 to 1103 start
// at 0x10000, and 1104 to 1119 start at 0x11000. For example, index 1103 is 79 past 1024, and 79
// is 0x4F, which gives 0x1004F.
TEST(HostParameterIdentities, IndexAndIdTable) {
    struct Case {
        std::uint32_t index;
        std::uint32_t id;
    };
    constexpr Case kCases[] = {
        {0, 0}, {1023, 1023}, {1024, 0x10000}, {1103, 0x1004F}, {1104, 0x11000}, {1119, 0x1100F},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(host_parameter_id(c.index), c.id) << c.index;
        EXPECT_EQ(host_parameter_index(c.id), c.index) << c.id;
    }
    EXPECT_EQ(channel_control_of_index(1024), (ChannelControlRef{K::PitchBend, 0}));
    EXPECT_EQ(channel_control_of_id(0x1004F), (ChannelControlRef{K::BendRange, 15}));
    EXPECT_EQ(sustain_channel_of_index(1119), 15);
    // These ids lie in the gaps around the runs: 1024 and 0xFFFF after the first, 0x10050 one past
    // 0x1004F, 0x10FFF one before 0x11000, and 0x11010 one past 0x1100F.
    for (const std::uint32_t id : {1024u, 0xFFFFu, 0x10050u, 0x10FFFu, 0x11010u, 0xFFFFFFFFu}) {
        EXPECT_EQ(host_parameter_index(id), std::nullopt) << id;
    }
    // Index 1104 is valid but belongs to the sustain run, so the channel control lookup must not
    // claim it, and the sustain lookup must likewise leave 0x10000 alone.
    EXPECT_EQ(channel_control_of_index(1104), std::nullopt);
    EXPECT_EQ(sustain_channel_of_id(0x10000), std::nullopt);
    // Every index maps to an id that maps back: 1120 entries, no gaps.
    for (std::uint32_t index = 0; index < kHostParameterCount; ++index) {
        ASSERT_EQ(host_parameter_index(host_parameter_id(index)), index);
    }
}

// Channels run from 0 to 15 and channel controls from 0 to 79, so 16 and 80 are the first bad
// values. These are preconditions that end the process, so callers must check before calling.
TEST(HostParameterIdentitiesDeathTest, ChannelAboveFifteenStops) {
    EXPECT_DEATH(channel_control_id(K::Timbre, 16), "out of bounds");
    EXPECT_DEATH(sustain_index(16), "out of bounds");
    EXPECT_DEATH(channel_control_default(80), "channel control");
}

TEST(ChannelControlDescriptions, InfoFields) {
    // Channels count from 0 in calls and from 1 in titles, so channel 0 reads as "Channel 1".
    const ChannelControlInfo first = channel_control_info(K::PitchBend, 0);
    EXPECT_EQ(first.id, 0x10000u);
    EXPECT_EQ(first.title, "Channel 1 \u00b7 Pitch bend");
    EXPECT_EQ(first.short_title, "Pitch bend");
    EXPECT_EQ(first.units, "ratio");
    EXPECT_EQ(first.default_normalized, 0.5);
    const ChannelControlInfo last = channel_control_info(K::BendRange, 15);
    EXPECT_EQ(last.id, 65615u);
    EXPECT_EQ(last.title, "Channel 16 \u00b7 Bend range");
    EXPECT_EQ(last.units, "semitones");
    // The bend range spans 120 semitones, so the default of 2 semitones is 2 / 120, or 1 / 60.
    EXPECT_EQ(last.default_normalized, 1.0 / 60.0);
    for (const ChannelControlInfo& info : {first, last}) {
        EXPECT_EQ(info.step_count, 0);
        EXPECT_EQ(info.unit_id, 4);
        EXPECT_EQ(info.flags, 1);
    }
    EXPECT_EQ(channel_control_info(K::ModulationWheel, 3).title, "Channel 4 \u00b7 Modulation wheel");
}

// Pitch bend text runs from -1 to 1 over a normalized 0 to 1, so 0.5 prints as zero and 0.0 as -1.
// Bend range is scaled by 120, and channel pressure prints its normalized value as it is.
TEST(ChannelControlDescriptions, TextsAndValues) {
    EXPECT_EQ(channel_control_text(K::PitchBend, 0.5), "0.000000000");
    EXPECT_EQ(channel_control_text(K::PitchBend, 0.0), "-1.000000000");
    EXPECT_EQ(channel_control_text(K::BendRange, 1.0 / 60.0), "2.000000000");
    EXPECT_EQ(channel_control_text(K::ChannelPressure, 0.25), "0.250000000");
    // A bend a hair below the centre shows a signed zero, which reads as the centre.
    EXPECT_EQ(channel_control_text(K::PitchBend, 0.5 - 1e-12), "-0.000000000");
    EXPECT_EQ(channel_control_value(K::PitchBend, "-0.000000000"), 0.5);

    struct Case {
        K kind;
        std::string_view text;
        std::optional<double> value;
    };
    // Outer white space is dropped, including the no-break and ideographic spaces, and one leading
    // plus is accepted. What remains must be a single finite decimal number within the control's
    // range: "0.5 0.5" and "0.5x" fail for what follows the number, and "1e400" is too large for a
    // double. Values out of range are refused, not clamped.
    const Case kCases[] = {
        {K::PitchBend, "-1", 0.0},
        {K::PitchBend, "1", 1.0},
        {K::PitchBend, "1.5", std::nullopt},
        {K::PitchBend, "0", 0.5},
        {K::BendRange, "120", 1.0},
        {K::BendRange, "121", std::nullopt},
        {K::BendRange, "0", 0.0},
        {K::BendRange, "2.000000000", 1.0 / 60.0},
        {K::ChannelPressure, "-0", 0.0},
        {K::ChannelPressure, "-0.1", std::nullopt},
        {K::ChannelPressure, " 0.25 ", 0.25},
        {K::ChannelPressure, "\u00a00.25\u3000\n", 0.25},
        {K::ChannelPressure, "+0.5", 0.5},
        {K::ChannelPressure, ".5", 0.5},
        {K::ChannelPressure, "5e-1", 0.5},
        {K::ChannelPressure, "++0.5", std::nullopt},
        {K::ChannelPressure, "+-0.5", std::nullopt},
        {K::ChannelPressure, "0x1p-1", std::nullopt},
        {K::ChannelPressure, "inf", std::nullopt},
        {K::ChannelPressure, "nan", std::nullopt},
        {K::ChannelPressure, "-nan", std::nullopt},
        {K::ChannelPressure, "1e400", std::nullopt},
        {K::ChannelPressure, "", std::nullopt},
        {K::ChannelPressure, "   ", std::nullopt},
        {K::ChannelPressure, "0.5 0.5", std::nullopt},
        {K::ChannelPressure, "0.5x", std::nullopt},
        {K::ChannelPressure, "\xff", std::nullopt},
        {K::Timbre, "1.0000000001", std::nullopt},
    };
    // Very long texts: many digits, a long fraction, and padding.
    const std::string many_digits(100000, '1');
    // This number is far smaller than the smallest positive double, so the check below accepts
    // either a refusal or zero.
    const std::string long_fraction = "0." + std::string(100000, '0') + "5";
    const std::string padded = std::string(50000, ' ') + "0.75" + std::string(50000, '\t');
    EXPECT_EQ(channel_control_value(K::ChannelPressure, many_digits), std::nullopt);
    const auto tiny = channel_control_value(K::ChannelPressure, long_fraction);
    EXPECT_TRUE(!tiny || *tiny == 0.0);
    EXPECT_EQ(channel_control_value(K::ChannelPressure, padded), 0.75);
    for (const Case& c : kCases) {
        const auto value = channel_control_value(c.kind, c.text);
        EXPECT_EQ(value, c.value) << c.text;
        if (value) {
            // Comparing with 0.0 also passes for -0.0, so the sign bit is tested separately.
            // Without this, "-0" could yield a negative zero unnoticed.
            EXPECT_FALSE(std::signbit(*value)) << c.text;
        }
    }
}

}  // namespace
}  // namespace orrin::synth_host
