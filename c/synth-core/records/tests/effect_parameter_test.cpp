/*
 * Checks the names and byte codes of effect parameters in both directions. Display names are
 * compared with the enumerators parsed out of the header text, while codes and lower-case names
 * are sent through their lookup and back. Fixed tables pin selected values as well, because a
 * round trip alone would still pass if both directions changed together.
 */
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace orrin::synth {
namespace {

// Every display name is its enumerator's spelling, read from the header's
// own enumeration so that a renamed or reordered key shows here.
TEST(EffectParameter, DisplayNamesAreTheEnumeratorNames) {
    std::ifstream in(orrin::testing::build_path(ORRIN_EFFECT_PARAMETER_HEADER));
    // Stops on a header that cannot be opened; otherwise the only sign would be a row count of
    // zero further down.
    ASSERT_TRUE(in) << orrin::testing::build_path(ORRIN_EFFECT_PARAMETER_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    // The pattern depends on the header's layout: a line break, exactly four spaces, the name, " =
    // ", digits and a comma. An enumerator written in another way is not matched, which the checks
    // on index and total then reveal.
    const std::regex enumerator(R"(\n    (\w+) = (\d+),)");
    std::size_t rows = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), enumerator); it != std::sregex_iterator();
         ++it, ++rows) {
        const std::size_t index = std::stoul((*it)[2].str());
        // The running row number must equal the parsed value, so a gap, a repeated value or a
        // second numbered enumeration in the same layout stops the test.
        ASSERT_EQ(index, rows) << "enumerators in index order";
        EXPECT_EQ(effect_parameter_display_name(static_cast<EffectParameter>(index)), (*it)[1].str()) << index;
    }
    // Catches missing rows at the end, which the index check inside the loop cannot see.
    EXPECT_EQ(rows, kEffectParameterCount);
    EXPECT_EQ(effect_parameter_display_name(EffectParameter::LowCrossoverHz), "LowCrossoverHz");
    EXPECT_EQ(effect_parameter_display_name(EffectParameter::Q), "Q");
}

TEST(EffectParameter, CodesAreAnExactInverse) {
    std::set<std::uint8_t> codes;
    for (std::size_t i = 0; i < kEffectParameterCount; ++i) {
        const auto parameter = static_cast<EffectParameter>(i);
        const std::uint8_t code = effect_parameter_code(parameter);
        // insert() reports false in its second member when the code was already there, meaning two
        // parameters share one code.
        EXPECT_TRUE(codes.insert(code).second) << i;
        EXPECT_EQ(effect_parameter_from_code(code), parameter) << i;
    }
    std::size_t unassigned = 0;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        if (!effect_parameter_from_code(static_cast<std::uint8_t>(code))) ++unassigned;
    }
    // With 40 of 256 bytes refused, 216 are assigned. Assigning a new code changes this number.
    EXPECT_EQ(unassigned, 40u);
}

TEST(EffectParameter, KnownCodesAndNames) {
    struct Case {
        EffectParameter parameter;
        std::uint8_t code;
        std::string_view name;
    };
    const Case cases[] = {
        {EffectParameter::Level, 0, "level"},
        {EffectParameter::MaxDepthMs, 30, "max_depth_ms"},
        {EffectParameter::LeftDelayMs, 48, "left_delay_ms"},
        {EffectParameter::HighDecayRatio, 61, "high_decay_ratio"},
        {EffectParameter::RangeDb, 31, "range_db"},
        {EffectParameter::DetectorMs, 34, "detector_ms"},
        {EffectParameter::StereoLink, 38, "stereo_link"},
        {EffectParameter::ListenKey, 39, "listen_key"},
        {EffectParameter::SplitMix, 62, "split_mix"},
        {EffectParameter::LowCrossoverHz, 85, "low_crossover_hz"},
        {EffectParameter::ImageMonitor, 228, "image_monitor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effect_parameter_code(c.parameter), c.code) << c.name;
        EXPECT_EQ(effect_parameter_name(c.parameter), c.name);
    }
    // These gaps lie between assigned codes as well as at the end: 31, 34, 38 and 39 are in use
    // while 32, 33, 35 to 37 and 40 are not. A simple range check could not tell them apart.
    for (const std::uint8_t code : {32, 33, 35, 36, 37, 40, 47, 229, 255}) {
        EXPECT_FALSE(effect_parameter_from_code(code).has_value()) << int(code);
    }
}

TEST(EffectParameter, EveryNameReadsBackToItsKey) {
    for (std::size_t i = 0; i < kEffectParameterCount; ++i) {
        const auto parameter = static_cast<EffectParameter>(i);
        EXPECT_EQ(effect_parameter_from_name(effect_parameter_name(parameter)), parameter) << i;
    }
    // Matching is exact. "level" is a name, but another case, a trailing space or an extra letter
    // makes the lookup fail.
    for (const std::string_view text : {"colour", "", "Level", "level ", "levels", "a", "zzz"}) {
        EXPECT_FALSE(effect_parameter_from_name(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace orrin::synth
