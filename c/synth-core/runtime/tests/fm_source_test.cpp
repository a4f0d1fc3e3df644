#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/compile/plan/modulation_table.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/modulation/plan.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"

#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/phase_history.hpp"
#include "orrin/synth/modular/nodes/sources/reconstructed_phase.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/cpu_tiers.hpp"

namespace orrin::synth {
namespace {

constexpr float kFmRate = 48000.0f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFmNaN = std::numeric_limits<double>::quiet_NaN();

double wrapped(double p) { return p - std::floor(p); }

// Through-zero frequencies, the ±0.45 × rate clamp and NaN, in both
// arithmetics: the phase moves by the clamped increment (NaN holds it in the
// binary32 law; the binary64 law sounds 440 Hz) and the value reads the phase
// before the step.
TEST(FmSource, PointLawsAdvanceByTheClampedFrequency) {
    struct Case {
        double hz, increment32, increment64;
    };
    const double nan_increment = 440.0 / double(kFmRate);
    for (const Case c : {Case{480.0, 0.01, 0.01}, Case{-480.0, -0.01, -0.01}, Case{30000.0, 0.45, 0.45},
                         Case{-1e9, -0.45, -0.45}, Case{kFmNaN, 0.0, nan_increment}}) {
        SCOPED_TRACE(c.hz);
        const float in32[] = {float(c.hz), 0.0f, 0.0f, 0.5f};
        const float p32[] = {1.0f, 0.0f, 0.0f, 0.5f, 2.0f};
        FmSource fm = FmSource::create(PhaseSourceLaw::LegacyPoint, 0.25f);
        const float v32 = fm.next_sample(in32, p32, kFmRate);
        EXPECT_FLOAT_EQ(v32, static_cast<float>(std::sin(1.0 + kTwoPi * 0.25)) * 0.5f);
        EXPECT_NEAR(fm.phase, wrapped(0.25 + c.increment32), 1e-6);
        EXPECT_GE(fm.phase, 0.0);
        EXPECT_LT(fm.phase, 1.0);

        const double in64[] = {c.hz, 0.0, 0.0, 0.5};
        const double p64[] = {1.0, 0.0, 0.0, 0.5, 2.0};
        NativeFmSource native = NativeFmSource::create(PhaseSourceLaw::LegacyPoint, kFmRate, 0.25);
        EXPECT_EQ(native.next_sample(in64, p64), 0.5 * math::sin(kTwoPi * 0.25 + 1.0));
        EXPECT_NEAR(native.phase, wrapped(0.25 + c.increment64), 1e-12);
    }
}

// One source through changing frequencies and rates: every step must use the
// step of its own frequency and rate, not the last one's.
TEST(FmSource, EachStepFollowsTheCurrentFrequencyAndRate) {
    struct Step {
        float hz, rate;
    };
    // clang-format off
    const Step steps[] = {{480.0f, 48000.0f}, {480.0f, 48000.0f}, {481.0f, 48000.0f}, {480.0f, 48000.0f},
                          {480.0f, 44100.0f}, {-0.0f, 44100.0f},  {0.0f, 44100.0f},   {float(kFmNaN), 44100.0f},
                          {-700.0f, 44100.0f}, {480.0f, 48000.0f}};
    // clang-format on
    FmSource fm = FmSource::create(PhaseSourceLaw::LegacyPoint, 0.25f);
    const float p[] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (const Step& s : steps) {
        const float in[] = {s.hz, 0.0f, 0.0f, 0.0f};
        const double before = fm.phase;
        fm.next_sample(in, p, s.rate);
        const double expected = std::isnan(s.hz) ? before : before + double(s.hz) / double(s.rate);
        EXPECT_EQ(fm.phase, expected < 0.0 ? expected + 1.0 : expected) << s.hz << " " << s.rate;
    }
}

TEST(FmSource, RestartAndCheckpoint) {
    FmSource fm = FmSource::create(PhaseSourceLaw::LegacyPoint, 0.0f);
    NativeFmSource native = NativeFmSource::create(PhaseSourceLaw::LegacyPoint, kFmRate, 0.0);
    for (const auto& [start, phase] : std::initializer_list<std::pair<double, double>>{
             {1.75, 0.75}, {-0.25, 0.75}, {kFmNaN, 0.0}, {std::numeric_limits<double>::infinity(), 0.0}}) {
        fm.phase = native.phase = 0.5;
        fm.restart(start);
        native.restart(start);
        EXPECT_EQ(fm.phase, phase) << start;
        EXPECT_EQ(native.phase, phase) << start;
    }
    // A binary64 start phase is not rounded through binary32.
    EXPECT_EQ(NativeFmSource::create(PhaseSourceLaw::LegacyPoint, kFmRate, 0.1).phase, 0.1);

    const double in[] = {300.0, 3.0, 0.0, 0.2};
    const double p[] = {1.5, 0.0, 7.0, 1.0, 4.0};
    for (int i = 0; i < 37; ++i) native.next_sample(in, p);
    NativeFmSource restored = NativeFmSource::create(PhaseSourceLaw::LegacyPoint, 44100.0f, 0.0);
    restored.restore_checkpoint(native);
    EXPECT_EQ(restored.rate, kFmRate);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(restored.next_sample(in, p), native.next_sample(in, p));
}

TEST(FmSourceDeathTest, UngrantedLawsAndMissingPlansStop) {
    EXPECT_DEATH(FmSource::create(PhaseSourceLaw::Moment20, 0.0f), "compiler restricts Moment20 to wavetables");
    EXPECT_DEATH(FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f), "prepared reconstructed phase source plan");
    EXPECT_DEATH(NativeFmSource::create(PhaseSourceLaw::Moment20, kFmRate, 0.0), "native FM does not grant Moment20");
    EXPECT_DEATH(NativeFmSource::create(PhaseSourceLaw::Reconstructed20, kFmRate, 0.0),
                 "prepared native FM reconstruction plan");
}

// The compiled FM operator through its node state: build, step, note start
// and reset, without allocating on the audio side.
// Least-squares fit of a sine at `hz` to `y`: its amplitude and the largest
// deviation from it.
struct SineFit {
    double amplitude = 0.0;
    double residual = 0.0;
};

SineFit fit_sine(const std::vector<double>& y, double hz) {
    const double w = kTwoPi * hz / double(kFmRate);
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double s = std::sin(w * double(n)), c = std::cos(w * double(n));
        ss += s * s, sc += s * c, cc += c * c, ys += y[n] * s, yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    SineFit fit{std::hypot(a, b), 0.0};
    for (std::size_t n = 0; n < y.size(); ++n) {
        fit.residual =
            std::max(fit.residual, std::abs(y[n] - a * std::sin(w * double(n)) - b * std::cos(w * double(n))));
    }
    return fit;
}

// Steady tones in both arithmetics, after the reconstruction's delay: a clean
// sine at the operator's level; a negative frequency runs the phase backwards
// (the mirrored tone). Stepping allocates nothing.
TEST(ReconstructedFm, SteadyTonesAreCleanSinesInBothArithmetics) {
    const PhaseResourceBlock plan = make_phase_resources(std::nullopt);
    constexpr std::size_t kSettled = 200, kFrames = 1200;
    std::vector<double> forward;
    for (const double hz : {1000.0, -1000.0, 12000.0}) {
        SCOPED_TRACE(hz);
        FmSource fm = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f, &plan, kFmRate);
        NativeFmSource native = NativeFmSource::create(PhaseSourceLaw::Reconstructed20, kFmRate, 0.0, &plan);
        const float in32[] = {float(hz), 0.0f, 0.0f, 0.0f};
        const float p32[] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
        const double in64[] = {hz, 0.0, 0.0, 0.0};
        const double p64[] = {1.0, 0.0, 0.0, 0.5, 0.0};
        std::vector<double> y32(kFrames), y64(kFrames);
        {
            testing::AllocationGuard guard;
            for (std::size_t n = 0; n < kFrames; ++n) {
                y32[n] = fm.next_sample(in32, p32, kFmRate);
                y64[n] = native.next_sample(in64, p64);
            }
        }
        for (const auto* y : {&y32, &y64}) {
            const std::vector<double> settled(y->begin() + kSettled, y->end());
            const SineFit fit = fit_sine(settled, hz);
            EXPECT_NEAR(fit.amplitude, 0.5, 1e-3);
            EXPECT_LT(fit.residual, 1e-4);
        }
        if (hz == 1000.0) forward = y64;
        if (hz == -1000.0) {
            for (std::size_t n = kSettled; n < kFrames; ++n) EXPECT_NEAR(y64[n], -forward[n], 1e-8) << n;
        }
    }
}

