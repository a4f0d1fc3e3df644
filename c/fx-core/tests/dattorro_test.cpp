#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "orrin/fx/reverb/dattorro.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

PlateReverb plate_at(float rate) {
    auto layout = plate_reverb_layout(rate);
    EXPECT_TRUE(layout);
    return plate_reverb_new(*layout);
}

TEST(PlateReverb, ExcursionAndDampingFollowTheRate) {
    EXPECT_EQ(plate_at(8000.0f).excursion, 1u);
    EXPECT_EQ(plate_at(96000.0f).excursion, 8u);

    PlateReverb p = plate_at(48000.0f);
    const auto coefficient = [](float hz) {
        return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / 48000.0f);
    };
    plate_reverb_set_damping(p, 0.999);
    EXPECT_EQ(p.damping_coefficient, coefficient(1509.5f));
    plate_reverb_set_damping(p, 0.0);
    EXPECT_EQ(p.damping_coefficient, coefficient(11000.0f));
    plate_reverb_set_damping(p, std::nan(""));
    EXPECT_EQ(p.damping, 0.0f);

    // A NaN keeps the stored value; the others clamp.
    plate_reverb_set_controls(p, {2.0, 0.5, 0.6, 500.0});
    plate_reverb_set_controls(p, {std::nan(""), 0.5, std::nan(""), -1.0});
    EXPECT_EQ(p.decay, 0.999f);
    EXPECT_EQ(p.mix, 0.6f);
    EXPECT_EQ(p.predelay_ms, 0.0f);
}

// Runs give the frame step's bits over the tank delays' whole swing: long
// enough for every line's sine to cross its delay steps many times, at a
// low and a high rate, cut at every run length up to 300.
TEST(PlateReverb, RunsFollowTheTankDelaysAsFramesDo) {
    for (const float rate : {48000.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        PlateReverb frames = plate_at(rate);
        PlateReverb runs = plate_at(rate);
        const std::size_t count = rate > 100000.0f ? 200000 : 40000;
        std::vector<WideFrame> in(count);
        std::uint32_t seed = 7;
        for (std::size_t t = 0; t < count; ++t) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
            in[t] = {noise * 0.5, std::sin(0.001 * static_cast<double>(t)) * 0.5};
        }
        std::vector<StereoFrame> got(count);
        for (std::size_t t = 0, cut = 1; t < count; cut = cut % 300 + 1) {
            const std::size_t n = std::min(cut, count - t);
            plate_reverb_process_run(runs, std::span(in).subspan(t, n), std::span(got).subspan(t, n));
            t += n;
        }
        for (std::size_t t = 0; t < count; ++t) {
            const StereoFrame want =
                plate_reverb_process(frames, static_cast<float>(in[t].left), static_cast<float>(in[t].right));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[t]), std::bit_cast<std::uint64_t>(want)) << t;
        }
        using Phases = std::array<std::uint32_t, 4>;
        EXPECT_EQ(std::bit_cast<Phases>(runs.phases), std::bit_cast<Phases>(frames.phases));
    }
}

// With the input diffusers at gain 0 each is a plain delay, so the pre-delay's
// output shows as the first diffuser's first non-zero write.
TEST(PlateReverb, PredelayReadsItsFramesBack) {
    PlateReverb p = plate_at(48000.0f);
    plate_reverb_set_controls(p, {0.8, 0.4, 0.3, 200.0});
    plate_reverb_set_diffusion(p, 0.0, 1.0);
    plate_reverb_process(p, 1.0f, 1.0f);
    for (int n = 1; n < 9600; ++n) plate_reverb_process(p, 0.0f, 0.0f);
    EXPECT_EQ(p.input_allpasses[0].buffer.nonzero_count(), 0u);
    plate_reverb_process(p, 0.0f, 0.0f);
    EXPECT_EQ(p.input_allpasses[0].buffer.nonzero_count(), 1u);
}

TEST(PlateReverb, LinesOneAndThreeHearOnlyTheMatrix) {
    PlateReverb p = plate_at(48000.0f);
    plate_reverb_set_controls(p, {0.0, 0.4, 0.3, 0.0});
    for (int n = 0; n < 4000; ++n) plate_reverb_process(p, n < 100 ? 0.5f : 0.0f, 0.25f);
    EXPECT_GT(p.lines[0].nonzero_count(), 0u);
    EXPECT_GT(p.lines[2].nonzero_count(), 0u);
    EXPECT_EQ(p.lines[1].nonzero_count(), 0u);
    EXPECT_EQ(p.lines[3].nonzero_count(), 0u);

    plate_reverb_set_controls(p, {0.8, 0.4, 0.3, 0.0});
    for (int n = 0; n < 8000; ++n) plate_reverb_process(p, n < 100 ? 0.5f : 0.0f, 0.25f);
    EXPECT_GT(p.lines[1].nonzero_count(), 0u);
    EXPECT_GT(p.lines[3].nonzero_count(), 0u);
}

