/*
 * Checks how single synth nodes run, one small node at a time and mostly against exact expected
 * numbers. The helpers build a NodeRuntime from a one-node storage plan, catalog defaults and a
 * few overridden parameters, then feed it input rows through the binary32 step or the binary64
 * wide_step. Because state lives in the node, repeated steps on one node form a time sequence, and
 * twin nodes are built when two paths must be compared. Other tests cover note start and reset
 * events, storing and clamping of output rows, running several voices together, the floating-point
 * mode check and the fatal storage checks.
 */
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"
#include "orrin/synth/modular/nodes/state/utility.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kRuntimeRate = 48000.0f;
constexpr float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Values = std::initializer_list<std::pair<std::size_t, double>>;

// A node of `kind` whose parameters sit at their defaults except `values`,
// binary64 when `wide`.
NodeRuntime make_node(NodeKind kind, NodeState state, Values values = {}, bool wide = false) {
    // The plan, the value table and the controls must agree on precision, so `wide` goes into the
    // shape, the program's smoothing and the table's map precision together.
    PlannedNodeShape shape;
    shape.kind = kind;
    shape.binary64 = wide;
    VoiceProgramShape program;
    program.nodes = std::span(&shape, 1);
    program.binary64_smoothing = wide;
    // The row is taken by value because the plan itself is a temporary that ends with this
    // statement.
    const NodeStorageRow row = VoiceStoragePlan::plan(program, kRuntimeRate)->row(0);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    auto table = ParameterValueTable::from_catalog(wide ? MapPrecision::Binary64 : MapPrecision::Binary32, rows, {});
    for (const auto& [index, value] : values) {
        // The table accepts values in its own precision: 0.1 stays 0.1 in a wide table and becomes
        // 0.1f in a narrow one.
        table.set_at(index, wide ? MappingValue::binary64(value) : MappingValue::binary32(float(value)));
    }
    return NodeRuntime{NodeControls::build(kind, table, row, kRuntimeRate), std::move(state), nullptr};
}

template <class T, class... Args>
NodeState state_of(Args&&... args) {
    return NodeState::make<T>(std::forward<Args>(args)...);
}

// Builds a node in two stages. utility_new needs the values held by the finished controls, and
// those exist only once the node does, so a default UtilityState holds the place until it is
// overwritten.
NodeRuntime utility_node(NodeKind kind, Values values = {}, bool wide = false) {
    NodeRuntime node = make_node(kind, NodeState::make<UtilityState>(), values, wide);
    node.state.get<UtilityState>() = utility_new(kind, std::span<const float>(node.controls.values()));
    return node;
}

// Runs one sample. `in` is taken by value, so callers can pass a braced list, and the node keeps
// its state between calls, which lets a test step it through a sequence.
std::vector<float> run(NodeRuntime& node, std::vector<float> in, std::size_t outputs, NoteContext note = {}) {
    std::vector<float> out(outputs, 123.0f);  // the step zeroes what it does not write
    node_runtime::step(node, in, false, note, kRuntimeRate, false, out);
    return out;
}

// From state 1 the shifts 13, 17 and 5 give 1 ^ 8192 = 8193, then 8193 again, as nothing is left
// after the right shift, then 8193 ^ 262176 = 270369.
TEST(NodeDispatch, WhiteNoiseAdvancesItsXorshiftState) {
    NodeRuntime node = make_node(NodeKind(NodeKindCode::Noise), state_of<NoiseState>(NoiseState{1, 1}), {{0, 0.5}});
    const auto out = run(node, {}, 1);
    EXPECT_EQ(node.state.get<NoiseState>().state, 270369u);
    // The sample comes from the upper 24 bits: 270369 >> 8 = 1056, scaled by 2^-23 and shifted
    // down by 1 into the range from −1 to 1, then multiplied by the level 0.5 in parameter 0.
    EXPECT_EQ(out[0], (1056.0f * 0x1p-23f - 1.0f) * 0.5f);
}

TEST(NodeDispatch, SampleHoldCapturesOnceOnTheRisingTrigger) {
    // One node serves all the rows, so their order matters. The trigger counts as high from 0.5
    // upwards: 2.0 is captured at exactly 0.5, and 3.0 and 4.0 are ignored while it stays high. A
    // NaN trigger counts as low, which re-arms the node so that 0.7 captures 6.0, and 0.49 holds
    // that value.
    NodeRuntime node = make_node(NodeKind(NodeKindCode::SampleHold), state_of<SampleHoldState>());
    // value, trigger, expected held value
    const struct {
        float value, trigger, held;
    } rows[] = {{1.0f, 0.0f, 0.0f},      {2.0f, 0.5f, 2.0f}, {3.0f, 1.0f, 2.0f}, {4.0f, 1.0f, 2.0f},
                {5.0f, kQuietNaN, 2.0f}, {6.0f, 0.7f, 6.0f}, {7.0f, 0.49f, 6.0f}};
    for (const auto& r : rows) EXPECT_EQ(run(node, {r.value, r.trigger}, 1)[0], r.held) << r.value;
}