// A restart leaves the source as a fresh one (its first window is at a
// constant rate), a checkpoint copy continues bit for bit, and phase
// modulation beyond 6.4e7 rad is held there.
TEST(ReconstructedFm, RestartCheckpointAndModulationClamp) {
    const PhaseResourceBlock plan = make_phase_resources(std::nullopt);
    const float p32[] = {1.0f, 0.0f, 0.0f, 0.8f, 1.0f};
    auto drive = [&](FmSource& fm, int from, int count) {
        std::vector<float> out;
        for (int n = from; n < from + count; ++n) {
            const float in[] = {300.0f + 7.0f * float(n), 0.0f, 0.0f, 0.01f * float(n % 13)};
            out.push_back(fm.next_sample(in, p32, kFmRate));
        }
        return out;
    };
    FmSource a = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.25f, &plan, kFmRate);
    (void)drive(a, 0, 90);
    FmSource b = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f, &plan, kFmRate);
    b.copy_from(a);
    EXPECT_EQ(drive(a, 90, 40), drive(b, 90, 40));

    a.restart(1.25);
    EXPECT_FALSE(a.reconstructed->history.primed);
    FmSource fresh = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.25f, &plan, kFmRate);
    const auto restarted = drive(a, 0, 60);
    EXPECT_EQ(restarted, drive(fresh, 0, 60));
    FmSource once = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.25f, &plan, kFmRate);
    (void)drive(once, 5, 1);
    EXPECT_TRUE(once.reconstructed->history.constant_rate());

    for (const double beyond : {1e9, -1e12}) {
        const double held = beyond > 0 ? 6.4e7 : -6.4e7;
        NativeFmSource x = NativeFmSource::create(PhaseSourceLaw::Reconstructed20, kFmRate, 0.0, &plan);
        NativeFmSource y = NativeFmSource::create(PhaseSourceLaw::Reconstructed20, kFmRate, 0.0, &plan);
        const double px[] = {1.0, 0.0, 0.0, 1.0, 1.0};
        for (int n = 0; n < 80; ++n) {
            const double in_x[] = {440.0, 0.0, 0.0, beyond};
            const double in_y[] = {440.0, 0.0, 0.0, held};
            ASSERT_EQ(x.next_sample(in_x, px), y.next_sample(in_y, px)) << n;
        }
    }
}