TEST(PlateReverb, DiffusionJumpsBeforeTheFirstFrameThenGlides) {
    PlateReverb p = plate_at(48000.0f);
    plate_reverb_set_diffusion(p, 0.5, 2.0);
    EXPECT_EQ(p.diffusion.value, 0.5f);
    EXPECT_EQ(p.tank_diffusion.value, 1.0f);
    plate_reverb_process(p, 0.0f, 0.0f);
    plate_reverb_set_diffusion(p, 0.0, 0.0);
    plate_reverb_process(p, 0.0f, 0.0f);
    EXPECT_GT(p.diffusion.value, 0.49f);
    plate_reverb_reset(p);
    EXPECT_EQ(p.diffusion.value, 0.0f);
    EXPECT_EQ(p.phases[3], std::numbers::pi_v<float>);
}

// The tail drains to exact zeros in every buffer and state, so the graph
// rests (a long decay takes tens of seconds to get there).
TEST(PlateReverb, DrainedTailAndResetRest) {
    const float rate = 8000.0f;
    EffectGraphRuntime runtime = built(single(EffectNodeSpec(1, EffectKind::plain(C::Reverb))
                                                  .with_parameter(P::Decay, 0.5)
                                                  .with_parameter(P::LowCutHz, 80.0)),
                                       rate);
    for (int n = 0; n < 4800; ++n) process_effect_block(runtime, static_cast<float>(std::sin(0.05 * n)), 0.2f);
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    reset_effect_graph(runtime);
    EXPECT_TRUE(effect_graph_at_rest(runtime));

    for (int n = 0; n < 4800; ++n) process_effect_block(runtime, static_cast<float>(std::sin(0.05 * n)), 0.2f);
    int frames = 0;
    while (!effect_graph_at_rest(runtime) && frames < 120 * 8000) {
        process_effect_block(runtime, 0.0f, 0.0f);
        ++frames;
    }
    EXPECT_TRUE(effect_graph_at_rest(runtime)) << frames;
    EXPECT_GT(frames, 8000);
}

// A signal near the bottom of binary32: the damping, low cuts and all-passes
// take products below the smallest normal, which every state and push
// flushes to +0. Runs flush where frames do, and end in the same states.
TEST(PlateReverb, RunsFlushTheSubnormalsFramesFlush) {
    PlateReverb frames = plate_at(48000.0f);
    PlateReverb runs = plate_at(48000.0f);
    const std::size_t count = 20000;
    std::vector<WideFrame> in(count);
    std::uint32_t seed = 5;
    for (std::size_t t = 0; t < count; ++t) {
        seed = seed * 1664525u + 1013904223u;
        // 1e-35 falling to 1e-38 and below.
        const double level = 1e-35 * std::pow(1e-4, static_cast<double>(t) / static_cast<double>(count));
        in[t] = {level * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0), 0.5 * level};
    }
    std::vector<StereoFrame> got(count);
    for (std::size_t t = 0, cut = 1; t < count; cut = cut % 97 + 1) {
        const std::size_t n = std::min(cut, count - t);
        plate_reverb_process_run(runs, std::span(in).subspan(t, n), std::span(got).subspan(t, n));
        t += n;
    }
    // Frames whose line-0 low cut state was flushed back to +0 after holding a value.
    std::size_t flushed = 0;
    bool held = false;
    for (std::size_t t = 0; t < count; ++t) {
        const StereoFrame want =
            plate_reverb_process(frames, static_cast<float>(in[t].left), static_cast<float>(in[t].right));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[t]), std::bit_cast<std::uint64_t>(want)) << t;
        held = held || frames.low_cut_states[0] != 0.0f;
        flushed += held && frames.low_cut_states[0] == 0.0f;
    }
    using States = std::array<std::uint32_t, 4>;
    EXPECT_EQ(std::bit_cast<States>(runs.damping_states), std::bit_cast<States>(frames.damping_states));
    EXPECT_EQ(std::bit_cast<States>(runs.low_cut_states), std::bit_cast<States>(frames.low_cut_states));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs.lines[i].nonzero_count(), frames.lines[i].nonzero_count()) << i;
        EXPECT_EQ(runs.tank_allpasses[i].buffer.nonzero_count(), frames.tank_allpasses[i].buffer.nonzero_count()) << i;
    }
    EXPECT_GT(flushed, 0u) << "no state reached the subnormals";
}

}  // namespace
}  // namespace orrin::fx
