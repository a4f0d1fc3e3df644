#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

using parameter_catalog::KindCode;
using parameter_catalog::NodeKindKey;

struct FamilySpan {
    std::uint8_t first;
    std::uint8_t last;
};

// Every table a kind can select, with the count that bounds its family
// members and the family codes it may carry.
struct KeyedTable {
    NodeKindKey key;
    std::uint32_t count;
    FamilySpan families;
};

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
                for (std::uint32_t n = 1; n <= c.max; ++n) {
                    out.push_back({{kind, n}, n, c.families});
                }
            }
        }
        if (!is_counted) {
            out.push_back({{kind, 0}, 0, {0, 0}});
            out.push_back({{kind, 1}, 0, {0, 0}});  // the second comb and slew tables
        }
    }
    return out;
}

bool whole(float value) { return std::trunc(value) == value; }

TEST(ParameterCatalog, EveryTableIsConsistent) {
    for (const KeyedTable& table : every_table()) {
        const auto rows = parameter_catalog::descriptors(table.key);
        const std::string where = "kind " + std::to_string(static_cast<int>(table.key.kind)) + " setting " +
                                  std::to_string(table.key.setting);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ParameterDescriptor& row = rows[i];
            const std::string at = where + " row " + std::to_string(i) + " " + std::string(row.label);
            EXPECT_FALSE(row.label.empty()) << at;
            EXPECT_LE(row.minimum, row.default_value) << at;
            EXPECT_LE(row.default_value, row.maximum) << at;
            EXPECT_GE(row.smoothing_ms, 0.0f) << at;
            if (row.scale == ParameterScale::Logarithmic) {
                EXPECT_GT(row.minimum, 0.0f) << at;
            }
            if (row.unit == ParameterUnit::Choice) {
                EXPECT_EQ(row.scale, ParameterScale::Discrete) << at;
            }
            if (row.scale == ParameterScale::Discrete) {
                EXPECT_TRUE(whole(row.minimum) && whole(row.maximum) && whole(row.default_value)) << at;
            }
            if (row.parameter.is_indexed()) {
                EXPECT_GE(row.parameter.code_byte(), table.families.first) << at;
                EXPECT_LE(row.parameter.code_byte(), table.families.last) << at;
                EXPECT_LT(row.parameter.index(), table.count) << at;
                EXPECT_TRUE(row.parameter.within_bound()) << at;
            } else {
                EXPECT_EQ(row.parameter.index(), 0) << at;
            }
            // Each row is the one its identifier finds: no control is listed twice.
            EXPECT_EQ(parameter_catalog::position(table.key, row.parameter), i) << at;
            EXPECT_EQ(parameter_catalog::descriptor(table.key, row.parameter), &row) << at;
            // Every Hz maximum is capped at 0.45 × the (clamped) rate, never below the minimum.
            for (const float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f, 1e9f, std::nanf("")}) {
                const double upper = row.maximum_at_rate(rate);
                if (row.unit == ParameterUnit::Hertz) {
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
    struct Case {
        NodeKindKey key;
        std::size_t rows;
    };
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
        std::optional<std::size_t> position;
    };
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
    auto row = [](NodeKindKey key, ParameterId parameter) {
        const ParameterDescriptor* found = parameter_catalog::descriptor(key, parameter);
        EXPECT_NE(found, nullptr) << parameter.debug_text();
        return found != nullptr ? *found : ParameterDescriptor{};
    };
    EXPECT_EQ(row({KindCode::SyncOscillator}, C::SyncMode).default_value, 1.0f);
    EXPECT_EQ(row({KindCode::MultiWaveOscillator}, C::SyncMode).default_value, 0.0f);
    EXPECT_EQ(row({KindCode::SyncOscillator}, C::SyncMode).label, "Sync mode: free / hard / reverse / soft");

    for (std::uint8_t k = 0; k < 64; ++k) {
        EXPECT_EQ(row({KindCode::Additive, 64}, ParameterId(C::PartialRatio, k)).default_value, k + 1.0f);
        EXPECT_EQ(row({KindCode::Additive, 64}, ParameterId(C::PartialLevel, k)).default_value, k == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(row({KindCode::SpectralMorph, 64}, ParameterId(C::PartialRatio, k)).default_value, 1.0f);
    }

    const NodeKindKey four_segments{KindCode::FunctionGenerator, 4};
    EXPECT_EQ(row(four_segments, C::LoopStart).maximum, 3.0f);
    EXPECT_EQ(row(four_segments, C::LoopEnd).maximum, 3.0f);
    EXPECT_EQ(row(four_segments, C::LoopEnd).default_value, 3.0f);
    EXPECT_EQ(row(four_segments, C::SustainPoint).maximum, 4.0f);
    EXPECT_EQ(row(four_segments, C::ReleaseStart).maximum, 4.0f);
    EXPECT_EQ(row(four_segments, C::ReleaseStart).default_value, 3.0f);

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
    const ParameterDescriptor cutoff = parameter_catalog::descriptors({KindCode::Filter})[0];
    EXPECT_EQ(cutoff.maximum_at_rate(8000.0f), 3600.0);
    EXPECT_EQ(cutoff.maximum_at_rate(4000.0f), 3600.0);  // rate clamped up to 8000
    EXPECT_EQ(cutoff.maximum_at_rate(48000.0f), 20000.0);
    EXPECT_EQ(hertz_cap(std::numeric_limits<float>::infinity()), 21600.0);

    EXPECT_EQ(cutoff.resolve(MappingValue::binary32(19000.0f), 8000.0f), MappingValue::binary32(3600.0f));
    EXPECT_EQ(cutoff.resolve(MappingValue::binary64(19000.0), 48000.0f), MappingValue::binary64(19000.0));
    EXPECT_EQ(cutoff.resolve(MappingValue::binary64(NAN), 48000.0f), MappingValue::binary64(1200.0));
    EXPECT_EQ(cutoff.resolve_binary32(-5.0f, 48000.0f), 20.0f);

    const ParameterDescriptor sync_mode = parameter_catalog::descriptors({KindCode::SyncOscillator})[11];
    EXPECT_EQ(sync_mode.resolve_binary32(2.4f, 48000.0f), 2.0f);
    EXPECT_EQ(sync_mode.resolve_binary32(9.0f, 48000.0f), 3.0f);

    EXPECT_DOUBLE_EQ(cutoff.normalize(cutoff.denormalize(0.37, 8000.0f, MapPrecision::Binary64).widened(), 8000.0f),
                     0.37);
    EXPECT_DOUBLE_EQ(cutoff.normalize(20000.0, 48000.0f), 1.0);
    EXPECT_EQ(cutoff.denormalize(1.0, 8000.0f, MapPrecision::Binary32), MappingValue::binary32(3600.0f));
    const ParameterDescriptor fine = parameter_catalog::descriptors({KindCode::Oscillator})[2];
    EXPECT_DOUBLE_EQ(fine.normalize(0.0, 48000.0f), 0.5);
}

}  // namespace
}  // namespace orrin::synth