// Control plus bias is limited to the range 0 to 1, so −0.3 closes the amplifier and 3.0 opens it
// no further than the gain. A NaN control closes it too. With a curve c the position x becomes
// expm1(c·x) / expm1(c): for c = 2 and x = 0.5 that is about 1.718 / 6.389 = 0.269.
TEST(NodeDispatch, VcaResponseToControl) {
    const float gain = 2.0f;
    const float audio = 0.75f;
    const struct {
        float control, bias, curve, expected;
    } rows[] = {
        {0.5f, 0.0f, 0.0f, audio * 0.5f * gain},
        {-0.3f, 0.0f, 0.0f, 0.0f},
        {kQuietNaN, 0.0f, 0.0f, 0.0f},
        {3.0f, 0.0f, 0.0f, audio * gain},
        {0.25f, 0.25f, 0.0f, audio * 0.5f * gain},
        {0.5f, 0.0f, 2.0f, audio * float(std::expm1(1.0) / std::expm1(2.0)) * gain},
    };
    for (const auto& r : rows) {
        // Parameter 0 is the gain, 1 the bias and 2 the curve. Each row gets a new node, so no
        // state carries over from the row before.
        NodeRuntime node = utility_node(NodeKind(NodeKindCode::Vca), {{0, gain}, {1, r.bias}, {2, r.curve}});
        EXPECT_FLOAT_EQ(run(node, {audio, r.control}, 1)[0], r.expected) << r.control << " curve " << r.curve;
    }
}

// A centred balance passes both channels at the plain level, 0.2 × 0.5 = 0.1 and 0.4 × 0.5 = 0.2.
// Fully right silences the left channel and raises the right one by √2, to about 0.283.
TEST(NodeDispatch, OutputBalance) {
    NodeRuntime centre = utility_node(NodeKind(NodeKindCode::Output), {{0, 0.5}, {1, 0.0}});
    EXPECT_EQ(run(centre, {0.2f, 0.4f}, 2), (std::vector<float>{0.1f, 0.2f}));
    NodeRuntime right = utility_node(NodeKind(NodeKindCode::Output), {{0, 0.5}, {1, 1.0}});
    const auto out = run(right, {0.2f, 0.4f}, 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], (0.5f * 0.4f) * std::sqrt(2.0f));
}

TEST(NodeDispatch, MathOperations) {
    // The node is new for every call, and only the first output is read.
    const auto math = [](MathOperation op, float a, float b) {
        NodeRuntime node = utility_node(NodeKind::math(op));
        return run(node, {a, b}, 1)[0];
    };
    // Clamp limits a to the range from −|b| to |b|, so the sign of b does not matter: 5 with b =
    // −2 gives 2, and −5 gives −2.
    EXPECT_EQ(math(MathOperation::Clamp, 5.0f, -2.0f), 2.0f);
    EXPECT_EQ(math(MathOperation::Clamp, -5.0f, -2.0f), -2.0f);
    EXPECT_EQ(math(MathOperation::Clamp, 1.5f, kQuietNaN), 1.5f);  // no range: a passes
    EXPECT_EQ(math(MathOperation::Minimum, kQuietNaN, 3.0f), 3.0f);
    EXPECT_EQ(math(MathOperation::Minimum, 3.0f, kQuietNaN), 3.0f);
    EXPECT_EQ(math(MathOperation::Maximum, kQuietNaN, -3.0f), -3.0f);
    EXPECT_EQ(math(MathOperation::Subtract, 1.0f, 3.0f), -2.0f);
    // Absolute works on a alone; the 1.0 in b must have no effect.
    EXPECT_EQ(math(MathOperation::Absolute, -4.0f, 1.0f), 4.0f);
}

// Adding zero passes `a` through unchanged, so what is seen here is the output stage of the step:
// infinities and NaN become 0 instead of the nearest limit, and finite values are held within
// ±1e6.
TEST(NodeDispatch, OutputsAreMadeFiniteAndBounded) {
    const struct {
        float a, expected;
    } rows[] = {{kInf, 0.0f}, {-kInf, 0.0f}, {kQuietNaN, 0.0f}, {2e6f, 1e6f}, {-3e6f, -1e6f}, {12.5f, 12.5f}};
    for (const auto& r : rows) {
        NodeRuntime node = utility_node(NodeKind::math(MathOperation::Add));
        EXPECT_EQ(run(node, {r.a, 0.0f}, 1)[0], r.expected) << r.a;
    }
}

