/*
 * Builds the current document of each factory sound and checks its schema version, precision,
 * quality and that it compiles, then checks the gain and level adjustments of particular sounds
 * against fixed numbers or against factory_patch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"

namespace orrin::sound_design {
namespace {

using synth::NodeKindCode;
using synth::Patch;

bool holds(const Patch& patch, NodeKindCode kind) {
    return std::ranges::any_of(patch.nodes, [&](const synth::NodeSpec& n) { return n.kind.code() == kind; });
}

// The kind must be present, since the search result is dereferenced unchecked; the reference
// points into the patch, which has to outlive it.
const synth::NodeSpec& first_of(const Patch& patch, NodeKindCode kind) {
    return *std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.kind.code() == kind; });
}

TEST(CurrentFactoryDocument, EveryFactorySoundCompilesAtItsSchemaFloor) {
    for (std::uint8_t i = 0; i < kFactorySoundCount; ++i) {
        SCOPED_TRACE(i);
        const Patch patch = current_factory_document(static_cast<FactorySound>(i), std::nullopt);
        // The minimum rises with the nodes used: 44 for any sound, 45 with an oscillator and 46
        // with an FM operator.
        EXPECT_GE(patch.schema_version, 44u);
        if (holds(patch, NodeKindCode::Oscillator)) {
            EXPECT_GE(patch.schema_version, 45u);
        }
        if (holds(patch, NodeKindCode::FmOperator)) {
            EXPECT_GE(patch.schema_version, 46u);
        }
        EXPECT_EQ(patch.mapping_precision, synth::PrecisionLaw::Binary64);
        EXPECT_EQ(patch.target_precision, synth::PrecisionLaw::Binary64);
        // With no quality requested, the factory patch's own quality is kept.
        EXPECT_EQ(patch.quality, factory_patch(static_cast<FactorySound>(i)).quality);
        const auto program = synth::compile::compile_patch(patch, nullptr, nullptr, synth::kNoStream);
        EXPECT_TRUE(program) << program.error().message();
    }
    // The value 200 yields the Init patch instead of failing.
    EXPECT_EQ(factory_patch(static_cast<FactorySound>(200)), factory_patch(FactorySound::Init));
}

TEST(CurrentFactoryDocument, GainRules) {
    const auto level = [](const Patch& patch, NodeKindCode kind) {
        return first_of(patch, kind).parameters.get(synth::ParameterId(synth::ParameterCode::Level))->widened();
    };
    const Patch x2 = current_factory_document(FactorySound::ColoredNoise, synth::RenderQuality::X2);
    // The noise gains checked here fit the square root of a quarter of the quality factor: 0.5 at
    // X1, sqrt(2/4) = 0.7071 at X2 and 1.0 at X4.
    EXPECT_EQ(x2.voice.gain, 0.70710677f);
    EXPECT_EQ(x2.quality, synth::RenderQuality::X2);
    // The level is a float widened to double, so it must be compared with 0.24f widened the same
    // way; the double 0.24 is a different number. The 0.5 below is exact in both.
    EXPECT_EQ(level(x2, NodeKindCode::ColoredNoise), static_cast<double>(0.24f));
    EXPECT_EQ(current_factory_document(FactorySound::ColoredNoise, synth::RenderQuality::X4).voice.gain, 1.0f);
    EXPECT_EQ(current_factory_document(FactorySound::PhysicalNoise, synth::RenderQuality::X1).voice.gain, 0.5f);

    const Patch grains = current_factory_document(FactorySound::GrainCloud, std::nullopt);
    EXPECT_EQ(level(grains, NodeKindCode::Granular), 0.5);
    EXPECT_EQ(grains.voice.gain, 6.0f * factory_patch(FactorySound::GrainCloud).voice.gain);

    EXPECT_EQ(current_factory_document(FactorySound::LadderBass, std::nullopt).voice.gain,
              2.25f * factory_patch(FactorySound::LadderBass).voice.gain);
}

}  // namespace
}  // namespace orrin::sound_design
