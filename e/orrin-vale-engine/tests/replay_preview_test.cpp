/*
 * Checks replay_preview, which renders a whole project into one interleaved stereo buffer. Its
 * samples are held against a direct GraphReplay render, its block lengths are read from an
 * instrument that logs them, and its length limit is tried at the last accepted frame and one
 * beyond. The bit-for-bit test hands one project to both renders, so a difference can come from
 * the rendering alone.
 */
#include "orrin/service/preview/replay_preview.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

// The project tests' saved scenes, takes and level instruments.
#include "../../../c/synth-core/project/tests/replay_fixture.hpp"

namespace orrin::service {
namespace {

using namespace synth::replay_test;

// Note 60 is released at frame 1200, while note 67, started at 300, has no release and is held to
// the end of the take.
synth::Take notes(std::uint64_t frames) {
    return take_of(frames, {{note_on(60), 0}, {note_on(67), 300}, {note_off(60), 1200}});
}

// A modular voice, so that a block boundary shows in the samples if the
// preview rendered anything differently.
synth::PerformanceProject modular_project(std::uint64_t frames) {
    synth::SceneDescription d;
    d.tracks = {synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*synth::compile::compile_patch(
                                                            synth::presets::warm_poly(), nullptr, nullptr)},
                                                        4},
                                  std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), synth::SceneEngineConfig{});
    return *synth::PerformanceProject::create(std::move(*scene), notes(frames), std::nullopt);
}

// Prepared for offline execution, the preview renders its voices on worker threads.
TEST(ReplayPreviewConcurrent, MatchesTheReplaysOwnRenderBitForBit) {
    const synth::PerformanceProject project = modular_project(1550);
    auto preview = replay_preview(project);
    ASSERT_TRUE(preview) << preview.error().message();
    EXPECT_EQ(preview->sample_rate, 48000u);
    ASSERT_EQ(preview->samples.size(), 2u * 1550);

    auto replay = synth::GraphReplay::begin(project, 16);
    ASSERT_TRUE(replay);
    std::vector<float> left(1550), right(1550);
    // The direct render goes in 512, 512, 512 and 14 frames, a different split from the preview's,
    // so equal samples also mean that the block length leaves no trace in the sound.
    for (std::size_t at = 0; at < 1550; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, 1550 - at);
        ASSERT_TRUE(replay->render_block(std::span(left).subspan(at, n), std::span(right).subspan(at, n)));
    }
    bool sounds = false;
    for (std::size_t f = 0; f < 1550; ++f) {
        // Frame f lies at 2f and 2f + 1 in the preview, so frame 3 is compared at samples 6 and 7.
        ASSERT_EQ(preview->samples[2 * f], left[f]) << f;
        ASSERT_EQ(preview->samples[2 * f + 1], right[f]) << f;
        // Equal silence would pass the comparison too, so one non-zero left sample is asked for.
        sounds = sounds || left[f] != 0.0f;
    }
    EXPECT_TRUE(sounds);
}

// Notes the length of every block it renders.
class BlockLog final : public synth::Instrument {
public:
    // The vector is shared, so the test can read the log without reaching the instrument, which
    // the engine owns.
    explicit BlockLog(std::shared_ptr<std::vector<std::size_t>> blocks) : blocks_(std::move(blocks)) {}
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const synth::InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float>) override { blocks_->push_back(left.size()); }
    bool is_idle() const override { return false; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    std::shared_ptr<std::vector<std::size_t>> blocks_;
};

TEST(ReplayPreview, RendersInBlocksOfEveryLength) {
    auto blocks = std::make_shared<std::vector<std::size_t>>();
    synth::ReplayServices services;
    services.instruments = [blocks](const synth::InstrumentSpec&) -> synth::InstrumentBuilder {
        return [blocks](const dsp::SynthesisBudget*,
                        float) -> Result<std::unique_ptr<synth::Instrument>, synth::InstrumentBuildError> {
            return std::make_unique<BlockLog>(blocks);
        };
    };
    // The take has no events, just 1550 frames, which is 13 + 511 + 1 + 1024 + 1. Of these, 511
    // splits into 256 and 255, and 1024 into four times 256.
    auto preview = replay_preview(plain_project(take_of(1550, {})), services);
    ASSERT_TRUE(preview) << preview.error().message();
    // The engine hands its instruments at most 256 frames at a time, from the
    // start of each block: blocks of 13, 511, 1, 1024 and 1 frames.
    EXPECT_EQ(*blocks, (std::vector<std::size_t>{13, 256, 255, 1, 256, 256, 256, 256, 1}));
}

TEST(ReplayPreview, FourSecondsAtMost) {
    // 4 * 48000 = 192000 frames is the last accepted length and gives 384000 samples; one frame
    // more is refused.
    auto longest = replay_preview(plain_project(notes(4 * 48000)), level_services());
    ASSERT_TRUE(longest) << longest.error().message();
    EXPECT_EQ(longest->samples.size(), 2u * 4 * 48000);
    auto over = replay_preview(plain_project(notes(4 * 48000 + 1)), level_services());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "preview replay exceeds its four-second limit");
}

}  // namespace
}  // namespace orrin::service