// The column stores against clamp_output value by value: every run length
// up to two groups of four and a tail, out-of-range values in each place of
// a group, and destination strides of 1 and 3; pairs taken out of rows; a
// run's outputs clamped row by row, the other slots untouched.
TEST(NodeDispatch, RowStoresKeepTheClampOfEveryValue) {
    // The list mixes ordinary values with those at an edge: both zeros, the exact limits, a float
    // just above 1e6, infinities, NaN and the denormal 1e-40. Its 16 entries are just enough for
    // the largest window below, which starts at 7 and takes 9 values.
    const std::vector<float> values = {0.5f,      -0.0f, 1e6f,   -1e6f, 1.0000001e6f, -3e7f, kInf,  -kInf,
                                       kQuietNaN, 0.0f,  1e-40f, -2.5f, 7.0f,         1e6f,  -0.0f, 1e9f};
    for (std::size_t first = 0; first < 8; ++first) {
        for (std::size_t n = 0; n <= 9; ++n) {
            for (const std::size_t stride : {std::size_t{1}, std::size_t{3}}) {
                const float* const in = values.data() + first;
                // Each destination has one slot more than the values need, and all slots start at
                // 42. Any write between the strides or past the end therefore shows up as a
                // changed 42.
                std::vector<float> stored(n * stride + 1, 42.0f), copied(n * stride + 1, 42.0f);
                // The copy reads a column of stride 2 from the same values.
                std::vector<float> column(2 * n + 1, 0.0f);
                // The odd slots stay 0, so a copy that ignored the source stride would pick up
                // zeros in place of the values.
                for (std::size_t i = 0; i < n; ++i) column[2 * i] = in[i];
                node_runtime::store_clamped_down(in, n, stored.data(), stride);
                node_runtime::copy_down(column.data(), 2, copied.data(), stride, n);
                // The pairs out of rows of stride 2 are the values as they are.
                std::vector<float> a(n), b(n);
                // With an odd n the last value belongs to no pair, so n / 2 pairs are asked for: 9
                // values give 4 pairs.
                node_runtime::split_pairs(in, 2, a.data(), b.data(), n / 2);
                for (std::size_t i = 0; i < n / 2; ++i) {
                    // Bits are compared because == would treat −0 and +0 as equal and would never
                    // match a NaN with itself. No clamp applies here, so infinities, NaN and
                    // out-of-range values must come through intact.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(in[2 * i]));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(b[i]), std::bit_cast<std::uint32_t>(in[2 * i + 1]));
                }
                for (std::size_t i = 0; i < n * stride + 1; ++i) {
                    // With n = 2 and stride 3 there are 7 slots; 0 and 3 are written, while 1, 2,
                    // 4, 5 and 6 must still hold 42.
                    const bool written = i % stride == 0 && i / stride < n;
                    const float stored_want = written ? node_runtime::clamp_output(in[i / stride]) : 42.0f;
                    // The copy is expected to behave as if the value were first added to zero.
                    // That changes just one case: −0 + 0 is +0, so a negative zero loses its sign
                    // before the clamp, whereas the direct store clamps −0 itself.
                    const float copied_want = written ? node_runtime::clamp_output(in[i / stride] + 0.0f) : 42.0f;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(stored[i]), std::bit_cast<std::uint32_t>(stored_want))
                        << first << " " << n << " " << stride << " " << i;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(copied[i]), std::bit_cast<std::uint32_t>(copied_want))
                        << first << " " << n << " " << stride << " " << i;
                }
            }
        }
    }
    // Rows of 11 slots, the outputs from slot 1: counts across a group of
    // four, with the same values moved through every place of the rows.
    for (const std::size_t outputs : {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{8}}) {
        const std::size_t samples = 6, stride = 11;
        std::vector<float> rows(samples * stride);
        // 7 and 16 share no factor, so any 16 slots in a row hold each test value once, and the
        // row stride of 11 shifts the values to other slots from one row to the next.
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = values[(i * 7) % values.size()];
        const std::vector<float> before = rows;
        const std::vector<NoteContext> notes(samples);
        // The outputs occupy slots 1 to `outputs` of each row. Slot 0 and those after the outputs
        // stand for signals of other nodes, which this run must not touch.
        node_runtime::NodeRun run{
            .inputs = {}, .notes = notes, .signals = rows, .stride = stride, .output_base = 1, .output_count = outputs};
        node_runtime::clamp_run_outputs(run);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t slot = i % stride;
            const bool output = slot >= 1 && slot < 1 + outputs;
            const float want = output ? node_runtime::clamp_output(before[i]) : before[i];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(rows[i]), std::bit_cast<std::uint32_t>(want))
                << outputs << " outputs, slot " << i;
        }
    }
}

