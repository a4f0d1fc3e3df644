/*
 * Drives the segment function generator at three levels: the curve law alone, the bare node
 * stepped one sample at a time, and whole patches rendered through an instrument. The node tests
 * share one flat parameter vector, a ten-value header followed by time, target and curvature for
 * each segment, and read the results from numbered outputs. The patch tests compile JSON or
 * factory patches, play one note and compare one-shot with gated behaviour around the note off.
 * Sample counts assume 48 kHz, where 100 ms is 4800 steps.
 */
#include "orrin/synth/modular/nodes/mseg/node.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"
#include "orrin/synth/voice/allocation/bank.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "render_digest.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_render::digest;

// Two segments by default: 100 ms up to 1, 100 ms down to 0.
std::vector<double> parameters(std::vector<std::array<double, 3>> segments) {
    // As the tests use them, entry 0 is the initial level, 2 the loop mode, 4 the last loop
    // segment counted from zero, 6 the segment count, 7 whether a start returns to the initial
    // level, and 8 and 9 the scale and offset of output 0. The header's length must match
    // kFunctionFirstSegment, from which the segment count is derived.
    std::vector<double> p = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, double(segments.size()), 1.0, 2.0, 0.5};
    for (const auto& s : segments) p.insert(p.end(), s.begin(), s.end());
    return p;
}

// Holds the state together with the buffers that each step reads and writes. The parameters are
// passed again on every step, so a test can edit p between steps and see the change. The member
// order matters: state is initialised from params before p moves them away, and swapping the two
// would build the state from an emptied vector.
struct GeneratorNode {
    NativeFunctionState state;
    std::vector<double> p;
    std::vector<double> in = std::vector<double>(5, 0.0);
    std::vector<double> out = std::vector<double>(kFunctionOutputs, 0.0);

    explicit GeneratorNode(std::vector<double> params)
        : state(function_generator_new_binary64((params.size() - kFunctionFirstSegment) / 3, FunctionMode::Gated,
                                                params, 48000.0f)),
          p(std::move(params)) {}
    // Returns a reference to out, which the next step overwrites.
    const std::vector<double>& step() {
        function_generator_step(state, in, p, out, 48000.0f);
        return out;
    }
};

TEST(FunctionGenerator, OutputsFollowTheEngine) {
    GeneratorNode n(parameters({{100.0, 1.0, 0.0}, {100.0, 0.0, 0.0}}));
    EXPECT_EQ(n.step()[3], 0.0);  // idle: no segment
    n.in[0] = 1.0;
    n.step();
    // Output 3 numbers the running segment from one, since zero means idle.
    EXPECT_EQ(n.out[3], 1.0);
    EXPECT_EQ(n.out[4], 1.0);
    // With the step above this makes 2400 of the first segment's 4800 samples, so the level and
    // the progress in output 2 both stand near one half. Output 0 is then about 2 * 0.5 + 0.5 =
    // 1.5.
    for (int i = 0; i < 2399; ++i) n.step();
    EXPECT_NEAR(n.out[1], 0.5, 1e-3);
    EXPECT_EQ(n.out[0], 2.0 * n.out[1] + 0.5);
    EXPECT_NEAR(n.out[2], 0.5, 1e-3);
    // 2400 samples of the first segment and 4800 of the second remain, which is the bound of 2400
    // * 3. The loop leaves earlier if output 7 reports the end.
    for (int i = 0; i < 2400 * 3 && n.out[7] == 0.0; ++i) n.step();
    EXPECT_EQ(n.out[7], 1.0);
    EXPECT_EQ(n.out[3], 0.0);
    EXPECT_EQ(n.out[2], 1.0);
}

TEST(FunctionGenerator, EditingTheRunningSegmentRetimesItAtOnce) {
    GeneratorNode n(parameters({{100.0, 1.0, 0.0}, {100.0, 0.0, 0.0}}));
    n.in[0] = 1.0;
    for (int i = 0; i < 10; ++i) n.step();
    n.p[kFunctionFirstSegment] = 1.0;  // 48 samples in all, 10 already run
    // Counts the steps before output 5 marks the end of the segment. Without the new time about
    // 4790 would remain, and the limit of 1000 would stop the loop and fail the check.
    int until_end = 0;
    while (n.step()[5] == 0.0 && until_end < 1000) ++until_end;
    EXPECT_NEAR(until_end, 38, 1);
}

