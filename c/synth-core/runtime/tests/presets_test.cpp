/*
 * Checks the built-in patches from their description through to their sound. Each one is written
 * to JSON, read back and compiled, then played by two instruments whose output must match bit for
 * bit, and finally measured against the engine's resource limits at 64 voices. The last test pins
 * chosen values of the generated tables, partials and samples with exact float comparison, so even
 * a reordering of the arithmetic that shifts the last bit will fail it. The loops trace the patch
 * identifier, so a failure names its patch.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/modular/storage/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth::presets {
namespace {

// Gives NaN when the node or the parameter is missing. NaN equals nothing, so a missing value
// fails an EXPECT_EQ instead of passing as zero, and a test for absence has to use isnan. The name
// must be one that ParameterId can parse, since the result is dereferenced unchecked.
float stored(const Patch& patch, std::uint32_t node, std::string_view name) {
    for (const NodeSpec& n : patch.nodes) {
        if (n.id.value == node) {
            const auto value = n.parameters.get(*ParameterId::parse(name));
            return value ? value->binary32_value() : std::nanf("");
        }
    }
    return std::nanf("");
}

// Every factory patch is a document the reader gives back unchanged and the
// compiler accepts.
TEST(FactoryPatches, RoundTripAndCompile) {
    ASSERT_EQ(factory_patches().size(), kFactoryPatchCount);
    for (const FactoryPatch& entry : factory_patches()) {
        SCOPED_TRACE(std::string(entry.identifier));
        const Patch patch = entry.build();
        EXPECT_EQ(patch.name, entry.name);
        EXPECT_EQ(patch.schema_version, 27u);
        EXPECT_EQ(patch.control_precision, ControlPrecision::Precise);
        const auto text = patch_to_json(patch);
        // The streamed message is evaluated only if the check fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(text.has_value()) << text.error().message();
        const auto read = parse_patch_json(*text);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(*read, patch);
        const auto program = compile::compile_patch(patch, nullptr, nullptr);
        EXPECT_TRUE(program.has_value()) << program.error().message();
    }
    // Lookup works by index and by identifier, and both report an unknown entry as nullopt. Entry
    // 27 exists, as the next test shows, while 28 is past the end.
    EXPECT_EQ(factory_patch(28), std::nullopt);
    EXPECT_EQ(factory_patch("nothing"), std::nullopt);
    EXPECT_EQ(factory_patch("mono-lead")->name, "Monophonic stacked lead");
    EXPECT_EQ(slew_sequence(SlewMode::Linear).name, "Modular Linear slew sequence");
}

// Each patch plays a note through the instrument factory, plainly and
// through staged storage with every frame rolled back once, and the two
// renders agree bit for bit: the checkpoint copies every node state exactly
// and without allocating.
TEST(FactoryPatches, PlayAFiniteNoteThroughTheFactory) {
    EXPECT_EQ(factory_patches()[0].identifier, "init");
    EXPECT_EQ(factory_patches()[0].name, "Modular warm poly");
    EXPECT_EQ(factory_patches()[27].identifier, "musical-sequence");
    EXPECT_EQ(factory_patches()[27].name, "Project-synced eight-step sequence");
    // One budget serves the patches in turn. Each staged instrument is destroyed at the end of its
    // iteration, so instruments of two patches never draw on it together.
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    for (const FactoryPatch& entry : factory_patches()) {
        SCOPED_TRACE(std::string(entry.identifier));
        const auto program = compile::compile_patch(entry.build(), nullptr, nullptr);
        ASSERT_TRUE(program.has_value());
        const InstrumentSpec spec{ModularInstrumentSpec{*program}, 4};
        auto plain = instrument_factory::build(spec, 48000.0f);
        auto staged = instrument_factory::build_with_limits(spec, &budget, true, 48000.0f);
        ASSERT_TRUE(staged.has_value()) << staged.error().message();
        ASSERT_NE((*staged)->staged_render(), nullptr);
        std::vector<float> l(1024), r(1024), sl(1024), sr(1024);
        // Both instruments get the same note before either renders, so a difference in the output
        // can come only from the way they render.
        for (Instrument* in : {plain.get(), staged->get()}) in->note_on(60, 0.0f, 0.9f);
        plain->render(l, r);
        StagedBlockRender& frames = *(*staged)->staged_render();
        for (std::size_t at = 0; at < l.size(); at += 256) {
            TransportState t;
            // The transport moves on with the blocks: 0, 256, 512 and 768.
            t.frame_counter = at;
            t.state = 1;
            // The guard lives to the end of the loop body, so it covers begin, each render and
            // rollback, and the copies below. Those write into vectors sized beforehand and need
            // no memory.
            testing::AllocationGuard guard;
            frames.begin(t, 256);
            for (int f = 0; f < 256; ++f) {
                // Every frame is rendered, taken back and rendered again.
                ASSERT_FALSE(frames.render_frame().report);
                // The rollback must come before finish, which closes the frame. If any node state
                // were missing from the checkpoint, the second render would start from an advanced
                // state and its bits would differ from the plain render.
                frames.roll_back();
                ASSERT_FALSE(frames.render_frame().report);
                frames.finish();
            }
            const StagedOutput out = frames.staged_output();
            std::copy(out.left.begin(), out.left.end(), sl.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(out.right.begin(), out.right.end(), sr.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            // Finiteness is checked apart from the bits, because two identical NaNs would pass the
            // comparisons below. Comparing bits also tells -0.0 from 0.0, which == does not.
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(sl[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(sr[i])) << i;
        }
    }
}

// Every factory patch at full polyphony, its node states counted at their
// own size, fits the engine's budget in one reservation.
TEST(FactoryPatches, FitTheEngineBudgetAtFullPolyphony) {
    for (const FactoryPatch& entry : factory_patches()) {
        SCOPED_TRACE(std::string(entry.identifier));
        const auto program = compile::compile_patch(entry.build(), nullptr, nullptr);
        ASSERT_TRUE(program.has_value());
        const auto recipe = plan_runtime_storage(**program, 64, PooledVoiceLayout{64}, 48000.0f);
        ASSERT_TRUE(recipe.status) << recipe.status.error().message();
        EXPECT_EQ(recipe.voice_count, 64u);
        // A new budget for each patch measures it against the whole limit, not against what
        // earlier patches left.
        const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
        const auto reserved = budget.reserve(recipe.total.bytes, recipe.total.allocations);
        EXPECT_TRUE(reserved.has_value()) << dsp::debug(recipe.total);
    }
}

TEST(FactoryPatches, GeneratedContentKeepsItsBits) {
    const Patch pad = spectrum_pad();
    ASSERT_EQ(pad.wavetables.size(), 1u);
    const auto& frames = pad.wavetables[0].frames;
    // The first frame's values fit a sine of peak 0.5 with 2048 points: index 1 gives 0.5 * sin(2
    // * pi / 2048), about 0.001534, and index 512 gives 0.5. Index 1024 is not quite zero because
    // pi is rounded.
    EXPECT_EQ(frames[0][1], 0.0015339784f);
    EXPECT_EQ(frames[0][1024], 6.123234e-17f);
    EXPECT_EQ(frames[1][1024], 0.0f);
    EXPECT_EQ(frames[2][1024], -2.7569758e-17f);
    EXPECT_EQ(frames[0][512], 0.5f);
    EXPECT_EQ(frames[1][512], 0.36190477f);
    EXPECT_EQ(frames[2][512], 0.38489416f);
    EXPECT_EQ(*std::max_element(frames[2].begin(), frames[2].end()), 0.90204763f);
    EXPECT_EQ(frames[2][31], 0.90204763f);

    const Patch glass = additive_glass();
    // The ratios fit n * sqrt(1 + 0.0007 * n * n), so partials drift sharp as n grows: n = 2 gives
    // about 2.0028 and n = 32 about 41.93.
    EXPECT_EQ(stored(glass, 1, "partial_ratio_01"), 1.0003499f);
    EXPECT_EQ(stored(glass, 1, "partial_ratio_02"), 2.002798f);
    EXPECT_EQ(stored(glass, 1, "partial_ratio_32"), 41.928547f);
    EXPECT_EQ(stored(glass, 1, "partial_level_02"), 0.15157166f);
    EXPECT_EQ(stored(glass, 1, "partial_level_32"), 0.0031250003f);
    EXPECT_EQ(stored(glass, 1, "partial_phase_04"), 0.21000001f);
    EXPECT_EQ(glass.macros[0].routes.size(), 31u);
    EXPECT_EQ(glass.macros[0].routes[3].depth.binary32_value(), 0.060000002f);

    const Patch contours = evolving_additive_contours();
    // The sustains fit 0.2 + 0.6 / sqrt(n): n = 2 gives about 0.6243 and n = 32 about 0.3061.
    EXPECT_EQ(stored(contours, 1, "partial_sustain_02"), 0.6242641f);
    EXPECT_EQ(stored(contours, 1, "partial_sustain_32"), 0.30606604f);
    EXPECT_EQ(stored(contours, 1, "partial_attack_32"), 11.3f);

    const Patch morph = spectral_morph_scan(MorphInterpolation::Polar);
    // This patch keeps ratios and levels in its spectra, not as node parameters. The stored
    // release below shows that node 1 exists, so NaN here means the parameter is absent.
    EXPECT_TRUE(std::isnan(stored(morph, 1, "partial_ratio_01")));
    EXPECT_TRUE(std::isnan(stored(morph, 1, "partial_level_05")));
    EXPECT_EQ(stored(morph, 1, "partial_release_32"), 204.0f);
    const auto& spectrum = morph.spectra.at(0).frames;
    const SpectralPartial first = spectrum[0][0];
    EXPECT_EQ(first.ratio, 1.0f);
    EXPECT_EQ(first.level, -0.120000005f);
    // -0.0f == 0.0f is true, so the sign bit is needed to pin a negative zero.
    EXPECT_TRUE(std::signbit(first.phase) && first.phase == 0.0f);
    EXPECT_EQ(spectrum[4][0].ratio, 1.00028f);
    EXPECT_EQ(spectrum[4][0].level, 0.3f);
    EXPECT_FALSE(std::signbit(spectrum[4][0].phase));
    EXPECT_EQ(spectrum[1][31].ratio, 32.07168f);
    EXPECT_EQ(spectrum[1][31].level, 0.0012890627f);
    EXPECT_EQ(spectrum[1][31].phase, -0.21000001f);

    const Patch loop = stereo_sample_loop();
    const auto& pcm = loop.samples.at(0).pcm;
    EXPECT_EQ(pcm.size(), 48000u);
    EXPECT_EQ(pcm[2], 0.012392884f);
    EXPECT_EQ(pcm[3], 0.075584024f);
    float peak = 0.0f;
    // The step of two covers the even indices only, 24000 of the 48000 values, and max without abs
    // finds the positive peak.
    for (std::size_t i = 0; i < pcm.size(); i += 2) peak = std::max(peak, pcm[i]);
    EXPECT_EQ(peak, 0.25025287f);
    EXPECT_EQ(stereo_grain_cloud().samples, loop.samples);
}

}  // namespace
}  // namespace orrin::synth::presets