TEST(ReconstructedFmDeathTest, CheckpointsOfAnotherLawStop) {
    const PhaseResourceBlock plan = make_phase_resources(std::nullopt);
    NativeFmSource reconstructed = NativeFmSource::create(PhaseSourceLaw::Reconstructed20, kFmRate, 0.0, &plan);
    const NativeFmSource point = NativeFmSource::create(PhaseSourceLaw::LegacyPoint, kFmRate, 0.0);
    EXPECT_DEATH(reconstructed.restore_checkpoint(point), "checkpoint program binds native FM source law");
    FmSource fm = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f, &plan, kFmRate);
    EXPECT_DEATH(fm.copy_from(FmSource::create(PhaseSourceLaw::LegacyPoint, 0.0f)),
                 "checkpoint construction source law");
}

const NodeKind kFmKind = NodeKind::with(NodeKindCode::FmOperator, {});

// The FM operator's node runtime of `law` at its default rows, with an
// overlay of `routes` (over `targets` rows) when given.
NodeRuntime fm_node(PhaseSourceLaw law = PhaseSourceLaw::LegacyPoint, const compile::ModulationTable* routes = nullptr,
                    std::size_t targets = 0) {
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kFmKind));
    std::vector<float> parameters;
    for (const auto& row : rows) parameters.push_back(row.default_value);
    const std::unique_ptr<bool[]> connected = std::make_unique<bool[]>(kFmKind.inputs().size());

    PlannedNodeShape shape;
    shape.kind = kFmKind;
    VoiceProgramShape program;
    program.nodes = std::span(&shape, 1);
    const auto plan = VoiceStoragePlan::plan(program, kFmRate);
    check(plan.has_value(), "FM node storage plan");
    const auto table = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, {});

    static const PhaseResourceBlock phase_plan = make_phase_resources(std::nullopt);
    NodeStateSource source;
    source.kind = kFmKind;
    source.variant = NodeStateIndex::Fm;
    source.parameters = parameters;
    source.connected = std::span<const bool>(connected.get(), kFmKind.inputs().size());
    source.rate = kFmRate;
    source.phase_source_law = law;
    NodeStateAssets assets;
    assets.phase_source_plan = &phase_plan;
    const ModulationLayout layout{
        .kind = ModulationLayout::Kind::Binary32, .binary32_bases = targets, .ranges = targets};
    return NodeRuntime::assemble(kFmKind, table, plan->row(0), NodeState::build(source, assets), routes, &layout,
                                 kFmRate);
}

