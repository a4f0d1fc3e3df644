// Every factory patch plays one short phrase through the engine's block
// render, and each render keeps its bits: a change anywhere between the
// patch builders and the engine's output that moves a sample shows here.
// A new factory patch fails until its row is added.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/cpu_tiers.hpp"
#include "orrin/testing/render_digest.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;

// One second at 48 kHz in 10 ms host blocks, so the engine cuts sub-blocks
// both at its 256-frame limit and at commands inside a block.
constexpr std::uint64_t kFrames = 48000;
constexpr std::uint64_t kBlock = 480;

// Four overlapping notes at different velocities, one released by a
// velocity-0 note-on, every note released before the end so tails render.
std::vector<TimedCommand> phrase() {
    return {
        {note_on(0, 60, 0.9f), 0},     {note_on(0, 64, 0.6f), 3201}, {note_on(0, 67, 0.75f), 6450},
        {note_off(0, 60), 16000},      {note_off(0, 64), 22222},     {note_on(0, 67, 0.0f), 28810},
        {note_on(0, 72, 1.0f), 32013}, {note_off(0, 67), 34000},     {note_off(0, 72), 38400},
    };
}

// `workers`: offline voice workers prepared before the first block (0: none).
std::uint64_t render_digest(const Patch& patch, std::uint64_t block = kBlock, std::size_t workers = 0) {
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    if (!program) return 0;
    Engine engine = engine_of({InstrumentSpec{ModularInstrumentSpec{*program}, 4}});
    if (workers != 0) {
        const auto prepared = engine.prepare_offline_execution(workers);
        EXPECT_TRUE(prepared) << prepared.error().message();
    }
    std::uint64_t at = 0;
    Rendered out;
    render(engine, at, kFrames, phrase(), out, block);
    EXPECT_EQ(out.left.size(), kFrames);
    return orrin::testing::digest(out.right, orrin::testing::digest(out.left));
}

struct Pinned {
    std::string_view identifier;
    std::uint64_t digest;
};

// clang-format off
constexpr Pinned kPinned[] = {
    {"init", 12650993867990812489ull},
    {"fm-bell", 10688010749325175657ull},
    {"wavetable-pad", 18131240562804712065ull},
    {"ladder-bass", 8845150095587983065ull},
    {"filter-bank", 9051697335799143993ull},
    {"state-variable", 195806352201490278ull},
    {"additive", 63535237071660677ull},
    {"additive-contours", 8805993541564553945ull},
    {"spectral", 8541545686283213765ull},
    {"spectral-cartesian", 11409631821773129125ull},
    {"sample-loop", 10515556402421543560ull},
    {"grain-cloud", 5031968378491665084ull},
    {"unison", 1645438008885390368ull},
    {"mono-lead", 3089638423992434715ull},
    {"function-gated", 923728665076189429ull},
    {"function-one-shot", 3588402981876490077ull},
    {"colored-noise", 1730119216802905445ull},
    {"physical-noise", 6324729070539002289ull},
    {"slew", 12946452262170220085ull},
    {"sequential-switch", 3226525106268937181ull},
    {"control-sequence", 18261353703878429177ull},
    {"trigger-delay", 16815823451940429617ull},
    {"sample-hold-bank", 8811085988123741781ull},
    {"sync-oscillator", 7771291464002620913ull},
    {"multi-wave", 2380101039602448277ull},
    {"wavefolder", 7074886888404112473ull},
    {"parameter-modulation", 4073168784454392069ull},
    {"musical-sequence", 14321668481256401569ull},
};
// clang-format on

TEST(FactoryRenderDigest, EveryFactoryPatchRendersAsPinned) {
    const auto patches = presets::factory_patches();
    ASSERT_EQ(std::size(kPinned), patches.size()) << "pin the new factory patch's render";
    for (std::size_t i = 0; i < patches.size(); ++i) {
        SCOPED_TRACE(std::string(patches[i].identifier));
        EXPECT_EQ(patches[i].identifier, kPinned[i].identifier);
        const std::uint64_t got = render_digest(patches[i].build());
        EXPECT_EQ(got, kPinned[i].digest) << "{\"" << patches[i].identifier << "\", " << got << "ull},";
    }
}

// The patches whose nodes run the vector transcendental kernels (additive
// sines, the LFO's sines over a run) or the scalar ones (spectral sines, the
// ladder's solve, the FM operator's and the oscillator's sines), and the
// wavetable bank's vector reads.
constexpr std::string_view kKernelPatches[] = {"additive",   "spectral",      "ladder-bass",          "fm-bell",
                                               "wavefolder", "wavetable-pad", "parameter-modulation", "filter-bank"};

std::uint64_t pinned(std::string_view identifier) {
    for (const Pinned& p : kPinned) {
        if (p.identifier == identifier) return p.digest;
    }
    return 0;
}

// Kernel tables are chosen once per process, so each processor tier renders
// in a child whose features are narrowed before anything runs.
TEST(FactoryRenderDigest, KernelPatchesKeepTheirBitsOnEveryProcessorTier) {
    orrin::testing::expect_on_every_tier([] {
        bool same = true;
        for (const std::string_view id : kKernelPatches)
            same = same && render_digest(*presets::factory_patch(id)) == pinned(id);
        return same;
    });
}

TEST(FactoryRenderDigest, KernelPatchesKeepTheirBitsAtEveryHostBlockSize) {
    for (const std::string_view id : kKernelPatches) {
        for (const std::uint64_t block : {std::uint64_t{1}, std::uint64_t{4096}}) {
            EXPECT_EQ(render_digest(*presets::factory_patch(id), block), pinned(id)) << id << " block " << block;
        }
    }
}

TEST(FactoryRenderDigestConcurrent, KernelPatchesKeepTheirBitsWithOfflineWorkers) {
    for (const std::string_view id : kKernelPatches)
        EXPECT_EQ(render_digest(*presets::factory_patch(id), kBlock, 4), pinned(id)) << id;
}

// The phrase of every factory patch, with the block's buffers and due
// commands prepared beforehand: the render itself allocates and frees nothing.
TEST(FactoryRender, NoPatchAllocatesWhilePlaying) {
    const std::vector<TimedCommand> commands = phrase();
    std::vector<std::vector<TimedCommand>> due(kFrames / kBlock);
    for (std::uint64_t b = 0; b < due.size(); ++b) {
        for (const TimedCommand& c : commands) {
            if (c.frame >= b * kBlock && c.frame < (b + 1) * kBlock)
                due[b].push_back({c.command, c.frame - b * kBlock});
        }
    }
    std::vector<float> left(kBlock), right(kBlock);
    for (const auto& factory : presets::factory_patches()) {
        SCOPED_TRACE(std::string(factory.identifier));
        auto program = compile::compile_patch(factory.build(), nullptr, nullptr);
        ASSERT_TRUE(program) << program.error().message();
        Engine engine = engine_of({InstrumentSpec{ModularInstrumentSpec{*program}, 4}});
        bool complete = true;
        orrin::testing::HeapCounts counts;
        {
            const orrin::testing::AllocationGuard guard;
            for (const auto& block : due) {
                const auto outcome = render_block(
                    engine, {.left = std::span(left), .right = std::span(right), .commands = std::span(block)});
                complete = complete && outcome && outcome->complete;
            }
            counts = guard.counts();
        }
        EXPECT_TRUE(complete);
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.frees, 0u);
    }
}

}  // namespace
}  // namespace orrin::synth
