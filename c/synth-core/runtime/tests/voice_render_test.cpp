/*
 * Writes small patches as JSON text, compiles them, builds a voice from the compiled nodes and
 * checks what it renders, frame by frame or in blocks. Most graph checks read node outputs
 * straight from the voice, since the audio has also passed the envelope and the output stage.
 * Patch ids start at 1 while node_output and the plan rows count from 0, so id 2 is index 1.
 * Rendering advances the voice, so the order of calls within a test matters. Many tests run in
 * both binary32 and binary64, the latter called wide here.
 */
#include "orrin/synth/modular/runtime/state/render.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/state/timing.hpp"
#include "orrin/synth/modular/runtime/wide_render/epoch.hpp"
#include "orrin/synth/modular/storage/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Ends in a comma because patch() inserts it directly in front of "nodes". Other extras must end
// the same way.
constexpr std::string_view kWide =
    R"("control_precision":"precise","signal_precision":"binary64","parameter_precision":"binary64",)"
    R"("target_precision":"binary64",)";

// A wide patch stores every parameter map, also an empty one, in binary64.
std::string patch(std::string_view node_list, std::string_view cables, int output, std::string_view extra = "") {
    std::string nodes(node_list);
    // target_precision serves as the sign of a wide patch, since kWide sets it.
    if (extra.find("target_precision") != std::string_view::npos) {
        // The search text is 15 characters long. The replacement no longer contains it, so each
        // pass removes one match and the loop ends.
        for (std::size_t at; (at = nodes.find(R"("parameters":{})")) != std::string::npos;) {
            nodes.replace(at, 15, R"("parameters":{"binary64":{}})");
        }
    }
    return fmt::format(R"({{"schema_version":46,"name":"r",{}"nodes":[{}],"cables":[{}],"output":{},)"
                       R"("voice":{{"envelope":{{"attack_ms":1,"decay_ms":50,"sustain":0.7,"release_ms":20}},)"
                       R"("velocity_amount":1,"gain":1}}}})",
                       extra, nodes, cables, output);
}

std::string node(int id, std::string_view kind, std::string_view parameters = "{}") {
    return fmt::format(R"({{"id":{},"kind":{{"type":"{}"}},"parameters":{}}})", id, kind, parameters);
}

// Nodes are given by patch id and ports by index from 0. The offset is fixed at 0, so a test that
// needs one writes its cable by hand.
std::string cable(int from, int from_port, int to, int to_port, double scale = 1.0) {
    return fmt::format(R"({{"from":{{"node":{},"port":{}}},"to":{{"node":{},"port":{}}},"scale":{},"offset":0.0}})",
                       from, from_port, to, to_port, scale);
}

compile::CompiledPatchHandle compiled(const std::string& text) {
    auto program = compile_patch_json(text);
    EXPECT_TRUE(program) << program.error().message();
    return *program;
}

// A voice built the way an instrument builds it, with the plan rows taken
// from the compiled nodes.
ModularVoice voice_of(const compile::CompiledPatchHandle& program, float rate = 48000.0f) {
    std::array<PlannedNodeShape, kMaxPlannedNodes> rows{};
    const VoiceProgramShape shape = voice_program_shape(*program, rows);
    // The plan is made for the rate that follows from the patch quality, while build receives the
    // plain output rate. Swapping the two would size the node storage for the wrong clock.
    const float node_rate = float(voice_transport_rate(rate, program->document.quality));
    const auto plan = VoiceStoragePlan::plan(shape, node_rate);
    EXPECT_TRUE(plan.has_value());
    return ModularVoice::build(program, 0, NodeStateAssets{}, *plan, rate);
}

// Renders a whole frame to read one value, so a call also moves the envelope and any glide
// forward.
float frame_frequency(ModularVoice& voice) {
    NodeWorkTally work;
    modular_voice::render_ordinary(voice, work);
    return float(voice.node_output(0, 0).value);  // the Performance node's "frequency"
}