TEST(FunctionGenerator, ZeroTimeLoopBlocksUntilAnEdit) {
    // With no time in either segment a loop over both could go round without ever using up a
    // sample. The generator reports this state on output 8 instead.
    std::vector<double> p = parameters({{0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}});
    p[2] = 2.0;  // loop always
    p[4] = 1.0;  // over both segments
    GeneratorNode n(p);
    // Input 1 starts the run here while input 0 stays at zero.
    n.in[1] = 1.0;
    n.step();
    n.step();
    EXPECT_EQ(n.out[8], 1.0);
    EXPECT_EQ(n.out[4], 1.0);
    EXPECT_EQ(n.out[2], 0.0);
    // Three values on from the first segment is the second segment's time. At 10 ms the loop takes
    // up samples again, so the block is lifted on the next step.
    n.p[kFunctionFirstSegment + 3] = 10.0;
    n.step();
    EXPECT_EQ(n.out[8], 0.0);
}

TEST(FunctionGenerator, StartsFromTheInitialOrThePresentLevel) {
    std::vector<double> p = parameters({{100.0, 1.0, 0.0}});
    p[0] = -1.0;
    GeneratorNode from_initial(p);
    // from_initial already holds its own copy of the parameters, so this changes only the second
    // node.
    p[7] = 0.0;
    GeneratorNode from_present(p);
    for (GeneratorNode* n : {&from_initial, &from_present}) {
        function_generator_start(n->state);
        for (int i = 0; i < 2400; ++i) n->step();
        // Restarted halfway through the segment. from_initial has climbed from -1 to about 0 and
        // falls back, reading -1 + 2 / 4800, about -0.9996, one sample later. from_present must
        // not drop to -1.
        function_generator_start(n->state);
        n->step();
    }
    EXPECT_LT(from_initial.out[1], -0.99);
    EXPECT_GT(from_present.out[1], -0.01);
}

TEST(FunctionGenerator, Binary32FormStepsWithoutAllocating) {
    std::vector<float> p = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, NAN, 20.0f, 20.0f};
    FunctionState s = function_generator_new(1, FunctionMode::Gated, p, 48000.0f);
    std::vector<float> in = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, out(kFunctionOutputs);
    // Created after the state and the vectors, so that only the steps are counted. 4900 steps run
    // past the 4800 samples of the 100 ms that replace the NaN time.
    testing::AllocationGuard guard;
    for (int i = 0; i < 4900; ++i) function_generator_step(s, in, p, out, 48000.0f);
    EXPECT_EQ(guard.counts().allocations, 0u);
    // NaN duration is 100 ms, the target 20 is kept, curvature 20 is 8.
    EXPECT_EQ(s.engine.phase(), MsegPhase::Finished);
    EXPECT_EQ(out[1], 20.0f);
}

TEST(FunctionGenerator, CurvePointsAreFiniteInsideTheRange) {
    struct Case {
        double t, c;
        bool finite;
    };
    // The accepted range is t from 0 to 1 and curvature from -8 to 8, limits included. A NaN is
    // refused, and a tiny t such as 1e-300 still counts as finite.
    for (const Case& c :
         {Case{0.5, 0.0, true}, Case{1.5, 1.0, false}, Case{0.5, 8.0, true}, Case{0.5, -8.0, true},
          Case{0.5, 8.5, false}, Case{NAN, 1.0, false}, Case{0.0, 3.0, true}, Case{1e-300, 8.0, true}}) {
        EXPECT_EQ(exponential_curve_is_finite(c.t, c.c), c.finite) << c.t << " " << c.c;
    }
}

