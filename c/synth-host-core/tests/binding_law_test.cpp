/*
 * Pins down how BindingLaw converts between plain values and normalized positions, and which step
 * counts, defaults, unit labels and slot titles result. It also checks what a NormalizationLaw
 * snapshot records and when two snapshots match. The conversion table is compared by bit pattern,
 * so a result that is merely close fails. Laws are built from shared descriptors at namespace
 * scope, from effect descriptors made per case, and from the parameter catalog. The closing test
 * runs a million conversions under an allocation guard.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "orrin/synth_host/runtime/live/binding_law.hpp"
#include "orrin/synth_host/runtime/live/title.hpp"
#include "orrin/synth_host/state/normalization_law.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth_host {
namespace {

using synth::ControlLaw;
using synth::EffectParameter;
using synth::GlobalControl;
using synth::ParameterCode;
using synth::ParameterDescriptor;
using synth::ParameterId;
using synth::ParameterScale;
using synth::ParameterUnit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing patterns tells 0.0 from -0.0, which a plain comparison of doubles would treat as
// equal.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Name, id and the fifth field are the same for all descriptors made here, so cases differ just in
// range, default, unit and scale.
ParameterDescriptor descriptor(float minimum, float maximum, float default_value, ParameterUnit unit,
                               ParameterScale scale) {
    return {"test", minimum, maximum, default_value, 0.0f, ParameterId(ParameterCode::Cutoff), unit, scale};
}

// Descriptors outlive their laws.
const ParameterDescriptor kWideHertz =
    descriptor(20.0f, 192000.0f, 1000.0f, ParameterUnit::Hertz, ParameterScale::Linear);
// The range spans a factor of 1000, so its logarithmic middle is 20 * sqrt(1000), about 632.4555.
// That is the input of the log case in the conversion table.
const ParameterDescriptor kLogHertz =
    descriptor(20.0f, 20000.0f, 1000.0f, ParameterUnit::Hertz, ParameterScale::Logarithmic);
// A range of zero width, where dividing by maximum less minimum would divide by zero.
const ParameterDescriptor kSingle = descriptor(5.0f, 5.0f, 5.0f, ParameterUnit::Plain, ParameterScale::Linear);
// The minimum already equals the 172800 bound, so the usable range shrinks to one value although
// the declared maximum is 200000.
const ParameterDescriptor kCappedAway =
    descriptor(172800.0f, 200000.0f, 180000.0f, ParameterUnit::Hertz, ParameterScale::Linear);
// Twenty whole steps from -10 to 10, so one step is 0.05 of the normalized range.
const ParameterDescriptor kSteps = descriptor(-10.0f, 10.0f, 0.0f, ParameterUnit::Choice, ParameterScale::Discrete);
const ParameterDescriptor kLevel = descriptor(0.0f, 1.0f, 0.7f, ParameterUnit::Plain, ParameterScale::Linear);

fx::EffectParameterDescriptor effect(double minimum, double maximum, EffectParameter key, bool integer) {
    return {"Gain", "dB", minimum, maximum, 0.0, 20.0, key, integer};
}

const ControlLaw& global(GlobalControl control) { return ControlLaw::of(control); }

TEST(BindingLaw, ConversionsWithExpectedBits) {
    const BindingLaw wide = BindingLaw::module_parameter(kWideHertz, MapPrecision::Binary32);
    const BindingLaw wide64 = BindingLaw::module_parameter(kWideHertz, MapPrecision::Binary64);
    // This law narrows its input to 632.455566f and works in binary32 throughout. The expected
    // value is therefore computed with float logarithms, as a binary64 formula could differ in the
    // last bits.
    const BindingLaw log32 = BindingLaw::module_parameter(kLogHertz, MapPrecision::Binary32);
    const BindingLaw single = BindingLaw::module_parameter(kSingle, MapPrecision::Binary32);
    const BindingLaw capped = BindingLaw::module_parameter(kCappedAway, MapPrecision::Binary64);
    const BindingLaw steps = BindingLaw::module_parameter(kSteps, MapPrecision::Binary32);
    const BindingLaw steps64 = BindingLaw::module_parameter(kSteps, MapPrecision::Binary64);
    const BindingLaw macro32 = BindingLaw::macro(MapPrecision::Binary32);
    const BindingLaw macro64 = BindingLaw::macro(MapPrecision::Binary64);
    const BindingLaw gain = BindingLaw::output_effect(effect(-24.0, 24.0, EffectParameter::GainDb, false));
    const BindingLaw choice = BindingLaw::output_effect(effect(0.0, 3.0, EffectParameter::DriveMonitor, true));
    const BindingLaw sustain = BindingLaw::global(global(GlobalControl::Sustain));
    const BindingLaw reference = BindingLaw::global(global(GlobalControl::ReferenceFrequency));
    const BindingLaw priority = BindingLaw::global(global(GlobalControl::NotePriority));

    // The declared 192000 is cut to 172800, while the logarithmic range ends below that bound and
    // keeps its own maximum.
    EXPECT_EQ(wide.upper_bound(), 172800.0f);
    EXPECT_EQ(log32.upper_bound(), 20000.0f);

    // The host has its own conversion because its result can differ: for the binary32 macro, 0.1
    // denormalizes to 0.10000000149011612 but stays 0.1 for the host.
    enum Way { Normalize, Denormalize, ForHost };
    struct Case {
        const char* what;
        // Held by reference, so the laws above must outlive the table.
        const BindingLaw& law;
        Way way;
        double input;
        double expected;
    };
    // Halves round away from zero. For steps, 0.625 gives -10 + 0.625 * 20 = 2.5 and then 3, while
    // 0.375 gives -2.5 and then -3. Normalizing -2.5 rounds first as well: -3 lies 7 steps above
    // -10, hence 7/20. Effects and globals clamp, so 30 dB on a range ending at 24 gives 1.0, but
    // a macro passes 1.7 through unchanged.
    const Case kCases[] = {
        {"Hz top at the rate bound", wide, Denormalize, 1.0, 172800.0},
        {"Hz above the bound", wide, Normalize, 192000.0, 1.0},
        {"Hz binary64 top", wide64, Denormalize, 1.0, 172800.0},
        {"single-valued range", single, Normalize, 123.0, 0.0},
        {"minimum equal to the bound", capped, Normalize, 190000.0, 0.0},
        {"log binary32 in binary32", log32, Normalize, 632.45553203367588,
         static_cast<double>(std::log(632.455566f / 20.0f) / std::log(1000.0f))},
        {"integer half up", steps, Denormalize, 0.625, 3.0},
        {"integer half down", steps, Denormalize, 0.375, -3.0},
        {"integer plain half down", steps, Normalize, -2.5, static_cast<double>(7.0f / 20.0f)},
        {"integer binary64", steps64, Denormalize, 0.375, -3.0},
        {"macro binary32 narrowed", macro32, Denormalize, 0.1, 0.10000000149011612},
        {"macro for the host unchanged", macro32, ForHost, 0.1, 0.1},
        {"macro normalize is identity", macro32, Normalize, 1.7, 1.7},
        {"macro64", macro64, Denormalize, 0.1, 0.1},
        {"effect below its range", gain, Normalize, -30.0, 0.0},
        {"effect above its range", gain, Normalize, 30.0, 1.0},
        {"effect middle", gain, Denormalize, 0.5, 0.0},
        {"effect position clamped", gain, Denormalize, 1.5, 24.0},
        {"effect integer rounds", choice, Denormalize, 0.5, 2.0},
        {"global linear, binary32 result", sustain, Denormalize, 0.1, static_cast<double>(0.1f)},
        {"global plain not narrowed", sustain, Normalize, 0.1, 0.1},
        {"global clamped", sustain, Normalize, 7.0, 1.0},
        {"global binary64 log", reference, Denormalize, 0.0, 0.000001},
        {"global integer", priority, Denormalize, 0.75, 2.0},
    };
    for (const Case& c : kCases) {
        const double got = c.way == Normalize     ? c.law.normalize(c.input)
                           : c.way == Denormalize ? c.law.denormalize(c.input)
                                                  : c.law.denormalize_for_host(c.input);
        // The sign of zero counts here: the effect middle, -24 + 0.5 * 48, must come out as
        // positive zero.
        EXPECT_EQ(bits(got), bits(c.expected)) << c.what << ": " << got << " vs " << c.expected;
    }
}

TEST(BindingLaw, NonFiniteModuleValuesTakeTheDefault) {
    for (const MapPrecision precision : {MapPrecision::Binary32, MapPrecision::Binary64}) {
        const BindingLaw law = BindingLaw::module_parameter(kLogHertz, precision);
        // For 1000 Hz between 20 and 20000 this is log(50) / log(1000), about 0.566.
        const double position = law.default_normalized();
        EXPECT_EQ(bits(law.normalize(kNaN)), bits(position));
        EXPECT_EQ(bits(law.normalize(std::numeric_limits<double>::infinity())), bits(position));
        // A NaN position is replaced by the default position and then converted. The result went
        // through the logarithm and back, so it is compared bit for bit with that conversion and
        // just nearly with 1000.
        EXPECT_EQ(bits(law.denormalize(kNaN)), bits(law.denormalize(position)));
        EXPECT_NEAR(law.denormalize(kNaN), 1000.0, 0.01);
    }
    // Finite positions beyond binary32's range are clamped, not taken as infinite.
    const BindingLaw law32 = BindingLaw::module_parameter(kLogHertz, MapPrecision::Binary32);
    // Clamping has to come before narrowing. As a float 1e300 would be infinite and take the
    // default, about 1000 Hz, instead of the top of the range.
    EXPECT_EQ(law32.denormalize(1e300), 20000.0);
    EXPECT_EQ(law32.denormalize(-1e300), 20.0);
    // The input is already a float, so both entry points see the same value and must agree to the
    // bit.
    EXPECT_EQ(bits(law32.normalize_f32(632.455566f)), bits(law32.normalize(632.455566f)));
}

TEST(BindingLaw, StepsDefaultsUnitsAndStepping) {
    // The step count is one less than the number of values: two steps join three choices.
    EXPECT_EQ(BindingLaw::global(global(GlobalControl::NotePriority)).step_count(), 2);
    EXPECT_TRUE(BindingLaw::global(global(GlobalControl::NotePriority)).is_stepped());
    EXPECT_EQ(BindingLaw::global(global(GlobalControl::Attack)).step_count(), 0);
    EXPECT_FALSE(BindingLaw::global(global(GlobalControl::Attack)).is_stepped());
    EXPECT_EQ(parameter_unit_label(BindingLaw::global(global(GlobalControl::Attack))), "ms");
    // The default is the float 0.7f widened, whose bits differ from those of the double 0.7.
    EXPECT_EQ(BindingLaw::global(global(GlobalControl::Sustain)).default_normalized(), static_cast<double>(0.7f));

    const BindingLaw steps = BindingLaw::module_parameter(kSteps, MapPrecision::Binary32);
    // The count is 10 - (-10) = 20, yet the law is not stepped: a step count alone does not make
    // is_stepped true.
    EXPECT_EQ(steps.step_count(), 20);
    EXPECT_FALSE(steps.is_stepped());
    EXPECT_EQ(BindingLaw::module_parameter(kLevel, MapPrecision::Binary32).default_normalized(),
              static_cast<double>(0.7f));

    struct EffectCase {
        fx::EffectParameterDescriptor descriptor;
        std::int32_t steps;
        bool stepped;
    };
    // The integer flag yields the step count, but is_stepped also depends on the parameter: GainDb
    // has 8 steps and is not stepped, while the curve choices are. Counts saturate at the int32
    // limits, so a width of 1e12 gives the maximum and the reversed range, -2e12, gives the
    // minimum. A NaN bound gives 0.
    const EffectCase kEffects[] = {
        {effect(0.0, 3.0, EffectParameter::DriveMonitor, true), 3, true},
        {effect(0.0, 4.0, EffectParameter::LowDriveCurve, true), 4, true},
        {effect(0.0, 4.0, EffectParameter::MidDriveCurve, true), 4, true},
        {effect(0.0, 4.0, EffectParameter::HighDriveCurve, true), 4, true},
        {effect(0.0, 1.0, EffectParameter::ResonanceDifference, true), 1, true},
        {effect(0.0, 8.0, EffectParameter::GainDb, true), 8, false},
        {effect(-24.0, 24.0, EffectParameter::GainDb, false), 0, false},
        {effect(0.0, 1e12, EffectParameter::GainDb, true), std::numeric_limits<std::int32_t>::max(), false},
        {effect(1e12, -1e12, EffectParameter::GainDb, true), std::numeric_limits<std::int32_t>::min(), false},
        {effect(kNaN, 1.0, EffectParameter::GainDb, true), 0, false},
    };
    for (const EffectCase& c : kEffects) {
        const BindingLaw law = BindingLaw::output_effect(c.descriptor);
        EXPECT_EQ(law.step_count(), c.steps) << synth::effect_parameter_name(c.descriptor.parameter);
        EXPECT_EQ(law.is_stepped(), c.stepped) << synth::effect_parameter_name(c.descriptor.parameter);
    }
    // The label comes from the descriptor's own unit text, so even an integer choice reads dB
    // here.
    EXPECT_EQ(parameter_unit_label(BindingLaw::output_effect(kEffects[0].descriptor)), "dB");
    EXPECT_EQ(parameter_unit_label(BindingLaw::macro(MapPrecision::Binary32)), "normalized");
    EXPECT_EQ(BindingLaw::macro(MapPrecision::Binary64).default_normalized(), 0.0);
    EXPECT_EQ(BindingLaw::macro(MapPrecision::Binary64).step_count(), 0);
}

// One catalog parameter of every unit byte: its units text, and a step count
// only for integer scales (the bound less the minimum, in binary32).
TEST(BindingLaw, CatalogParameterOfEveryUnit) {
    // Indexed by the numeric value of the unit, so the order must follow the enum. Two of the
    // units have an empty label.
    constexpr std::string_view kLabels[] = {"Hz",  "ms", "st", "cent",   "",  "cycles",
                                            "rad", "",   "dB", "dB/oct", "Q", "/s"};
    std::optional<ParameterDescriptor> found[12];
    std::optional<ParameterDescriptor> integer;
    for (std::size_t code = 0; code < synth::kNodeKindCount; ++code) {
        // Descriptors are looked up by kind and setting together, so several settings are tried to
        // reach units that one setting might not show.
        for (const std::uint32_t setting : {0u, 1u, 2u}) {
            const auto kind = static_cast<synth::NodeKindCode>(code);
            for (const ParameterDescriptor& d : synth::parameter_catalog::descriptors({kind, setting})) {
                auto& slot = found[static_cast<std::size_t>(d.unit)];
                // The first match is kept as a copy. The laws built below refer to this array,
                // which outlives them.
                if (!slot) slot = d;
                if (!integer && d.scale == ParameterScale::Discrete) integer = d;
            }
        }
    }
    for (std::size_t unit = 0; unit < 12; ++unit) {
        // Stops the test at a unit that the catalog scan did not find, before the empty optional
        // is read.
        ASSERT_TRUE(found[unit]) << unit;
        const BindingLaw law = BindingLaw::module_parameter(*found[unit], MapPrecision::Binary32);
        EXPECT_EQ(parameter_unit_label(law), kLabels[unit]) << unit;
        // Uses the law's upper bound and not the declared maximum, since the bound may be lower,
        // as with kWideHertz.
        const std::int32_t expected = found[unit]->scale == ParameterScale::Discrete
                                          ? static_cast<std::int32_t>(law.upper_bound() - found[unit]->minimum)
                                          : 0;
        EXPECT_EQ(law.step_count(), expected) << unit;
        EXPECT_FALSE(law.is_stepped());
    }
    // The first parameter found for each unit may be continuous, with an expected count of 0. This
    // separate find makes sure that a discrete one is tested too.
    ASSERT_TRUE(integer);
    EXPECT_GE(BindingLaw::module_parameter(*integer, MapPrecision::Binary32).step_count(), 1);
}

TEST(NormalizationLaw, SnapshotsOfLiveLaws) {
    const NormalizationLaw wide =
        NormalizationLaw::of_binding(BindingLaw::module_parameter(kWideHertz, MapPrecision::Binary32));
    EXPECT_EQ(wide.kind, NormalizationKind::LinearParameter);
    EXPECT_EQ(wide.minimum_bits, bits(20.0));
    EXPECT_EQ(wide.maximum_bits, bits(172800.0));
    // The snapshot keeps both maxima: 172800, which conversions use, and 192000, which the
    // descriptor declares.
    EXPECT_EQ(wide.authoring_maximum_bits, bits(192000.0));
    // Precision is part of the kind, so the same descriptor gives another kind under Binary32.
    EXPECT_EQ(NormalizationLaw::of_binding(BindingLaw::module_parameter(kLogHertz, MapPrecision::Binary64)).kind,
              NormalizationKind::LogarithmicParameter64);
    EXPECT_EQ(NormalizationLaw::of_binding(BindingLaw::module_parameter(kSteps, MapPrecision::Binary32)).kind,
              NormalizationKind::IntegerParameter);
    EXPECT_EQ(NormalizationLaw::of_binding(BindingLaw::output_effect(effect(0.0, 3.0, EffectParameter::Mix, true))),
              NormalizationLaw::output_effect(0.0, 3.0, true));
    EXPECT_EQ(NormalizationLaw::of_binding(BindingLaw::macro(MapPrecision::Binary64)), NormalizationLaw::macro(true));
    // 19 is the number of the reference frequency, the same one that global_slot_title takes
    // below.
    EXPECT_EQ(NormalizationLaw::of_binding(BindingLaw::global(global(GlobalControl::ReferenceFrequency))),
              NormalizationLaw::global(19));
}

TEST(NormalizationLaw, Matching) {
    using N = NormalizationKind;
    const NormalizationLaw base = NormalizationLaw::parameter(N::LinearParameter, 0.0, 172800.0, 192000.0);
    const NormalizationLaw other_authoring = NormalizationLaw::parameter(N::LinearParameter, 0.0, 172800.0, 200000.0);
    // The authoring maximum is left out of matching but not out of equality, so these two laws
    // match and are still unequal.
    EXPECT_TRUE(base.matches(other_authoring));
    EXPECT_NE(base, other_authoring);
    // Bounds match by their bits, so -0.0 is not the same minimum as 0.0.
    EXPECT_FALSE(base.matches(NormalizationLaw::parameter(N::LinearParameter, -0.0, 172800.0, 192000.0)));
    EXPECT_FALSE(base.matches(NormalizationLaw::parameter(N::LinearParameter64, 0.0, 172800.0, 192000.0)));
    EXPECT_FALSE(base.matches(NormalizationLaw::parameter(N::LinearParameter, 0.0, 172799.0, 192000.0)));
    EXPECT_TRUE(NormalizationLaw::output_effect(0, 1, false).matches(NormalizationLaw::output_effect(0, 1, false)));
    EXPECT_FALSE(NormalizationLaw::output_effect(0, 1, false).matches(NormalizationLaw::output_effect(0, 1, true)));
    EXPECT_TRUE(NormalizationLaw::macro(false).matches(NormalizationLaw::macro(false)));
    // For macros the flag is the sole difference, and it is enough to prevent a match.
    EXPECT_FALSE(NormalizationLaw::macro(false).matches(NormalizationLaw::macro(true)));
    EXPECT_FALSE(NormalizationLaw::global(3).matches(NormalizationLaw::global(4)));
}

TEST(BindingLaw, SlotTitles) {
    EXPECT_EQ(parameter_slot_title({synth::NodeId{3}, ParameterId(ParameterCode::Cutoff)}), "3 \u00b7 cutoff");
    // Partial indices start at 0 but are shown from 1 with two digits, so index 4 reads 05.
    EXPECT_EQ(parameter_slot_title({synth::NodeId{7}, ParameterId(ParameterCode::PartialRatio, 4)}),
              "7 \u00b7 partial_ratio_05");
    EXPECT_EQ(macro_slot_title(0, "Brightness"), "Macro 1 \u00b7 Brightness");
    // The shown number is the index plus one and must be computed in more than 32 bits, or the
    // highest index would wrap to 0.
    EXPECT_EQ(macro_slot_title(0xFFFFFFFF, "M"), "Macro 4294967296 \u00b7 M");
    // Effect numbers are shown as given, with no one added.
    EXPECT_EQ(output_effect_slot_title(2, "Gain"), "FX 2 \u00b7 Gain");
    EXPECT_EQ(global_slot_title(19), "Reference frequency");
    EXPECT_EQ(global_slot_title(0), "Attack");
}

TEST(BindingLaw, AMillionConversionsAllocateNothing) {
    const BindingLaw laws[] = {
        BindingLaw::module_parameter(kLogHertz, MapPrecision::Binary32),
        BindingLaw::global(global(GlobalControl::ReferenceFrequency)),
        BindingLaw::output_effect(effect(-24.0, 24.0, EffectParameter::GainDb, false)),
        BindingLaw::macro(MapPrecision::Binary32),
    };
    double sum = 0.0;
    {
        // The laws are built before the guard and the check follows its scope, so just the
        // conversions run under it.
        const orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 1'000'000; ++i) {
            const BindingLaw& law = laws[i % 4];
            // Runs from 0/999 to 999/999, so both ends are included. As 4 divides 1000, each law
            // meets its own 250 positions, 1000 times over.
            const double p = (i % 1000) / 999.0;
            sum += law.normalize(law.denormalize(p)) + law.normalize_f32(static_cast<float>(p)) +
                   law.denormalize_for_host(p);
        }
    }
    // Reading the sum also keeps the loop's results in use, so the conversions cannot be dropped
    // as dead code.
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace orrin::synth_host