// Ladders of several voices in one run give each voice's sample-by-sample
// steps, all eight outputs: a linear one driven past the signals' range at
// full gain (its outputs clamped as they are stored), a saturating one
// driven hard, and a linear one at the top resonance, over runs shorter and
// longer than a group of lanes.
TEST(NodeDispatch, LadderVoicesRunGivesEachVoicesSteps) {
    // The run lengths 5, 64 and 31 follow one another on the same nodes, so filter state must also
    // carry over correctly from one run to the next.
    constexpr std::size_t kVoices = 3, kInputs = 4, kOutputs = 8, kRuns[] = {5, 64, 31};
    // Returns a new node on every call, so the stepped and the run copies of a voice start alike
    // but share nothing. Just one of the returns is reached, so the state is moved from once.
    const auto ladder = [](std::size_t v) {
        using namespace ladder_node;
        const NodeKind kind = NodeKind::ladder_filter(LadderMode::Lowpass);
        NodeState state = state_of<LadderNodeState>(kRuntimeRate, LadderMode::Lowpass);
        if (v == 0)
            return make_node(kind, std::move(state),
                             {{ladder_node::kCutoff, 6000.0}, {kSaturation, 0.0}, {kOutputGain, 12.0}});
        if (v == 1) return make_node(kind, std::move(state), {{kDrive, 36.0}, {kOutputGain, 12.0}});
        return make_node(kind, std::move(state), {{kSaturation, 0.0}, {kResonance, 1.25}});
    };
    std::vector<NodeRuntime> steps, runs;
    for (std::size_t v = 0; v < kVoices; ++v) {
        steps.push_back(ladder(v));
        runs.push_back(ladder(v));
    }
    // No routes are entered, so both paths compute the bare ladder without modulation.
    const compile::ModulationTable routes;
    std::size_t clamped = 0;
    // `at` is declared in the loop's initializer and survives from run to run. It takes the values
    // 0, 5 and 69, which keeps the sine input continuous across the run boundaries.
    for (std::size_t at = 0; const std::size_t length : kRuns) {
        const std::vector<NoteContext> notes(length);
        std::vector<std::vector<float>> inputs(kVoices, std::vector<float>(length * kInputs, 0.0f));
        std::vector<std::vector<float>> stepped(kVoices, std::vector<float>(length * kOutputs, 42.0f));
        // Both buffers start with the same 42s; the runs below hold views into `signals`, which
        // must not be resized until step_run_voices has returned.
        std::vector<std::vector<float>> signals = stepped;
        std::array<NodeRuntime*, kVoices> nodes{};
        std::array<node_runtime::NodeRun, kVoices> node_runs{};
        for (std::size_t v = 0; v < kVoices; ++v) {
            for (std::size_t s = 0; s < length; ++s) {
                const float wave = std::sin(0.05f * float(at + s));
                // Voice 0 gets an input near the ±1e6 output limit, so that its output gain
                // carries it past the limit. The other voices get an ordinary signal level.
                inputs[v][s * kInputs] = v == 0 ? 9.0e5f * wave : 0.8f * wave;
                // The reference path: one call per sample, reading that sample's row of 4 inputs
                // and writing its row of 8 outputs.
                node_runtime::step(steps[v], std::span(inputs[v]).subspan(s * kInputs, kInputs), false, notes[s],
                                   kRuntimeRate, false, std::span(stepped[v]).subspan(s * kOutputs, kOutputs));
            }
            nodes[v] = &runs[v];
            node_runs[v] = {.inputs = inputs[v],
                            .input_count = kInputs,
                            .notes = notes,
                            .signals = signals[v],
                            .stride = kOutputs,
                            .output_base = 0,
                            .output_count = kOutputs,
                            .modulation = &routes,
                            .rate = kRuntimeRate};
        }
        // All the voices advance over the whole run in this one call, and nodes[v] must belong to
        // node_runs[v].
        node_runtime::step_run_voices(nodes, node_runs);
        for (std::size_t v = 0; v < kVoices; ++v) {
            for (std::size_t i = 0; i < length * kOutputs; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(signals[v][i]), std::bit_cast<std::uint32_t>(stepped[v][i]))
                    << "voice " << v << ", sample " << at + i / kOutputs << ", output " << i % kOutputs;
                // Counts outputs resting exactly on the limit. The final check needs at least one,
                // since otherwise the comparison would say nothing about clamping inside a run.
                clamped += std::fabs(signals[v][i]) == 1e6f ? 1 : 0;
            }
        }
        at += length;
    }
    EXPECT_GT(clamped, 0u);
}

TEST(NodeDispatch, PerformanceOutputsTheNoteContext) {
    NodeRuntime node = utility_node(NodeKind(NodeKindCode::Performance));
    // The first member is a pointer and has no output. The eight numbers after it are all
    // different, so two swapped outputs would be noticed.
    const NoteContext note{nullptr, 440.0f, 69.0f, 1.0f, 0.5f, 0.25f, 0.125f, -0.5f, 0.75f};
    EXPECT_EQ(run(node, {}, 8, note), (std::vector<float>{440.0f, 69.0f, 1.0f, 0.5f, 0.25f, 0.125f, -0.5f, 0.75f}));
}

