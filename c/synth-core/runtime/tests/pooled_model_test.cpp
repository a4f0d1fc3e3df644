/*
 * Tests what pooled instruments share, whatever their sound: splitting a render into chunks,
 * mixing into the caller's buffers, gliding the gain, clamping construction values and refusing
 * optional features. A stub voice that adds a constant 1 and logs its chunk lengths makes the base
 * class's work visible as plain numbers. The later tests use the real subtractive model for the
 * clamps and defaults, and the last one covers the velocity and expression helpers.
 */
#include "orrin/synth/instruments/models/pooled.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/instruments/models/subtractive.hpp"

namespace orrin::synth {
namespace {

// Sounds a constant 1 into both channels until released, and logs chunk lengths.
struct ChunkVoice final : PoolVoice {
    // Not owned: the vector belongs to the test and must outlive the instrument, which is why
    // tests declare it first.
    std::vector<std::size_t>* chunks;
    bool active = false;
    explicit ChunkVoice(std::vector<std::size_t>* c) : chunks(c) {}
    bool is_active() const override { return active; }
    bool is_held() const override { return active; }
    bool is_releasing() const override { return false; }
    void start(std::uint8_t, float, float) override { active = true; }
    // There is no release tail; the voice goes silent at once, so is_releasing can stay false.
    void release() override { active = false; }
    void fade() override { active = false; }
    // Adds rather than assigns, so audio already in the buffers survives. The loop runs to the
    // left length, so the right span must be at least as long.
    void render(std::span<float> left, std::span<float> right) override {
        chunks->push_back(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] += 1.0f;
            right[i] += 1.0f;
        }
    }
};

class ChunkInstrument final : public PooledModelInstrument {
public:
    explicit ChunkInstrument(std::vector<std::size_t>* chunks)
        : PooledModelInstrument(48000.0f, voices(chunks), 1.0f) {}

private:
    // Static because it runs while the base class is being constructed, before this object's own
    // members could be used.
    static VoicePool::Voices voices(std::vector<std::size_t>* chunks) {
        VoicePool::Voices v;
        v.push_back(std::make_unique<ChunkVoice>(chunks));
        return v;
    }
    // A returned gain becomes the new target, and nullopt means the update is not for this model.
    // Only the gain of a SubtractiveConfig is used here.
    std::optional<float> apply_settings(const InstrumentUpdate& update) override {
        if (const auto* c = std::get_if<SubtractiveConfig>(&update)) return c->gain;
        return std::nullopt;
    }
    void reset_voices() override {}
    // Reset returns to this value, not to the last gain an update asked for.
    float stored_gain() const override { return 1.0f; }
};

TEST(PooledModel, RendersInChunksOfAtMost256FramesAndAddsIntoTheBuffers) {
    std::vector<std::size_t> chunks;
    ChunkInstrument inst(&chunks);
    inst.note_on(60, 0.0f, 1.0f);
    std::vector<float> left(600, 0.5f), right(600, 0.25f);
    inst.render(left, right);
    // 600 frames split as 256 + 256 + 88; the last chunk is simply what remains.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{256, 256, 88}));
    // The voice's 1 is added to what was there: 0.5 becomes 1.5 and 0.25 becomes 1.25, with the
    // gain at 1.
    EXPECT_EQ(left[599], 1.5f);
    EXPECT_EQ(right[0], 1.25f);
}

TEST(PooledModel, RendersTheShorterBufferAndLeavesTheRestUntouched) {
    std::vector<std::size_t> chunks;
    ChunkInstrument inst(&chunks);
    inst.note_on(60, 0.0f, 1.0f);
    std::vector<float> left(100, 7.0f), right(60, 0.0f);
    inst.render(left, right);
    // The length is the smaller of the two, 60, and left[60] keeps its 7 below.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{60}));
    EXPECT_EQ(left[59], 8.0f);
    EXPECT_EQ(left[60], 7.0f);
}

TEST(PooledModel, AnIdleRenderTouchesNoBufferButGlidesTheGain) {
    std::vector<std::size_t> chunks;
    ChunkInstrument inst(&chunks);
    SubtractiveConfig update;
    update.gain = 3.0f;
    inst.apply_update(update);
    inst.apply_update(FmConfig{});  // another kind: ignored
    EXPECT_EQ(inst.target_gain(), 3.0f);
    // The update moves only the target; the current gain waits for rendered frames.
    EXPECT_EQ(inst.current_gain(), 1.0f);
    std::vector<float> left(720, 0.5f), right(720, 0.5f);
    inst.render(left, right);
    // No logged chunk means the silent voice was never asked to render.
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(left, std::vector<float>(720, 0.5f));
    // 15 ms at 48 kHz is 720 samples: one time constant.
    EXPECT_NEAR(inst.current_gain(), 3.0f - 2.0f * std::exp(-1.0f), 1e-4f);
    inst.reset();
    EXPECT_EQ(inst.current_gain(), 1.0f);
    EXPECT_EQ(inst.target_gain(), 1.0f);
}

TEST(PooledModel, VoiceCountsAndRatesAreClamped) {
    const SubtractiveConfig settings = default_subtractive_config();
    EXPECT_EQ(SubtractiveInstrument(settings, 0, 48000.0f).voice_count(), 1u);
    EXPECT_EQ(SubtractiveInstrument(settings, 100, 48000.0f).voice_count(), 64u);
    // A NaN rate takes the default 48 kHz, while a finite but too low one is raised to 8 kHz.
    EXPECT_EQ(SubtractiveInstrument(settings, 8, std::nanf("")).sample_rate(), 48000.0f);
    EXPECT_EQ(SubtractiveInstrument(settings, 8, 1000.0f).sample_rate(), 8000.0f);
}

TEST(PooledModel, DefaultSlotsRefuseWhatModelsDoNotSupport) {
    SubtractiveInstrument inst(default_subtractive_config(), 4, 48000.0f);
    EXPECT_FALSE(inst.set_performance_controls({}));
    EXPECT_FALSE(inst.supports_independent_notes());
    EXPECT_FALSE(inst.handle_note_event(identified::Off{1}));
    EXPECT_TRUE(inst.retriggers_same_key());
    EXPECT_FALSE(inst.handles_sustain());
    // Never read by the default: any storage stands in for the continuation.
    alignas(16) const unsigned char storage[64]{};
    const auto& continuation = reinterpret_cast<const PreparedMappingContinuation&>(storage);
    EXPECT_EQ(inst.check_mapping_continuation(continuation), MappingContinuationStatus::UnsupportedInstrument);
    EXPECT_EQ(inst.apply_mapping_continuation(continuation), MappingContinuationStatus::UnsupportedInstrument);
    EXPECT_EQ(inst.latency(), 0.0f);
}

TEST(InstrumentContract, VelocityBytesAndExpressionSanitising) {
    const float nan = std::nanf("");
    struct Case {
        float velocity;
        std::uint8_t byte;
    };
    // The byte is velocity * 127, rounded and capped: 0.001 gives 0.127 and so 0, 0.004 gives
    // 0.508 and so 1, 0.5 gives 63.5 and so 64. Infinity gives 0 like NaN, not 127, so the test
    // for finite input must come before the cap.
    for (const Case c : {Case{0.001f, 0},
                         {0.0f, 0},
                         {-1.0f, 0},
                         {nan, 0},
                         {0.004f, 1},
                         {0.5f, 64},
                         {1.0f, 127},
                         {7.0f, 127},
                         {std::numeric_limits<float>::infinity(), 0}}) {
        EXPECT_EQ(velocity_byte(c.velocity), c.byte) << c.velocity;
    }
    // Fields are cleaned one by one: 500 is capped at 120, NaN and -2 become 0, and the valid 0.25
    // passes unchanged, so one bad field does not discard the others.
    EXPECT_EQ(sanitize_expression({500.0f, nan, -2.0f, 0.25f}), (Expression{120.0f, 0.0f, 0.0f, 0.25f}));
    EXPECT_EQ(sanitize_expression({nan, nan, nan, nan}), Expression{});
}

}  // namespace
}  // namespace orrin::synth
