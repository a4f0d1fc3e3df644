// Random valid graphs over every kind at random accepted rates, run with
// hostile input and moving targets: the output stays finite and bounded,
// reset silences, the state moves into a rebuilt runtime, and the render
// thread never touches the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orrin/fx/graph/processing.hpp"
#include "orrin/fx/graph/runtime.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "random_documents.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using C = EffectKindCode;

// Plans the document and moves the plan into a runtime. A refused plan gives an empty result,
// which callers must check; a refusal for another reason than the limit also fails the test.
std::optional<EffectGraphRuntime> build(const EffectDocument& doc, float rate) {
    auto plan = plan_effect_graph(doc, rate);
    if (!plan) {
        // Only the graph buffer limit refuses a valid document at an accepted rate.
        EXPECT_EQ(plan.error().kind(), EffectGraphError::Kind::LimitExceeded);
        return std::nullopt;
    }
    return build_effect_runtime(std::move(*plan));
}

// About one sample in sixteen is a special value and the rest are uniform between -1 and 1. 1e30
// is finite, but its square overflows a float, so it can create infinities inside a processor.
float hostile(std::mt19937_64& rng) {
    constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  1e30f,
                                  -1e30f,
                                  0.0f};
    if (rng() % 16 == 0) return kSpecial[rng() % std::size(kSpecial)];
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

// The limit of 1e6 lies far below the 1e30 samples fed in, so a graph that passed those straight
// through would fail.
bool bounded(StereoFrame f) {
    return std::isfinite(f.left) && std::isfinite(f.right) && std::abs(f.left) <= 1e6f && std::abs(f.right) <= 1e6f;
}

TEST(WholeGraphProperty, RandomGraphsStayBoundedResetAndTransfer) {
    // A fixed seed repeats the same sequence of graphs, so a failing round can be run again.
    std::mt19937_64 rng(87);
    std::size_t ran = 0;
    for (int round = 0; round < 40; ++round) {
        const EffectDocument doc = random_document(rng, {.random_values = true});
        ASSERT_TRUE(doc.validate()) << doc.validate().error().message();
        const float rate = std::uniform_real_distribution<float>(8000.0f, 384000.0f)(rng);
        std::optional<EffectGraphRuntime> running = build(doc, rate);
        // A second runtime from the same document and rate, left unused until it takes over the
        // state of the first.
        std::optional<EffectGraphRuntime> fresh = build(doc, rate);
        if (!running || !fresh) continue;
        ++ran;
        // Target changes drawn before the guard: node, key, value.
        struct Change {
            std::uint32_t node;
            EffectParameter key;
            double value;
        };
        std::vector<Change> changes;
        for (int i = 0; i < 16; ++i) {
            const EffectNodeSpec& node = doc.nodes[rng() % doc.nodes.size()];
            const auto descriptors = effect_parameter_descriptors_at_rate(node.kind, rate);
            // A node without parameters adds no change, so the list may hold fewer than sixteen
            // entries.
            if (descriptors->empty()) continue;
            const EffectParameterDescriptor& d = (*descriptors)[rng() % descriptors->size()];
            changes.push_back({node.id, d.parameter, random_value(rng, d)});
        }
        std::vector<StereoFrame> input(2048);
        for (StereoFrame& f : input) f = {hostile(rng), hostile(rng)};

        // Created after the graphs, changes and input have been allocated, so that the counts
        // cover processing, target changes, transfer and reset. The counts are read before the
        // round's vectors are freed.
        const orrin::testing::AllocationGuard guard;
        for (std::size_t n = 0; n < input.size(); ++n) {
            // One change is applied ahead of every 128th frame. 2048 frames offer sixteen such
            // points, enough for the whole list.
            if (n % 128 == 0 && n / 128 < changes.size()) {
                const Change& c = changes[n / 128];
                set_effect_parameter_target(*running, c.node, c.key, c.value);
            }
            const StereoFrame out = process_effect_block(*running, input[n].left, input[n].right);
            ASSERT_TRUE(bounded(out)) << "round " << round << " frame " << n << ": " << out.left << ", " << out.right;
        }
        EXPECT_TRUE(transfer_effect_state(*fresh, *running)) << round;
        for (std::size_t n = 0; n < 256; ++n) {
            ASSERT_TRUE(bounded(process_effect_block(*fresh, input[n].left, input[n].right))) << round;
        }
        // The reset comes straight after hostile frames, so anything left in a delay line or
        // filter would break the exact silence required below.
        reset_effect_graph(*fresh);
        EXPECT_TRUE(effect_graph_at_rest(*fresh)) << round;
        for (int n = 0; n < 64; ++n) {
            const StereoFrame out = process_effect_block(*fresh, 0.0f, 0.0f);
            ASSERT_EQ(out, (StereoFrame{0.0f, 0.0f})) << "round " << round << " frame " << n;
        }
        EXPECT_EQ(guard.counts().allocations, 0u) << round;
        EXPECT_EQ(guard.counts().frees, 0u) << round;
    }
    // Refused graphs are skipped, so without this check the test could pass having run next to
    // nothing.
    EXPECT_GT(ran, 20u);
}

// Every control at its lower, then its upper end, at both rate ends: the
// rings, lags and lines of the analysing and rotating kinds stay in range.
TEST(WholeGraphProperty, ControlsAtTheirEndsAtBothRateEnds) {
    std::mt19937_64 rng(870);
    for (const C code : {C::OctaveSynth, C::ResonanceSuppressor, C::RotarySpeaker}) {
        for (const float rate : {8000.0f, 384000.0f}) {
            for (const bool upper : {false, true}) {
                EffectNodeSpec node(1, EffectKind::plain(code));
                // Looked up for the rate in use, so that the ends applied are the ones accepted at
                // that rate.
                const auto descriptors = effect_parameter_descriptors_at_rate(node.kind, rate);
                for (const EffectParameterDescriptor& d : *descriptors) {
                    // Each call consumes the node and hands it back with one more parameter set,
                    // so after the loop all controls sit at the same end.
                    node = std::move(node).with_parameter(d.parameter, upper ? d.maximum : d.minimum);
                }
                EffectDocument doc;
                doc.schema_version = 18;
                doc.nodes.push_back(std::move(node).with_input(0, 1.0));
                doc.output = 1;
                std::optional<EffectGraphRuntime> runtime = build(doc, rate);
                // Unlike the random graphs, these single-node ones must be accepted, so a refusal
                // is a failure here and not a skip.
                ASSERT_TRUE(runtime);
                // Half a second at either rate: 4000 frames at 8 kHz and 192000 at 384 kHz.
                const auto frames = static_cast<std::size_t>(rate / 2.0f);
                for (std::size_t n = 0; n < frames; ++n) {
                    // 2500 hostile frames alternate with 2500 of a plain sine, so damage that
                    // lingers in the state also shows under ordinary input. At 8 kHz the run ends
                    // 1500 frames into the first sine stretch.
                    const float x = n % 5000 < 2500 ? hostile(rng) : 0.5f * std::sin(0.05f * static_cast<float>(n));
                    ASSERT_TRUE(bounded(process_effect_block(*runtime, x, -x))) << int(code) << " " << rate;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
