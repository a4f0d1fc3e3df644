/*
 * Checks that staged and offline rendering give the same bits as plain rendering, and that a
 * failed staged frame can be undone. A staged block runs as begin, then render_frame closed by
 * finish or withdrawn by roll_back; render_staged_block drives this over sub-blocks of at most 256
 * frames. The voice checkpoint tests cover copying voices between banks of one program. Most
 * comparisons give two instruments of one program the same notes and then compare samples and
 * transport.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/modular/host/checkpoint/frame.hpp"
#include "orrin/synth/modular/host/checkpoint/render_history.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"
#include "orrin/synth/offline/pool.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

// cold_twin_ready is called for its effect as well as its answer: an instrument built this way
// without the call has no staged storage and renders plainly.
std::unique_ptr<ModularInstrument> staged_instrument(const compile::CompiledPatchHandle& program,
                                                     std::uint64_t voices) {
    auto in = ModularInstrument::build(program, voices, 48000.0f);
    EXPECT_TRUE(in->cold_twin_ready());
    return in;
}

void play(ModularInstrument& in, std::initializer_list<std::uint8_t> keys) {
    for (const std::uint8_t key : keys) in.note_on(key, 0.0f, 0.8f);
}

// Returns both channels in one vector, the right after the left, so one comparison covers them and
// the result has twice `frames` samples.
std::vector<float> render(ModularInstrument& in, std::size_t frames, bool staged) {
    std::vector<float> l(frames), r(frames);
    if (staged) {
        const StagedOutcome outcome = in.render_staged_block(l, r);
        EXPECT_EQ(outcome.status, StagedOutcome::kCompleted);
        EXPECT_EQ(outcome.frames, frames);
    } else {
        in.render(l, r);
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

// Compares representations, not values: +0 and -0 differ, and a NaN equals a NaN of the same bits.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    }
    return true;
}

TEST(VoiceCheckpoint, FrameCopiesOnlySoundingVoicesAndRestoresThem) {
    const auto program = compiled(small_patch());
    for (const std::uint64_t voices : {8u, 64u}) {
        auto live = ModularInstrument::build(program, voices, 48000.0f);
        // Checkpoint banks share the live voices' program and node resources.
        const auto bank = [&] {
            return ModularVoices::build(program, live->recipe(), live->voices().voice(0).resources);
        };
        ModularVoices twin = bank();
        // The two banks have separate jobs: twin goes through store and restore, while reference
        // takes a direct copy of the same moment and later tells what the restored voices should
        // play.
        ModularVoices reference = bank();
        ASSERT_TRUE(voice_checkpoint::compatible_layout(live->voices(), twin));
        play(*live, {60, 64, 67});
        render(*live, 32, false);
        voice_checkpoint::copy_render_history(reference, live->voices());
        std::array<std::uint8_t, 64> flags{};
        // Three keys sound, so three voices are copied and three flags set, whether the bank has 8
        // voices or 64. The restore below gets the same flags array, which has room for the larger
        // bank.
        EXPECT_EQ(voice_checkpoint::store_frame(twin, live->voices(), flags, true), 3u) << voices;
        EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 3);
        // The live voices move on; restoring takes them back to the stored frame.
        render(*live, 64, false);
        EXPECT_EQ(voice_checkpoint::restore_frame(live->voices(), twin, flags, true), 3u);
        std::vector<float> a(64), b(64), c(64), d(64);
        live->voices().render(a, b);
        reference.render(c, d);
        EXPECT_TRUE(same_bits(a, c) && same_bits(b, d)) << voices;
    }
}

TEST(VoiceCheckpoint, MismatchedLayoutsAreBrokenInvariants) {
    auto eight = ModularInstrument::build(compiled(small_patch()), 8, 48000.0f);
    auto four = ModularInstrument::build(compiled(small_patch()), 4, 48000.0f);
    EXPECT_FALSE(voice_checkpoint::compatible_layout(eight->voices(), four->voices()));
    std::array<std::uint8_t, 64> flags{};
    EXPECT_DEATH(voice_checkpoint::store_frame(eight->voices(), four->voices(), flags, false),
                 "cold frame voice count");
    EXPECT_DEATH(voice_checkpoint::copy_render_history(eight->voices(), four->voices()),
                 "checkpoint voice counts must match");
    // Another program's voice is refused by the runtime's copy.
    auto other = ModularInstrument::build(compiled(small_patch()), 8, 48000.0f);
    // Patch and voice count are the same, yet compiled() ran once for each instrument, so the
    // programs are separate. This mismatch is answered with false, while the two above end the
    // process.
    EXPECT_FALSE(modular_voice::copy_voice(other->voices().voice(0), eight->voices().voice(0)));
}

TEST(StagedRender, BlocksEqualPlainRenderingAndKeepTheTransport) {
    const auto program = compiled(small_patch());
    auto plain = ModularInstrument::build(program, 8, 48000.0f);
    auto staged = staged_instrument(program, 8);
    ASSERT_NE(staged->staged_render(), nullptr);
    for (auto* in : {plain.get(), staged.get()}) play(*in, {48, 55, 60, 67});
    // 600 frames run as sub-blocks of 256, 256 and 88.
    EXPECT_TRUE(same_bits(render(*staged, 600, true), render(*plain, 600, false)));
    EXPECT_EQ(staged->transport(), plain->transport());
    // The output view holds just the last sub-block, 600 - 2 * 256 = 88 frames, while the outcome
    // counts the whole call.
    EXPECT_EQ(staged->staged_storage()->staged_output().frames, 88u);
    EXPECT_EQ(staged->staged_storage()->last_outcome().frames, 600u);
    // Without staged storage the staged entry renders plainly.
    EXPECT_TRUE(same_bits(render(*plain, 100, true), render(*staged, 100, true)));
}

TEST(StagedRender, AnIdleBlockRendersSilenceAndLeavesTheVoicesAlone) {
    auto in = staged_instrument(compiled(small_patch()), 4);
    StagedBlockRender& staged = *in->staged_render();
    TransportState t = in->transport();
    // Drives the protocol by hand, closing each attempted frame with finish, for exactly the 3
    // frames announced.
    staged.begin(t, 3);
    for (int f = 0; f < 3; ++f) {
        EXPECT_FALSE(staged.render_frame().report);
        staged.finish();
    }
    const StagedOutput out = staged.staged_output();
    EXPECT_TRUE(out.idle_at_begin);
    EXPECT_EQ(out.frames, 3u);
    EXPECT_EQ(std::count(out.left.begin(), out.left.end(), 0.0f), 3);
    EXPECT_EQ(in->active_voice_count(), 0u);
}

TEST(StagedRender, ANonFiniteFrameFailsAndRollsBackExactly) {
    const auto program = compiled(small_patch());
    auto a = staged_instrument(program, 4);
    auto b = staged_instrument(program, 4);
    // Both get the same history, so b tells where a would be had the failing block never run.
    for (auto* in : {a.get(), b.get()}) {
        play(*in, {60, 67});
        render(*in, 100, true);
    }
    // An infinite level makes voice 0's frame non-finite.
    ModularVoice& voice = a->voices().voice(0);
    const float level = voice.level;
    voice.level = std::numeric_limits<float>::infinity();
    std::vector<float> l(10), r(10);
    const StagedOutcome outcome = a->render_staged_block(l, r);
    EXPECT_EQ(outcome.status, StagedOutcome::kFailed);
    EXPECT_EQ(outcome.frames, 0u);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, StagedReport::kNonFinite);
    EXPECT_FALSE(a->staged_storage()->attempted());
    // The infinity was in place before the block began, so rolling back to the block's start
    // cannot remove it; the test puts the old level back itself.
    a->voices().voice(0).level = level;
    // Rolled back: both instruments go on identically.
    EXPECT_EQ(a->transport(), b->transport());
    EXPECT_TRUE(same_bits(render(*a, 300, false), render(*b, 300, false)));
}

TEST(StagedRender, ProtocolBreachesStopTheProcess) {
    auto in = staged_instrument(compiled(small_patch()), 2);
    StagedBlockRender& staged = *in->staged_render();
    const TransportState t = in->transport();
    EXPECT_DEATH(staged.begin(t, 257), "frames <= STAGED_BLOCK_FRAMES");
    staged.begin(t, 256);
    // The block is open but no frame has been attempted, so there is nothing to finish. The death
    // happens in a child process, which is why the parent can simply begin again below.
    EXPECT_DEATH(staged.finish(), "state.attempted");
    staged.begin(t, 1);
    (void)staged.render_frame();
    staged.finish();
    // The one announced frame is finished, so no attempt is open and count has reached frames:
    // another finish and another render_frame each break a rule.
    EXPECT_DEATH(staged.finish(), "state.attempted");
    EXPECT_DEATH((void)staged.render_frame(), "state.count < state.frames");
}

TEST(StagedRender, ColdTwinsReserveTheStagedShareFromTheBudget) {
    const auto program = compiled(small_patch());
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    auto in = std::move(*ModularInstrument::build(program, 4, budget, false, 48000.0f));
    // A budgeted build holds no staged storage until preflight_cold_twin asks for it, so the
    // growth in retained bytes below is the staged share alone.
    EXPECT_EQ(in->staged_render(), nullptr);
    const dsp::StorageSize before = budget.retained();
    ASSERT_TRUE(in->preflight_cold_twin());
    ASSERT_NE(in->staged_render(), nullptr);
    EXPECT_EQ(budget.retained().bytes - before.bytes, in->recipe().staged_share.bytes);
    // The share is already held, so this call must not take it again. The instrument is the
    // budget's only user, so both totals have to agree.
    EXPECT_TRUE(in->cold_twin_ready());
    EXPECT_EQ(budget.retained(), in->reserved()) << "nothing reserved twice";

    // A budget too small for the share: a value from slot 2, a stop from slot 1.
    dsp::SynthesisBudget tight(dsp::ResourceLimits{in->recipe().total.bytes, 1u << 20});
    auto small = std::move(*ModularInstrument::build(program, 4, tight, false, 48000.0f));
    EXPECT_FALSE(small->preflight_cold_twin());
    EXPECT_EQ(small->staged_render(), nullptr);
    EXPECT_DEATH(small->cold_twin_ready(), "modular staged storage must be admitted");
}

TEST(StagedRender, FramesRollBackAndBlocksAllocateNothing) {
    auto in = staged_instrument(compiled(small_patch()), 8);
    play(*in, {60, 62, 64});
    std::vector<float> l(600), r(600);
    StagedBlockRender& staged = *in->staged_render();
    testing::AllocationGuard guard;
    (void)in->render_staged_block(l, r);
    // roll_back withdraws the attempt but leaves the block open, so the frame is rendered a second
    // time before finish, which needs an attempt to close.
    staged.begin(in->transport(), 2);
    (void)staged.render_frame();
    staged.roll_back();
    (void)staged.render_frame();
    staged.finish();
}

TEST(OfflineRenderConcurrent, WorkersRenderTheSameBitsAsTheSerialRender) {
    const auto program = compiled(small_patch());
    for (const std::size_t workers : {1u, 3u}) {
        auto pool = build_render_pool(workers);
        ASSERT_TRUE(pool);
        auto serial = ModularInstrument::build(program, 8, 48000.0f);
        auto offline = ModularInstrument::build(program, 8, 48000.0f);
        // The buffer size follows the 8 voices, not the number of workers or the 5 sounding notes.
        ASSERT_EQ(offline->attach_offline_workers(*pool), 8 * kOfflineVoiceBufferBytes);
        EXPECT_EQ(offline->offline_work_buffer().workers, workers);
        for (auto* in : {serial.get(), offline.get()}) play(*in, {40, 47, 52, 59, 64});
        std::vector<float> a(1000), b(1000), c(1000), d(1000);
        serial->render(a, b);
        offline->render_offline(c, d);
        // Float addition depends on its order, so workers finishing in a different order must not
        // change how the voices are summed.
        EXPECT_TRUE(same_bits(a, c) && same_bits(b, d)) << workers;
        EXPECT_EQ(serial->transport(), offline->transport());
    }
}

}  // namespace
}  // namespace orrin::synth
