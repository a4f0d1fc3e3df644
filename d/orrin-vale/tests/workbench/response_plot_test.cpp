/*
 * Tests the small response plots drawn for a module: their curves, in a unit square whose y grows
 * downward, and the caption that lists the settings behind them. Most module tests build a
 * two-module design, compile it and pass both to module_response_plot through plot_of; others call
 * the curve functions directly with chosen settings. Expected points are worked out from formulas
 * or taken from the engine's own design functions, so caption and shape are checked against the
 * same values. The last tests cover the cache of finished plots and run over the modules of the
 * factory patches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"

namespace orrin::vale::workbench {
namespace {

using synth::MappingValue;
using synth::NodeKind;
using synth::NodeKindCode;
using synth::ParameterCode;
using synth::ParameterId;

// One stored value for a design. ParameterId converts from a ParameterCode, which lets the lists
// below name the code directly.
struct Value {
    ParameterId parameter;
    float value;
};

// Module 1 of the kind into the output (module 2), its stored values set.
struct OneModule {
    // The plot needs the design and its compiled form together, so a test that changes the design
    // has to compile it again.
    synth::Patch design;
    synth::compile::CompiledPatchHandle compiled;
};

synth::Patch one_module_design(const NodeKind& kind, std::initializer_list<Value> values) {
    synth::Patch p;
    p.name = "plot";
    synth::NodeSpec source;
    source.id = synth::NodeId{1};
    source.kind = kind;
    // Parameters that are not listed stay unset in the design, and the captions then show their
    // defaults, such as a cutoff of 1200 Hz.
    for (const Value& v : values) source.parameters.set(v.parameter, MappingValue::binary32(v.value));
    synth::NodeSpec out;
    out.id = synth::NodeId{2};
    out.kind = NodeKind(NodeKindCode::Output);
    p.nodes = {source, out};
    // The cable leaves output 0 of module 1. The lowpass case of the state variable filter later
    // moves it to output 1.
    p.cables.push_back({synth::Endpoint{synth::NodeId{1}, 0}, synth::Endpoint{synth::NodeId{2}, 0}});
    p.output = synth::NodeId{2};
    return p;
}

OneModule compiled_module(synth::Patch design) {
    auto compiled = synth::compile::compile_patch(design, nullptr, nullptr);
    if (!compiled) {
        ADD_FAILURE() << compiled.error().message();
        // There is no OneModule to return after a failed compile, so the program stops once the
        // message is recorded.
        std::abort();
    }
    return {std::move(design), std::move(*compiled)};
}

// Macro 0 at 1 reaching `parameter` of module 1 with `depth`.
void add_macro(synth::Patch& design, ParameterId parameter, float depth) {
    synth::MacroSpec macro;
    macro.id = 0;
    macro.name = "m";
    // The macro stands at full value, so the whole depth acts on the parameter.
    macro.value = MappingValue::binary32(1.0f);
    macro.routes.push_back({synth::ParameterKey{synth::NodeId{1}, parameter}, MappingValue::binary32(depth)});
    design.macros.push_back(macro);
}

OneModule one_module(const NodeKind& kind, std::initializer_list<Value> values) {
    return compiled_module(one_module_design(kind, values));
}

std::optional<ResponsePlot> plot_of(const OneModule& m, std::uint32_t rate = 48000) {
    return module_response_plot(m.compiled, 1, m.design, rate);
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ASSERT leaves this helper at the first bad point, which gives one message instead of one for
// each point; the calling test goes on.
void expect_in_unit_square(const ResponsePlot& plot) {
    for (const PlotCurve& curve : plot.curves) {
        for (const auto& p : curve) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            ASSERT_TRUE(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f) << p.x << "," << p.y;
        }
    }
}

TEST(CompactPlotNumber, DecimalsByMagnitudeWithoutTrailingZeros) {
    // From 100 up one decimal is kept and from 10 up two, then trailing zeros go: 99.999 rounds to
    // 100.00 and becomes "100". Zeros before the point stay, as in "20".
    const std::pair<double, std::string_view> cases[] = {
        {123.456, "123.5"}, {12.3456, "12.35"},  {0.25, "0.25"},  {2.0, "2"},         {1.5, "1.5"},
        {20.0, "20"},       {-0.7f, "-0.7"},     {100.04, "100"}, {99.999, "100"},    {0.0004, "0"},
        {INFINITY, "inf"},  {-INFINITY, "-inf"}, {NAN, "NaN"},    {15000.0, "15000"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(compact_plot_number(x), text) << x;
}

TEST(OscillatorWavePlot, CyclesFollowTheRatioAndApproachFour) {
    // The expected counts fit 4r / (r + 3) for an overall ratio r: 4 / 4 = 1 for r = 1 and 12 / 6
    // = 2 for r = 3.
    EXPECT_DOUBLE_EQ(oscillator_cycles({.ratio = 1.0f}), 1.0);
    EXPECT_DOUBLE_EQ(oscillator_cycles({.ratio = 3.0f}), 2.0);
    // 96 semitones are a factor of 256 and 1200 cents a factor of 2, so r = 64 × 256 × 2 = 32768
    // and the count is 131072 / 32771, about 0.00037 below 4.
    const double top = oscillator_cycles({.ratio = 64.0f, .coarse = 96.0f, .fine = 1200.0f});
    EXPECT_DOUBLE_EQ(top, 131072.0 / 32771.0);
    EXPECT_NEAR(top, 4.0, 4e-4);

    // The sine traces 0.5 − A sin(2π n u) through the 65 positions.
    const OscillatorWave wave{.ratio = 3.0f, .level = 2.0f};
    const PlotCurve curve = oscillator_wave_curve(0, wave);
    ASSERT_EQ(curve.size(), 65u);
    // The height fits 0.36 × sqrt(level / 4): level 2 gives sqrt(0.5), and the default level 1
    // gives the 0.18 used in the saw test below.
    const double a = 0.36 * std::sqrt(0.5);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const double u = i / 64.0;
        EXPECT_NEAR(curve[i].x, u, 1e-7);
        EXPECT_NEAR(curve[i].y, 0.5 - a * std::sin(2.0 * std::numbers::pi * 2.0 * u), 1e-6) << i;
    }
}

TEST(OscillatorWavePlot, JumpsAreDrawnVerticallyOnlyInsideThePlot) {
    // A saw at one cycle and phase 0 jumps only on 0 and 1.
    EXPECT_EQ(oscillator_wave_curve(1, {.ratio = 1.0f}).size(), 65u);
    // A square of width 0.5 adds 0.49999 and 0.5 (the uniform 0.5 stays too).
    const PlotCurve square = oscillator_wave_curve(2, {.ratio = 1.0f, .pulse_width = 0.5f});
    // The 65 uniform positions and the two around the jump in the middle. The jump at the cycle's
    // end lies on the plot's edge and adds nothing.
    ASSERT_EQ(square.size(), 67u);
    EXPECT_EQ(std::count_if(square.begin(), square.end(), [](auto p) { return p.x == 0.49999f; }), 1);
    EXPECT_EQ(std::count_if(square.begin(), square.end(), [](auto p) { return p.x == 0.5f; }), 2);
    // The comparison accepts equal x, which a vertical edge needs, but not a step backwards.
    EXPECT_TRUE(std::is_sorted(square.begin(), square.end(), [](auto a, auto b) { return a.x < b.x; }));
    // A saw whose phase starts at 0.25 jumps at u = 0.75: top then bottom.
    const PlotCurve saw = oscillator_wave_curve(1, {.ratio = 1.0f, .phase = 0.25f});
    ASSERT_EQ(saw.size(), 67u);
    const auto at = std::find_if(saw.begin(), saw.end(), [](auto p) { return p.x == 0.74999f; });
    ASSERT_NE(at, saw.end());
    // A tolerance is needed because this point lies 0.00001 of a cycle before the jump, where the
    // saw has not quite reached +1.
    EXPECT_NEAR(at->y, 0.5f - 0.18f, 1e-4);      // just below +1
    // The next point is at 0.75, where the saw restarts. That is also the uniform position 48 /
    // 64, and both points there have the low value.
    EXPECT_FLOAT_EQ((at + 1)->y, 0.5f + 0.18f);  // back to −1
}

TEST(ModuleResponsePlot, ValuesAfterMacrosAreResolvedAndCaptioned) {
    // A macro of depth 10^6 on the ratio still plots the catalog's largest ratio.
    synth::Patch design = one_module_design(NodeKind::oscillator(synth::OscillatorWaveform::Sine),
                                            {{ParameterCode::Coarse, 96.0f}, {ParameterCode::Fine, 1200.0f}});
    add_macro(design, ParameterCode::Ratio, 1e6f);
    const OneModule m = compiled_module(design);
    const auto plot = plot_of(m);
    ASSERT_TRUE(plot.has_value());
    ASSERT_EQ(plot->curves.size(), 1u);
    EXPECT_EQ(plot->curves[0], oscillator_wave_curve(0, {.ratio = 64.0f, .coarse = 96.0f, .fine = 1200.0f}));
    // "(authored 1)" is added to the ratio because the value after the macro differs from the
    // stored one; the other settings are unchanged and show a single number.
    EXPECT_EQ(plot->caption,
              "Sine source · Current settings\n"
              "Frequency ratio: 64 (authored 1)\n"
              "Transpose: 96 st\n"
              "Fine tune: 1200 cent\n"
              "Note start phase: 0 cycles\n"
              "Level: 1");
}

TEST(ModuleResponsePlot, TitlesAndFirstLinesByKind) {
    using W = synth::OscillatorWaveform;
    const std::pair<NodeKind, std::string_view> cases[] = {
        {NodeKind::oscillator(W::Saw), "Saw source · Current settings\nFrequency ratio: 1\n"},
        {NodeKind::sync_oscillator(W::Pulse),
         "Pulse following source · Current settings\nFollowing frequency ratio: 2.5\n"},
        {NodeKind(NodeKindCode::MultiWaveOscillator), "Four waves from one phase clock · Current settings\n"},
        {NodeKind(NodeKindCode::Wavefolder),
         "Static transfer · input −1…+1 · compressed output display · excludes signal, CV and history · Current "
         "settings\nFold drive: 2\n"},
        {NodeKind::unison(W::Triangle, 4), "Triangle unison base shape · Current settings\n"},
        {NodeKind(NodeKindCode::FmOperator), "Sine carrier · Current settings\n"},
        {NodeKind(NodeKindCode::Envelope), "ADSR timing · Current settings\nAttack: 5 ms\n"},
        {NodeKind(NodeKindCode::ContourEnvelope), "DAHDSR timing · Current settings\nDelay: 0 ms\n"},
    };
    for (const auto& [kind, head] : cases) {
        const auto plot = plot_of(one_module(kind, {}));
        ASSERT_TRUE(plot.has_value()) << head;
        // Just the title and, where given, the first setting are compared, so a change in later
        // caption lines does not fail this loop.
        EXPECT_TRUE(plot->caption.starts_with(head)) << plot->caption;
        expect_in_unit_square(*plot);
    }
    // The pulse width is read for the square only, after the level.
    const auto square = plot_of(one_module(NodeKind::sync_oscillator(W::Pulse), {}));
    EXPECT_TRUE(square->caption.ends_with("\nLevel: 1\nPulse width: 0.5"));
    const auto multi = plot_of(one_module(NodeKind(NodeKindCode::MultiWaveOscillator), {}));
    ASSERT_EQ(multi->curves.size(), 4u);
    // The four curves are stacked in bands of a quarter each; the third, for example, stays
    // between 0.5 and 0.75.
    for (std::size_t i = 0; i < 4; ++i) {
        for (const auto& p : multi->curves[i]) EXPECT_TRUE(p.y >= 0.25f * i && p.y <= 0.25f * (i + 1)) << i;
    }
}

TEST(ModuleResponsePlot, HostRateLineAtTheFirstHertzValueAboveItsCap) {
    const OneModule m = one_module(NodeKind::filter(synth::FilterMode::Lowpass), {{ParameterCode::Cutoff, 15000.0f}});
    // At 32000 Hz the stored 15000 Hz lies above the cap of 14400 Hz, which is 0.45 of the rate;
    // at 48000 Hz it is below the cap and stays.
    for (const auto& [rate, line] : {std::pair{32000u, true}, std::pair{48000u, false}}) {
        views::ControlLawCache laws(m.compiled, 1, static_cast<float>(rate));
        PlotReader reader(laws);
        // Reading has a side effect: the reader notes each parameter it is asked for, and
        // caption() lists them in the order of their first reading.
        ASSERT_TRUE(reader.f32(ParameterCode::Cutoff).has_value());
        ASSERT_TRUE(reader.f32(ParameterCode::Cutoff).has_value());  // read twice, listed once
        ASSERT_TRUE(reader.f32(ParameterCode::Resonance).has_value());
        const std::string caption = reader.caption("Lowpass filter");
        if (line) {
            EXPECT_EQ(caption,
                      "Lowpass filter · Current settings\nCutoff: 14400 Hz (authored 15000)\nResonance: 0.2\n"
                      "Host rate: 32000 Hz");
        } else {
            EXPECT_EQ(caption, "Lowpass filter · Current settings\nCutoff: 15000 Hz\nResonance: 0.2");
        }
    }
    // The filter's own plot: the cutoff after macros is capped at 14400 Hz,
    // so the line comes once, and not at all at 48000 Hz.
    const auto capped = plot_of(m, 32000);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->caption,
              "Lowpass filter · Current settings\nCutoff: 14400 Hz (authored 15000)\nResonance: 0.2\n"
              "Host rate: 32000 Hz");
    const auto uncapped = plot_of(m, 48000);
    ASSERT_TRUE(uncapped.has_value());
    EXPECT_EQ(uncapped->caption, "Lowpass filter · Current settings\nCutoff: 15000 Hz\nResonance: 0.2");
    // Comparing the curves shows that the cap reaches the drawing and not just the caption.
    EXPECT_NE(capped->curves, uncapped->curves);  // the capped cutoff moves the shape
}

// Each filter kind's curves are the landed builder's for the same module,
// and its caption lists what that builder reads, in its order.
TEST(ModuleResponsePlot, FilterKindsDrawTheFilterCurveBuilders) {
    using synth::FilterMode;
    using synth::LadderMode;
    const auto lowpass_svf = [] {
        synth::Patch design = one_module_design(NodeKind(NodeKindCode::StateVariableFilter), {});
        // Output 1 carries the lowpass signal alone. The unchanged design uses output 0, the mix,
        // which depends on the three gains.
        design.cables.front().from.port = 1;
        return compiled_module(std::move(design));
    };
    struct Case {
        OneModule m;
        std::string_view caption;
        // Builds the expected curves from a cache, so each case can name its own builder.
        std::function<std::optional<std::vector<FilterCurve>>(views::ControlLawCache&, const OneModule&)> curves;
    };
    // The builders' inputs as the control-law cache reads them.
    const auto cached_inputs = [](views::ControlLawCache& laws) {
        // Cutoff, slope and quality go to the builders as normalized positions, while resonance
        // and the mix gains go as stored values. Exchanging the two readings would bend the curves
        // without a compile error.
        const auto position = [&](ParameterCode c) { return laws.normalized_value(synth::ParameterId(c)); };
        const auto value = [&](ParameterCode c) { return laws.stored_value_f32(synth::ParameterId(c)); };
        // The fields are filled by position, so this list has to follow the order of the members
        // of FilterCurveInputs.
        return FilterCurveInputs{position(ParameterCode::Cutoff),   value(ParameterCode::Resonance),
                                 position(ParameterCode::Slope),    position(ParameterCode::Quality),
                                 value(ParameterCode::LowpassGain), value(ParameterCode::BandpassGain),
                                 value(ParameterCode::HighpassGain)};
    };
    const auto svf = [&](views::ControlLawCache& laws, const OneModule& m) {
        FilterCurveInputs inputs = cached_inputs(laws);
        // When the first shown output is not the mix, the gains are emptied to show that the
        // builder does without them.
        if (svf_shown_outputs(m.design, synth::NodeId{1}).front() != 0) {
            inputs.lowpass_gain = inputs.bandpass_gain = inputs.highpass_gain = std::nullopt;
        }
        // transform passes an empty result on, so a refused response fails the has_value check in
        // the loop below.
        return svf_response_curves(inputs, m.design, synth::NodeId{1}).transform([](SvfResponse r) {
            return r.curves;
        });
    };
    const Case cases[] = {
        {one_module(NodeKind::filter(FilterMode::Bandpass), {{ParameterCode::Resonance, 0.9f}}),
         "Bandpass filter · Current settings\nCutoff: 1200 Hz\nResonance: 0.9",
         [&](views::ControlLawCache& laws, const OneModule&) { return mode_filter_curves(cached_inputs(laws), 1); }},
        {one_module(NodeKind::ladder_filter(LadderMode::Highpass), {{ParameterCode::Slope, 24.0f}}),
         "Highpass ladder · Current settings\nStage cutoff / resonance tuning: 1200 Hz\nResonance (1 = "
         "self-oscillation threshold): 0.2\nOutput tap slope: 24 dB/oct",
         [&](views::ControlLawCache& laws, const OneModule&) { return slope_filter_curves(cached_inputs(laws), 1); }},
        {one_module(NodeKind(NodeKindCode::StateVariableFilter), {{ParameterCode::HighpassGain, 0.5f}}),
         "SVF connected outputs: mixed · Current settings\nCutoff: 1200 Hz\nQ: 0.707 Q\nLowpass mix gain: 1\nRaw "
         "bandpass mix gain: 0\nHighpass mix gain: 0.5",
         svf},
        // Only the lowpass output shows: the mix gains are neither needed nor listed.
        {lowpass_svf(), "SVF connected outputs: lowpass · Current settings\nCutoff: 1200 Hz\nQ: 0.707 Q", svf},
    };
    for (const Case& c : cases) {
        const auto plot = plot_of(c.m);
        ASSERT_TRUE(plot.has_value()) << c.caption;
        EXPECT_EQ(plot->caption, c.caption);
        // A fresh cache for the same module, at the rate that plot_of uses by default; another
        // rate could cap the cutoff differently.
        views::ControlLawCache laws(c.m.compiled, 1, 48000.0f);
        const auto expected = c.curves(laws, c.m);
        ASSERT_TRUE(expected.has_value()) << c.caption;
        // The points are compared exactly, since both sides are expected to run the same builder
        // on the same inputs.
        EXPECT_EQ(plot->curves, *expected) << c.caption;
        expect_in_unit_square(*plot);
    }
}

TEST(ModuleResponsePlot, LfoCyclesFollowTheRate) {
    // The LFO gives the same counts as the oscillator's ratio: rate 1 draws one cycle and rate 3
    // draws two.
    for (const auto& [rate, cycles] : {std::pair{1.0f, 1.0}, std::pair{3.0f, 2.0}}) {
        const PlotCurve curve = lfo_curve(0, {.rate = rate, .level = 1.0f, .offset = 0.0f});
        ASSERT_EQ(curve.size(), 65u);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const double u = i / 64.0;
            EXPECT_NEAR(curve[i].y, 0.5 - 0.2 * std::sin(2.0 * std::numbers::pi * cycles * u), 1e-6) << i;
        }
    }
    // The triangle LFO module, titled by its shape.
    const auto plot = plot_of(one_module(NodeKind::lfo(synth::LfoShape::Triangle), {{ParameterCode::Rate, 3.0f}}));
    ASSERT_TRUE(plot.has_value());
    EXPECT_TRUE(plot->caption.starts_with("Triangle LFO · Current settings\nRate: 3 Hz\nDepth: 1\nOffset: 0"));
    // Shape number 1 is the triangle; the sine above is number 0.
    EXPECT_EQ(plot->curves[0], lfo_curve(1, {.rate = 3.0f, .level = 1.0f, .offset = 0.0f}));
}

TEST(EnvelopePlot, ZeroTimesRiseAndFallVerticallyAroundTheSustainPlateau) {
    const auto curve = envelope_curve({.sustain = 0.5f, .level = 1.0f});
    ASSERT_TRUE(curve.has_value());
    // Four single points (start, delay, hold and end of the plateau) and 12 points for each of
    // attack, decay and release.
    ASSERT_EQ(curve->size(), 4u + 36u);
    // The drawn height of the full level above the base line at y = 0.9, about 0.533. The peak is
    // thus near 0.367 and the sustain of 0.5 near 0.633.
    const float k = 0.8f / 1.5f;
    // Start, delay, 12 attack points, hold, 12 decay points: all at x = 0.04.
    for (std::size_t i = 0; i < 27; ++i) EXPECT_FLOAT_EQ((*curve)[i].x, 0.04f) << i;
    EXPECT_FLOAT_EQ((*curve)[13].y, 0.9f - k);         // attack top
    EXPECT_FLOAT_EQ((*curve)[26].y, 0.9f - 0.5f * k);  // decay reaches the sustain
    // The plateau ends at 0.24, where the release falls vertically to 0.9.
    for (std::size_t i = 27; i < curve->size(); ++i) EXPECT_FLOAT_EQ((*curve)[i].x, 0.24f) << i;
    EXPECT_FLOAT_EQ(curve->back().y, 0.9f);

    // Stage widths are scaled to share 0.72: a long release ends at 0.96.
    const auto wide = envelope_curve({.attack = 100.0f, .decay = 100.0f, .sustain = 1.0f, .release = 10000.0f});
    ASSERT_TRUE(wide.has_value());
    // The left margin of 0.04, the shared 0.72 and the plateau of 0.2 add up to 0.96.
    EXPECT_NEAR(wide->back().x, 0.96f, 1e-6);
    // A curvature outside −8..=8 is a refused shape.
    EXPECT_FALSE(envelope_curve({.attack = 10.0f, .attack_curve = 9.0f}).has_value());
}

TEST(WavefolderPlot, FoldPositionsJoinTheUniformOnes) {
    // 256 equal steps give 257 positions. With no drive the input never reaches a fold, so none
    // are added.
    EXPECT_EQ(wavefolder_fold_points(WavefolderSettings{.drive = 0.0}.limited()).size(), 257u);
    // Drive 3: the curve turns at d = ±1 (u = 1/3, 2/3); the turns at ±3 fall
    // on the ends and merge.
    const WavefolderSettings three{.drive = 3.0};
    const auto positions = wavefolder_fold_points(three.limited());
    // With drive 3 the driven input is d = 3(2u − 1), which is −1 at u = 1/3 and +1 at 2/3. Two
    // positions join the 257.
    ASSERT_EQ(positions.size(), 259u);
    const PlotCurve curve = wavefolder_curve(three);
    // 1/3 is not a multiple of 1/256, so this point can come from the fold positions alone; the
    // cast makes the exact comparison valid.
    const auto turn =
        std::find_if(curve.begin(), curve.end(), [](auto p) { return p.x == static_cast<float>(1.0 / 3.0); });
    ASSERT_NE(turn, curve.end());
    // The display compresses v to v / (1 + |v|), so −1 becomes −0.5 and lands below the middle, at
    // 0.7.
    EXPECT_FLOAT_EQ(turn->y, 0.5f + 0.4f * 0.5f);  // v = −1 at the turn
    // Extreme and non-finite settings take the node's limits.
    const WavefolderSettings wild{.drive = 1e9, .bias = NAN, .threshold = 0.0, .mix = -3, .output_gain = INFINITY};
    const auto limited = wild.limited();
    EXPECT_EQ(limited.drive, 32.0);
    EXPECT_EQ(limited.bias, 0.0);
    EXPECT_EQ(limited.threshold, 0.01);
    EXPECT_EQ(limited.mix, 0.0);
    EXPECT_EQ(limited.output_gain, 1.0);
    for (const auto p : wavefolder_curve(wild)) EXPECT_TRUE(p.y >= 0.0f && p.y <= 1.0f);
}

TEST(LoopResponsePlot, CaptionAndCurveAreTheEngineLoopDesign) {
    const OneModule m =
        one_module(NodeKind::comb_resonator(40, synth::CombMode::Feedback), {{ParameterCode::Ratio, 2.0f},
                                                                             {ParameterCode::Coarse, 3.0f},
                                                                             {ParameterCode::Fine, 25.0f},
                                                                             {ParameterCode::Feedback, 0.9f},
                                                                             {ParameterCode::Mix, 0.75f}});
    const auto plot = plot_of(m);
    ASSERT_TRUE(plot.has_value());

    // The rate and the 40 have to equal those of the module above, because the layout enters the
    // design that is compared.
    const auto layout = synth::CombMemoryLayout::create(48000.0, 40);
    ASSERT_TRUE(layout.has_value());
    // Three semitones and 25 cents are 3.25 semitones, so the target is 880 × 2^(3.25 / 12), about
    // 1061.7 Hz. The mix of binary32 and binary64 steps matters because the caption prints
    // decimals that another rounding could change.
    const float target = 440.0f * 2.0f * static_cast<float>(std::exp2(static_cast<double>(3.25f / 12.0f)));
    // Feedback and mix repeat the module's stored values. The four numbers between them were not
    // stored in the module, so they are written out here and have to be kept in step with its
    // defaults.
    const synth::CombSettings raw{target, 0.9f, 0.25f, 1000.0f, 1.0f, 1.0f, 0.75f};
    const synth::CombDesign d = synth::resonator_response::design(*layout, synth::CombMode::Feedback, raw);
    // The first lines print the finished design: the feedback and delay actually used, the delay
    // as whole frames plus the fraction. The authored 0.9 comes in a line of its own further down.
    const std::string loop = fmt::format(
        "Configured loop response · assumed key 69 at 440.000 Hz · 0…8000 Hz · compressed magnitude · excludes live "
        "audio, CV, smoothing and history\nTuning target: {:.3f} Hz · actual feedback: {:.6f} · delay: {:.6f} samples"
        " · Current settings\nFundamental ratio: 2",
        d.frequency, d.gain, static_cast<double>(d.delay_frames) + d.fraction_weight);
    EXPECT_TRUE(plot->caption.starts_with(loop)) << plot->caption;
    EXPECT_TRUE(contains(plot->caption, "\nSigned loop feedback: 0.9\n"));

    const auto frequencies = loop_response_frequencies(8000.0, d.frequency);
    ASSERT_EQ(plot->curves[0].size(), frequencies.size());
    const std::size_t mid = frequencies.size() / 2;
    const double magnitude = synth::resonator_response::magnitude(d, raw, frequencies[mid]);
    EXPECT_FLOAT_EQ(plot->curves[0][mid].x, static_cast<float>(frequencies[mid] / 8000.0));
    // The magnitude m is compressed as m / (m + 1): 0 lies at y = 0.9, 1 at 0.5, and very large
    // peaks approach 0.1.
    EXPECT_FLOAT_EQ(plot->curves[0][mid].y, static_cast<float>(0.9 - 0.8 * magnitude / (magnitude + 1.0)));
    expect_in_unit_square(*plot);
}

TEST(LoopResponsePlot, HarmonicsAboveTheTopMergeAndRefusedPlansGiveNothing) {
    // Every harmonic frequency limited to the top merges with the last uniform one.
    EXPECT_EQ(loop_response_frequencies(8000.0, 9000.0).size(), 513u);
    // 1000 Hz: harmonics 1..=8; h × 1000 is uniform (64 h × 8000 / 512), and
    // the last group's three upper frequencies limit to 8000.
    EXPECT_EQ(loop_response_frequencies(8000.0, 1000.0).size(), 513u + 7u * 4u + 2u);
    // At most 400 harmonic groups.
    EXPECT_LE(loop_response_frequencies(8000.0, 1.0).size(), 513u + 2000u);
    EXPECT_GT(loop_response_frequencies(8000.0, 1.0).size(), 513u + 1900u);

    // At 96000 Hz a loop tuned above 8000 Hz is drawn with one merged group.
    const auto high =
        one_module(NodeKind::comb_resonator(20, synth::CombMode::DecayPositive), {{ParameterCode::Ratio, 64.0f}});
    const auto plot = plot_of(high, 96000);
    ASSERT_TRUE(plot.has_value());
    EXPECT_EQ(plot->curves[0].size(), 513u);
    EXPECT_TRUE(contains(plot->caption, "Tuning target: 12000.000 Hz"));
    // This mode is set by a decay time, so the caption has a decay target where the feedback mode
    // shows the signed loop feedback.
    EXPECT_TRUE(contains(plot->caption, "\nFundamental decay target: 1000 ms\n"));

    // Plans outside 8000..=1536000 Hz: 4000 Hz, and 800000 Hz at twice the rate.
    EXPECT_FALSE(plot_of(high, 4000).has_value());
    synth::Patch doubled = high.design;
    // The quality doubles the rate that is checked: 800000 Hz becomes 1600000 Hz and is refused,
    // while 96000 Hz becomes 192000 Hz and passes.
    doubled.quality = synth::RenderQuality::X2;
    const OneModule fast = compiled_module(doubled);
    EXPECT_FALSE(plot_of(fast, 800000).has_value());
    EXPECT_TRUE(plot_of(fast, 96000).has_value());
}

TEST(LoopResponsePlot, AssumedKeyIsTheLowestMappedOneWithout69) {
    synth::Patch design = one_module_design(NodeKind::comb_resonator(20, synth::CombMode::Feedback), {});
    synth::tuning::KeyFrequencies table;
    table.name = "two keys";
    table.reference_key = 72;
    // The keys not filled in below stay unmapped, 69 among them. Of the two mapped keys the lower
    // is assumed, even though 72 is the table's reference key.
    table.frequencies_hz.resize(128);
    table.frequencies_hz[72] = 500.0;
    table.frequencies_hz[60] = 250.0;
    design.tuning = table;
    const auto plot = plot_of(compiled_module(design));
    ASSERT_TRUE(plot.has_value());
    EXPECT_TRUE(plot->caption.starts_with("Configured loop response · assumed key 60 at 250.000 Hz ·"))
        << plot->caption;
}

// A three-segment function generator of the given mode.
synth::Patch mseg_design(synth::FunctionMode mode, std::initializer_list<Value> values) {
    return one_module_design(NodeKind::function_generator(3, mode), values);
}
OneModule mseg(synth::FunctionMode mode, std::initializer_list<Value> values) {
    return compiled_module(mseg_design(mode, values));
}

// k counts segments from 0, whereas the captions count them from 1.
ParameterId segment(ParameterCode code, std::uint8_t k) { return ParameterId(code, k); }

TEST(MsegPlot, ZeroDurationsUseTheSegmentOrderAxis) {
    // With a total duration of zero there is no time to divide the axis by, so the segments share
    // it equally. Release start 3, equal to the number of segments, means that no segment is
    // entered on release.
    synth::Patch design = mseg_design(synth::FunctionMode::Gated, {{segment(ParameterCode::SegmentTime, 0), 0.0f},
                                                                   {segment(ParameterCode::SegmentTime, 1), 0.0f},
                                                                   {segment(ParameterCode::SegmentTime, 2), 0.0f},
                                                                   {segment(ParameterCode::SegmentValue, 0), 1.0f},
                                                                   {ParameterCode::ReleaseStart, 3.0f}});
    const OneModule m = compiled_module(design);
    const auto plot = plot_of(m);
    ASSERT_TRUE(plot.has_value());
    EXPECT_EQ(plot->caption,
              "Ideal configured MSEG · 3 segments · Gated\n"
              "One nominal pass from Initial 0; 0 ms · segment-order axis; every duration is zero\n"
              "Value output: gain 1, offset 0 · compressed bipolar display\n"
              "Loop: Off\n"
              "Sustain: Off\n"
              "Gate release: complete from current level\n"
              "Retrigger: from configured Initial\n"
              "Excludes live gate, trigger, reset, hold, CV, smoothing and history; no playhead or loop/hold "
              "expansion. Exact segment values are in Module details.");
    // The pass is still drawn: 12 points a segment over equal thirds.
    ASSERT_EQ(plot->curves.size(), 1u);
    EXPECT_EQ(plot->curves[0].size(), 1u + 36u);
    ASSERT_EQ(plot->boundaries.size(), 3u);
    // The axis runs from 0.04 over a width of 0.92, so the first boundary is at 0.04 + 0.92 / 3,
    // about 0.347.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(plot->boundaries[k], 0.04f + 0.92f * (k + 1) / 3.0f);
    // Point 0 is the start, so point 12 is the last of the first segment. Its value 1 is
    // compressed to 0.5 and drawn at 0.33.
    EXPECT_FLOAT_EQ(plot->curves[0][12].y, 0.5f - 0.34f * 0.5f);  // segment 1 reaches 1
    // Not while the host rate is unknown.
    EXPECT_FALSE(plot_of(m, 0).has_value());
}

TEST(MsegPlot, TimeAxisTextsAndJumps) {
    const auto m = mseg(synth::FunctionMode::Gated, {{segment(ParameterCode::SegmentTime, 0), 100.0f},
                                                     {segment(ParameterCode::SegmentTime, 1), 0.0f},
                                                     {segment(ParameterCode::SegmentTime, 2), 300.0f},
                                                     {segment(ParameterCode::SegmentValue, 1), -2.0f},
                                                     {ParameterCode::TimeScale, 2.0f},
                                                     {ParameterCode::LoopMode, 2.0f},
                                                     {ParameterCode::LoopStart, 0.0f},
                                                     {ParameterCode::LoopEnd, 1.0f},
                                                     {ParameterCode::SustainPoint, 2.0f},
                                                     {ParameterCode::ReleaseStart, 1.0f},
                                                     {ParameterCode::Retrigger, 0.0f}});
    const auto plot = plot_of(m);
    ASSERT_TRUE(plot.has_value());
    // The time scale applies to the sum: (100 + 0 + 300) × 2 = 800 ms.
    EXPECT_TRUE(contains(plot->caption,
                         "Initial 0; 800 ms · relative physical-time axis; zero durations are vertical jumps\n"));
    EXPECT_TRUE(contains(plot->caption, "\nLoop: Always · segments 1–2\n"));
    // The sustain point 2 names segment 2 directly, while release start 1 and the loop indices 0
    // and 1 count from zero and print as segment 2 and segments 1–2.
    EXPECT_TRUE(contains(plot->caption, "\nSustain: after segment 2 while gate is high\n"));
    EXPECT_TRUE(contains(plot->caption, "\nGate release: enter segment 2 from current level\n"));
    EXPECT_TRUE(contains(plot->caption, "\nRetrigger: from current level (history dependent)\n"));
    // The zero-duration segment is one vertical point at 0.04 + 0.92 / 4.
    ASSERT_EQ(plot->curves[0].size(), 1u + 12u + 1u + 12u);
    EXPECT_FLOAT_EQ(plot->curves[0][13].x, plot->curves[0][12].x);
    // The first segment takes 100 of the 400 ms before scaling, a quarter of the axis; the scale
    // cancels out here.
    EXPECT_FLOAT_EQ(plot->curves[0][13].x, 0.04f + 0.92f * 0.25f);
    // The value −2 is compressed to −2/3 and drawn below the middle, near 0.727.
    EXPECT_FLOAT_EQ(plot->curves[0][13].y, 0.5f + 0.34f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(plot->boundaries.back(), 0.96f);

    const auto one_shot = plot_of(mseg(synth::FunctionMode::OneShot, {}));
    ASSERT_TRUE(one_shot.has_value());
    EXPECT_TRUE(contains(one_shot->caption, "\nGate release: One-shot: gate-off does not select a release segment\n"));
}

TEST(MsegPlot, ThresholdsIndicesAndResolution) {
    // Settings go straight to mseg_plot here, without a design or a compile, so values that the
    // compiler refuses can be tried too.
    MsegSettings s;
    s.segments.resize(3);
    s.gated = true;
    s.release_start = 1;
    const auto caption = [](const MsegSettings& settings) {
        // A refused plot becomes the text "none", so the caption checks fail with a plain mismatch
        // instead of reading an empty optional.
        const auto plot = mseg_plot(settings);
        return plot ? plot->caption : std::string("none");
    };
    // The restart level: exactly 0.5 restarts from Initial.
    s.retrigger = 0.5;
    EXPECT_TRUE(contains(caption(s), "\nRetrigger: from configured Initial\n"));
    s.retrigger = 0.4999;
    EXPECT_TRUE(contains(caption(s), "\nRetrigger: from current level (history dependent)\n"));
    // Indices beyond the segments give no plot.
    const std::pair<double MsegSettings::*, double> beyond[] = {{&MsegSettings::release_start, 4.0},
                                                                {&MsegSettings::sustain_point, 4.0},
                                                                {&MsegSettings::loop_start, 3.0},
                                                                {&MsegSettings::loop_end, 3.0}};
    for (const auto& [field, value] : beyond) {
        MsegSettings bad = s;
        // The loop has to be on for this check, because its indices are ignored while it is off.
        bad.loop_mode = 2;
        bad.*field = value;
        EXPECT_FALSE(mseg_plot(bad).has_value()) << value;
    }
    // A crossed loop (the compiler refuses one that is on in a stored design)
    // is named, and the pass still drawn.
    MsegSettings crossed = s;
    crossed.loop_mode = 1;
    crossed.loop_start = 2;
    crossed.loop_end = 0;
    const auto drawn = mseg_plot(crossed);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(contains(drawn->caption,
                         "\nLoop: While gate · disabled because first loop segment follows last loop segment\n"));
    // The pass has its usual 37 points, so disabling the loop leaves the curve in place.
    EXPECT_EQ(drawn->curves[0].size(), 1u + 36u);
    // With the loop off its indices are not looked at.
    MsegSettings off = s;
    off.loop_start = 300;
    EXPECT_TRUE(contains(caption(off), "\nLoop: Off\n"));
    // Durations that vanish after the multiplier in binary32.
    MsegSettings tiny = s;
    tiny.time_scale = 0.001;
    // 1e-44 still fits binary32 as a subnormal number, but times 0.001 it is 1e-47, below the
    // smallest positive value of about 1.4e-45, and becomes 0. In binary64 it stays positive,
    // which brings back the time axis.
    tiny.segments[1].duration = 1e-44;
    EXPECT_TRUE(contains(caption(tiny),
                         "Initial 0;  · segment-order axis; positive duration below nominal display resolution\n"));
    tiny.binary64 = true;
    EXPECT_TRUE(contains(caption(tiny), " ms · relative physical-time axis"));
    // A refused curvature.
    MsegSettings bent = s;
    bent.segments[2].curvature = 9.0;
    EXPECT_FALSE(mseg_plot(bent).has_value());
    // Extreme values stay inside the compressed display.
    MsegSettings wide = s;
    wide.initial = 1e300;
    wide.gain = -4;
    wide.offset = -1e6;
    // The curvature 8 is the largest accepted one, so this segment tests the edge together with a
    // large value.
    wide.segments[0] = {6e4, -1e6, 8.0};
    const auto plot = mseg_plot(wide);
    ASSERT_TRUE(plot.has_value());
    expect_in_unit_square(*plot);
}

TEST(ResponsePlotCache, ComputesOncePerModulePatchAndRate) {
    const OneModule osc = one_module(NodeKind::oscillator(synth::OscillatorWaveform::Saw), {});
    ResponsePlotCache cache;
    const ResponsePlot* first = response_plot_cache_get(cache, osc.compiled, 1, osc.design, 48000);
    ASSERT_NE(first, nullptr);
    // An equal pointer shows that the stored plot itself is returned and not a new one with the
    // same content.
    EXPECT_EQ(response_plot_cache_get(cache, osc.compiled, 1, osc.design, 48000), first);
    EXPECT_EQ(cache.computations(), 1u);
    // A module without a plot: none, kept.
    EXPECT_EQ(cache.get(osc.compiled, 2, osc.design, 48000), nullptr);
    // The null answer is stored like a plot, so asking again computes nothing, and the entry
    // counts in size().
    EXPECT_EQ(cache.get(osc.compiled, 2, osc.design, 48000), nullptr);
    EXPECT_EQ(cache.computations(), 2u);
    EXPECT_EQ(cache.size(), 2u);
    // A copy of the same handle is the same patch.
    const auto shared = osc.compiled.share();
    EXPECT_NE(cache.get(shared, 1, osc.design, 48000), nullptr);
    EXPECT_EQ(cache.computations(), 2u);
    // A new rate empties the map.
    EXPECT_NE(cache.get(osc.compiled, 1, osc.design, 44100), nullptr);
    // Both entries for 48000 Hz are gone and just the new one is left, so pointers taken from the
    // cache before a rate change must not be used after it.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.computations(), 3u);
    // So does a new compilation of an equal design.
    const OneModule again = compiled_module(osc.design);
    // The cache tells patches apart by their compiled handle and not by content; comparing designs
    // would wrongly look like a hit here.
    EXPECT_NE(cache.get(again.compiled, 1, again.design, 44100), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.computations(), 4u);
}

bool kind_has_plot(NodeKindCode code) {
    using K = NodeKindCode;
    // This list is written out by hand, separately from the plot code. A kind that gains a plot
    // has to be added here, or the factory test fails as soon as a factory patch uses it.
    switch (code) {
        case K::Oscillator:
        case K::SyncOscillator:
        case K::MultiWaveOscillator:
        case K::Wavefolder:
        case K::CombResonator:
        case K::Unison:
        case K::FmOperator:
        case K::Lfo:
        case K::Envelope:
        case K::ContourEnvelope:
        case K::FunctionGenerator:
        case K::Filter:
        case K::StateVariableFilter:
        case K::LadderFilter: return true;
        default: return false;
    }
}

TEST(ModuleResponsePlot, EveryFactoryModuleOfAPlottedKindGetsOne) {
    std::size_t plotted = 0;
    for (const auto& factory : synth::presets::factory_patches()) {
        const synth::Patch design = factory.build();
        auto compiled = synth::compile::compile_patch(design, nullptr, nullptr);
        ASSERT_TRUE(compiled.has_value()) << factory.identifier;
        for (const synth::NodeSpec& node : design.nodes) {
            const auto plot = module_response_plot(*compiled, node.id.value, design, 48000);
            // Comparing the two booleans catches both errors: a listed kind without a plot and an
            // unlisted kind with one.
            EXPECT_EQ(plot.has_value(), kind_has_plot(node.kind.code()))
                << factory.identifier << " module " << node.id.value << " " << node.kind.tag();
            if (!plot) continue;
            ++plotted;
            EXPECT_FALSE(plot->curves.empty());
            expect_in_unit_square(*plot);
        }
    }
    // Guards against a loop that passes because it met hardly any plotted modules.
    EXPECT_GT(plotted, 28u);
}

}  // namespace
}  // namespace orrin::vale::workbench