// Feeds the frequency straight into the output, which gives a large, non-zero signal that is easy
// to follow through the envelope.
const std::string kPerformance = patch(node(1, "performance") + "," + node(2, "output"), cable(1, 0, 2, 0), 2);

// Note 81 lies 12 semitones above 69 and so doubles 440 to 880 Hz. NaN and infinity fall back to
// 440 Hz, and notes beyond ±150 are held at that limit, so 300 sounds as 150.
TEST(VoiceRender, NoteFrequencyFollowsNoteAndBendWithNonFiniteAndFarNotesBounded) {
    ModularVoice voice = voice_of(compiled(kPerformance));
    voice.note_on(69, std::nullopt, 0.0f, 1.0f);
    EXPECT_EQ(frame_frequency(voice), 440.0f);
    struct Case {
        float note;
        float expected;
    } cases[] = {
        {81.0f, 880.0f},
        {kNaN, 440.0f},
        {kInf, 440.0f},
        {300.0f, 440.0f * std::exp2((150.0f - 69.0f) / 12.0f)},
        {-300.0f, 440.0f * std::exp2((-150.0f - 69.0f) / 12.0f)},
    };
    for (const Case& c : cases) {
        // Writes the field directly, past note_on, so the limits seen here are those applied while
        // rendering.
        voice.note = c.note;
        EXPECT_FLOAT_EQ(frame_frequency(voice), c.expected) << c.note;
    }
}

TEST(VoiceRender, GlideFrequencyIsTheGlidePitchThroughTheClampedCache) {
    const std::string mono = R"("play_mode":{"type":"monophonic","config":{"priority":"last","legato":false,)"
                             R"("velocity":"follow_note","glide_application":"always",)"
                             R"("glide":{"type":"exponential","rise_ms":50.0,"fall_ms":70.0}}},)";
    ModularVoice voice =
        voice_of(compiled(patch(node(1, "performance") + "," + node(2, "output"), cable(1, 0, 2, 0), 2, mono)));
    ASSERT_TRUE(voice.glide.has_value());
    // With no pitch offset active, the glide alone decides the frequency.
    ASSERT_FALSE(voice.pitch_offset_active);
    voice.note_on(69, std::nullopt, 0.0f, 1.0f);
    ASSERT_TRUE(voice.glide->start(false, 440.0, 0.0));
    ASSERT_TRUE(voice.glide->start(false, 880.0, 0.0));
    for (int frame = 0; frame < 3; ++frame) {
        // Steps a copy of the glide ahead of the voice to learn the value the coming frame will
        // use. The copy is taken anew for each frame, so it cannot drift from the voice's own
        // glide.
        MonoGlide next = *voice.glide;
        const double g = next.step();
        // The glide value counts semitones from 440 Hz, so 12 would give 880. The comparison is
        // exact, which needs the same double arithmetic, limits and final rounding to float as the
        // voice uses.
        const float expected = float(std::clamp(440.0 * std::exp2(g / 12.0), 1e-6, 1e6));
        EXPECT_EQ(frame_frequency(voice), expected) << frame;
    }
}

TEST(VoiceRender, FrequencyCacheComputesAgainOnlyOnChangedBits) {
    FrequencyCache cache;
    EXPECT_DOUBLE_EQ(cache.frequency(440.0, 12.0), 880.0);
    cache.hz = 1.0;  // what a second evaluation would overwrite
    // The same pair of arguments returns the planted 1.0, which proves that nothing was computed
    // again.
    EXPECT_EQ(cache.frequency(440.0, 12.0), 1.0);
    // A NaN offset changes the key but counts as no offset, so the base frequency comes back.
    EXPECT_EQ(cache.frequency(440.0, std::numeric_limits<double>::quiet_NaN()), 440.0);
    // 1000 semitones are more than 83 octaves, far above the upper limit of 1e6 Hz. The next line
    // reaches the lower limit in the same way.
    EXPECT_EQ(cache.frequency(440.0, 1000.0), 1e6);
    EXPECT_EQ(cache.frequency(440.0, -1000.0), 1e-6);
    EXPECT_DOUBLE_EQ(cache.frequency(440.0, -0.0), 440.0);  // -0 is a new key
}

