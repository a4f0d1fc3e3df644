// Random valid documents at random accepted rates: the plan's buffer bytes
// are the graph's buffer sizing, and every way a count can overflow gives an
// error instead of a wrapped count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/plan.hpp"
#include "random_documents.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

TEST(PlanProperty, BufferBytesEqualTheGraphSizing) {
    std::mt19937_64 rng(80);
    std::size_t planned = 0;
    for (int round = 0; round < 300; ++round) {
        const EffectDocument doc = random_document(rng);
        ASSERT_TRUE(doc.validate()) << doc.validate().error().message();
        const float rate = std::uniform_real_distribution<float>(8000.0f, 384000.0f)(rng);
        const auto plan = plan_effect_graph(doc, rate);
        const auto bytes = effect_graph_buffer_bytes(doc, rate);
        ASSERT_EQ(plan.has_value(), bytes.has_value()) << round;
        if (!plan) {
            // Only the 64 MiB limit refuses a valid document at an accepted rate.
            EXPECT_EQ(plan.error(), bytes.error());
            EXPECT_EQ(plan.error().kind(), EffectGraphError::Kind::LimitExceeded);
            continue;
        }
        ++planned;
        EXPECT_EQ(plan->buffer_bytes, *bytes) << round;
        EXPECT_LE(plan->buffer_bytes, kMaxGraphBufferBytes);
        EXPECT_EQ(plan->node_plans.size(), doc.nodes.size());
        EXPECT_GE(plan->total.bytes, plan->buffer_bytes);
    }
    EXPECT_GT(planned, 100u);
}

TEST(PlanProperty, OverflowsAreErrors) {
    std::mt19937_64 rng(81);
    const float rates[] = {
        std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(), 1e30f, 1e20f, -1e30f, std::nanf("")};
    for (std::size_t byte = 1; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<EffectKindCode>(byte);
        const EffectKind kind =
            effect_kind_record(code).field == KindField::None ? EffectKind::plain(code) : random_kind(rng);
        for (const float rate : rates) {
            const auto shape = node_storage_shape(kind, rate);
            if (!shape) continue;
            // A wrapped sum would come out below the state record it includes.
            const auto storage = processor_storage(kind, *shape);
            if (storage) {
                EXPECT_GE(storage->bytes, effect_kind_record(kind.code()).storage.state_bytes) << byte;
            }
        }
    }
    // Sized shapes at overflowing rates are refused.
    const float huge = std::numeric_limits<float>::max();
    for (const EffectKindCode code :
         {EffectKindCode::StereoDelay, EffectKindCode::PatternDelay, EffectKindCode::Flanger,
          EffectKindCode::StereoDetune, EffectKindCode::RotarySpeaker, EffectKindCode::RoomReverb,
          EffectKindCode::AcousticRoom}) {
        EXPECT_EQ(node_storage_shape(EffectKind::plain(code), huge).error(), StorageLayoutError::CapacityOverflow);
    }
    EXPECT_EQ(node_storage_shape(EffectKind::echo(5000.0f), huge).error(), StorageLayoutError::CapacityOverflow);
    EXPECT_EQ(node_storage_shape(EffectKind::plain(EffectKindCode::Chorus), huge).error(),
              StorageLayoutError::CapacityOverflow);
}

}  // namespace
}  // namespace orrin::fx
