// The delays and rooms inside the runtime graph: rest and reset, the render
// operations under the allocation guard, and host input at the rate ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "runtime_fixtures.hpp"
#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr EffectKindCode kKinds[] = {C::StereoDelay, C::PatternDelay, C::RoomReverb, C::AcousticRoom};

EffectDocument one(EffectKindCode code) { return single(EffectNodeSpec(1, EffectKind::plain(code))); }

StudioProcessor& studio(EffectGraphRuntime& runtime) { return std::get<StudioProcessor>(runtime.nodes[1].processor); }

// Every history line of the node's state.
std::vector<const HistoryBuffer*> lines_of(StudioProcessor& p) {
    std::vector<const HistoryBuffer*> out;
    const auto add = [&](const auto& group) {
        for (const HistoryBuffer& line : group) out.push_back(&line);
    };
    switch (p.kind()) {
        case StudioKind::StereoDelay: add(p.state<StereoDelayState>().lines); break;
        case StudioKind::PatternDelay: add(p.state<PatternDelayState>().lines); break;
        default: {
            const RoomState& s = p.state<RoomState>();
            add(s.predelay_lines);
            add(s.early_lines);
            add(s.diffuser_lines);
            add(s.late_lines);
        }
    }
    return out;
}

bool lines_hold_only_zeros(StudioProcessor& p) {
    for (const HistoryBuffer* line : lines_of(p)) {
        for (const float v : line->samples()) {
            if (v != 0.0f) return false;
        }
    }
    return true;
}

// At rest after reset; after loud input not at rest until the lines are flushed and the
// filter states have reached zero, which the counters report without a scan.
TEST(SpatialKinds, RestAfterResetAndAfterTheTail) {
    for (const EffectKindCode code : kKinds) {
        EffectGraphRuntime runtime = built(one(code), 8000.0f);
        EXPECT_TRUE(effect_graph_at_rest(runtime));
        for (int i = 0; i < 400; ++i) process_effect_block(runtime, 0.8f, -0.6f);
        EXPECT_FALSE(effect_graph_at_rest(runtime));
        reset_effect_graph(runtime);
        EXPECT_TRUE(effect_graph_at_rest(runtime));
        EXPECT_TRUE(lines_hold_only_zeros(studio(runtime)));

        for (int i = 0; i < 400; ++i) process_effect_block(runtime, 0.8f, -0.6f);
        std::uint64_t frames = 0;
        while (!effect_graph_at_rest(runtime) && frames < 8000u * 120u) {
            process_effect_block(runtime, 0.0f, 0.0f);
            ++frames;
            if (frames % 1000 == 0 && !lines_hold_only_zeros(studio(runtime))) {
                ASSERT_FALSE(effect_graph_at_rest(runtime));
            }
        }
        EXPECT_TRUE(effect_graph_at_rest(runtime)) << int(code);
        EXPECT_TRUE(lines_hold_only_zeros(studio(runtime))) << int(code);
        EXPECT_GT(frames, 8000u) << int(code);  // the tail outlasts the longest line
        const StereoFrame out = process_effect_block(runtime, 0.0f, 0.0f);
        EXPECT_EQ(out, (StereoFrame{0.0f, 0.0f}));
        EXPECT_TRUE(effect_graph_at_rest(runtime));
    }
}

TEST(SpatialKinds, MixZeroReturnsTheInput) {
    for (const EffectKindCode code : kKinds) {
        EffectGraphRuntime runtime =
            built(single(EffectNodeSpec(1, EffectKind::plain(code)).with_parameter(P::Mix, 0.0)), 48000.0f);
        std::uint32_t seed = 8;
        for (int i = 0; i < 20000; ++i) {
            const float l = noise(seed);
            const float r = noise(seed);
            ASSERT_EQ(process_effect_block(runtime, l, r), (StereoFrame{l, r})) << int(code);
        }
        EXPECT_FALSE(effect_graph_at_rest(runtime)) << int(code);  // the lines filled all the same
    }
}

// Every render-thread operation, with time changes and a hand-over to a fresh runtime.
TEST(SpatialKinds, RenderOperationsAllocateNothing) {
    // clang-format off
    const struct { EffectKindCode code; EffectParameter time; double value; } cases[] = {
        {C::StereoDelay, P::LeftDelayMs, 900.0},
        {C::PatternDelay, P::BaseDelayMs, 1200.0},
        {C::RoomReverb, P::RoomSize, 2.0},
        {C::AcousticRoom, P::RoomSize, 0.5},
    };
    // clang-format on
    for (const auto& c : cases) {
        EffectGraphRuntime running = built(one(c.code));
        EffectGraphRuntime fresh = built(one(c.code));
        const EffectDocument same = one(c.code);
        // A room's layout record is freed once built; its shape still matches.
        if (const auto* room = std::get_if<RoomShape>(&running.nodes[1].storage)) {
            EXPECT_EQ(room->layout, nullptr);
        }
        const orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 3000; ++i) {
            if (i == 1000) {
                EXPECT_TRUE(set_effect_parameter_target(running, 1, c.time, c.value));
                running.set_tempo(90.0);
            }
            process_effect_block(running, 0.25f * static_cast<float>(i % 3), -0.5f);
        }
        EXPECT_TRUE(clamp_effect_parameter(running, 1, P::Mix, 3.0));
        EXPECT_FALSE(effect_graph_at_rest(running));
        EXPECT_TRUE(effect_runtime_matches(running, same));
        EXPECT_TRUE(processor_matches_storage(running.nodes[1]));
        EXPECT_TRUE(transfer_effect_state(fresh, running));
        for (int i = 0; i < 64; ++i) process_effect_block(fresh, 0.25f, 0.0f);
        reset_effect_graph(fresh);
        EXPECT_TRUE(effect_graph_at_rest(fresh));
        EXPECT_EQ(guard.counts().allocations, 0u) << int(c.code);
        EXPECT_EQ(guard.counts().frees, 0u) << int(c.code);
    }
}

// Controls at their range ends in every mix, extreme tempos and hostile audio at both
// rate ends: every read stays inside its line and the output stays finite.
TEST(SpatialKinds, ReadsStayInsideTheLinesAtTheRangeEnds) {
    const float loud[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -std::numeric_limits<float>::infinity(), 1.0f,
                          -0.7f};
    for (const float rate : {8000.0f, 384000.0f}) {
        for (const EffectKindCode code : kKinds) {
            for (const int pattern : {0, 1, 2, 3}) {
                EffectGraphRuntime runtime = built(one(code), rate);
                std::vector<ControlSlot>& slots = runtime.nodes[1].slots;
                const auto set_ends = [&](int p) {
                    for (std::size_t k = 0; k < slots.size(); ++k) {
                        const bool high = p == 0 ? false : p == 1 ? true : (k % 2 == 0) == (p == 2);
                        const EffectParameterDescriptor& d = slots[k].descriptor;
                        slots[k].ramp.value = slots[k].ramp.target = high ? d.maximum : d.minimum;
                    }
                };
                set_ends(pattern);
                runtime.set_tempo(pattern % 2 == 0 ? 1e-3 : 1e9);
                const int frames = static_cast<int>(rate / 20.0f);
                for (int i = 0; i < frames; ++i) {
                    if (i == frames / 2) set_ends(3 - pattern);
                    const float x = loud[i % 5];
                    const StereoFrame out = process_effect_block(runtime, x, -x);
                    ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right))
                        << int(code) << " at " << rate << " pattern " << pattern;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
