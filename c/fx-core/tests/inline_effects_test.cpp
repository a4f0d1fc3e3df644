#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// One row per kind with state that the runtime processes itself.
const EffectKind kKinds[] = {
    EffectKind::soft_clipper(SoftClipperMode::Tanh),
    EffectKind::phaser(12),
    EffectKind::plain(C::Chorus),
    EffectKind::plain(C::StereoWidth),
    EffectKind::echo(1000.0f),
    EffectKind::plain(C::Reverb),
};

// The kind with every control at one end of its range at `rate`.
EffectDocument at_range_end(const EffectKind& kind, float rate, bool top) {
    EffectNodeSpec node(1, kind);
    auto descriptors = effect_parameter_descriptors_at_rate(kind, rate);
    EXPECT_TRUE(descriptors);
    for (const EffectParameterDescriptor& d : *descriptors) {
        node = std::move(node).with_parameter(d.parameter, top ? d.maximum : d.minimum);
    }
    return single(std::move(node));
}

// Controls at their range ends build and run at the lowest and highest rate
// without a clamp stop; loud and non-finite input leaves finite output.
TEST(InlineEffects, RangeEndsAtBothRateEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const EffectKind& kind : kKinds) {
        for (const float rate : {8000.0f, 384000.0f}) {
            for (const bool top : {false, true}) {
                EffectGraphRuntime runtime = built(at_range_end(kind, rate, top), rate);
                for (int n = 0; n < 2000; ++n) {
                    const float x = n % 50 == 0 ? std::nanf("") : n % 50 == 1 ? inf : n % 3 == 0 ? 3e9f : -0.5f;
                    const StereoFrame out = process_effect_block(runtime, x, -x);
                    ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << int{kind.byte()} << " " << n;
                }
            }
        }
    }
}

// The render-thread operations of every kind above touch no heap.
TEST(InlineEffects, RenderOperationsAllocateNothing) {
    for (const EffectKind& kind : kKinds) {
        const EffectDocument doc = single(EffectNodeSpec(1, kind));
        EffectGraphRuntime running = built(doc);
        EffectGraphRuntime fresh = built(doc);
        const EffectParameter first = effect_parameter_descriptors(kind).front().parameter;
        bool at_rest = false;
        {
            const orrin::testing::AllocationGuard guard;
            for (int n = 0; n < 256; ++n) process_effect_block(running, 0.5f * static_cast<float>(n % 5), -0.25f);
            EXPECT_TRUE(set_effect_parameter_target(running, 1, first, 1.0).has_value());
            for (int n = 0; n < 256; ++n) process_effect_block(running, 0.25f, 0.5f);
            EXPECT_TRUE(clamp_effect_parameter(running, 1, first, 1e9).has_value());
            EXPECT_TRUE(effect_runtime_matches(running, doc));
            at_rest = effect_graph_at_rest(running);
            EXPECT_TRUE(transfer_effect_state(fresh, running));
            for (int n = 0; n < 64; ++n) process_effect_block(fresh, 0.0f, 0.0f);
            reset_effect_graph(fresh);
            EXPECT_TRUE(effect_graph_at_rest(fresh));
            EXPECT_EQ(guard.counts().allocations, 0u) << int{kind.byte()};
            EXPECT_EQ(guard.counts().frees, 0u) << int{kind.byte()};
        }
        // Stateless at these controls: the clipper and a neutral width.
        EXPECT_EQ(at_rest, kind.code() == C::SoftClipper || kind.code() == C::StereoWidth) << int{kind.byte()};
    }
}

}  // namespace
}  // namespace orrin::fx
