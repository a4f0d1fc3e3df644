// Compiled patch texts with reconstructed sources played by the modular
// instrument: a moment wavetable renders on the checked route (frame by frame
// through the staged block render), a reconstructed FM operator keeps the
// point operator's level; both allocate nothing while they play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

constexpr float kReconstructedRate = 48000.0f;
constexpr std::size_t kFrames = 4096;

// The small patch with its oscillator (node 1) replaced by `kind` under
// `law`, written as text and compiled from it.
compile::CompiledPatchHandle compiled_text(NodeKind kind, PhaseSourceLaw law) {
    Patch patch = testing_patch::small_patch();
    patch.schema_version = kNewestPatchSchema;
    if (kind.code() == NodeKindCode::Wavetable) {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 256.0));
        patch.wavetables.push_back(WavetableSpec{1, {frame}});
    }
    for (NodeSpec& node : patch.nodes) {
        if (node.id != NodeId{1}) continue;
        node.kind = kind;
        node.phase_source_law = law;
    }
    const auto text = patch_to_json(patch);
    EXPECT_TRUE(text) << text.error().message();
    auto program = compile_patch_json(*text);
    EXPECT_TRUE(program) << program.error().message();
    return *program;
}

// Note 69 held for kFrames, rendered in 256-frame blocks under the guard.
std::vector<float> play(ModularInstrument& in) {
    std::vector<float> left(kFrames), right(kFrames);
    testing::AllocationGuard guard;
    in.note_on(69, 0.0f, 1.0f);
    for (std::size_t at = 0; at < kFrames; at += 256) {
        in.render(std::span(left).subspan(at, 256), std::span(right).subspan(at, 256));
    }
    return left;
}

// The steady peak of the last quarter; every value finite.
float settled_peak(const std::vector<float>& y) {
    EXPECT_TRUE(std::ranges::all_of(y, [](float v) { return std::isfinite(v); }));
    float peak = 0.0f;
    for (std::size_t n = 3 * y.size() / 4; n < y.size(); ++n) peak = std::max(peak, std::abs(y[n]));
    return peak;
}

TEST(ReconstructedRender, MomentWavetablePatchRendersOnTheCheckedRoute) {
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    const dsp::StorageSize start = budget.retained();
    {
        auto moment = ModularInstrument::build(compiled_text(NodeKind::wavetable(1), PhaseSourceLaw::Moment20), 4,
                                               budget, false, kReconstructedRate);
        ASSERT_TRUE(moment) << moment.error().message();
        EXPECT_TRUE((*moment)->recipe().requires_staged);
        const auto point = ModularInstrument::build(compiled_text(NodeKind::wavetable(1), PhaseSourceLaw::LegacyPoint),
                                                    4, kReconstructedRate);
        const float reference = settled_peak(play(*point));
        ASSERT_GT(reference, 0.05f);
        EXPECT_NEAR(settled_peak(play(**moment)), reference, 0.03f * reference);
    }
    EXPECT_EQ(budget.retained(), start);
}

TEST(ReconstructedRender, ReconstructedFmPatchKeepsThePointOperatorsLevel) {
    const NodeKind fm = NodeKind::with(NodeKindCode::FmOperator, {});
    const auto reconstructed =
        ModularInstrument::build(compiled_text(fm, PhaseSourceLaw::Reconstructed20), 4, kReconstructedRate);
    EXPECT_FALSE(reconstructed->recipe().requires_staged);
    EXPECT_TRUE(reconstructed->node_resources().phase_source_plan().has_value());
    const auto point = ModularInstrument::build(compiled_text(fm, PhaseSourceLaw::LegacyPoint), 4, kReconstructedRate);
    const float reference = settled_peak(play(*point));
    ASSERT_GT(reference, 0.05f);
    const float peak = settled_peak(play(*reconstructed));
    EXPECT_LE(peak, 1.0f);
    EXPECT_NEAR(peak, reference, 0.01f * reference);
}

}  // namespace
}  // namespace orrin::synth