// The value form gives the law's own bits wherever it gives a value, and t
// at the ends and for a straight line.
TEST(FunctionGenerator, CurveValuesAreTheLawsBits) {
    // expm1(x) / x with its limit of 1 at zero, where the division would give NaN. The law t *
    // ratio(t * c) / ratio(c) equals (e^(tc) - 1) / (e^c - 1): t = 0.5 and c = 1 give about 0.378.
    const auto ratio = [](double x) { return x == 0.0 ? 1.0 : math::expm1(x) / x; };
    for (double t : {0.0, 1e-300, 0.125, 0.5, 0.7, 1.0}) {
        for (double c : {-8.0, -3.5, -1e-9, 0.0, 0.25, 1.0, 8.0}) {
            const auto got = exponential_curve_value(t, c);
            ASSERT_TRUE(got.has_value()) << t << " " << c;
            const double want = (t == 0.0 || t == 1.0 || c == 0.0) ? t : t * ratio(t * c) / ratio(c);
            // Comparing bits is stricter than comparing values, as it also tells 0.0 from -0.0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(want)) << t << " " << c;
            EXPECT_TRUE(exponential_curve_is_finite(t, c));
        }
    }
    for (const auto& [t, c] : {std::pair{0.5, 8.0000001}, {0.5, -8.0000001}, {NAN, 1.0}, {0.5, NAN}, {-0.1, 1.0}}) {
        EXPECT_FALSE(exponential_curve_value(t, c).has_value()) << t << " " << c;
        EXPECT_FALSE(exponential_curve_is_finite(t, c));
    }
}