TEST(NodeDispatch, LfoAppliesDepthAndOffset) {
    // A triangle at phase 0 gives −1.
    NodeRuntime node = make_node(NodeKind::lfo(LfoShape::Triangle), state_of<LfoState>(1, false, kRuntimeRate, 1.0f),
                                 {{0, 2.0}, {1, 0.5}, {2, 0.25}});
    // Depth scales the wave first and the offset is added afterwards: −1 × 0.5 + 0.25 = −0.25.
    EXPECT_EQ(run(node, {}, 1)[0], -1.0f * 0.5f + 0.25f);
}

// All nodes, buffers and scratch space are made before the guard, so its scope covers nothing but
// the steps. The vca has a curve of 3 and is stepped with the third argument true; the oscillator
// is stepped in both precisions on the same state.
TEST(NodeDispatch, StepAllocatesNothing) {
    NodeRuntime vca = utility_node(NodeKind(NodeKindCode::Vca), {{2, 3.0}});
    NodeRuntime noise = make_node(NodeKind(NodeKindCode::Noise), state_of<NoiseState>());
    NodeRuntime osc = make_node(
        NodeKind::oscillator(OscillatorWaveform::Saw),
        state_of<OscillatorState>(OscillatorState::create(1, OscillatorArithmetic::Original, kRuntimeRate, 0.0f)));
    std::vector<float> out(1);
    const std::vector<float> in{440.0f, 0.5f, 0.0f, 0.0f};
    const std::vector<double> wide_in{440.0, 0.5, 0.0, 0.0};
    std::vector<double> wide_out(1);
    std::vector<float> scratch_in(4), scratch_out(1);
    NodeWorkTally work;
    testing::AllocationGuard guard;
    for (int i = 0; i < 64; ++i) {
        node_runtime::step(vca, in, true, {}, kRuntimeRate, false, out);
        node_runtime::step(noise, in, false, {}, kRuntimeRate, false, out);
        node_runtime::step(osc, in, false, {}, kRuntimeRate, false, out);
        (void)node_runtime::wide_step(osc, wide_in, false, {}, kRuntimeRate, false, wide_out, scratch_in, scratch_out,
                                      work, true);
    }
}

// An oscillator with Original arithmetic has to give the same samples through wide_step as a twin
// gives through the binary32 step. The wide call works through the caller's scratch rows, sized
// for four inputs and one output.
TEST(WideDispatch, OriginalOscillatorRunsThroughTheBinary32Fallback) {
    const auto make = [] {
        return make_node(
            NodeKind::oscillator(OscillatorWaveform::Saw),
            state_of<OscillatorState>(OscillatorState::create(1, OscillatorArithmetic::Original, kRuntimeRate, 0.1f)),
            {{3, 0.7}});
    };
    NodeRuntime wide = make();
    NodeRuntime narrow = make();
    // 440.1 is not a binary32 value: the fallback must see it rounded.
    const std::vector<double> in{440.1, 0.0, 0.0, 0.0};
    std::vector<float> scratch_in(4), scratch_out(1);
    NodeWorkTally work;
    for (int i = 0; i < 32; ++i) {
        std::vector<double> out(1);
        ASSERT_TRUE(node_runtime::wide_step(wide, in, false, {}, kRuntimeRate, false, out, scratch_in, scratch_out,
                                            work, false));
        // The twin receives 440.1f, which is about 440.100006. Had the wide path used 440.1
        // unrounded, the two phases could drift apart over the 32 samples.
        const float expected = run(narrow, {440.1f, 0.0f, 0.0f, 0.0f}, 1)[0];
        EXPECT_EQ(out[0], double(expected));
        EXPECT_EQ(out[0], double(float(out[0])));
    }
}

// With PrecisePitch the samples still have to be binary32 values, which converting to float and
// back without change shows.
TEST(WideDispatch, PrecisePitchOscillatorRunsNativelyAndKeepsBinary32Samples) {
    const auto make = [](OscillatorArithmetic arithmetic) {
        return make_node(NodeKind::oscillator(OscillatorWaveform::Sine),
                         state_of<OscillatorState>(OscillatorState::create(0, arithmetic, kRuntimeRate, 0.1f)),
                         {{3, 1.0}});
    };
    NodeRuntime precise = make(OscillatorArithmetic::PrecisePitch);
    const std::vector<double> in{440.0, 0.0, 0.0, 0.0};
    std::vector<float> scratch_in(4), scratch_out(1);
    NodeWorkTally work;
    std::vector<double> out(1);
    // Silence would pass the round-trip check as well, so at least one sample must differ from
    // zero.
    bool nonzero = false;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(node_runtime::wide_step(precise, in, false, {}, kRuntimeRate, false, out, scratch_in, scratch_out,
                                            work, false));
        EXPECT_EQ(out[0], double(float(out[0])));
        nonzero = nonzero || out[0] != 0.0;
    }
    EXPECT_TRUE(nonzero);
}

