/*
 * Exercises replay from its parts up to a whole session. A worker renders the project ahead in
 * blocks, a renderer taken from ReplaySourceOwner reads that sound, a scope captures it, and
 * start_replay_session puts the chain behind an audio device. Where sound is compared, the test
 * plays the device itself: it waits until the worker's counter covers the next read, reads or runs
 * the callback, and then looks at status or poll. The expected samples come from reference_render,
 * which needs neither owner nor device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/cli/output_scope.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/service/playback/replay/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/mock_realtime_kit.hpp"
#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

using namespace std::chrono_literals;
using performance_test::chord_project;

// Polls until the condition holds; false after a limit that only ends a failing test.
template <class F>
bool eventually(F&& condition) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tried before the deadline is looked at, so one that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Writes a ramp and counts itself gone, so a test sees the renderer released.
class RampRenderer final : public OutputRenderer {
public:
    explicit RampRenderer(bool* released) : released_(released) {}
    ~RampRenderer() override { *released_ = true; }
    void render(std::span<float> left, std::span<float> right) noexcept override {
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The ramp runs on from block to block, 0.001 a frame, and the right channel is
            // negated, so a lost frame, a repeated one or swapped channels would give other
            // values.
            left[i] = static_cast<float>(next_) * 1e-3f;
            right[i] = -left[i];
            ++next_;
        }
    }

private:
    bool* released_;
    std::uint64_t next_ = 0;
};

TEST(OutputScope, AttachesWithinItsRatesAndReleasesTheRendererOnRefusal) {
    struct Case {
        std::uint32_t rate;
        bool attached;
    };
    // Both ends of the range are tried as accepted rates; 7999 lies one below the lower end and
    // 400000 above the upper.
    for (const Case c : {Case{8000, true}, Case{384000, true}, Case{7999, false}, Case{400000, false}}) {
        bool released = false;
        auto scoped = attach_output_scope(std::make_unique<RampRenderer>(&released), c.rate);
        ASSERT_EQ(scoped.has_value(), c.attached) << c.rate;
        if (!c.attached) {
            EXPECT_EQ(pcm::message(scoped.error()), "output scope requires an 8..=384 kHz sample rate") << c.rate;
            // The renderer was moved into the call, so a refusal has to destroy it; the flag is
            // set by its destructor.
            EXPECT_TRUE(released) << c.rate;
            continue;
        }
        EXPECT_FALSE(released);
        // Two device blocks of 200 frames: the capture holds the first 256 frames as played.
        std::vector<float> left(200), right(200);
        render_output_block(*scoped->stage, left, right);
        render_output_block(*scoped->stage, left, right);
        EXPECT_EQ(left.back(), 399 * 1e-3f);
        const auto read = scoped->capture.read_latest();
        ASSERT_TRUE(read.block) << c.rate;
        EXPECT_EQ(read.block->sample_rate, c.rate);
        // Frame 255 is the 56th frame of the second block, so the capture has to join both blocks
        // to hold it.
        EXPECT_EQ(read.block->left[255], 255 * 1e-3f);
        EXPECT_EQ(read.block->right[255], -255 * 1e-3f);
    }
}

TEST(ReplayBlockDuration, RoundsHalfAwayFromZero) {
    // A block is 512 frames: 512 / 48000 s is 10666.67 microseconds and becomes 10667, and 512 /
    // 44100 s is 11609.98 and becomes 11610. The 1 Hz case gives 512 whole seconds.
    EXPECT_EQ(block_duration_us(48000), 10667u);
    EXPECT_EQ(block_duration_us(8000), 64000u);
    EXPECT_EQ(block_duration_us(44100), 11610u);
    EXPECT_EQ(block_duration_us(1), 512000000u);
}

TEST(TelemetryChannelConcurrent, NothingInTimeOrAClosedSenderGivesNone) {
    auto [sender, receiver] = telemetry_channel();
    const auto start = std::chrono::steady_clock::now();
    // With the sender still alive, an empty channel makes the receiver wait out the full 30 ms
    // before it gives up.
    EXPECT_FALSE(receiver.receive_for(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    { auto gone = std::move(sender); }
    EXPECT_FALSE(receiver.receive_for(60s));  // at once: the sender is gone
}

// The project rendered the way the replay's render-ahead worker renders it.
std::pair<std::vector<float>, std::vector<float>> reference_render(const synth::PerformanceProject& project,
                                                                   std::uint64_t frames) {
    // The block size, command slots and services are those named for replay, so the samples can be
    // compared exactly and not within a tolerance.
    auto playback =
        synth::ProjectPlayback::create(project, 48000, kReplayBlockFrames, kReplayCommandSlots, replay_services());
    EXPECT_TRUE(playback);
    std::vector<float> left(frames), right(frames);
    for (std::uint64_t at = 0; at < frames; at += kReplayBlockFrames) {
        // The last block is cut to what is left: 4800 frames are nine blocks of 512 and one of
        // 192.
        const std::uint64_t n = std::min(kReplayBlockFrames, frames - at);
        playback->fill(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return {left, right};
}

TEST(ReplaySourceOwnerConcurrent, PlaysTheTakeToItsKnownEndAndShowsItsStatus) {
    constexpr std::uint64_t kFrames = 4800;
    const auto project = chord_project(kFrames);
    ReplayOpenRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(project);
    auto owner = ReplaySourceOwner::open(request, 48000, std::nullopt, 0, replay_services());
    ASSERT_TRUE(owner) << owner.error();
    // The renderer goes to whoever plays the device, while the owner keeps answering for status
    // and end.
    auto renderer = (*owner)->take_renderer();

    const PlaybackSnapshot status = (*owner)->status();
    EXPECT_EQ(status.status_text, kReplayingText);
    EXPECT_TRUE(status.audio_running && status.performance_replay);
    // The request carries no tag, so there is no saved binding and saved_controls gives an error;
    // the session test below sets a tag and finds both.
    EXPECT_FALSE(status.saved_binding);
    EXPECT_FALSE(status.saved_controls_open);
    EXPECT_EQ(status.sample_rate, 48000u);
    EXPECT_EQ(status.engine_counts[0], 10667u);
    EXPECT_EQ(status.replay_value, kFrames);
    EXPECT_EQ((*owner)->saved_controls().error(), kNoBoundEndpointText);

    // Read as the device would; the replay ends once the whole take is read.
    const auto [ref_left, ref_right] = reference_render(project, kFrames);
    // A silent reference would equal a silent replay, so some sound is required first.
    ASSERT_TRUE(std::any_of(ref_left.begin(), ref_left.end(), [](float v) { return v != 0.0f; }));
    std::vector<float> left(kFrames + 512), right(kFrames + 512);
    std::uint64_t read = 0;
    while (read < left.size()) {
        auto finished = (*owner)->is_finished();
        ASSERT_TRUE(finished) << finished.error();
        // The replay may not count as finished while frames remain to be read, however far ahead
        // the worker has rendered.
        if (read < kFrames) {
            ASSERT_FALSE(*finished) << read;
        }
        const std::uint64_t n = std::min<std::uint64_t>(256, left.size() - read);
        // Wait for the worker rather than read an underrun.
        ASSERT_TRUE(eventually([&] {
            // The target is capped at the take's length, since a read across the end asks for more
            // than the take holds: at 4608 it is 4800, not 4864, a count the worker might not
            // reach before the time limit.
            return (*owner)->status().output_stats->counters[0] >= std::min(read + n, kFrames);
        })) << read;
        renderer->render(std::span(left).subspan(read, n), std::span(right).subspan(read, n));
        read += n;
    }
    EXPECT_TRUE(std::equal(ref_left.begin(), ref_left.end(), left.begin()));
    EXPECT_TRUE(std::equal(ref_right.begin(), ref_right.end(), right.begin()));
    EXPECT_TRUE(std::all_of(left.begin() + kFrames, left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_TRUE((*owner)->is_finished().value_or(false));
    EXPECT_EQ((*owner)->status().replay_position, kFrames);
    ReplaySourceOwner::stop(std::move(*owner));
}

// A modular track replaced twice while recording: first by another modular
// patch, then by a subtractive instrument (no patch); an effects replacement
// between them changes no track.
TEST(ReplaySourceTable, ReplacementsAddGenerationsToTheirTracks) {
    const auto compiled = [](synth::Patch patch) {
        auto program = synth::compile::compile_patch(std::move(patch), nullptr, nullptr);
        EXPECT_TRUE(program.has_value());
        return *program;
    };
    const auto scene_of = [](synth::InstrumentSpec spec, std::optional<synth::ReplacementPolicy> policy) {
        synth::SceneDescription d;
        d.tracks = {synth::SceneTrack{std::move(spec), std::nullopt, 1.0f}};
        synth::SceneEngineConfig config;
        config.replacement = policy;
        auto scene = synth::SavedScene::capture(48000, std::move(d), std::move(config));
        EXPECT_TRUE(scene.has_value());
        return std::move(*scene);
    };
    const auto first = compiled(synth::presets::warm_poly());
    const auto second = compiled(synth::presets::phase_bell());
    synth::ReplacementBinding binding{true, 1, 3, {}};
    // Moves the source into shared ownership and files it with its frame; the calls below run in
    // rising frame order, 100, 200, 300.
    const auto add = [&](Result<synth::ReplacementSource, synth::SceneError> source, std::uint64_t frame) {
        ASSERT_TRUE(source.has_value());
        binding.entries.push_back({std::make_shared<const synth::ReplacementSource>(std::move(*source)), frame, 0});
    };
    add(synth::ReplacementSource::scene(scene_of({synth::ModularInstrumentSpec{second}, 4}, std::nullopt), {0}), 100);
    add(synth::ReplacementSource::effects(synth::EffectsSetup{}, 48000), 200);
    add(synth::ReplacementSource::scene(scene_of({synth::SubtractiveConfig{}, 4}, std::nullopt), {0}), 300);
    // The take has no commands, because the table is about tracks and their replacements; its end
    // frame lies after the last replacement at 300.
    synth::TakeMetadata m;
    m.end_frame = 4800;
    m.gap_flags = synth::kReplacementGapFlag;
    m.closed = true;
    auto take = synth::Take::validate(m, {});
    ASSERT_TRUE(take.has_value());
    auto project = synth::PerformanceProject::create(
        scene_of({synth::ModularInstrumentSpec{first}, 4}, synth::ReplacementPolicy{0.0f, 2}), *take,
        std::move(binding));
    ASSERT_TRUE(project.has_value()) << error_message(project.error());

    const ReplaySource table = replay_source_of(*project, 7, 4800);
    EXPECT_EQ(table.stream, 7u);
    // Index 0 is the scene's own patch and index 1 the replacement at frame 100. The effects entry
    // at 200 takes no index, so the subtractive one is generation 2, which yields nothing because
    // it has no patch.
    ASSERT_TRUE(table.patch(0, 0));
    EXPECT_TRUE(table.patch(0, 0)->same_block(first));
    ASSERT_TRUE(table.patch(0, 1));
    EXPECT_TRUE(table.patch(0, 1)->same_block(second));
    EXPECT_FALSE(table.patch(0, 2)) << "the subtractive replacement plays no patch";
    EXPECT_FALSE(table.patch(0, 3)) << "only two replacements of track 0";
}

TEST(ReplaySourceOwnerConcurrent, AnObservedReplayStartsOnWhatFeedsTheFirstTracksOutput) {
    ReplayOpenRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(4800));
    // std::get throws if track 0 is not modular. The references reach into the project, which
    // request.project keeps alive through the test.
    const auto& program =
        std::get<synth::ModularInstrumentSpec>(request.project->scene().description.tracks[0].instrument.settings)
            .program;
    const synth::Patch& patch = program->document;
    // Worked out here without an owner, then compared with what the owner picks when observe is
    // set.
    const auto selection = initial_replay_selection(*request.project);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->kind, 0);
    EXPECT_EQ(selection->track, 0);
    std::size_t rows = 0;
    for (const synth::ProbeRow& row : selection->probe.rows) {
        if (row.kind == synth::ProbeRow::Kind::Empty) continue;
        ++rows;
        EXPECT_EQ(row.kind, synth::ProbeRow::Kind::NodeOutput);
        // A row counts if some cable runs from its node and port straight to the patch's output
        // node; a node further up the chain would fail.
        const bool feeds_output = std::ranges::any_of(patch.cables, [&](const synth::Cable& cable) {
            return cable.to.node == patch.output && cable.from.node == row.node && cable.from.port == row.port;
        });
        EXPECT_TRUE(feeds_output) << row.node.value << ":" << int(row.port);
    }
    // At least one row must be filled, or the loop above would have checked nothing.
    EXPECT_GE(rows, 1U);
    EXPECT_LE(rows, synth::kProbeRows);

    request.observe = true;
    auto owner = ReplaySourceOwner::open(request, 48000, std::nullopt, 0, replay_services());
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ((*owner)->observation().selection, selection);
    EXPECT_EQ((*owner)->observation().state, ObservationState(ObservationState::Kind::AwaitingBlock));
    ReplaySourceOwner::stop(std::move(*owner));
}

TEST(ReplaySourceOwnerConcurrent, ObservationCarriesTheReplaysFiguresUnderThe30MsRule) {
    ReplayOpenRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(4800));
    request.observation_id = 9;
    auto owner = ReplaySourceOwner::open(request, 48000, std::nullopt, 0, replay_services());
    ASSERT_TRUE(owner) << owner.error();
    EXPECT_EQ((*owner)->observation().observation_id, 9u);
    // Times are in nanoseconds: 10 ms is refused and 31 ms accepted, on either side of the 30 ms
    // spacing.
    EXPECT_FALSE((*owner)->publish_observation(std::nullopt, 10'000'000));
    ASSERT_TRUE((*owner)->publish_observation(std::nullopt, 31'000'000));
    const SessionObservation& shown = (*owner)->observation();
    ASSERT_TRUE(shown.replay_info);
    EXPECT_EQ(shown.replay_info->sample_rate, 48000u);
    EXPECT_EQ(shown.replay_info->project_value, 4800u);
    EXPECT_EQ(shown.replay_info->position, 0u);
    ASSERT_TRUE(shown.clock);
    EXPECT_EQ(shown.clock->sample_rate, 48000u);
    ASSERT_TRUE(shown.replay_source);
    EXPECT_EQ(shown.replay_source->project_value, 4800u);
    // The scene's patch of the one track; no replacement, no second track.
    const auto& track = request.project->scene().description.tracks[0].instrument.settings;
    const auto patch = shown.replay_source->patch(0, 0);
    ASSERT_TRUE(patch);
    EXPECT_TRUE(patch->same_block(std::get<synth::ModularInstrumentSpec>(track).program));
    EXPECT_FALSE(shown.replay_source->patch(0, 1));
    EXPECT_FALSE(shown.replay_source->patch(1, 0));

    // The GUI's selection is what the next passes keep asking for.
    EXPECT_FALSE(shown.source_selection());
    ObservationSelection chosen;
    chosen.kind = 0;
    // Just 1 ms has passed since the last accepted pass, yet this one goes through: it carries a
    // selection, which the earlier ones did not.
    ASSERT_TRUE((*owner)->publish_observation(ReplaySelection{9, chosen}, 32'000'000));
    EXPECT_EQ((*owner)->observation().source_selection(), (ReplaySelection{9, chosen}));
    chosen.kind = ObservationSelection::kNothing;
    // A copy is changed, not the owner's observation. With kNothing as its kind the selection
    // gives no request, though the rest of the observation is the same.
    SessionObservation nothing = (*owner)->observation();
    nothing.selection = chosen;
    EXPECT_FALSE(nothing.source_selection());
}

// The replay's stage as the device callback runs it: the render-ahead reader
// with the scope attached, while the worker renders beside it.
TEST(ReplaySourceOwnerConcurrent, ThousandStageBlocksAllocateNothing) {
    ReplayOpenRequest request;
    // Twelve seconds are 576000 frames and the loop reads 1000 * 512 = 512000, so the take does
    // not end inside the measured part.
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(48000 * 12));
    auto owner = ReplaySourceOwner::open(request, 48000, std::nullopt, 0, replay_services());
    ASSERT_TRUE(owner) << owner.error();
    auto scoped = attach_output_scope((*owner)->take_renderer(), 48000);
    ASSERT_TRUE(scoped);
    std::vector<float> left(512), right(512);
    {
        // The buffers, owner and stage are made before the guard starts, so their allocations are
        // not counted.
        orrin::testing::AllocationGuard guard;
        // The loop does not wait for the worker: an underrun would not matter, since the counts
        // are what is tested, not the sound.
        for (int i = 0; i < 1000; ++i) {
            scoped->stage->render_chunk(left, right, std::nullopt);
            // The capture is read after one block in three, so the scope is also measured while
            // blocks go unread.
            if (i % 3 == 0) (void)scoped->capture.read_latest();
        }
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
}

TEST(ReplaySourceOwnerConcurrent, RefusesAnotherStreamsProjectAndAnotherRate) {
    const auto bytes = chord_project(4800).encode().value();
    // Decoding with stream 7 binds the project to it, so opening for 8 fails and opening for 7
    // succeeds. Without a stream given, the sample rate is what refuses the last attempt.
    auto file = decode_performance_file(bytes, EngineStream{7, std::nullopt});
    ASSERT_TRUE(file) << file.error();
    ReplayOpenRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(file->playback());
    const auto refused = ReplaySourceOwner::open(request, 48000, 8, 0, replay_services());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), file->playback().bound_to_stream(8).error().message());
    EXPECT_TRUE(ReplaySourceOwner::open(request, 48000, 7, 0, replay_services()));

    const auto rate = ReplaySourceOwner::open(request, 44100, std::nullopt, 0, replay_services());
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error(), "replay engine sample rate does not match the take");
}

// A device of the audio output layer whose callbacks the test runs.
using testing::FakeHost;
using testing::NoRealtime;

// A synthetic monotonic clock that the test moves one device block per callback.
std::atomic<std::int64_t> g_clock_ns{0};
// The clock option takes the address of a plain function, so the time lives in a global. It is not
// reset between tests and only moves forward.
pcm::HostInstant replay_now() noexcept { return *pcm::add_nanos(pcm::HostInstant{100, 0}, g_clock_ns.load()); }

// Whether a thread of this process carries the OS name `name`.
bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return true;
    }
    return false;
}

// The host is shared with the caller, who keeps it to run callbacks and to count open streams
// after the session has gone.
ReplaySessionOptions fake_output(const std::shared_ptr<FakeHost>& host) {
    ReplaySessionOptions options;
    options.output.host = host;
    options.output.realtime = std::make_shared<NoRealtime>();
    options.output.clock = &replay_now;
    return options;
}

TEST(ReplaySessionConcurrent, PlaysTheProjectOnTheDeviceUntilItEnds) {
    constexpr std::uint64_t kFrames = 4800;
    const auto project = chord_project(kFrames);
    auto host = std::make_shared<FakeHost>(48000);
    PerformanceRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(project);
    request.options.tag = 1;  // bound to its saved controls
    auto session = start_replay_session(request, nullptr, synth::kNoStream, fake_output(host));
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->output().configuration().buffer_frames, 512u);
    EXPECT_EQ(session->output().configuration().sample_rate, 48000u);
    // Linux keeps at most 15 characters of a thread name, and this one uses all fifteen.
    EXPECT_TRUE(thread_named("raver-uzad outp"));

    PlaybackSnapshot shown = session->snapshot();
    EXPECT_EQ(shown.status_text, kReplayingText);
    EXPECT_EQ(shown.engine_counts[0], 10667u);
    EXPECT_TRUE(shown.saved_binding);
    EXPECT_TRUE(shown.saved_controls_open);
    EXPECT_TRUE(session->owner().saved_controls());

    // Device callbacks of 512 stereo frames, each one block later on the clock.
    const auto [ref_left, ref_right] = reference_render(project, kFrames);
    std::vector<float> played;
    std::vector<float> buffer(1024);
    // Twelve callbacks run, starting at 0 and ending with 5632. The tenth starts at 4608 and
    // reaches 5120, past the 4800 frames, so poll has to report the end from there on.
    for (std::uint64_t at = 0; at < kFrames + 1024; at += 512) {
        ASSERT_TRUE(eventually([&] {
            return session->snapshot().output_stats->counters[0] >= std::min(at + 512, kFrames);
        })) << at;
        const pcm::HostInstant now = replay_now();
        ASSERT_TRUE(host->log->run(buffer.data(), buffer.size(), {now, now}));
        // Moves the clock by 10666666 ns, the length of 512 frames at 48 kHz cut to whole
        // nanoseconds.
        g_clock_ns += 512 * 1'000'000'000LL / 48000;
        played.insert(played.end(), buffer.begin(), buffer.end());
        auto finished = session->poll();
        ASSERT_TRUE(finished) << finished.error();
        EXPECT_EQ(*finished, at + 512 >= kFrames) << at;
    }
    for (std::uint64_t i = 0; i < kFrames; ++i) {
        // The device gets samples held to -1..1, so the unlimited reference is clamped before the
        // exact comparison.
        ASSERT_EQ(played[2 * i], std::clamp(ref_left[i], -1.0f, 1.0f)) << i;
        ASSERT_EQ(played[2 * i + 1], std::clamp(ref_right[i], -1.0f, 1.0f)) << i;
    }
    shown = session->snapshot();
    EXPECT_EQ(shown.replay_position, kFrames);
    ASSERT_TRUE(shown.capture.block);
    EXPECT_EQ(shown.capture.block->sample_rate, 48000u);

    // A device lost after the start is the next poll's text.
    {
        std::lock_guard lock(host->log->mutex);
        host->log->error(cpal::HostError(cpal::HostError::Kind::DeviceNotAvailable, "gone"));
    }
    EXPECT_EQ(session->poll().error(), "audio output device is no longer available");
    std::move(*session).shutdown();
    EXPECT_EQ(host->log->open_streams, 0);
}

// A direct hardware device asks RealtimeKit for the callback thread; the
// service, mocked on a private bus, refuses. The refusal is printed once and
// the replay plays on.
TEST(ReplaySessionConcurrent, ARealtimeKitRefusalIsPrintedAndTheReplayPlaysOn) {
    // Where the private bus cannot be set up, the test is skipped with the reason as its text.
    if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
    orrin::testing::MockRealtimeKit realtime_kit;
    ASSERT_EQ(realtime_kit.start_bus(), "");
    ASSERT_EQ(realtime_kit.start_service(), "");
    // The mock publishes the limits a RealtimeKit client looks up, so that the request can get as
    // far as the method that refuses it.
    ASSERT_EQ(realtime_kit.add_property("MaxRealtimePriority", DBUS_TYPE_INT32, "i", dbus_int32_t{20}), "");
    ASSERT_EQ(realtime_kit.add_property("RTTimeUSecMax", DBUS_TYPE_INT64, "x", dbus_int64_t{200000}), "");
    ASSERT_EQ(realtime_kit.add_method("raise dbus.exceptions.DBusException('no realtime for you', "
                                      "name='org.freedesktop.DBus.Error.AccessDenied')"),
              "");

    auto host = std::make_shared<FakeHost>(48000);
    host->direct_hardware = 1;
    ReplaySessionOptions options = fake_output(host);
    // fake_output put in NoRealtime; this swaps in a facility that talks to the mock's address. It
    // has to be set before the session starts.
    options.output.realtime = std::make_shared<cpal::RtkitFacility>(realtime_kit.address());
    PerformanceRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(48000));
    ::testing::internal::CaptureStderr();
    // Capturing of stderr began just before the start, so a message printed while the session
    // opens would be included.
    auto session = start_replay_session(request, nullptr, synth::kNoStream, options);
    ASSERT_TRUE(session) << session.error();
    std::vector<float> buffer(1024);
    float loudest = 0.0f;
    // Counts on across both play calls and ends at 28 * 512 = 14336 frames, well inside the take's
    // 48000, so the waits do not ask for frames beyond its end.
    std::uint64_t played = 0;
    const auto play = [&](int blocks) {
        for (int block = 0; block < blocks; ++block) {
            played += 512;
            ASSERT_TRUE(eventually([&] { return session->snapshot().output_stats->counters[0] >= played; }));
            const pcm::HostInstant now = replay_now();
            ASSERT_TRUE(host->log->run(buffer.data(), buffer.size(), {now, now}));
            g_clock_ns += 512 * 1'000'000'000LL / 48000;
            for (float v : buffer) loudest = std::max(loudest, std::abs(v));
            ASSERT_TRUE(session->poll()) << played;
        }
    };
    // Two 100 ms windows of plausible callbacks give the watch's verdict, then the promotion is asked for.
    play(24);
    // The 24 blocks of 10.67 ms make 256 ms, enough for both windows. The warning is waited for,
    // since it need not be there when the last callback returns.
    ASSERT_TRUE(eventually([&] { return session->output().status().warning().has_value(); }));
    // Cleared so that the next four blocks alone decide; sound from before the refusal would not
    // show that the replay goes on.
    loudest = 0.0f;
    play(4);
    EXPECT_GT(loudest, 0.0f) << "the replay played";
    std::move(*session).shutdown();
    realtime_kit.end();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("raver-uzad: realtime audio scheduling unavailable: ", 0), 0U) << printed;
    EXPECT_NE(printed.find("no realtime for you"), std::string::npos) << printed;
}

TEST(ReplaySessionConcurrent, AReplayThatCannotOpenEndsTheStartWithItsText) {
    // The device runs at 44100 Hz only, so the replay of a 48000 Hz take is
    // refused while the stage is built; no stream opens.
    auto host = std::make_shared<FakeHost>(44100);
    PerformanceRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(4800));
    auto session = start_replay_session(request, nullptr, synth::kNoStream, fake_output(host));
    // The refusal comes out of start_replay_session itself, so there is no session to poll or shut
    // down.
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), "replay engine sample rate does not match the take");
    EXPECT_EQ(host->log->open_streams, 0);
}

TEST(ReplaySessionConcurrent, OnAlsasNullPcmTheWatchEndsTheReplay) {
    // Without a playback clock on the null PCM, the watch's verdict stops it.
    const testing::NullDefaultPcm null_pcm("orrin-replay-alsa");

    PerformanceRequest request;
    request.project = std::make_shared<const synth::PerformanceProject>(chord_project(48000 * 20));
    ReplaySessionOptions options;
    options.output.realtime = std::make_shared<NoRealtime>();
    auto session = start_replay_session(request, nullptr, synth::kNoStream, std::move(options));
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->output().configuration().sample_rate, 48000u);
    std::string failure;
    EXPECT_TRUE(eventually([&] {
        // A failed poll is what is waited for; its text is kept because the lambda returns just a
        // bool.
        auto polled = session->poll();
        if (polled) return false;
        failure = polled.error();
        return true;
    }));
    EXPECT_EQ(failure, "audio output device is consuming samples without a playback clock");
    std::move(*session).shutdown();
}

}  // namespace
}  // namespace orrin::service