// Nodes: 1 constant 1, 2 mixer counting sub-samples (itself through the unit
// delay 3, plus the constant), 4 mixer reading the counter, 5 output, 6 a unit
// delay fed 2 × 1e6, 7 a constant 1e6.
std::string counter_patch(std::string_view quality, bool wide = false) {
    const auto value = [&](int v) {
        // patch() rewrites only empty parameter maps, so a map with a value needs its binary64
        // wrapper here.
        return wide ? fmt::format(R"({{"binary64":{{"value":{}}}}})", v) : fmt::format(R"({{"value":{}}})", v);
    };
    const std::string nodes = node(1, "constant", value(1)) + "," + node(2, "mixer") + "," + node(3, "unit_delay") +
                              "," + node(4, "mixer") + "," + node(5, "output") + "," + node(6, "unit_delay") + "," +
                              node(7, "constant", value(1000000));
    // Nodes 2 and 3 form a loop, which works because the unit delay hands out the value from the
    // sub-sample before. The counter therefore reads 1, 2, 3 and so on.
    const std::string cables = cable(1, 0, 2, 1) + "," + cable(3, 0, 2, 0) + "," + cable(2, 0, 3, 0) + "," +
                               cable(2, 0, 4, 0) + "," + cable(4, 0, 5, 0) + "," + cable(7, 0, 6, 0, 2.0);
    return patch(nodes, cables, 5, fmt::format(R"({}"quality":"{}",)", wide ? kWide : "", quality));
}

// The counter program with a source transport: node 4 reads the counter 56
// sub-samples late through a 64-frame line.
compile::CompiledPatchHandle delayed_counter(const compile::CompiledPatchHandle& plain) {
    const compile::CompiledPatch& from = *plain;
    // The fields are given by position and must stay in the order the struct declares them. The
    // last two start out empty, and transport is replaced further down.
    compile::CompiledPatch copy{from.document, from.nodes,      from.execution_order, from.unit_delay_order,
                                from.macros,   from.transport,  from.tuning_table,    from.work,
                                from.output,   from.slot_count, from.max_inputs,      {},
                                std::nullopt};
    compile::SourceTransportPlan t;
    t.nodes.resize(copy.nodes.size());
    for (std::size_t n = 0; n < copy.nodes.size(); ++n) {
        for (const auto& input : copy.nodes[n].planned.inputs) {
            // Every cable term gets a delay of 0 and a line offset of 0. The two lists must be as
            // long as the input's term list, because they are matched by position.
            t.nodes[n].inputs.push_back({std::vector<std::uint16_t>(input.terms.size(), 0),
                                         std::vector<std::uint64_t>(input.terms.size(), 0), 0});
        }
    }
    t.nodes[1].lines = {{0, 0}};  // the counter feeds line 0
    // Index 3 is node 4, whose first input has a single cable, so one delay is enough. 56 fits
    // within the 64 frames of the line.
    t.nodes[3].inputs[0].delays = {56};
    t.line_frames = 64;
    t.line_count = 1;
    // The storage is line length times line count, here 64 × 1.
    t.storage_frames = 64;
    copy.transport = t;
    return compile::CompiledPatchHandle(std::nullopt, std::move(copy));
}

