/*
 * Runs blocks through render_session_block with scripted host input and checks where the block is
 * cut into segments, which commands reach the engine and what the session keeps afterwards. A
 * Recorder attached as the session's observer collects segments and commands, while the input fake
 * supplies notes and parameter points at frame offsets. Refused blocks must leave recorder, notes
 * and sample buffers as they were. The last test compares the output with a bare engine, sample by
 * sample.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "host_input_fake.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "session_fixture.hpp"

namespace orrin::synth_host {
namespace {

using Segments = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The first bound slot whose law ramps.
std::uint32_t ramping_slot(const Session& session) {
    for (std::uint32_t slot = 0; slot < kControlSlotCount; ++slot) {
        // Vacant slots give null, and a stepped law would not yield a new value on each frame,
        // which the automation test counts on.
        const LiveBinding* b = session.bank.binding(slot);
        if (b != nullptr && !b->law().is_stepped()) return slot;
    }
    ADD_FAILURE() << "no ramping bound slot in factory sound 0";
    return 0;
}

TEST(BlockRender, SegmentsEndAtEventsAndFlushRendersNothing) {
    auto session = session_of();
    Recorder recorder;
    session->observer = &recorder;
    std::vector<float> left(64, 1.0f), right(64, 1.0f);

    ScriptedHostInput flush;
    flush.events = {note_on(1, 0, 60, 0.8f, 0)};
    // Empty output spans make a block of zero frames: its events are still applied, but there is
    // no segment to render.
    ASSERT_TRUE(render_session_block(*session, {}, {}, flush, std::nullopt));
    EXPECT_TRUE(recorder.segments.empty());
    EXPECT_EQ(recorder.commands.size(), 1u);  // the note went to the engine
    EXPECT_EQ(session->notes.occupied(), 1u);

    ScriptedHostInput events;
    // Two notes at frame 0 add no cut, because a segment of zero length is not rendered. The note
    // at frame 7 splits the block into [0, 7) and [7, 64).
    events.events = {note_on(2, 0, 62, 0.8f, 0), note_on(3, 0, 64, 0.8f, 0), note_on(4, 0, 67, 0.8f, 7)};
    ASSERT_TRUE(render_session_block(*session, left, right, events, std::nullopt));
    EXPECT_EQ(recorder.segments, (Segments{{0, 7}, {7, 64}}));
    // The note from the flush is still held, so the three new ones make four.
    EXPECT_EQ(session->notes.occupied(), 4u);
}

TEST(BlockRender, RefusedBlocksTouchNothing) {
    auto session = session_of();
    Recorder recorder;
    session->observer = &recorder;
    ScriptedHostInput input;
    input.events = {note_on(1, 0, 60)};
    // 2049 is one frame over the limit. The 2048-frame buffer is within it, so the late-event case
    // below is refused for its event and not for its length.
    std::vector<float> left(2049, 0.5f), right(2049, 0.5f), shorter(2048, 0.5f);

    const auto oversize = render_session_block(*session, left, right, input, std::nullopt);
    ASSERT_FALSE(oversize);
    EXPECT_EQ(oversize.error().message(), "block exceeds negotiated maximum");
    const auto unequal = render_session_block(*session, std::span(left).first(10), shorter, input, std::nullopt);
    ASSERT_FALSE(unequal);
    EXPECT_EQ(unequal.error().message(), "unequal stereo block lengths");
    ScriptedHostInput late;
    // Offset 2049 lies beyond the end of a 2048-frame block.
    late.events = {note_on(1, 0, 60, 0.8f, 2049)};
    const auto refused = render_session_block(*session, shorter, shorter, late, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HostRuntimeError::HostInput);

    // The first two inputs carried a valid note at frame 0. No command and no occupied note means
    // that the checks run before any input is applied.
    EXPECT_TRUE(recorder.segments.empty());
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(session->notes.occupied(), 0u);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(shorter[2047], 0.5f);
}

TEST(BlockRender, HostTempoRefusals) {
    auto session = session_of();
    std::vector<float> left(16, 0.5f), right(16, 0.5f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        HostTempo tempo;
        const char* message;
    };
    // Zero is outside the half-open tempo range, and 1e300 is finite but still too large for a
    // position, so a test for finiteness alone would not be enough.
    for (const Case& c : {Case{{nan, 0.0, true}, "tempo must be finite and in (0, 1000000] BPM"},
                          Case{{0.0, 0.0, true}, "tempo must be finite and in (0, 1000000] BPM"},
                          Case{{120.0, 1e300, true}, "quarter-note position outside the supported finite range"}}) {
        const auto refused = render_session_block(*session, left, right, ScriptedHostInput{}, c.tempo);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), c.message);
    }
    EXPECT_EQ(left[0], 0.5f);
    ASSERT_TRUE(render_session_block(*session, left, right, ScriptedHostInput{}, HostTempo{140.0, 8.0, true}));
    EXPECT_EQ(session->engine.transport().tempo, 140.0);
    EXPECT_EQ(session->engine.transport().anchor_position, 8.0);
}

TEST(BlockRender, AutomationRampsPerFrameThenHoldsAndDeduplicates) {
    auto session = session_of();
    Recorder recorder;
    session->observer = &recorder;
    const std::uint32_t slot = ramping_slot(*session);
    const double start = session->values[slot].normalized;
    // The end farther from the current value, so the ramp spans at least half the range and
    // neighbouring frames get different values.
    const double target = start < 0.5 ? 1.0 : 0.0;
    std::vector<float> left(64), right(64);

    ScriptedHostInput ramp;
    ramp.queues = {ScriptedQueue{host_parameter_id(slot), {{10, target}}}};
    ASSERT_TRUE(render_session_block(*session, left, right, ramp, std::nullopt));
    Segments expected;
    // While the value moves, each frame is a segment of its own: [0, 1) up to [9, 10). From the
    // point at frame 10 it holds, so the rest is one segment.
    for (std::uint64_t f = 0; f < 10; ++f) expected.emplace_back(f, f + 1);
    expected.emplace_back(10, 64);
    EXPECT_EQ(recorder.segments, expected);
    // One command per frame of the ramp and one at the point (plain values
    // differ frame to frame), nothing after.
    EXPECT_EQ(recorder.commands.size(), 11u);
    EXPECT_EQ(session->values[slot].normalized, target);
    // The block published the automated value to the mirror.
    const auto snapshot = session->mirror->snapshot(session->state, *session->catalog, {}, {});
    ASSERT_TRUE(snapshot) << snapshot.error();
    // Compares the bits, so the mirror has to carry the exact double and not a rounded one.
    EXPECT_EQ(snapshot->state.normalized_bits[slot], std::bit_cast<std::uint64_t>(target));

    // Frame 0 sits one step of eleven from the previous value (at frame -1).
    recorder.commands.clear();
    recorder.segments.clear();
    ScriptedHostInput same;
    same.queues = {ScriptedQueue{host_parameter_id(slot), {{0, target}, {5, target}}}};
    ASSERT_TRUE(render_session_block(*session, left, right, same, std::nullopt));
    EXPECT_EQ(recorder.commands.size(), 1u);  // the block's first send; the second point is the same value
}

TEST(BlockRender, SustainQueueIsStepped) {
    auto session = session_of();
    Recorder recorder;
    recorder.session = session.get();
    session->observer = &recorder;
    std::vector<float> left(64), right(64);
    ScriptedHostInput pedal;
    pedal.queues = {ScriptedQueue{sustain_id(0), {{0, 0.2}, {32, 0.8}}}};
    ASSERT_TRUE(render_session_block(*session, left, right, pedal, std::nullopt));
    ASSERT_EQ(recorder.segments.size(), 33u);  // 32 single frames, then [32, 64)
    // The block is still cut frame by frame up to the second point, but the value stays at 0.2. A
    // linear ramp would already read 0.5 at frame 16.
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(recorder.sustain[i], 0.2) << i;
    EXPECT_EQ(recorder.segments.back(), (std::pair<std::uint64_t, std::uint64_t>{32, 64}));
    EXPECT_EQ(recorder.sustain.back(), 0.8);
}

TEST(BlockRender, NoteIsTheBareEngineDelayedByTheReportedLatency) {
    constexpr std::size_t kFrames = 1024;
    auto session = session_of();
    Recorder recorder;
    session->observer = &recorder;
    std::vector<float> left(kFrames), right(kFrames);
    ScriptedHostInput input;
    input.events = {note_on(1, 0, 60, 0.9f, 0)};
    // The note is rendered in two blocks of 512, so the delay has to carry samples across the
    // boundary: output frame 512 must equal bare frame 423.
    ASSERT_TRUE(
        render_session_block(*session, std::span(left).first(512), std::span(right).first(512), input, std::nullopt));
    ASSERT_TRUE(render_session_block(*session, std::span(left).subspan(512), std::span(right).subspan(512),
                                     ScriptedHostInput{}, std::nullopt));
    ASSERT_EQ(recorder.commands.size(), 1u);

    synth::EngineSpec spec;
    spec.tracks.push_back(synth::TrackSpec{
        synth::factory_instrument(synth::InstrumentSpec{synth::ModularInstrumentSpec{factory_sound_zero()}}),
        std::nullopt, 1.0f});
    synth::Engine bare = synth::Engine::build_unlimited(std::move(spec), 48000.0f);
    // Replays the very command the session sent, so both engines play the same note. The count of
    // one checked above shows that nothing else was sent.
    bare.apply_command(recorder.commands[0]);
    std::vector<float> bare_left(kFrames), bare_right(kFrames);
    ASSERT_TRUE(synth::render_block(bare, {.left = bare_left, .right = bare_right}));

    EXPECT_EQ(engine_latency_samples(), 89u);
    bool sounds = false;
    for (std::size_t i = 0; i < kFrames; ++i) {
        // The first 89 frames are silence, then frame i equals bare frame i - 89, compared exactly
        // and without a tolerance.
        const float want_left = i < 89 ? 0.0f : bare_left[i - 89];
        const float want_right = i < 89 ? 0.0f : bare_right[i - 89];
        ASSERT_EQ(left[i], want_left) << i;
        ASSERT_EQ(right[i], want_right) << i;
        sounds = sounds || left[i] != 0.0f;
    }
    // Two silent outputs would also match, so at least one sample has to be nonzero.
    EXPECT_TRUE(sounds);
}

}  // namespace
}  // namespace orrin::synth_host
