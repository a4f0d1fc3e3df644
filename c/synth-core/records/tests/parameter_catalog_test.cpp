/*
 * Checks the tables that describe node parameters and the arithmetic that brings a value into
 * range. A kind and its setting form a key, the key selects a table, and a parameter identifier
 * selects a row with its limits, default, unit and scale. The first half walks the tables for
 * consistency and spot-checks sizes, positions and defaults. The second half resolves values
 * against a sample rate and maps them to positions in 0..1 and back, in 32-bit and 64-bit
 * precision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

using parameter_catalog::KindCode;
using parameter_catalog::NodeKindKey;

// An inclusive range of code bytes; a range of a single family, such as 194 to 194, has equal
// ends.
struct FamilySpan {
    std::uint8_t first;
    std::uint8_t last;
};

// Every table a kind can select, with the count that bounds its family
// members and the family codes it may carry.
struct KeyedTable {
    NodeKindKey key;
    // Upper bound for member indices, exclusive. With 0 no indexed row can pass the test, which is
    // how tables without members are held to having none.
    std::uint32_t count;
    FamilySpan families;
};

// Lists the keys to walk. Counted kinds contribute one key for each count from 1 to their maximum,
// 320 keys together, and the other kinds contribute two keys each. A kind missing from the counted
// list is treated as uncounted, so the indexed rows in its table would fail.
std::vector<KeyedTable> every_table() {
    struct Counted {
        KindCode kind;
        std::uint32_t max;
        FamilySpan families;
    };
    const Counted counted[] = {
        {KindCode::Unison, 16, {185, 190}},           {KindCode::Additive, 64, {171, 184}},
        {KindCode::SpectralMorph, 64, {171, 184}},    {KindCode::SampleHoldBank, 32, {207, 212}},
        {KindCode::TriggerDelay, 32, {201, 206}},     {KindCode::SequentialSwitch, 16, {194, 194}},
        {KindCode::ControlSequencer, 32, {195, 200}}, {KindCode::FunctionGenerator, 64, {191, 193}},
    };
    std::vector<KeyedTable> out;
    for (std::size_t code = 0; code < parameter_catalog::kKindCount; ++code) {
        const auto kind = static_cast<KindCode>(code);
        bool is_counted = false;
        for (const Counted& c : counted) {
            if (c.kind == kind) {
                is_counted = true;
                // Starts at 1 because a count of 0 selects an empty table and would check nothing.
                for (std::uint32_t n = 1; n <= c.max; ++n) {
                    // For these kinds the setting in the key is the count itself, hence n twice.
                    out.push_back({{kind, n}, n, c.families});
                }
            }
        }
        if (!is_counted) {
            // Kinds with a single table are simply checked twice under settings 0 and 1.
            out.push_back({{kind, 0}, 0, {0, 0}});
            out.push_back({{kind, 1}, 0, {0, 0}});  // the second comb and slew tables
        }
    }
    return out;
}

// NaN compares unequal to itself, so it is not whole.
bool whole(float value) { return std::trunc(value) == value; }

TEST(ParameterCatalog, EveryTableIsConsistent) {
    for (const KeyedTable& table : every_table()) {
        // The table may be empty, as for Performance; the loop below then has nothing to check.
        const auto rows = parameter_catalog::descriptors(table.key);
        const std::string where = "kind " + std::to_string(static_cast<int>(table.key.kind)) + " setting " +
                                  std::to_string(table.key.setting);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ParameterDescriptor& row = rows[i];
            const std::string at = where + " row " + std::to_string(i) + " " + std::string(row.label);
            EXPECT_FALSE(row.label.empty()) << at;
            // Both comparisons are false for NaN, so this pair also rejects a NaN limit or
            // default.
            EXPECT_LE(row.minimum, row.default_value) << at;
            EXPECT_LE(row.default_value, row.maximum) << at;
            EXPECT_GE(row.smoothing_ms, 0.0f) << at;
            if (row.unit == ParameterUnit::Hertz) {
                EXPECT_LE(row.minimum, 20.0f) << at;  // so no rate's cap falls below it
            }
            if (row.scale == ParameterScale::Logarithmic) {
                // The logarithmic mapping divides by the minimum and takes a logarithm of the
                // ratio, which a zero or negative minimum would break.
                EXPECT_GT(row.minimum, 0.0f) << at;
            }
            if (row.unit == ParameterUnit::Choice) {
                // Discrete scale is what makes resolving round to a whole number; a choice on
                // another scale could end up between two options.
                EXPECT_EQ(row.scale, ParameterScale::Discrete) << at;
            }
            if (row.scale == ParameterScale::Discrete) {
                // Rounding happens before clamping. With a fractional limit, a clamped value would
                // no longer be whole.
                EXPECT_TRUE(whole(row.minimum) && whole(row.maximum) && whole(row.default_value)) << at;
            }
            if (row.parameter.is_indexed()) {
                // An indexed row must belong to a family this kind may carry and name a member
                // that exists: with 4 partials, the indices 0 to 3.
                EXPECT_GE(row.parameter.code_byte(), table.families.first) << at;
                EXPECT_LE(row.parameter.code_byte(), table.families.last) << at;
                EXPECT_LT(row.parameter.index(), table.count) << at;
                EXPECT_TRUE(row.parameter.within_bound()) << at;
            } else {
                // Rows without members carry index 0, so two identifiers for the same control
                // cannot differ in a meaningless index.
                EXPECT_EQ(row.parameter.index(), 0) << at;
            }
            // Each row is the one its identifier finds: no control is listed twice.
            EXPECT_EQ(parameter_catalog::position(table.key, row.parameter), i) << at;
            // Compares addresses: the lookup returns a pointer into the same table that
            // descriptors() gave out, not a copy.
            EXPECT_EQ(parameter_catalog::descriptor(table.key, row.parameter), &row) << at;
            // Every Hz maximum is capped at 0.45 × the (clamped) rate, never below the minimum.
            for (const float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f, 1e9f, std::nanf("")}) {
                const double upper = row.maximum_at_rate(rate);
                if (row.unit == ParameterUnit::Hertz) {
                    // The smaller of the row's own maximum and the cap wins. The rates include one
                    // far above the usual range and a NaN, which must still produce a usable cap.
                    EXPECT_EQ(upper, std::min<double>(row.maximum, hertz_cap(rate))) << at;
                    EXPECT_GE(upper, row.minimum) << at;
                } else {
                    EXPECT_EQ(upper, row.maximum) << at;
                }
            }
        }
    }
}

TEST(ParameterCatalog, TableSizesFollowTheKindAndItsSetting) {
    // Sizes of counted tables are a fixed part plus a part per member. Additive with 64 partials
    // has 7 + 14 × 64 = 903 rows, the control sequencer with 32 steps 14 + 6 × 32 = 206. A count
    // of 0 or one past the maximum gives 0 rows. For Granular the setting changes nothing: 1 and
    // 64 both give 27.
    struct Case {
        NodeKindKey key;
        std::size_t rows;
    };
    // clang-format off
    const Case cases[] = {
        {{KindCode::Performance}, 0},          {{KindCode::SampleHold}, 0},
        {{KindCode::UnitDelay}, 0},            {{KindCode::Oscillator}, 7},
        {{KindCode::FilterBank}, 34},          {{KindCode::StepSequencer}, 35},
        {{KindCode::Granular, 1}, 27},         {{KindCode::Granular, 64}, 27},
        {{KindCode::ColoredNoise, 32}, 8},     {{KindCode::CombResonator, 2}, 9},
        {{KindCode::Unison, 3}, 29},           {{KindCode::Unison, 17}, 0},
        {{KindCode::Unison, 0}, 0},            {{KindCode::Additive, 64}, 903},
        {{KindCode::SpectralMorph, 1}, 25},    {{KindCode::SpectralMorph, 65}, 0},
        {{KindCode::SampleHoldBank, 32}, 193}, {{KindCode::TriggerDelay, 2}, 14},
        {{KindCode::SequentialSwitch, 16}, 24}, {{KindCode::ControlSequencer, 32}, 206},
        {{KindCode::FunctionGenerator, 64}, 202}, {{KindCode::FunctionGenerator, 65}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(parameter_catalog::descriptors(c.key).size(), c.rows)
            << static_cast<int>(c.key.kind) << " " << c.key.setting;
    }
}

TEST(ParameterCatalog, PositionsOfCountedAndFixedKinds) {
    using C = ParameterCode;
    struct Case {
        NodeKindKey key;
        ParameterId parameter;
        // Empty when the table has no such parameter, be it a wrong family, a member past the
        // count or an invalid key. The position is the row number in the table for that key.
        std::optional<std::size_t> position;
    };
    // Member rows follow the fixed ones, grouped by member. PartialLevel of partial 3 is the
    // second row of its group, so 7 + 14 × 3 + 1 = 50; index 4 does not exist with 4 partials. A
    // setting can also decide whether a parameter exists: ResonanceDecay is absent for comb
    // setting 0 and at row 3 for setting 1.
    const Case cases[] = {
        {{KindCode::Additive, 4}, ParameterId(C::PartialLevel, 3), 50},
        {{KindCode::Additive, 4}, ParameterId(C::PartialLevel, 4), std::nullopt},
        {{KindCode::Oscillator}, *ParameterId::from_bytes(3, 9), 3},
        {{KindCode::SpectralMorph, 1}, ParameterId(C::PartialRatio, 0), 11},
        {{KindCode::SpectralMorph, 1}, ParameterId(C::Retrigger), 6},
        {{KindCode::SpectralMorph, 1}, ParameterId(C::MorphEnd), 10},
        {{KindCode::Unison, 2}, ParameterId(C::UnisonPulseWidth, 1), 11 + 6 + 5},
        {{KindCode::Unison, 17}, ParameterId(C::UnisonRatio, 0), std::nullopt},
        {{KindCode::Unison, 2}, ParameterId(C::PartialRatio, 0), std::nullopt},
        {{KindCode::TriggerDelay, 3}, ParameterId(C::Coupling), 0},
        {{KindCode::ControlSequencer, 2}, ParameterId(C::StageMode, 1), 14 + 6 + 5},
        {{KindCode::Filter}, ParameterId(C::Quality), std::nullopt},
        {{KindCode::Performance}, ParameterId(C::Level), std::nullopt},
        {{KindCode::UnitDelay}, ParameterId(C::Ratio), std::nullopt},
        {{KindCode::CombResonator, 0}, ParameterId(C::ResonanceDecay), std::nullopt},
        {{KindCode::CombResonator, 1}, ParameterId(C::ResonanceDecay), 3},
        {{KindCode::Slew, 3}, ParameterId(C::RiseTime), 0},
        {{KindCode::Slew, 2}, ParameterId(C::RiseRate), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parameter_catalog::position(c.key, c.parameter), c.position)
            << static_cast<int>(c.key.kind) << " " << c.parameter.debug_text();
    }
}

TEST(ParameterCatalog, CountDependentRowsAndDefaults) {
    using C = ParameterCode;
    // Looks up one row and returns a copy. EXPECT_NE does not leave the lambda on failure, so a
    // missing row is reported and replaced by a default descriptor instead of being dereferenced.
    auto row = [](NodeKindKey key, ParameterId parameter) {
        const ParameterDescriptor* found = parameter_catalog::descriptor(key, parameter);
        EXPECT_NE(found, nullptr) << parameter.debug_text();
        return found != nullptr ? *found : ParameterDescriptor{};
    };
    // The same parameter code can have different defaults in different kinds: here 1 for one
    // oscillator and 0 for the other.
    EXPECT_EQ(row({KindCode::SyncOscillator}, C::SyncMode).default_value, 1.0f);
    EXPECT_EQ(row({KindCode::MultiWaveOscillator}, C::SyncMode).default_value, 0.0f);
    EXPECT_EQ(row({KindCode::SyncOscillator}, C::SyncMode).label, "Sync mode: free / hard / reverse / soft");

    // Additive defaults depend on the index: ratios run 1, 2, 3 and so on up to 64, and only the
    // first partial has a level. The spectral morph instead starts each ratio at 1.
    for (std::uint8_t k = 0; k < 64; ++k) {
        EXPECT_EQ(row({KindCode::Additive, 64}, ParameterId(C::PartialRatio, k)).default_value, k + 1.0f);
        EXPECT_EQ(row({KindCode::Additive, 64}, ParameterId(C::PartialLevel, k)).default_value, k == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(row({KindCode::SpectralMorph, 64}, ParameterId(C::PartialRatio, k)).default_value, 1.0f);
    }

    // With four segments the loop ends are segment indices, 0 to 3. The sustain point and the
    // release start may also be 4, one past the last segment.
    const NodeKindKey four_segments{KindCode::FunctionGenerator, 4};
    EXPECT_EQ(row(four_segments, C::LoopStart).maximum, 3.0f);
    EXPECT_EQ(row(four_segments, C::LoopEnd).maximum, 3.0f);
    EXPECT_EQ(row(four_segments, C::LoopEnd).default_value, 3.0f);
    EXPECT_EQ(row(four_segments, C::SustainPoint).maximum, 4.0f);
    EXPECT_EQ(row(four_segments, C::ReleaseStart).maximum, 4.0f);
    EXPECT_EQ(row(four_segments, C::ReleaseStart).default_value, 3.0f);

    // A length counts stages and reaches 5, while the initial step is an index and stops at 4. The
    // default length uses all the stages.
    const NodeKindKey five_stages{KindCode::SequentialSwitch, 5};
    EXPECT_EQ(row(five_stages, C::Length).maximum, 5.0f);
    EXPECT_EQ(row(five_stages, C::Length).default_value, 5.0f);
    EXPECT_EQ(row(five_stages, C::InitialStep).maximum, 4.0f);
    EXPECT_EQ(row({KindCode::ControlSequencer, 7}, C::Length).maximum, 7.0f);

    EXPECT_EQ(row({KindCode::FilterBank}, C::Center12).default_value, 5600.0f);
    EXPECT_EQ(row({KindCode::FilterBank}, C::Band13).label, "Band 12 level");
    EXPECT_EQ(row({KindCode::StepSequencer}, C::Step32).label, "Step pitch offset");
    EXPECT_EQ(row({KindCode::StateVariableFilter}, C::Quality).default_value, 0.70710677f);
    EXPECT_EQ(row({KindCode::Slew, 1}, C::FallTime).label, "Fall time constant");
    EXPECT_EQ(row({KindCode::CombResonator, 2}, C::ResonanceDecay).unit, ParameterUnit::Milliseconds);
}

TEST(ParameterCatalog, ResolvesValuesAgainstTheRate) {
    // A copy of the filter's first row, which has a range of 20 to 20000 Hz and a default of 1200.
    const ParameterDescriptor cutoff = parameter_catalog::descriptors({KindCode::Filter})[0];
    // 0.45 × 8000 = 3600, below the table's 20000, so the cap decides. At 48000 the cap is 21600
    // and the table's own maximum decides.
    EXPECT_EQ(cutoff.maximum_at_rate(8000.0f), 3600.0);
    EXPECT_EQ(cutoff.maximum_at_rate(4000.0f), 3600.0);  // rate clamped up to 8000
    EXPECT_EQ(cutoff.maximum_at_rate(48000.0f), 20000.0);
    // An infinite rate is not clamped to the highest one; the result is that of 48000, 0.45 ×
    // 48000 = 21600.
    EXPECT_EQ(hertz_cap(std::numeric_limits<float>::infinity()), 21600.0f);

    // The result keeps the precision of the input, so a 32-bit value comes back as a 32-bit value
    // and a 64-bit one as 64-bit.
    EXPECT_EQ(cutoff.resolve(MappingValue::binary32(19000.0f), 8000.0f), MappingValue::binary32(3600.0f));
    EXPECT_EQ(cutoff.resolve(MappingValue::binary64(19000.0), 48000.0f), MappingValue::binary64(19000.0));
    // NaN falls back to the default, whereas a finite value out of range, such as -5 on the next
    // line, goes to the nearest limit.
    EXPECT_EQ(cutoff.resolve(MappingValue::binary64(NAN), 48000.0f), MappingValue::binary64(1200.0));
    EXPECT_EQ(cutoff.resolve_binary32(-5.0f, 48000.0f), 20.0f);

    const ParameterDescriptor sync_mode = parameter_catalog::descriptors({KindCode::SyncOscillator})[11];
    // Rounding comes first, 2.4 to 2. Then 9 is held at the highest mode, 3.
    EXPECT_EQ(sync_mode.resolve_binary32(2.4f, 48000.0f), 2.0f);
    EXPECT_EQ(sync_mode.resolve_binary32(9.0f, 48000.0f), 3.0f);

    // Both directions must use the same rate, because the rate sets the upper end of the range. At
    // 8000 the position 0.37 lies between 20 and 3600 Hz, not between 20 and 20000.
    EXPECT_DOUBLE_EQ(cutoff.normalize(cutoff.denormalize(0.37, 8000.0f, MapPrecision::Binary64).widened(), 8000.0f),
                     0.37);
    EXPECT_DOUBLE_EQ(cutoff.normalize(20000.0, 48000.0f), 1.0);
    // Position 1 means the capped maximum at this rate, so the same position gives different
    // frequencies at different rates.
    EXPECT_EQ(cutoff.denormalize(1.0, 8000.0f, MapPrecision::Binary32), MappingValue::binary32(3600.0f));
    const ParameterDescriptor fine = parameter_catalog::descriptors({KindCode::Oscillator})[2];
    EXPECT_DOUBLE_EQ(fine.normalize(0.0, 48000.0f), 0.5);
}

// Builds a row for the range tests with only the fields they vary. The label, the smoothing of 0
// and the default identifier are fillers.
ParameterDescriptor made(float minimum, float maximum, float fallback, ParameterUnit unit, ParameterScale scale) {
    return {"test", minimum, maximum, fallback, 0.0f, ParameterId{}, unit, scale};
}

// The maximum is 1000 times the minimum, three decades, which makes positions easy to check: one
// decade up, 200 Hz, is one third.
const ParameterDescriptor kCutoff = made(20.0f, 20000.0f, 1200.0f, ParameterUnit::Hertz, ParameterScale::Logarithmic);
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ParameterRange, CapsHertzAtTheClampedRate) {
    struct Case {
        float value;
        float rate;
        float expected;
    };
    // Columns are value, rate and result. 0.45 × 44100 = 19845 cuts the first value. A NaN rate
    // counts as 48000, whose cap of 21600 leaves the table's 20000 in charge. An infinite value is
    // not clamped to a limit: minus infinity gives the default 1200, not 20.
    const Case cases[] = {
        {20000.0f, 44100.0f, 19845.0f}, {20000.0f, 8000.0f, 3600.0f}, {20000.0f, 1e6f, 20000.0f},
        {20000.0f, kNan, 20000.0f},     {30000.0f, kNan, 20000.0f},   {30000.0f, 8000.0f, 3600.0f},
        {kNan, 48000.0f, 1200.0f},      {kNan, 0.0f, 1200.0f},        {-kInf, 8000.0f, 1200.0f},
    };
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.value) + " at " + std::to_string(c.rate);
        EXPECT_EQ(kCutoff.resolve_binary32(c.value, c.rate), c.expected) << at;
        // The 64-bit form must land on exactly the same limits as the 32-bit one, so widening a
        // value beforehand does not move it.
        EXPECT_EQ(kCutoff.resolve(MappingValue::binary64(c.value), c.rate), MappingValue::binary64(c.expected)) << at;
    }
    // A default above the cap is clamped like any value.
    const ParameterDescriptor high = made(20.0f, 20000.0f, 9000.0f, ParameterUnit::Hertz, ParameterScale::Linear);
    EXPECT_EQ(resolve_frequency_range(high, kNan, 8000.0f), 3600.0f);
    // Other units are never capped.
    const ParameterDescriptor time = made(0.0f, 20000.0f, 1.0f, ParameterUnit::Milliseconds, ParameterScale::Linear);
    EXPECT_EQ(time.resolve_binary32(20000.0f, 8000.0f), 20000.0f);
}

TEST(ParameterRange, RoundsDiscreteValuesHalfAwayFromZero) {
    const ParameterDescriptor choice = made(0.0f, 2.0f, 1.0f, ParameterUnit::Choice, ParameterScale::Discrete);
    // 0.5 goes to 1, where rounding to even would give 0. -0.5 rounds to -1 and is then clamped to
    // 0, and 9 is clamped to 2.
    const std::pair<float, float> cases[] = {{1.5f, 2.0f}, {0.49f, 0.0f}, {-0.5f, 0.0f}, {0.5f, 1.0f}, {9.0f, 2.0f}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(choice.resolve_binary32(value, 48000.0f), expected) << value;
        // Going through a position and back must pick the same choice as resolving directly.
        EXPECT_EQ(choice.denormalize_binary32(choice.normalize_binary32(value, 48000.0f), 48000.0f), expected) << value;
    }
}

TEST(ParameterRange, PositionsAlwaysLieInTheRange) {
    // log(200 / 20) / log(20000 / 20) = 1/3. The next line goes the other way, with a wider
    // tolerance because an error in the position is magnified by the exponential.
    EXPECT_NEAR(kCutoff.normalize(200.0, 48000.0f), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(kCutoff.denormalize(1.0 / 3.0, 48000.0f, MapPrecision::Binary64).binary64_value(), 200.0, 1e-9);
    // Values outside the range or not finite used to give positions outside 0..=1 or NaN.
    EXPECT_EQ(kCutoff.normalize_binary32(kNan, 48000.0f), kCutoff.normalize_binary32(1200.0f, 48000.0f));
    // The value is clamped to 19845 before the division, so the result is exactly 1 and not merely
    // close to it.
    EXPECT_EQ(kCutoff.normalize_binary32(1e9f, 44100.0f), 1.0f);
    // Clamping first also keeps a negative value away from the logarithm; it becomes the minimum,
    // at position 0.
    EXPECT_EQ(kCutoff.normalize(-5.0, 44100.0f), 0.0);
    // A non-finite position is the default's, so the default comes back within rounding.
    EXPECT_NEAR(kCutoff.denormalize(MappingValue::binary32(kNan), 48000.0f).binary32_value(), 1200.0f, 1e-3f);
    EXPECT_NEAR(kCutoff.denormalize(MappingValue::binary64(-kInf), 48000.0f).binary64_value(), 1200.0, 1e-9);
    // Position 7 is taken as 1 and gives the capped maximum. Position -2 below is taken as 0 and
    // gives the minimum.
    EXPECT_EQ(kCutoff.denormalize(MappingValue::binary32(7.0f), 8000.0f), MappingValue::binary32(3600.0f));
    EXPECT_EQ(kCutoff.denormalize(MappingValue::binary64(-2.0), 8000.0f), MappingValue::binary64(20.0));
    // A range squeezed to one value by the cap has the single position 0.
    const ParameterDescriptor narrow = made(3600.0f, 20000.0f, 4000.0f, ParameterUnit::Hertz, ParameterScale::Linear);
    // The cap at 8000 Hz is 3600, equal to the minimum. The usual formula would divide zero by
    // zero here and give NaN.
    EXPECT_EQ(narrow.normalize_binary32(9000.0f, 8000.0f), 0.0f);
    EXPECT_EQ(narrow.normalize(MappingValue::binary64(1.0), 8000.0f), MappingValue::binary64(0.0));
}

// The binary32 forms against a reference written only in binary32 operations.
float reference_resolve(float v, float lo, float hi, float fallback) {
    // Has to come before the clamp: std::max(lo, NaN) returns lo, so a NaN would turn into the
    // minimum instead of the fallback.
    if (!std::isfinite(v)) v = fallback;
    return std::min(hi, std::max(lo, v));
}

TEST(ParameterRange, Binary32StaysBinary32) {
    const float lo = 20.0f;
    // The cap is computed in 32-bit arithmetic as well. A 64-bit product could round to a
    // different neighbour and shift the results below.
    const float hi = 0.45f * 44100.0f;
    const ParameterDescriptor linear = made(20.0f, 20000.0f, 1200.0f, ParameterUnit::Hertz, ParameterScale::Linear);
    // The range runs slightly past both ends, from about -0.003 to 1.006, to include the clamping
    // of positions. The divisor 997 is no power of two, so the steps are mostly inexact fractions
    // and the rounding gets exercised.
    for (int i = -3; i <= 1003; ++i) {
        const float p = static_cast<float>(i) / 997.0f;
        const float q = std::clamp(p, 0.0f, 1.0f);
        // Uses the project's own powf, since another library's version may differ in the last bit.
        // The order of operations matters for the same reason: lo times the power here, and q ×
        // span + lo on the next line.
        const float log_value = reference_resolve(lo * math::powf(hi / lo, q), lo, hi, 1200.0f);
        const float lin_value = reference_resolve(q * (hi - lo) + lo, lo, hi, 1200.0f);
        // Bit patterns are compared because float equality would accept 0 and -0 as the same. One
        // intermediate step in 64-bit could change the last bit and fail this.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kCutoff.denormalize_binary32(p, 44100.0f)),
                  std::bit_cast<std::uint32_t>(log_value))
            << p;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(linear.denormalize_binary32(p, 44100.0f)),
                  std::bit_cast<std::uint32_t>(lin_value))
            << p;
        // Starts from the value computed above, not from p, so it checks the way back with the
        // rounding already in the value.
        const float log_position = math::logf(log_value / lo) / math::logf(hi / lo);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kCutoff.normalize_binary32(log_value, 44100.0f)),
                  std::bit_cast<std::uint32_t>(log_position))
            << p;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(linear.normalize_binary32(lin_value, 44100.0f)),
                  std::bit_cast<std::uint32_t>((lin_value - lo) / (hi - lo)))
            << p;
    }
    // The precision of the argument selects the arithmetic: a 32-bit value is mapped with logf and
    // comes back as a 32-bit position.
    const MappingValue narrow = kCutoff.normalize(MappingValue::binary32(200.0f), 48000.0f);
    EXPECT_FALSE(narrow.is_binary64());
    EXPECT_EQ(narrow.binary32_value(), math::logf(200.0f / 20.0f) / math::logf(20000.0f / 20.0f));
}

TEST(ParameterRangeDeathTest, MinimumAboveTheCapStops) {
    // At 8000 Hz the cap is 3600, below this minimum of 5000, so no value satisfies both limits.
    // The process stops instead of choosing one; the consistency test above keeps Hertz minimums
    // at 20 or less so that the tables cannot get here.
    const ParameterDescriptor bad = made(5000.0f, 20000.0f, 6000.0f, ParameterUnit::Hertz, ParameterScale::Linear);
    EXPECT_DEATH(bad.resolve_binary32(6000.0f, 8000.0f), "min > max, or either was NaN. min = 5000, max = 3600");
    // A NaN limit stops the process as well, even with a unit that has no cap and a perfectly
    // ordinary value of 0.5.
    const ParameterDescriptor nan = made(kNan, 1.0f, 0.0f, ParameterUnit::Plain, ParameterScale::Linear);
    EXPECT_DEATH(nan.normalize(0.5, 48000.0f), "min > max, or either was NaN");
}

}  // namespace
}  // namespace orrin::synth