// The native FM operator reads its binary64 rows unrounded: level 0.1, the
// start phase 0.1 on reset and the frequency of 1e6 Hz clamped to 0.45 × rate.
TEST(WideDispatch, NativeFmRunsOnBinary64Rows) {
    NodeRuntime node =
        make_node(NodeKind(NodeKindCode::FmOperator),
                  state_of<NativeFmSource>(NativeFmSource::create(PhaseSourceLaw::LegacyPoint, kRuntimeRate, 0.0)),
                  {{3, 0.1}, {4, 0.3}, {5, 0.1}}, true);
    // The source is created at phase 0, and the reset is what moves it to the start phase in
    // parameter 5. Without it the expected sine below would begin elsewhere. The exact 0.1 also
    // shows that the parameter was not rounded to 0.1f.
    node_events::reset(node);
    EXPECT_EQ(node.state.get<NativeFmSource>().phase, 0.1);
    const std::vector<double> in{1e6, 0.0, 0.0, 0.5};
    std::vector<float> scratch_in(4), scratch_out(1);
    NodeWorkTally work;
    std::vector<double> out(1);
    testing::AllocationGuard guard;
    ASSERT_TRUE(
        node_runtime::wide_step(node, in, false, {}, kRuntimeRate, false, out, scratch_in, scratch_out, work, false));
    // The output uses the phase from before the advance, and input 3 (0.5) times parameter 4 (0.3)
    // adds 0.15 radians. That gives 0.1 × sin(0.778), about 0.070. The comparison is exact, so the
    // expected value uses math::sin and not another sine that might differ in the last bit.
    EXPECT_EQ(out[0], 0.1 * math::sin(2.0 * std::numbers::pi * 0.1 + 0.5 * 0.3));
    // The clamped frequency is 0.45 × 48000 = 21600 Hz, or 0.45 of a cycle per sample, so the
    // phase goes from 0.1 to 0.55. The tolerance allows for rounding in that sum.
    EXPECT_NEAR(node.state.get<NativeFmSource>().phase, 0.55, 1e-12);
}

// The binary64 utility step computes the same formulas: for values exact in
// both precisions (small dyadic numbers, curve 0) the results agree.
TEST(WideDispatch, Binary64UtilitiesMatchBinary32ForExactValues) {
    std::mt19937 random(7);
    // Returns a multiple of 1/8 from −range to range. Such numbers need few bits, so their
    // products and sums still fit a binary32 value without rounding. The fixed seed repeats the
    // same draws on each run of a given build.
    const auto dyadic = [&](int range) {
        return float(std::uniform_int_distribution<int>(-range * 8, range * 8)(random)) / 8.0f;
    };
    const NodeKind kinds[] = {NodeKind(NodeKindCode::Performance), NodeKind(NodeKindCode::Mixer),
                              NodeKind(NodeKindCode::Vca), NodeKind(NodeKindCode::Constant),
                              NodeKind(NodeKindCode::Output)};
    std::vector<NodeKind> all(std::begin(kinds), std::end(kinds));
    // Adds the math operations with codes 0 to 6, making 12 kinds in all, which the trials go
    // through in turn.
    for (std::uint8_t op = 0; op <= 6; ++op) all.push_back(NodeKind::math(MathOperation(op)));
    std::vector<float> scratch_in(8), scratch_out(8);
    NodeWorkTally work;
    for (int trial = 0; trial < 400; ++trial) {
        const NodeKind kind = all[std::size_t(trial) % all.size()];
        const std::size_t rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind)).size();
        std::vector<std::pair<std::size_t, double>> values;
        for (std::size_t r = 0; r < rows; ++r) values.emplace_back(r, dyadic(2));
        if (kind.code() == NodeKindCode::Vca) values[2].second = 0.0;  // expm1 curves are not exact
        if (kind.code() == NodeKindCode::Output) values[1].second = trial % 2 == 0 ? 0.0 : 1.0;  // exact roots
        NodeRuntime narrow = utility_node(kind);
        NodeRuntime wide = utility_node(kind, {}, true);
        for (const auto& [r, v] : values) {
            narrow.controls.set_target(r, MappingValue::binary32(float(v)));
            wide.controls.set_target(r, MappingValue::binary64(v));
        }
        // The targets were set after the nodes were built, so the smoothers would still be on
        // their way from the defaults. Snapping makes the first step use the chosen values, with
        // no smoothing to round differently in the two precisions.
        narrow.controls.snap();
        wide.controls.snap();
        // Performance has eight outputs. The other kinds get two slots, and one that a kind does
        // not write must be zero on both sides.
        const std::size_t outputs = kind.code() == NodeKindCode::Performance ? 8 : 2;
        std::vector<float> in32(4);
        std::vector<double> in64(4);
        // The float is assigned first and then widened, so both rows hold the same number from a
        // single draw.
        for (std::size_t i = 0; i < 4; ++i) in64[i] = in32[i] = dyadic(4);
        const NoteContext note{nullptr, 440.0f, 69.0f, 1.0f, 0.5f, 0.25f, 0.125f, -0.5f, 0.75f};
        const WideNoteContext wide_note{nullptr, 440.0, 69.0, 1.0, 0.5, 0.25, 0.125, -0.5, 0.75};
        const auto out32 = run(narrow, in32, outputs, note);
        std::vector<double> out64(outputs);
        ASSERT_TRUE(node_runtime::wide_step(wide, in64, false, wide_note, kRuntimeRate, false, out64, scratch_in,
                                            scratch_out, work, false));
        for (std::size_t o = 0; o < outputs; ++o) EXPECT_EQ(out64[o], double(out32[o])) << kind.name() << " " << o;
    }
}