TEST(FmSourceNode, BuildsStepsAndRestarts) {
    NodeRuntime node = fm_node();
    ASSERT_EQ(node.state.index(), NodeStateIndex::Fm);

    std::vector<float> in{4800.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> out(kFmKind.outputs().size());
    NoteContext note;
    testing::AllocationGuard guard;
    for (int i = 0; i < 3; ++i) node_runtime::step(node, in, i == 0, note, kFmRate, false, out);
    EXPECT_NEAR(out[0], std::sin(kTwoPi * 0.2), 1e-6);  // third sample, phase 0.2, level 1
    node_events::note_start(node, 0);                   // restart row off: phase kept
    EXPECT_NEAR(node.state.get<FmSource>().phase, 0.3, 1e-9);
    node_events::reset(node);
    EXPECT_EQ(node.state.get<FmSource>().phase, 0.0);
}

// Rows of three signal slots: the operator's output, then the two slots its
// routes read (onto ratio and level).
constexpr std::size_t kStride = 3;
constexpr std::size_t kRunInputs = 4;
// Run lengths over 340 samples: single samples, vector tails, a full run and
// runs longer than one vector pass holds.
constexpr std::size_t kRunLengths[] = {1, 5, 8, 13, 64, 2, 150, 57, 40};

compile::ModulationTable ratio_and_level_routes() {
    using compile::SignalTerm;
    compile::ModulationTable routes;
    routes.sparse_targets = {{0, 0}, {3, 1}};
    routes.expressions = {{{SignalTerm{MappingValue::binary32(0.5f), MappingValue::binary32(0.0f), 1}}},
                          {{SignalTerm{MappingValue::binary32(0.25f), MappingValue::binary32(0.0f), 2}}}};
    return routes;
}

// Inputs and route signals of sample n: a frequency sweep through zero, past
// the ±0.45 × rate clamp and through NaN, then a held frequency with linear
// FM, then a transposition step alone (held controls work the frequency out
// again only when a pitch input changes), phase modulation large enough to
// leave the sine's short reduction, and route signals moving ratio and level.
void drive(std::size_t n, std::span<float> in, std::span<float> row) {
    const float t = float(n);
    const float hz = n < 200 ? 3000.0f - 25.0f * t : (n < 260 ? 30000.0f : 300.0f);
    in[0] = n % 97 == 40 ? std::numeric_limits<float>::quiet_NaN() : hz;
    in[1] = n < 120 || n >= 330 ? 0.0f : 7.0f;
    in[2] = n < 320 ? 40.0f * std::sin(0.05f * t) : 0.0f;
    in[3] = n % 50 < 3 ? 3.0e6f : 0.7f * std::cos(0.11f * t);
    row[1] = std::sin(0.07f * t);
    row[2] = n % 31 == 0 ? 8.0f : 0.3f * std::cos(0.03f * t);
}

// One node, with or without the routes, through both paths: sample by
// sample (the controls update, then the node step) and in runs. Index and
// fine are retargeted before some runs (their smoothers move inside them) and
// snapped before others (the controls settle and stay settled through the
// next run). Gives the samples whose bits differ.
std::size_t run_mismatches(PhaseSourceLaw law, bool routed) {
    const compile::ModulationTable routes = routed ? ratio_and_level_routes() : compile::ModulationTable{};
    NodeRuntime steps = fm_node(law, routed ? &routes : nullptr, 2);
    NodeRuntime runs = fm_node(law, routed ? &routes : nullptr, 2);
    std::size_t total = 0;
    for (std::size_t length : kRunLengths) total += length;
    std::vector<float> signals_steps(total * kStride, 0.0f), signals_runs(total * kStride, 0.0f);
    std::vector<float> inputs(total * kRunInputs);
    for (std::size_t n = 0; n < total; ++n) {
        drive(n, std::span(inputs).subspan(n * kRunInputs, kRunInputs),
              std::span(signals_steps).subspan(n * kStride, kStride));
        drive(n, std::span(inputs).subspan(n * kRunInputs, kRunInputs),
              std::span(signals_runs).subspan(n * kStride, kStride));
    }
    const std::vector<NoteContext> notes(total);
    std::size_t mismatches = 0;
    std::size_t at = 0;
    for (std::size_t r = 0; r < std::size(kRunLengths); ++r) {
        for (NodeRuntime* node : {&steps, &runs}) {
            if (r % 3 == 0) {
                node->controls.set_target(4, MappingValue::binary32(float(r % 4) * 2.5f));
                node->controls.set_target(2, MappingValue::binary32(float(r) * 30.0f));
            } else if (r % 3 == 1) {
                node->controls.snap();
            }
        }
        const std::size_t length = kRunLengths[r];
        for (std::size_t n = at; n < at + length; ++n) {
            const std::span<float> row = std::span(signals_steps).subspan(n * kStride, kStride);
            const bool changed =
                control_recurrence::update(steps.controls, steps.modulation.get(), routes, std::span<const float>(row));
            node_runtime::step(steps, std::span(inputs).subspan(n * kRunInputs, kRunInputs), changed, notes[n], kFmRate,
                               false, row.first(1));
        }
        {
            testing::AllocationGuard guard;
            node_runtime::step_run(runs, {.inputs = std::span(inputs).subspan(at * kRunInputs, length * kRunInputs),
                                          .input_count = kRunInputs,
                                          .notes = std::span(notes).subspan(at, length),
                                          .signals = std::span(signals_runs).subspan(at * kStride, length * kStride),
                                          .stride = kStride,
                                          .output_base = 0,
                                          .output_count = 1,
                                          .modulation = &routes,
                                          .rate = kFmRate});
        }
        at += length;
    }
    for (std::size_t n = 0; n < total; ++n) {
        const float a = signals_steps[n * kStride], b = signals_runs[n * kStride];
        if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b)) ++mismatches;
    }
    if (steps.state.get<FmSource>().phase != runs.state.get<FmSource>().phase) ++mismatches;
    return mismatches;
}