// In binary32 and in the wide epoch, with and without delay lines.
TEST(VoiceRender, SubSamplesStepTheGraphDelayLinesAndTransportPerQuality) {
    // Runs the four combinations of precision and delay lines, because the two precisions keep
    // their lines in different places.
    for (const auto& [wide, delayed] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        const auto plain = compiled(counter_patch("x4", wide));
        ModularVoice voice = voice_of(delayed ? delayed_counter(plain) : plain);
        ASSERT_EQ(voice.wide.has_value(), wide);
        ASSERT_EQ(voice.delay_lines.has_value() || (wide && voice.wide->transport.has_value()), delayed);
        voice.uses_transport = true;  // as with a musical clock in the graph
        voice.note_on(60, std::nullopt, 0.0f, 1.0f);
        NodeWorkTally work;
        for (int frame = 1; frame <= 20; ++frame) {
            modular_voice::render_ordinary(voice, work);
            // Quality x4 takes four sub-samples per frame, so the count is 4 after frame 1 and 80
            // after frame 20. The delayed reader is 14 frames behind: it still shows 0 at frame 14
            // and shows 4 at frame 15.
            const double count = 4.0 * frame;
            EXPECT_EQ(voice.node_output(1, 0).value, count);
            EXPECT_EQ(voice.node_output(3, 0).value, delayed ? std::max(count - 56.0, 0.0) : count) << frame << wide;
        }
        EXPECT_EQ(voice.transport.frames, 80u);
        if (delayed) {
            // After 80 sub-samples the write position has gone once round the 64-frame line and
            // stands at 16.
            EXPECT_EQ(wide ? voice.wide->transport->position : voice.delay_lines->position, 80u % 64u);
        }
        // Fed 2e6, the unit delay holds (and outputs) 1e6.
        EXPECT_EQ(voice.node_output(5, 0).value, 1e6);
    }
}

TEST(VoiceRender, TimedGatherReadsCablesAndTheGateLate) {
    compile::SourceTransportPlan plan;
    // Two lines of 8 frames share 16 frames of storage. The source's line begins at 0 and the
    // gate's at 8. In the node row, the first input reads its cable 3 sub-samples late and the
    // second, without a cable, reads the gate 3 late.
    plan.line_frames = 8;
    plan.line_count = 2;
    plan.storage_frames = 16;
    plan.zero_line_offset = 8;
    plan.nodes = {{{{{3}, {0}, 0}, {{}, {}, 3}}, {}}};
    DelayLines lines = DelayLines::create(plan);
    ASSERT_EQ(lines.gate_line, std::optional<std::uint64_t>(8));
    std::vector<InputBinding> inputs(2);
    inputs[0].cables = {{MappingValue::binary32(2.0f), MappingValue::binary32(0.5f), 0}};
    inputs[1].default_kind = InputDefault::Gate;
    for (int s = 0; s < 5; ++s) {
        lines.write(0, float(s));              // the source's value at sub-sample s
        lines.write(8, s == 1 ? 1.0f : 0.0f);  // the gate was high at sub-sample 1 only
        // Gathers after the write and before the advance, so a delay counts back from sub-sample 4
        // and a delay of 3 lands on sub-sample 1.
        if (s == 4) {
            std::array<float, 2> out{};
            // The current signal and gate differ on purpose from the delayed ones. Reading the
            // signal of 100 would give 200.5 instead of 2.5, and reading the present gate would
            // give 0 instead of 1.
            const std::vector<float> signals{100.0f};
            NoteContext note;
            note.gate = 0.0f;
            gather_timed_inputs(lines, inputs, plan.nodes[0], signals, note, out);
            EXPECT_EQ(out[0], 2.0f * 1.0f + 0.5f);  // three sub-samples back
            EXPECT_EQ(out[1], 1.0f);
        }
        lines.advance();
    }
}

TEST(VoiceRender, IdleVoiceRendersNothingAndChangesNothing) {
    ModularVoice voice = voice_of(compiled(counter_patch("x1")));
    // The buffers are filled with 7 so that any write would show, even one of silence.
    std::vector<float> left(8, 7.0f), right(8, 7.0f);
    NodeWorkTally work;
    float l = 3.0f, r = 3.0f;
    EXPECT_EQ(modular_voice::render(voice, l, r, work), FrameOutcome::Silent);
    EXPECT_EQ(modular_voice::render_voice_into(voice, left, right), 0u);
    EXPECT_EQ(l, 3.0f);
    EXPECT_EQ(left, std::vector<float>(8, 7.0f));
    // A single pass through the graph would have left 1 here.
    EXPECT_EQ(voice.node_output(1, 0).value, 0.0);
    EXPECT_EQ(voice.transport.frames, 0u);
    EXPECT_FALSE(voice.sounded);
}