TEST(WideDispatch, Binary64MathMinimumWithOneNaNReturnsTheOther) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    NodeRuntime node = utility_node(NodeKind::math(MathOperation::Minimum), {}, true);
    std::vector<float> scratch_in(2), scratch_out(1);
    NodeWorkTally work;
    for (const auto& in : {std::vector<double>{nan, 0.1}, std::vector<double>{0.1, nan}}) {
        std::vector<double> out(1);
        ASSERT_TRUE(node_runtime::wide_step(node, in, false, {}, kRuntimeRate, false, out, scratch_in, scratch_out,
                                            work, false));
        // An exact 0.1 is possible only if the value never passed through binary32, which would
        // have returned about 0.1000000015. Both operand orders are tried because a plain
        // comparison with NaN is false and would favour one side.
        EXPECT_EQ(out[0], 0.1);
    }
}

TEST(NodeDispatchDeathTest, NativeStatesCannotEnterTheBinary32Dispatcher) {
    // The kind is an ordinary sample and hold, but the state is the wide value state. The binary32
    // step has to stop on the state it finds, whatever the kind says.
    NodeRuntime node = make_node(NodeKind(NodeKindCode::SampleHold), state_of<ValueNodeState>());
    std::vector<float> out(1);
    EXPECT_DEATH(node_runtime::step(node, std::vector<float>{0.0f, 0.0f}, false, {}, kRuntimeRate, false, out),
                 "wide value state requires precise signal dispatch");
}

TEST(NodeEvents, RestartSwitchesReadTheTargetAtOneHalf) {
    for (const double restart : {0.49, 0.5}) {
        NodeRuntime lfo = make_node(NodeKind::lfo(LfoShape::Triangle), state_of<LfoState>(1, false, kRuntimeRate, 1.0f),
                                    {{0, 40.0}, {3, restart}});
        // At 40 Hz, 100 samples move the phase to about 0.083, so a restart to 0 can be told apart
        // from a phase left alone.
        for (int i = 0; i < 100; ++i) run(lfo, {}, 1);
        const double before = lfo.state.get<LfoState>().phase();
        node_events::note_start(lfo, 0);
        // 0.5 is the lowest value that counts as on; at 0.49 the note must leave the phase exactly
        // as it was.
        EXPECT_EQ(lfo.state.get<LfoState>().phase(), restart >= 0.5 ? 0.0 : before) << restart;

        NodeRuntime osc = make_node(
            NodeKind::oscillator(OscillatorWaveform::Saw),
            state_of<OscillatorState>(OscillatorState::create(1, OscillatorArithmetic::Original, kRuntimeRate, 0.0f)),
            {{5, 1.25}, {6, restart}});
        for (int i = 0; i < 10; ++i) run(osc, {440.0f, 0.0f, 0.0f, 0.0f}, 1);
        node_events::note_start(osc, 0);
        // With Original arithmetic the state holds the BlepOscillator alternative; std::get would
        // throw for another one.
        const auto& blep = std::get<BlepOscillator>(osc.state.get<OscillatorState>().oscillator);
        if (restart >= 0.5) {
            EXPECT_EQ(blep.phase(), 0.25f);
            EXPECT_EQ(blep.integrator(), 0.0f);  // 1 − 4·|0.25 − 0.5|
        } else {
            EXPECT_NE(blep.phase(), 0.25f);
        }
    }
}

TEST(NodeEvents, PatchedEnvelopeGateIsNotStartedByTheNote) {
    const auto envelope = [] {
        return make_node(NodeKind(NodeKindCode::Envelope),
                         state_of<EnvelopeNodeState>(envelope_node_new(EnvelopeLaw::LegacyF32, {}, kRuntimeRate)));
    };
    NodeRuntime patched = envelope();
    NodeRuntime free = envelope();
    // The second argument has one bit per input, set when a cable feeds it. Bit 0 is the
    // envelope's gate: with a cable there, the gate signal decides when the envelope starts and
    // the note must leave it idle.
    node_events::note_start(patched, 0b1);
    node_events::note_start(free, 0b10);  // another input patched: the gate is still free
    EXPECT_EQ(patched.state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Idle);
    EXPECT_EQ(free.state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Attack);
    node_events::reset(free);
    EXPECT_EQ(free.state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Idle);
    EXPECT_EQ(free.state.get<EnvelopeNodeState>().envelope.value(), 0.0);
}

