/*
 * Checks the functions that turn typed text into an accepted number or a refusal. A table wraps
 * each of them in one common signature, so the shared rules on trimming, plain number syntax and
 * allocation run over the whole table. Further cases then cover each bound, the rounding into
 * binary32 and the wholeness of discrete values. An accepted text yields a double even where the
 * field is binary32, and a refused one yields an empty optional.
 */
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

// The minimum is passed twice, so the value that follows the two bounds lies within them.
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
    // The lambdas fix the extra arguments, such as bounds or a descriptor, so that each check
    // takes just the text. The bounds must all admit 42, and it must be whole, since several
    // members refuse fractions.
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
    // Covers inner spaces, a decimal comma, units, hexadecimal, words for infinity and NaN, and
    // overflow as in 1e400. The last entry is a lone no-break space, which trims down to nothing.
    const std::vector<std::string> refused = {"4 2",  "1,5",   "42%",  "inf",  "-Infinity", "NaN",     "nan",
                                              "+inf", "1e400", "0x10", "",     "   ",       "1.5.2",   ".",
                                              "e5",   "1e",    "4_2",  "42Hz", "--4",       "\xC2\xA0"};
    for (const auto& m : every_member()) {
        SCOPED_TRACE(m.name);
        // Tab, no-break space, ideographic space and the paragraph separator.
        EXPECT_EQ(m.check(" 42\t"), 42.0);
        // The literal is split because a hex escape takes in the hex digits that follow it:
        // written as one piece, the 42 would become part of the escape.
        EXPECT_EQ(m.check("\xC2\xA0"
                          "42\xE3\x80\x80"),
                  42.0);
        EXPECT_EQ(m.check("\xE2\x80\xA9+42"), 42.0);
        // Scientific notation with a whole result passes even the members that want whole numbers.
        EXPECT_EQ(m.check("4.2e1"), 42.0);
        for (const auto& text : refused) EXPECT_EQ(m.check(text), std::nullopt) << '"' << text << '"';
    }
    // The plain forms, where the bound allows them.
    EXPECT_EQ(finite_text_check(false, "1e3"), 1000.0);
    EXPECT_EQ(finite_text_check(false, ".5"), 0.5);
    EXPECT_EQ(finite_text_check(false, "5."), 5.0);
    EXPECT_EQ(finite_text_check(false, "-0"), 0.0);
    // Negative zero compares equal to 0.0, so the line above cannot tell them apart and the sign
    // bit is checked separately.
    EXPECT_TRUE(std::signbit(*finite_text_check(false, "-0")));
    // Below the smallest subnormal reads as zero, not as a refusal.
    EXPECT_EQ(finite_text_check(false, "1e-400"), 0.0);
    // The exponent itself is too large for a 64-bit integer, and still has to end in a refusal.
    EXPECT_EQ(finite_text_check(false, "1e99999999999999999999"), std::nullopt);
}

TEST(TextChecks, NoMemberAllocates) {
    const auto members = every_member();
    // Built before the guard, as this string and the member table allocate themselves. The 4096
    // sevens and the exponent of -4000 come to about 7.8e95, which a double can hold, so the
    // length alone does not force a refusal.
    const std::string long_text = " " + std::string(4096, '7') + ".5e-4000 ";
    orrin::testing::AllocationGuard guard;
    for (const auto& m : members) {
        // The texts are views and the results are discarded, which keeps string copies and
        // assertions out of the guarded stretch.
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
    // The smallest positive double: the tempo must be above zero, but no larger lower bound
    // applies.
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Each row lists accepted texts with their values, mostly at the bounds, and texts just beyond
    // them. For the clock position the bound is 2^53 = 9007199254740992. The refused text ends in
    // 994 because doubles are 2 apart there, and one ending in 993 would round back onto the
    // bound.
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
    // A binary32 field returns the rounded float widened again, about 0.10000000149, and not the
    // double nearest to 0.1.
    EXPECT_EQ(ranged_text_check(-1e6, 1e6, false, "0.1"), static_cast<double>(0.1f));
    EXPECT_EQ(ranged_text_check(-1e6, 1e6, true, "0.1"), 0.1);
    EXPECT_EQ(finite_text_check(false, "1e39"), 1e39);
    // 1e39 lies within the given range but above the largest binary32 value, about 3.4e38, so it
    // is refused and not turned into infinity.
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
    // 1.00000001 would become exactly 1 in binary32, so wholeness has to be judged on the digits
    // before narrowing. 101 and -1 are whole but outside 0 to 100.
    for (const char* text : {"3.5", "1.00000001", "3.0000001", "101", "-1"})
        EXPECT_EQ(check(text), std::nullopt) << text;
    // Not discrete: 1.00000001 reads as binary32 1.
    EXPECT_EQ(parameter_text_check(kWide, false, "1.00000001"), 1.0);
}

TEST(TextChecks, DecimalTextIsWhole) {
    // The answer comes from the digits and the exponent, not from a converted value: 1e400 is
    // whole although no double holds it. An exponent moves the point, so 1000e-3 is 1 and whole
    // while 1000e-4 is 0.1 and not. Zero is whole under a negative exponent too, and exponents of
    // twenty digits must still give the right answer.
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

}  // namespace
}  // namespace orrin::vale::workbench