TEST(VoiceRender, BlockCallsRenderTheShorterLengthAndAddOrOverwrite) {
    ModularVoice a = voice_of(compiled(kPerformance));
    ModularVoice b = voice_of(compiled(kPerformance));
    a.note_on(69, std::nullopt, 0.0f, 1.0f);
    b.note_on(69, std::nullopt, 0.0f, 1.0f);
    // The lengths differ, so 7 frames are rendered and left[7] keeps its 0.
    std::vector<float> left(10, 0.0f), right(7, 0.0f);
    EXPECT_EQ(modular_voice::render_voice_into(a, left, right), 7u);
    EXPECT_TRUE(a.sounded);
    EXPECT_EQ(left[7], 0.0f);
    // Starting from 1 separates adding from overwriting: each sample must be the first voice's
    // sample plus exactly 1.
    std::vector<float> left2(7, 1.0f), right2(7, 1.0f);
    EXPECT_EQ(modular_voice::render_voice_add(b, left2, right2), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(left2[i], left[i] + 1.0f);
        EXPECT_EQ(right2[i], right[i] + 1.0f);
    }
    EXPECT_GT(left[6], 0.0f);  // the frequency output reaches the output through the envelope
}

TEST(VoiceRender, OutputStageKeepsChannelsJoinedUntilTheFirstDifferingFrame) {
    ModularVoice voice = voice_of(
        compiled(patch(node(1, "performance") + "," + node(2, "output"), cable(1, 0, 2, 0), 2, R"("quality":"x2",)")));
    voice.note_on(69, std::nullopt, 0.0f, 1.0f);
    NodeWorkTally work;
    for (int frame = 0; frame < 8; ++frame) {
        const auto [left, right] = modular_voice::render_ordinary(voice, work);
        EXPECT_EQ(left, right);
    }
    EXPECT_TRUE(voice.output_stage.mono());
    voice.set_node_parameter(1, 1, MappingValue::binary32(1.0f));  // balance fully right
    bool split = false;
    // The balance change need not show in the very next frame, so up to 2000 frames are allowed
    // for it.
    for (int frame = 0; frame < 2000 && !split; ++frame) {
        const auto [left, right] = modular_voice::render_ordinary(voice, work);
        split = left != right;
        // Ties the flag to the audio: the stage must leave mono in the same frame in which left
        // and right first differ, neither earlier nor later.
        EXPECT_EQ(split, !voice.output_stage.mono());
    }
    EXPECT_TRUE(split);
    voice.set_node_parameter(1, 1, MappingValue::binary32(0.0f));
    // With the balance back at 0 there is ample time to settle, and the stage must still not
    // return to mono.
    for (int frame = 0; frame < 2000; ++frame) modular_voice::render_ordinary(voice, work);
    EXPECT_FALSE(voice.output_stage.mono());  // split for good
}

TEST(VoiceRender, CheckedRouteProducesTheOrdinaryRoutesSamples) {
    const auto program = compiled(counter_patch("x2"));
    ModularVoice ordinary = voice_of(program);
    ModularVoice checked = voice_of(program);
    ordinary.note_on(64, std::nullopt, 0.0f, 0.5f);
    checked.note_on(64, std::nullopt, 0.0f, 0.5f);
    NodeWorkTally work;
    for (int frame = 0; frame < 32; ++frame) {
        float left = 0.0f, right = 0.0f;
        // Two voices of one program receive the same note and advance in step, so each frame of
        // the checked route has an exact partner from the ordinary one.
        ASSERT_EQ(modular_voice::render(checked, left, right, work), FrameOutcome::Produced);
        const auto expected = modular_voice::render_ordinary(ordinary, work);
        EXPECT_EQ(left, expected[0]);
        EXPECT_EQ(right, expected[1]);
    }
    EXPECT_EQ(work.candidate_panels, 0u);
}