TEST(NodeEvents, PartialEnvelopesStartOnlyWhileTheirGateIsFree) {
    for (const bool gate_patched : {false, true}) {
        const NodeKind kind = NodeKind::additive(2);
        NodeRuntime node = make_node(kind, NodeState::make<AdditiveState>(AdditiveState{}));
        // The real state is built from the controls' values, so it can only replace the
        // placeholder once the node exists. Its count must be the same 2 as in the kind.
        node.state.get<AdditiveState>() = AdditiveState::create(2, false, node.controls.values(), kRuntimeRate);
        // The additive node has its gate at input 4, hence the shift by 4. The mask type is used
        // for the 1 so that the shift happens in that type.
        node_events::note_start(node, gate_patched ? node_events::PatchedInputs{1} << 4 : 0);
        for (const ContourState& envelope : node.state.get<AdditiveState>().bank.envelopes) {
            EXPECT_EQ(envelope.stage == ContourStage::idle, gate_patched);
        }
    }
}

TEST(NodeEvents, ResetReturnsInlineStatesToTheirBuiltValues) {
    // Both members are 99, so the reset can restore the state after the step has moved it on.
    NodeRuntime noise = make_node(NodeKind(NodeKindCode::Noise), state_of<NoiseState>(NoiseState{99, 99}));
    NodeRuntime hold = make_node(NodeKind(NodeKindCode::SampleHold), state_of<SampleHoldState>());
    run(noise, {}, 1);
    run(hold, {3.0f, 1.0f}, 1);
    // A moving smoother is snapped by the reset.
    noise.controls.set_target(0, MappingValue::binary32(0.25f));
    testing::AllocationGuard guard;
    node_events::reset(noise);
    node_events::reset(hold);
    node_events::note_start(noise, 0);
    // This also shows that the note start after the reset leaves the noise state alone.
    EXPECT_EQ(noise.state.get<NoiseState>().state, 99u);
    EXPECT_EQ(noise.controls.values()[0], 0.25f);
    EXPECT_EQ(hold.state.get<SampleHoldState>().held, 0.0f);
    // The trigger was high before the reset. If it stayed marked as high, a trigger already high
    // at the next step would not count as rising and nothing would be captured.
    EXPECT_FALSE(hold.state.get<SampleHoldState>().trigger_high);
}

// Changes the SSE control register of the running thread, so the results are collected first and
// the saved value is put back before the expectations run. Otherwise the test framework would go
// on with altered rounding or denormal handling.
TEST(NodeDispatch, CheckedSourcesSeeFlushToZeroButNotStickyFlags) {
    const unsigned saved = _mm_getcsr();
    EXPECT_TRUE(node_runtime::vector_arithmetic_is_default());
    _mm_setcsr(saved | 0x3Fu);  // every sticky exception flag raised
    const bool with_flags = node_runtime::vector_arithmetic_is_default();
    _mm_setcsr(saved | 0x8000u);  // flush-to-zero
    const bool flushing = node_runtime::vector_arithmetic_is_default();
    // Rounding is a two-bit field, so both bits are cleared before 01 is set. A plain OR could
    // combine with a bit already there and select another mode.
    _mm_setcsr((saved & ~0x6000u) | 0x2000u);  // round down
    const bool rounding_down = node_runtime::vector_arithmetic_is_default();
    _mm_setcsr(saved | 0x0040u);  // denormals are zero
    const bool daz = node_runtime::vector_arithmetic_is_default();
    _mm_setcsr(saved);
    EXPECT_TRUE(with_flags);
    EXPECT_FALSE(flushing);
    EXPECT_FALSE(rounding_down);
    EXPECT_FALSE(daz);
}

// The entry starts out matching the row, then differs from it in one property at a time. Each
// property is put back before the next is changed, so the message that appears belongs to the one
// under test.
TEST(NodeRuntimeBuildDeathTest, StorageMustMatchItsPlanEntry) {
    PlannedNodeShape shape;
    shape.kind = NodeKind(NodeKindCode::Mixer);
    VoiceProgramShape program;
    program.nodes = std::span(&shape, 1);
    const NodeStorageRow row = VoiceStoragePlan::plan(program, kRuntimeRate)->row(0);
    compile::PlannedNode entry;
    entry.kind = NodeKind(NodeKindCode::Mixer);
    node_runtime::check_storage(entry, row);  // matches
    entry.kind = NodeKind(NodeKindCode::Vca);
    EXPECT_DEATH(node_runtime::check_storage(entry, row), "node storage kind");
    entry.kind = NodeKind(NodeKindCode::Mixer);
    entry.parameter_precision = ParameterPrecision::Binary64;
    EXPECT_DEATH(node_runtime::check_storage(entry, row), "node storage parameter law");
    entry.parameter_precision = ParameterPrecision::LegacyF32;
    entry.signal_precision = PrecisionLaw::Binary64;
    EXPECT_DEATH(node_runtime::check_storage(entry, row), "node storage signal law");
}

}  // namespace
}  // namespace orrin::synth
