#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/vale/workbench/panels/text_checks.hpp"

namespace orrin::vale::workbench {
namespace {

using synth::ControlLaw;
using synth::GlobalControl;
using Check = std::function<std::optional<double>(std::string_view)>;

synth::ParameterDescriptor descriptor(float minimum, float maximum, synth::ParameterScale scale) {
    return {"Test", minimum, maximum, minimum, 0.0f, synth::ParameterId{}, synth::ParameterUnit::Hertz, scale};
}

const synth::ParameterDescriptor kWide = descriptor(-1000.0f, 1000.0f, synth::ParameterScale::Linear);
const synth::ParameterDescriptor kDiscrete = descriptor(0.0f, 100.0f, synth::ParameterScale::Discrete);

struct Member {
    const char* name;
    Check check;
};

// Every member, with settings wide enough for 42.
std::vector<Member> every_member() {
    return {
        {"finite", [](auto t) { return finite_text_check(false, t); }},
        {"finite whole", [](auto t) { return finite_text_check(true, t); }},
        {"comb", [](auto t) { return comb_lowest_pitch_text_check(t); }},
        {"ranged 64", [](auto t) { return ranged_text_check(-1e6, 1e6, true, t); }},
        {"ranged 32", [](auto t) { return ranged_text_check(-1e6, 1e6, false, t); }},
        {"law 32", [](auto t) { return control_law_text_check(ControlLaw::of(GlobalControl::Attack), t); }},
        {"law 64", [](auto t) { return control_law_text_check(ControlLaw::of(GlobalControl::ReferenceFrequency), t); }},
        {"transpose", [](auto t) { return master_transpose_text_check(t); }},
        {"fine", [](auto t) { return master_fine_tune_text_check(t); }},
        {"position", [](auto t) { return clock_position_text_check(t); }},
        {"tempo", [](auto t) { return clock_tempo_text_check(t); }},
        {"count", [](auto t) { return count_text_check(64, t); }},
        {"parameter 32", [](auto t) { return parameter_text_check(kWide, false, t); }},
        {"parameter 64", [](auto t) { return parameter_text_check(kWide, true, t); }},
        {"parameter discrete", [](auto t) { return parameter_text_check(kDiscrete, false, t); }},
    };
}

TEST(TextChecks, EveryMemberTrimsWhiteSpaceAndRefusesWhatIsNotAPlainFiniteNumber) {
    const std::vector<std::string> refused = {"4 2",  "1,5",   "42%",  "inf",  "-Infinity", "NaN",     "nan",
                                              "+inf", "1e400", "0x10", "",     "   ",       "1.5.2",   ".",
                                              "e5",   "1e",    "4_2",  "42Hz", "--4",       "\xC2\xA0"};
    for (const auto& m : every_member()) {
        SCOPED_TRACE(m.name);
        // Tab, no-break space, ideographic space and the paragraph separator.
        EXPECT_EQ(m.check(" 42\t"), 42.0);
        EXPECT_EQ(m.check("\xC2\xA0"
                          "42\xE3\x80\x80"),
                  42.0);
        EXPECT_EQ(m.check("\xE2\x80\xA9+42"), 42.0);
        EXPECT_EQ(m.check("4.2e1"), 42.0);
        for (const auto& text : refused) EXPECT_EQ(m.check(text), std::nullopt) << '"' << text << '"';
    }
    // The plain forms, where the bound allows them.
    EXPECT_EQ(finite_text_check(false, "1e3"), 1000.0);
    EXPECT_EQ(finite_text_check(false, ".5"), 0.5);
    EXPECT_EQ(finite_text_check(false, "5."), 5.0);
    EXPECT_EQ(finite_text_check(false, "-0"), 0.0);
    EXPECT_TRUE(std::signbit(*finite_text_check(false, "-0")));
    // Below the smallest subnormal reads as zero, not as a refusal.
    EXPECT_EQ(finite_text_check(false, "1e-400"), 0.0);
    EXPECT_EQ(finite_text_check(false, "1e99999999999999999999"), std::nullopt);
}

TEST(TextChecks, NoMemberAllocates) {
    const auto members = every_member();
    const std::string long_text = " " + std::string(4096, '7') + ".5e-4000 ";
    orrin::testing::AllocationGuard guard;
    for (const auto& m : members) {
        for (std::string_view text : {std::string_view(" 42\t"), std::string_view("1e-400"), std::string_view("NaN"),
                                      std::string_view(long_text)}) {
            (void)m.check(text);
        }
    }
}

TEST(TextChecks, EachMemberAppliesItsBound) {
    struct Case {
        const char* member;
        Check check;
        std::vector<std::pair<std::string, double>> taken;
        std::vector<std::string> refused;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<Case> cases = {
        {"comb", comb_lowest_pitch_text_check, {{"20", 20}, {"1000", 1000}, {"2e1", 20}}, {"19", "1001", "440.5"}},
        {"tempo",
         clock_tempo_text_check,
         {{"1000000", 1e6}, {"4.9406564584124654e-324", tiny}, {"120", 120}},
         {"0", "-0", "-120", "1000000.5"}},
        {"position",
         clock_position_text_check,
         {{"9007199254740992", 9007199254740992.0}, {"-9007199254740992", -9007199254740992.0}},
         {"9007199254740994", "-9007199254740994"}},
        {"count 16",
         [](auto t) { return count_text_check(16, t); },
         {{"1", 1}, {"16", 16}, {"4.0", 4}},
         {"0", "17", "2.5"}},
        {"transpose", master_transpose_text_check, {{"96", 96}, {"-96", -96}}, {"96.5", "97"}},
        {"fine", master_fine_tune_text_check, {{"1200", 1200}, {"-1200", -1200}}, {"1200.5"}},
        {"ranged 0..1", [](auto t) { return ranged_text_check(0, 1, true, t); }, {{"0", 0}, {"1", 1}}, {"1.5", "-0.1"}},
        {"finite whole",
         [](auto t) { return finite_text_check(true, t); },
         {{"60.0", 60}, {"6e1", 60}, {"200", 200}},
         {"60.5"}},
        {"attack law",
         [](auto t) { return control_law_text_check(ControlLaw::of(GlobalControl::Attack), t); },
         {{"0.5", 0.5}, {"20000", 20000}},
         {"0.4", "20001"}},
        {"parameter",
         [](auto t) { return parameter_text_check(kWide, false, t); },
         {{"-1000", -1000}, {"1000", 1000}},
         {"1000.5", "1001", "-1e4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        for (const auto& [text, value] : c.taken) EXPECT_EQ(c.check(text), value) << text;
        for (const auto& text : c.refused) EXPECT_EQ(c.check(text), std::nullopt) << text;
    }
}

TEST(TextChecks, Binary32FieldsRoundOnceIntoBinary32) {
    EXPECT_EQ(ranged_text_check(-1e6, 1e6, false, "0.1"), static_cast<double>(0.1f));
    EXPECT_EQ(ranged_text_check(-1e6, 1e6, true, "0.1"), 0.1);
    EXPECT_EQ(finite_text_check(false, "1e39"), 1e39);
    EXPECT_EQ(ranged_text_check(-1e40, 1e40, false, "1e39"), std::nullopt);
    // Halfway between two binary32 values by its decimal text, a hair above
    // through binary64: one rounding gives the upper, a double rounding the
    // lower.
    const std::string halfway_up = "1.000000059604644775390625000000001";
    EXPECT_EQ(ranged_text_check(0, 2, false, halfway_up), static_cast<double>(std::nextafter(1.0f, 2.0f)));
    // Binary32 subnormals.
    EXPECT_EQ(ranged_text_check(-1, 1, false, "1e-45"), static_cast<double>(std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(ranged_text_check(-1, 1, false, "1e-46"), 0.0);
}

TEST(TextChecks, DiscreteParametersJudgeTheTypedDigits) {
    const auto check = [](std::string_view t) { return parameter_text_check(kDiscrete, false, t); };
    for (const char* text : {"3", "3.0", "30e-1", "2.5e1", " 12 ", "1.2e1"}) EXPECT_TRUE(check(text)) << text;
    EXPECT_EQ(check("2.5e1"), 25.0);
    for (const char* text : {"3.5", "1.00000001", "3.0000001", "101", "-1"})
        EXPECT_EQ(check(text), std::nullopt) << text;
    // Not discrete: 1.00000001 reads as binary32 1.
    EXPECT_EQ(parameter_text_check(kWide, false, "1.00000001"), 1.0);
}

TEST(TextChecks, DecimalTextIsWhole) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"12", true},
        {"12.50", false},
        {"12.00", true},
        {"100e-2", true},
        {"1.5e1", true},
        {"1.5e0", false},
        {"0.000", true},
        {"-3.0", true},
        {"12.000", true},
        {"1.2e1", true},
        {"120e-1", true},
        {"0.0e-5", true},
        {"-0", true},
        {"1e400", true},
        {"1.25e1", false},
        {"1e-1", false},
        {"0.5", false},
        {"+5.", true},
        {".5", false},
        {"1e99999999999999999999", true},
        {"1e-99999999999999999999", false},
        {"1000e-3", true},
        {"1000e-4", false},
    };
    for (const auto& [text, whole] : cases) EXPECT_EQ(decimal_text_is_whole(text), whole) << text;
}

TEST(TextCheckRows, EveryNamedFieldFindsItsMemberAndSettings) {
    using M = TextCheckMember;
    const ControlLaw& glide = ControlLaw::of(GlobalControl::LinearGlideRise);
    const TextCheckField field{false, &glide, 32, &kDiscrete};
    struct Case {
        const char* id;
        M member;
        bool whole;
        std::optional<double> minimum;
        std::optional<double> maximum;
    };
    const std::vector<Case> cases = {
        {"effect-param:3:LowCrossoverHz", M::Finite, false, {}, {}},
        {"effect-delay-capacity", M::Finite, false, 1, 5000},
        {"tuning-map-reference-hz", M::Finite, false, 0.000001, 1e6},
        {"tuning-key-hz", M::Finite, false, 0.000001, 1e6},
        {"tuning-interval-cents", M::Finite, false, -96000, 96000},
        {"sample-root-hz", M::Finite, false, 1, 384000},
        {"wavetable-point", M::Finite, false, -4, 4},
        {"spectrum-ratio", M::Finite, false, 0, 64},
        {"spectrum-level", M::Finite, false, -4, 4},
        {"spectrum-phase", M::Finite, false, -1, 1},
        {"tuning-first-key", M::Finite, true, 0, 127},
        {"tuning-last-key", M::Finite, true, 0, 127},
        {"tuning-middle-key", M::Finite, true, 0, 127},
        {"tuning-map-reference-key", M::Finite, true, 0, 127},
        {"tuning-table-reference-key", M::Finite, true, 0, 127},
        {"tuning-formal-octave", M::Finite, true, -2147483648.0, 2147483647.0},
        {"tuning-map-degree", M::Finite, true, -2147483648.0, 2147483647.0},
        {"spectrum-frame-count", M::Finite, true, 1, 64},
        {"spectrum-partial-count", M::Finite, true, 1, 64},
        {"topology-comb-minimum", M::CombLowestPitch, true, 20, 1000},
        {"macro-value:17", M::Ranged, false, 0, 1},
        {"macro-route-depth:17:2", M::Ranged, false, -1e6, 1e6},
        {"macro-new-depth", M::Ranged, false, -1e6, 1e6},
        {"connection-scale:4", M::Ranged, false, -1e6, 1e6},
        {"connection-offset:4", M::Ranged, false, -1e6, 1e6},
        {"connection-new-scale", M::Ranged, false, -1e6, 1e6},
        {"connection-new-offset", M::Ranged, false, -1e6, 1e6},
        {"modulation-new-scale", M::Ranged, false, -1e6, 1e6},
        {"modulation-new-offset", M::Ranged, false, -1e6, 1e6},
        {"graph-scale", M::Ranged, false, -1e6, 1e6},
        {"graph-offset", M::Ranged, false, -1e6, 1e6},
        {"graph-modulation-scale", M::Ranged, false, -1e6, 1e6},
        {"graph-modulation-offset", M::Ranged, false, -1e6, 1e6},
        {"voice-attack", M::ControlLaw, false, {}, {}},
        {"voice-decay", M::ControlLaw, false, {}, {}},
        {"voice-sustain", M::ControlLaw, false, {}, {}},
        {"voice-release", M::ControlLaw, false, {}, {}},
        {"voice-velocity", M::ControlLaw, false, {}, {}},
        {"voice-gain", M::ControlLaw, false, {}, {}},
        {"performance-glide-rise", M::ControlLaw, false, {}, {}},
        {"performance-glide-fall", M::ControlLaw, false, {}, {}},
        {"tuning-reference-hz", M::ControlLaw, false, {}, {}},
        {"tuning-transpose", M::MasterTranspose, false, -96, 96},
        {"tuning-fine", M::MasterFineTune, false, -1200, 1200},
        {"clock-position", M::ClockPosition, false, -9007199254740992.0, 9007199254740992.0},
        {"clock-tempo", M::ClockTempo, false, {}, 1e6},
        {"topology:5:count", M::Count, true, 1, 32},
        {"parameter:5:cutoff", M::Parameter, true, 0, 100},
    };
    std::vector<const TextCheckRow*> reached;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const TextCheckRow* row = text_check_row(c.id);
        ASSERT_NE(row, nullptr);
        reached.push_back(row);
        const auto check = text_check_for(c.id, field);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->member, c.member);
        EXPECT_EQ(check->whole, c.whole);
        if (c.minimum) {
            EXPECT_EQ(check->minimum, *c.minimum);
        }
        if (c.maximum) {
            EXPECT_EQ(check->maximum, *c.maximum);
        }
        if (c.member == M::ControlLaw) {
            ASSERT_NE(check->law, nullptr);
            EXPECT_EQ(check->binary64, check->law->binary64);
        }
    }
    // Each row is some field's.
    for (const TextCheckRow& row : text_check_rows()) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), &row), reached.end()) << row.pattern;
    }
    // The settings that come from the field.
    EXPECT_EQ(text_check_for("performance-glide-rise", field)->law, &glide);
    EXPECT_EQ(text_check_for("voice-sustain", field)->law, &ControlLaw::of(GlobalControl::Sustain));
    EXPECT_FALSE(text_check_for("macro-value:1", field)->binary64);
    EXPECT_TRUE(text_check_for("macro-value:1", TextCheckField{})->binary64);
    EXPECT_EQ((*text_check_for("topology:5:count", field))("32"), 32.0);
    EXPECT_EQ((*text_check_for("topology:5:count", field))("33"), std::nullopt);
    EXPECT_EQ((*text_check_for("parameter:5:cutoff", field))("3.5"), std::nullopt);
    // Ids no row names, and fields that lack what their row needs.
    for (const char* id : {"macro-value", "macro-value:", "macro-value:1:2", "parameter:5", "clock-tempo:1", "",
                           "topology:5:counts", "cold-number"}) {
        EXPECT_EQ(text_check_row(id), nullptr) << id;
    }
    EXPECT_FALSE(text_check_for("performance-glide-fall", TextCheckField{}));
    EXPECT_FALSE(text_check_for("topology:1:count", TextCheckField{}));
    EXPECT_FALSE(text_check_for("parameter:1:gain", TextCheckField{}));
}

}  // namespace
}  // namespace orrin::vale::workbench