TEST(VoiceRender, VoiceSoundsUntilTheOutputStageTailIsDrained) {
    ModularVoice voice = voice_of(
        compiled(patch(node(1, "performance") + "," + node(2, "output"), cable(1, 0, 2, 0), 2, R"("quality":"x4",)")));
    // The test needs an output stage that still gives out samples after its input has ended.
    ASSERT_GT(voice.output_stage.tail_frames(), 0u);
    voice.note_on(69, std::nullopt, 0.0f, 1.0f);
    std::vector<float> left(64), right(64);
    modular_voice::render_voice_into(voice, left, right);
    // Ends the note through the envelope and the gate directly, without a note off.
    voice.envelope.release();
    voice.gate = false;
    NodeWorkTally work;
    while (voice.envelope.stage() != AdsrStage::Idle) modular_voice::render_ordinary(voice, work);
    const std::uint64_t remaining = voice.output_stage.tail_remaining();
    ASSERT_GT(remaining, 0u);
    std::vector<float> tail_left(4096), tail_right(4096);
    // The buffers hold 4096 frames but only the remaining tail may be rendered. The returned count
    // must match it exactly, and after that the voice no longer sounds.
    EXPECT_EQ(modular_voice::render_voice_into(voice, tail_left, tail_right), remaining);
    EXPECT_FALSE(voice_sounds(voice));
}

TEST(VoiceRender, FadingVoiceResetsInTheFrameItsLevelReachesTheFloor) {
    ModularVoice voice = voice_of(compiled(kPerformance));
    voice.note_on(69, std::nullopt, 0.0f, 1.0f);
    std::vector<float> left(16), right(16);
    modular_voice::render_voice_into(voice, left, right);
    std::size_t expected = 0;
    // Repeats the fade in float with the voice's own factor, so rounding builds up in the same way
    // and the frame count can be compared exactly. It comes to about 144 frames, which is 3 ms at
    // 48 kHz.
    for (float level = 1.0f; level > 0.001f; level *= voice.fade_factor) ++expected;
    EXPECT_NEAR(double(expected), 144.0, 1.0);
    voice.fade_out();
    std::vector<float> long_left(400, 5.0f), long_right(400, 5.0f);
    EXPECT_EQ(modular_voice::render_voice_into(voice, long_left, long_right), expected);
    EXPECT_FALSE(voice.fading);
    EXPECT_FALSE(voice_sounds(voice));
    // The first frame after the reset is not written and keeps the 5 it was filled with.
    EXPECT_EQ(long_left[expected], 5.0f);
}

TEST(VoiceRender, CounterAtItsMaximumRollsToOneWithTheBeatPositionContinuous) {
    const std::string wide(kWide);
    for (const std::string& extra : {std::string(), wide}) {
        ModularVoice voice =
            voice_of(compiled(patch(node(1, "musical_clock") + "," + node(2, "output"), cable(1, 0, 2, 0), 2, extra)));
        ASSERT_TRUE(voice.uses_transport);
        ASSERT_EQ(voice.wide.has_value(), !extra.empty());
        voice.note_on(60, std::nullopt, 0.0f, 1.0f);
        VoiceTransport& t = voice.transport;
        // The largest 128-bit value, so the very next sub-sample cannot be counted on top of it.
        t.frames = ~static_cast<unsigned __int128>(0);
        // Beats are the stored position plus the time counted since. At tempo 120, 48000 frames at
        // 48 kHz add 2 beats.
        const auto beats = [&] { return t.quarter_position + double(t.frames) * t.tempo / (60.0 * t.frame_rate); };
        const double before = beats();
        NodeWorkTally work;
        modular_voice::render_ordinary(voice, work);
        EXPECT_EQ(t.frames, 1u);
        // The beat value is huge, so the tolerance is relative: 1e-15 allows only a few rounding
        // steps of a double.
        EXPECT_NEAR(beats(), before, before * 1e-15) << extra;
    }
}