// A run of the operator gives the per-sample step's bits whatever moves
// inside it: routes, smoothers, frequency (NaN included) and phase
// modulation, or nothing but the inputs; the reconstructed law too (it keeps
// the per-sample path).
TEST(FmSourceNode, ARunGivesTheBitsOfTheStepSampleBySample) {
    for (const PhaseSourceLaw law : {PhaseSourceLaw::LegacyPoint, PhaseSourceLaw::Reconstructed20}) {
        for (const bool routed : {true, false}) EXPECT_EQ(run_mismatches(law, routed), 0u) << int(law) << routed;
    }
}

// The run's sines come from the processor tier's vector kernel, chosen once
// per process: each tier runs in a child whose features are narrowed first.
TEST(FmSourceNode, ARunGivesTheStepsBitsOnEveryProcessorTier) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::uint8_t tier : orrin::testing::cpu_tiers()) {
        EXPECT_EXIT(
            {
                cpu_detail::g_features.store(tier);
                const bool same = run_mismatches(PhaseSourceLaw::LegacyPoint, true) == 0 &&
                                  run_mismatches(PhaseSourceLaw::LegacyPoint, false) == 0;
                std::exit(same ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << int{tier};
    }
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

// Non-finite controls take their stated values and every control is held to
// its range before it reaches the phase.
TEST(PhaseControlHistory, SanitisesControls) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        PhaseControls in, out;
    };
    for (const Case& c :
         {Case{{nan, nan, nan, nan}, {440.0, 0.0, 1.0, 0.0}}, Case{{1e6, 1e9, 9.0, 2.0}, {21600.0, 6.4e7, 4.0, 1.0}},
          Case{{-1e6, -1e9, -1.0, -2.0}, {-21600.0, -6.4e7, 0.0, 0.0}}}) {
        PhaseControlHistory h = PhaseControlHistory::create(48000.0f, 0.0);
        EXPECT_EQ(h.push(c.in), c.out.frequency / 48000.0);
        const PhaseControls& got = h.entries.back().controls;
        EXPECT_EQ(got.frequency, c.out.frequency);
        EXPECT_EQ(got.modulation, c.out.modulation);
        EXPECT_EQ(got.level, c.out.level);
        EXPECT_EQ(got.position, c.out.position);
    }
    EXPECT_EQ(PhaseControlHistory::create(1e9f, 0.0).rate, 1536000.0f);
    EXPECT_EQ(PhaseControlHistory::create(100.0f, 0.0).rate, 8000.0f);
    EXPECT_EQ(PhaseControlHistory::create(std::numeric_limits<float>::quiet_NaN(), 0.0).rate, 48000.0f);
}

// The first sample after construction or restart fills the window at a
// constant rate, extrapolated backwards; a rate change breaks the flag until
// it leaves the window.
TEST(PhaseControlHistory, PrimesAtAConstantRateAndShifts) {
    PhaseControlHistory h = PhaseControlHistory::create(48000.0f, 0.05);
    h.push({-4800.0});  // −0.1 cycles per sample: backwards
    EXPECT_TRUE(h.primed);
    EXPECT_TRUE(h.constant_rate());
    EXPECT_NEAR(h.phase, 0.95, 1e-12);
    for (std::size_t k = 0; k < kPhaseHistoryLength; ++k) {
        const double expected = 0.05 + double(kPhaseHistoryLength - 1 - k) * 0.1;
        EXPECT_NEAR(h.entries[k].phase, expected - std::floor(expected), 1e-12) << k;
    }
    h.push({480.0});
    EXPECT_FALSE(h.constant_rate());
    EXPECT_NEAR(h.entries.back().phase, 0.95, 1e-12);
    EXPECT_NEAR(h.entries[kPhaseHistoryLength - 2].phase, 0.05, 1e-12);
    for (std::size_t i = 0; i + 2 < kPhaseHistoryLength; ++i) h.push({480.0});
    EXPECT_FALSE(h.constant_rate());
    h.push({480.0});
    EXPECT_TRUE(h.constant_rate());

    h.restart(1.25);
    EXPECT_FALSE(h.primed);
    EXPECT_EQ(h.phase, 0.25);
    h.push({12000.0});
    EXPECT_TRUE(h.constant_rate());
    EXPECT_EQ(h.entries.back().phase, 0.25);
}

}  // namespace
}  // namespace orrin::synth