// One note through a patch's instrument, 512-frame blocks, a note off after
// `held` frames; both channels interleaved.
std::vector<float> play(const Patch& patch, std::size_t frames, std::size_t held) {
    const auto program = compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program.has_value()) << program.error().message();
    const auto inst = instrument_factory::build(InstrumentSpec{ModularInstrumentSpec{*program}, 2}, 48000.0f);
    inst->note_on(60, 0.0f, 0.9f);
    std::vector<float> left(frames), right(frames), both;
    for (std::size_t at = 0; at < frames; at += 512) {
        // Tested only at block starts, so held must be a multiple of 512 and less than frames, or
        // the note is never released. The callers' 12288 is 24 blocks.
        if (at == held) inst->note_off(60);
        const std::size_t n = std::min<std::size_t>(512, frames - at);
        inst->render(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    for (std::size_t i = 0; i < frames; ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

// Two segments straight to the output: 1000 ms up to 1, then a 10 ms release
// segment down to 0. The voice envelope is at full level until the note off
// and releases over 30 s.
Patch rise_and_release(FunctionMode mode, bool binary64) {
    // release_start counts from zero, so 1.0 names the second segment. With no velocity amount and
    // a gain of 1, the output follows the function's own level while the voice envelope is full.
    auto patch = validated_patch_from_json(
        std::string(R"({"schema_version":46,"name":"rise","nodes":[)"
                    R"({"id":1,"kind":{"type":"function_generator","segments":2,"mode":")") +
        std::string(name(mode)) +
        R"("},"parameters":{"release_start":1.0,"segment_time_01":1000.0,"segment_value_01":1.0,)"
        R"("segment_time_02":10.0,"segment_value_02":0.0}},)"
        R"({"id":2,"kind":{"type":"output"},"parameters":{}}],)"
        R"("cables":[{"from":{"node":1,"port":0},"to":{"node":2,"port":0},"scale":1.0,"offset":0.0}],"output":2,)"
        R"("voice":{"envelope":{"attack_ms":0.5,"decay_ms":1,"sustain":1,"release_ms":30000},)"
        R"("velocity_amount":0,"gain":1}})");
    EXPECT_TRUE(patch.has_value()) << patch.error().message();
    if (!binary64) return *patch;
    Patch wide = testing_patch::with_binary64_targets(*patch);
    wide.nodes[0].function_numerics = Numerics::Binary64;
    return wide;
}

// Note off at 500 ms: a one-shot function goes on up its first segment and
// reads 0.55 at 550 ms; a gated one has taken its 10 ms release to 0. Both
// precisions, played after a reset and continued from a checkpoint copy
// taken before the note off.
TEST(FunctionGenerator, OneShotIgnoresTheNoteOffGatedReleases) {
    for (const bool binary64 : {false, true}) {
        for (const FunctionMode mode : {FunctionMode::OneShot, FunctionMode::Gated}) {
            SCOPED_TRACE(std::string(name(mode)) + (binary64 ? " binary64" : " binary32"));
            const auto program = testing_patch::compiled(rise_and_release(mode, binary64));
            const auto live = ModularInstrument::build(program, 1, 48000.0f);
            // 12000 frames are 250 ms. Two such blocks bring the note to 500 ms, halfway up the
            // first segment, and the 2400 frames after the note off add 50 ms.
            std::vector<float> l(12000), r(12000);
            live->reset();  // rebuilt engines keep their mode
            live->note_on(60, 0.0f, 1.0f);
            live->render(l, r);
            ModularVoice& source = live->voices().voice(0);
            // The bank is built from the source's own program, recipe and resources, so that its
            // voice has the same layout as the one copied into it.
            ModularVoices bank = ModularVoices::build(source.program, live->recipe(), source.resources);
            ModularVoice& copy = bank.voice(0);
            ASSERT_TRUE(modular_voice::copy_voice(copy, source));
            std::vector<float> cl(12000), cr(12000);
            // The copy was taken at 250 ms and has to play the second quarter second by itself, so
            // that both voices are released at the same point.
            modular_voice::render(copy, cl, cr);
            l.assign(12000, 0.0f), r.assign(12000, 0.0f);
            live->render(l, r);
            EXPECT_NEAR(l.back(), 0.5f, 2e-3f);
            live->note_off(60);
            modular_voice::release(copy);
            l.assign(2400, 0.0f), r.assign(2400, 0.0f);
            cl.assign(2400, 0.0f), cr.assign(2400, 0.0f);
            live->render(l, r);
            modular_voice::render(copy, cl, cr);
            if (mode == FunctionMode::OneShot) {
                // The voice envelope's 30 s release takes 1.5 % off in 50 ms.
                EXPECT_NEAR(l.back(), 0.55f, 0.01f);
            } else {
                EXPECT_LT(std::fabs(l.back()), 1e-3f);
            }
            // Exact equality: a copied voice must continue bit for bit, not just closely.
            EXPECT_EQ(cl.back(), l.back());
        }
    }
}

// The gated factory motion keeps its bits. Every factory patch with one-shot
// function generators plays as its gated twin until the note off, and
// differently after it.
TEST(FunctionGenerator, FactoryOneShotMotionsLeaveTheirGatedTwinsAtTheNoteOff) {
    EXPECT_EQ(digest(play(*presets::factory_patch("function-gated"), 24064, 12288)), 3657919680009976877ull);
    int one_shot_patches = 0;
    for (const presets::FactoryPatch& entry : presets::factory_patches()) {
        Patch patch = entry.build();
        Patch twin = patch;
        bool one_shot = false;
        for (NodeSpec& n : twin.nodes) {
            if (n.kind.function_mode() == FunctionMode::OneShot) {
                // Only the mode changes. The segment count is carried over and the node's
                // parameters stay, so a difference in sound can come only from how the note off is
                // handled.
                n.kind = NodeKind::function_generator(*n.kind.count(), FunctionMode::Gated);
                one_shot = true;
            }
        }
        if (!one_shot) continue;
        SCOPED_TRACE(entry.identifier);
        ++one_shot_patches;
        const auto own = play(patch, 24064, 12288);
        const auto gated = play(twin, 24064, 12288);
        // The samples are interleaved, so 12288 frames before the note off are twice as many
        // values.
        EXPECT_TRUE(std::equal(own.begin(), own.begin() + 2 * 12288, gated.begin()));
        EXPECT_NE(digest(own), digest(gated));
    }
    // Keeps the loop from passing without having compared anything. Adding a factory patch with a
    // one-shot generator means raising this count.
    EXPECT_EQ(one_shot_patches, 1);
}

}  // namespace
}  // namespace orrin::synth