TEST(VoiceRender, WideUnitDelayRoundsToBinary32AndWideValueKeepsBinary64) {
    // The delay's input is a cable offset of binary64 0.1 (exact sums under binary64 mapping).
    const std::string wide = std::string(kWide) + R"("mapping_precision":"binary64",)";
    const std::string nodes = node(1, "constant") + "," + node(2, "unit_delay") + "," + node(3, "output");
    const std::string cables =
        R"({"from":{"node":1,"port":0},"to":{"node":2,"port":0},"scale":{"binary64":1},"offset":{"binary64":0.1}},)"
        R"({"from":{"node":2,"port":0},"to":{"node":3,"port":0},"scale":{"binary64":1},"offset":{"binary64":0}})";
    const auto program = compiled(patch(nodes, cables, 3, wide));
    for (const bool value_node : {false, true}) {
        ModularVoice voice = voice_of(program);
        ASSERT_TRUE(voice.wide.has_value());
        // Swaps the state of the delay node in place, so both runs share one program and differ
        // only in how the delay stores its value. value_node::Delay still finds the namespace,
        // because lookup in front of :: ignores the local bool.
        voice.nodes[1].state = value_node ? NodeState::make<ValueNodeState>(ValueNodeState{value_node::Delay{}})
                                          : NodeState::make<UnitDelayState>();
        voice.note_on(60, std::nullopt, 0.0f, 1.0f);
        NodeWorkTally work;
        ASSERT_TRUE(wide_epoch(voice, work, false).has_value());
        EXPECT_EQ(voice.node_output(1, 0).value, 0.0);  // nothing held before the first sample
        ASSERT_TRUE(wide_epoch(voice, work, true).has_value());
        // The second epoch gives out what the first one stored. 0.1 has no exact binary form, so a
        // pass through binary32 leaves about 0.1000000015 and the two states can be told apart.
        EXPECT_EQ(voice.node_output(1, 0).value, value_node ? 0.1 : double(0.1f)) << value_node;
        // The output is marked wide in both cases, even when the value itself was rounded to
        // binary32.
        EXPECT_TRUE(voice.node_output(1, 0).wide);
    }
}

TEST(VoiceRender, RenderingAllocatesNothing) {
    const std::string wide(kWide);
    const auto plain = compiled(counter_patch("x2"));
    // The three voices cover the plain graph, the graph with delay lines, and a wide patch at x4.
    std::vector<ModularVoice> voices;
    voices.push_back(voice_of(plain));
    voices.push_back(voice_of(delayed_counter(plain)));
    voices.push_back(voice_of(compiled(
        patch(node(1, "performance") + "," + node(2, "output"), cable(1, 0, 2, 0), 2, wide + R"("quality":"x4",)"))));
    std::vector<float> left(64), right(64);
    for (ModularVoice& voice : voices) {
        voice.note_on(60, std::nullopt, 0.0f, 1.0f);
        // Begins after the voice has been built and the note started, and lasts to the end of the
        // pass. It therefore covers block rendering, the checked single frame and a block rendered
        // during a fade.
        testing::AllocationGuard guard;
        EXPECT_EQ(modular_voice::render_voice_add(voice, left, right), 64u);
        NodeWorkTally work;
        float l = 0.0f, r = 0.0f;
        EXPECT_EQ(modular_voice::render(voice, l, r, work), FrameOutcome::Produced);
        voice.fade_out();
        modular_voice::render_voice_into(voice, left, right);
    }
}

}  // namespace
}  // namespace orrin::synth
