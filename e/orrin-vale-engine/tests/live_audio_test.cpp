// The engine worker's real live output: cpal's output worker on a fake
// device whose callbacks the test runs, a synthetic monotonic clock, and the
// fixture MIDI port.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/service/playback/replay/source_owner.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/latency/alignment.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/project/playback/playback.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;
// The delivery delay at 48 kHz: 34 ms.
constexpr std::uint64_t kLiveDelayFrames = 1632;

std::atomic<std::uint64_t> g_frames{0};
constexpr pcm::HostInstant kBase{100, 0};
pcm::HostInstant synthetic_now() noexcept {
    return *pcm::add_nanos(kBase, static_cast<std::int64_t>(g_frames.load() * 1'000'000'000 / kRate));
}
std::uint64_t synthetic_ns() { return 100'000'000'000 + g_frames.load() * 1'000'000'000 / kRate; }

// Output `port` of one `source` node into the patch's output at `level`.
CompiledPatchHandle one_source_patch(synth::NodeKind source, std::uint8_t port, float level) {
    synth::Patch p;
    p.name = "one source";
    synth::NodeSpec out;
    out.id = synth::NodeId{0};
    out.kind = synth::NodeKind(synth::NodeKindCode::Output);
    p.nodes.push_back(out);
    synth::NodeSpec node;
    node.id = synth::NodeId{1};
    node.kind = source;
    p.nodes.push_back(node);
    p.cables.push_back(synth::Cable{synth::Endpoint{synth::NodeId{1}, port}, synth::Endpoint{synth::NodeId{0}, 0},
                                    synth::MappingValue::binary32(level), synth::MappingValue::binary32(0.0f)});
    p.output = synth::NodeId{0};
    auto compiled = synth::compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(compiled) << compiled.error().message();
    return std::move(compiled).value();
}

// A sine oscillator into the output at `level`: silent until a note sounds it.
CompiledPatchHandle sine_patch(float level = 0.5f) {
    return one_source_patch(synth::NodeKind::oscillator(synth::OscillatorWaveform::Sine), 0, level);
}

// The transport's quarter notes per second, scaled by 0.25, while a note holds a voice.
CompiledPatchHandle quarter_rate_patch() {
    return one_source_patch(synth::NodeKind(synth::NodeKindCode::MusicalClock), synth::clock_quarter_hz, 0.25f);
}

DesignPublication publication(float level = 0.5f) {
    return DesignPublication{sine_patch(level), std::make_shared<const fx::EffectDocument>(), {}, 0, 0};
}

// The left channel of `project` played offline for `frames`, clamped as the device clamps.
std::vector<float> rendered(const synth::PerformanceProject& project, std::size_t frames) {
    auto playback =
        synth::ProjectPlayback::create(project, kRate, kReplayBlockFrames, kReplayCommandSlots, replay_services());
    EXPECT_TRUE(playback) << playback.error().message();
    if (!playback) return {};
    std::vector<float> left(frames), right(frames);
    for (std::size_t at = 0; at < frames; at += kBlock) {
        playback->fill(std::span(left).subspan(at, kBlock), std::span(right).subspan(at, kBlock));
    }
    for (float& v : left) v = std::clamp(v, -1.0f, 1.0f);
    return left;
}

// The project of the recording the session's last stop produced.
std::shared_ptr<const synth::PerformanceProject> recorded_project(PlaybackSession& session) {
    auto event = session.take_event();
    EXPECT_TRUE(event.has_value());
    if (!event) return nullptr;
    const auto* project = std::get_if<std::shared_ptr<const synth::PerformanceProject>>(&*event);
    EXPECT_TRUE(project) << std::get<std::string>(*event);
    return project ? *project : nullptr;
}

// The frequency of the strongest DFT bin of `samples`.
double peak_frequency(std::span<const float> samples) {
    const std::size_t n = samples.size();
    double best = 0.0;
    std::size_t best_bin = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        std::complex<double> sum{};
        for (std::size_t i = 0; i < n; ++i) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * i) / static_cast<double>(n);
            sum += static_cast<double>(samples[i]) * std::polar(1.0, angle);
        }
        if (std::abs(sum) > best) {
            best = std::abs(sum);
            best_bin = k;
        }
    }
    return static_cast<double>(best_bin) * kRate / static_cast<double>(n);
}

struct NativeRig {
    explicit NativeRig(MidiRouting routing = {1, 0, 0}) {
        g_frames = 0;
        auto [built, receivers] = PlaybackSession::build(nullptr);
        session.emplace(std::move(built));
        *session->shared().midi_routing.lock() = routing;
        LiveOutputOptions options;
        options.worker.host = host;
        options.worker.realtime = std::make_shared<testing::NoRealtime>();
        options.worker.clock = &synthetic_now;
        WorkerServices services;
        services.open_live = native_live_opener(options);
        ReplaySessionOptions replay;
        replay.output = options.worker;
        services.start_replay = native_replay_starter(replay);
        services.now_ns = &synthetic_ns;
        services.host_clock = &synthetic_now;
        services.midi_fixture = fixture;
        worker.emplace(session->shared_handle(), std::move(receivers), std::move(services));
    }

    // One device callback of 512 frames at the current instant, then the
    // clock moves on by the block and the worker runs a pass.
    void block() {
        std::vector<float> buffer(2 * kBlock);
        const pcm::HostInstant now = synthetic_now();
        ASSERT_TRUE(host->log->run(buffer.data(), buffer.size(), {now, now}));
        for (std::size_t i = 0; i < kBlock; ++i) played.push_back(buffer[2 * i]);
        g_frames += kBlock;
        worker->step();
    }
    // A message sent and received now, as the next callback is due: one
    // whole block after the newest clock anchor. A pass polls it at once.
    void inject(std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> data(bytes);
        const std::uint64_t us = g_frames.load() * 1'000'000 / kRate;
        MidiFixture::inject(*fixture->connected(), kBase, us, us, data);
        worker->step();
    }
    // A device block of a replay of `frames`, once the render-ahead worker
    // has it ready (an underrun would play silence).
    void replay_block(std::uint64_t frames) {
        const std::uint64_t needed = std::min<std::uint64_t>(played.size() + kBlock, frames);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (worker->replaying() && state().output_stats && state().output_stats->counters[0] < needed &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            worker->step();
        }
        block();
    }
    PlaybackSnapshot state() { return session->state(); }
    std::string midi_text() { return session->shared().midi_status.copy().status_text; }

    std::shared_ptr<testing::FakeHost> host = std::make_shared<testing::FakeHost>(kRate);
    std::shared_ptr<MidiFixture> fixture = MidiFixture::create();
    std::optional<PlaybackSession> session;
    std::optional<EngineWorker> worker;
    std::vector<float> played;
};

std::size_t first_sound(const std::vector<float>& samples, std::size_t from) {
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (samples[i] != 0.0f) return i;
    }
    return samples.size();
}

TEST(LiveAudioConcurrent, MidiPlaysOnTheDeviceAndTheRecordingReplaysToTheSameSamples) {
    NativeRig rig;
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    PlaybackSnapshot shown = rig.state();
    EXPECT_EQ(shown.status_text, "Audio running");
    EXPECT_TRUE(shown.audio_running);
    EXPECT_FALSE(shown.audio_opening);
    EXPECT_EQ(shown.sample_rate, kRate);
    EXPECT_EQ(shown.active_voices, 0u);
    ASSERT_TRUE(shown.recording.has_value());
    EXPECT_EQ(rig.host->log->open_streams, 1);

    ASSERT_TRUE(rig.session->send_request(midi_request::Connect{"simulated"}));
    for (int i = 0; i < 3; ++i) rig.block();
    EXPECT_EQ(rig.midi_text(), "MIDI connected; timestamp scheduling active");

    // Note on (A4) at the instant of frame `on`, note off at `off`: the frame
    // clock must reach the delay plus one block past its newest anchor.
    const std::uint64_t on = g_frames.load();
    rig.inject({0x90, 69, 100});
    for (int i = 0; i < 12; ++i) rig.block();
    // The held note is the one voice the render reports.
    EXPECT_EQ(rig.state().active_voices, 1u);
    const std::uint64_t off = g_frames.load();
    rig.inject({0x80, 69, 0});
    for (int i = 0; i < 12; ++i) rig.block();

    // Silence until the note lands 34 ms after its instant and sounds after
    // the engine's replacement latency, then its pitch.
    const auto held = static_cast<std::uint64_t>(synth::with_fractional_room(kLiveReplacement.latency_reservation));
    const std::size_t sounding = first_sound(rig.played, 0);
    EXPECT_GE(sounding, on + kLiveDelayFrames + held);
    EXPECT_LE(sounding, on + kLiveDelayFrames + held + 2);
    EXPECT_NEAR(peak_frequency(std::span(rig.played).subspan(on + kLiveDelayFrames + held + 256, 4096)), 440.0, 12.0);

    shown = rig.state();
    EXPECT_EQ(shown.frames, rig.played.size());
    ASSERT_TRUE(shown.engine_figures.has_value());
    EXPECT_EQ(shown.engine_figures->first, rig.played.size() / kBlock);
    EXPECT_EQ(shown.engine_counts[2], 10667u);
    ASSERT_TRUE(shown.capture.block.has_value());
    EXPECT_EQ(rig.session->shared().midi_status.copy().scheduled, 2u) << rig.midi_text();

    rig.session->stop_audio(publication(), 1);
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    EXPECT_EQ(rig.state().status_text, "Audio stopped");
    EXPECT_EQ(rig.midi_text(), "MIDI disconnected; audio stopped");
    EXPECT_EQ(rig.host->log->open_streams, 0);

    const auto project = recorded_project(*rig.session);
    ASSERT_TRUE(project);
    // Both notes were recorded on the frames they played at.
    std::vector<std::uint64_t> midi_frames;
    for (const auto& recorded : project->take().commands()) {
        if (std::holds_alternative<synth::command::Midi>(recorded.command)) midi_frames.push_back(recorded.frame);
    }
    EXPECT_EQ(midi_frames, (std::vector<std::uint64_t>{on + kLiveDelayFrames, off + kLiveDelayFrames}));
    EXPECT_TRUE(rendered(*project, rig.played.size()) == rig.played);
}

// The largest magnitude of `samples`.
float loudest(std::span<const float> samples) {
    float peak = 0.0f;
    for (const float v : samples) peak = std::max(peak, std::abs(v));
    return peak;
}

// Another cable level on the device, not recording: the running voices follow
// it in place, so the held note itself turns down (a new graph would leave it
// on the old level until it ends).
TEST(LiveAudioConcurrent, ACableEditWhileANoteHoldsContinuesTheRunningVoicesInPlace) {
    NativeRig rig({0, 0, 0});
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, false));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
    for (int i = 0; i < 8; ++i) rig.block();
    const float before = loudest(std::span(rig.played).last(kBlock));
    ASSERT_GT(before, 0.1f);

    rig.session->publish_design(publication(0.25f), 2, true);
    rig.worker->step();
    EXPECT_EQ(rig.state().status_text, "Updating live routes");
    for (int i = 0; i < 40 && rig.state().status_text != "Audio running"; ++i) rig.block();
    ASSERT_EQ(rig.state().status_text, "Audio running");
    for (int i = 0; i < 4; ++i) rig.block();
    const float after = loudest(std::span(rig.played).last(kBlock));
    EXPECT_NEAR(after / before, 0.5f, 0.02f) << "the held note follows the edit";
}

// A live graph change while recording: the new graph is stored with the take,
// so the project replays to the samples played, the note after the change
// included.
TEST(LiveAudioConcurrent, ATakeRecordedAcrossALiveGraphChangeReplaysToThePlayedSamples) {
    NativeRig rig({0, 0, 0});
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
    for (int i = 0; i < 4; ++i) rig.block();

    // Another cable level needs a new graph; the held note keeps the old one.
    rig.session->publish_design(publication(0.25f), 2, true);
    rig.worker->step();
    EXPECT_EQ(rig.state().status_text, "Installing graph for new notes");
    for (int i = 0; i < 40 && rig.state().status_text != "Audio running"; ++i) rig.block();
    ASSERT_EQ(rig.state().status_text, "Audio running");
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOff{69}}));
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{76, 0.0f, 1.0f}}));
    const std::size_t second = rig.played.size();
    for (int i = 0; i < 8; ++i) rig.block();
    ASSERT_NE(first_sound(rig.played, second), rig.played.size());

    rig.session->stop_audio(publication(0.25f), 2);
    rig.worker->step();
    const auto project = recorded_project(*rig.session);
    ASSERT_TRUE(project);
    const std::vector<float> replayed = rendered(*project, rig.played.size());
    ASSERT_EQ(replayed.size(), rig.played.size());
    for (std::size_t i = 0; i < replayed.size(); ++i) ASSERT_EQ(replayed[i], rig.played[i]) << i;
}

TEST(LiveAudioConcurrent, PanicSilencesNotesHeldThroughMidiOnEveryTrack) {
    struct Case {
        MidiRouting routing;
        std::uint8_t note_on;
    };
    // One channel onto track 0, and a lower MPE zone whose member channel plays on a zone track.
    for (const Case& c : {Case{{1, 0, 0}, 0x90}, Case{{2, 15, 0}, 0x91}}) {
        SCOPED_TRACE(static_cast<int>(c.routing[0]));
        NativeRig rig(c.routing);
        ASSERT_TRUE(rig.session->start_audio(publication(), 1, false));
        rig.worker->step();
        ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
        ASSERT_TRUE(rig.session->send_request(midi_request::Connect{"simulated"}));
        rig.block();
        rig.inject({c.note_on, 69, 100});
        for (int i = 0; i < 8; ++i) rig.block();
        ASSERT_NE(first_sound(rig.played, 0), rig.played.size());

        rig.session->shared().panic_requested = true;
        rig.worker->step();
        EXPECT_EQ(rig.midi_text(), "Panic: MIDI disconnected, releasing notes");
        for (int i = 0; i < 40; ++i) rig.block();
        EXPECT_TRUE(rig.worker->live());
        const std::size_t last_block = rig.played.size() - kBlock;
        EXPECT_EQ(first_sound(rig.played, last_block), rig.played.size());
    }
}

// Master gains numbered from `first`, each another value, so that their order
// shows in a recorded take.
std::vector<EngineCommand> gains(std::size_t count, std::size_t first = 0) {
    std::vector<EngineCommand> out;
    for (std::size_t i = first; i < first + count; ++i) {
        out.emplace_back(synth::command::MasterGain{static_cast<float>(i + 1) / 8192.0f});
    }
    return out;
}

void send(NativeRig& rig, const std::vector<EngineCommand>& commands) {
    for (const auto& command : commands) ASSERT_TRUE(rig.session->send_command(command));
}

// While the device is held the render takes nothing from the output's
// schedule: passes of 64 commands fill every slot, each accepted.
std::vector<EngineCommand> fill_schedule(NativeRig& rig) {
    const std::size_t slots = synth::ScheduleChannel::slot_count(live_output_request(true).schedule_capacity);
    std::vector<EngineCommand> sent;
    while (sent.size() < slots) {
        const auto batch = gains(std::min<std::size_t>(64, slots - sent.size()), sent.size());
        send(rig, batch);
        rig.worker->step();
        EXPECT_TRUE(rig.worker->queue().empty()) << "deferred after " << sent.size();
        sent.insert(sent.end(), batch.begin(), batch.end());
    }
    return sent;
}

std::vector<EngineCommand> queued(NativeRig& rig) { return {rig.worker->queue().begin(), rig.worker->queue().end()}; }

// Stops the recording audio; its take's commands in the order the render
// applied them.
std::vector<EngineCommand> stop_and_take_commands(NativeRig& rig) {
    rig.session->stop_audio(publication(), 1);
    rig.worker->step();
    std::vector<EngineCommand> out;
    const auto project = recorded_project(*rig.session);
    if (!project) return out;
    for (const auto& recorded : project->take().commands()) out.push_back(recorded.command);
    return out;
}

// Five blocks of a note played from the start of a live output at `level`.
// Its rig restarts the synthetic clock: call it before the test's own rig.
std::vector<float> note_on_a_fresh_output(float level) {
    NativeRig rig({0, 0, 0});
    EXPECT_TRUE(rig.session->start_audio(publication(level), 1, false));
    rig.worker->step();
    EXPECT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
    for (int i = 0; i < 5; ++i) rig.block();
    return rig.played;
}

// A stop for an older start leaves the output alone: the note plays on and
// the take stays one. Then, while a new graph waits for the render, a second
// deferred design replaces the first: only the newest is installed.
TEST(LiveAudioConcurrent, StaleStopIsDroppedAndNewestDeferredDesignWins) {
    const std::vector<float> newest = note_on_a_fresh_output(0.1f);
    NativeRig rig({0, 0, 0});
    ASSERT_TRUE(rig.session->start_audio(publication(0.5f), 1, true));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
    for (int i = 0; i < 4; ++i) rig.block();
    ASSERT_NE(first_sound(rig.played, 0), rig.played.size());

    SessionShared& s = rig.session->shared();
    s.live_input.store(false);
    rig.session->store_pending_design(DesignRequest{fx::EffectDocument{}, sine_patch(), 2, 0, nullptr, nullptr, false});
    s.design_generation.store(s.start_generation.load() - 1);
    rig.worker->step();
    s.live_input.store(true);
    EXPECT_TRUE(rig.worker->live());
    EXPECT_EQ(rig.state().status_text, "Audio running");
    EXPECT_EQ(rig.host->log->open_streams, 1);
    EXPECT_FALSE(s.pending_event.copy().has_value()) << "the take was not finished";
    for (int i = 0; i < 4; ++i) rig.block();
    EXPECT_NE(first_sound(rig.played, rig.played.size() - kBlock), rig.played.size()) << "the note plays on";
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOff{69}}));
    rig.block();

    // Each design needs a new graph, which the held device cannot install:
    // the second waits in the worker and the third takes its place.
    rig.session->publish_design(publication(0.25f), 3, true);
    rig.worker->step();
    ASSERT_EQ(rig.state().status_text, "Installing graph for new notes");
    rig.session->publish_design(publication(0.4f), 4, true);
    rig.worker->step();
    rig.session->publish_design(publication(0.1f), 5, true);
    rig.worker->step();
    std::vector<std::uint64_t> revisions;
    for (int i = 0;
         i < 40 && (revisions.empty() || revisions.back() != 5 || rig.state().status_text != "Audio running"); ++i) {
        rig.block();
        const auto channel = s.live_channel.copy();
        ASSERT_TRUE(channel.has_value());
        if (revisions.empty() || revisions.back() != channel->revision) revisions.push_back(channel->revision);
    }
    EXPECT_EQ(revisions, (std::vector<std::uint64_t>{3, 5}));
    ASSERT_EQ(rig.state().status_text, "Audio running");

    // Once the first note has died away, a note plays as on an output
    // started with the newest design.
    for (int i = 0; i < 200 && first_sound(rig.played, rig.played.size() - kBlock) != rig.played.size(); ++i) {
        rig.block();
    }
    const std::size_t second = rig.played.size();
    ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
    for (int i = 0; i < 5; ++i) rig.block();
    EXPECT_TRUE(std::vector(rig.played.begin() + second, rig.played.end()) == newest);

    rig.session->stop_audio(publication(0.1f), 5);
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    const auto project = recorded_project(*rig.session);
    ASSERT_TRUE(project);
    EXPECT_TRUE(rendered(*project, rig.played.size()) == rig.played) << "one take across the dropped stop";
}

// With the device held the output's schedule fills; its "capacity full"
// defers the batch, which stays queued in order and is topped up to 64 from
// the channel, and every command reaches the render in the order sent.
TEST(LiveAudioConcurrent, DeferredCommandsStayInOrderAndTopUpToSixtyFour) {
    NativeRig rig({0, 0, 0});
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    std::vector<EngineCommand> sent = fill_schedule(rig);
    const std::size_t filled = sent.size();

    send(rig, gains(50, filled));
    rig.worker->step();
    EXPECT_EQ(queued(rig), gains(50, filled));
    send(rig, gains(30, filled + 50));
    rig.worker->step();
    EXPECT_EQ(queued(rig), gains(64, filled)) << "topped up to 64, oldest first";
    EXPECT_EQ(rig.state().status_text, "Audio running");
    EXPECT_TRUE(rig.worker->live());

    // One block frees slots: the queue goes whole, the rest follow next pass.
    rig.block();
    EXPECT_TRUE(rig.worker->queue().empty());
    rig.worker->step();
    EXPECT_TRUE(rig.worker->queue().empty());
    sent = gains(filled + 80);
    for (int i = 0; i < 8; ++i) rig.block();
    EXPECT_EQ(stop_and_take_commands(rig), sent);
}

// A panic ends a replay with the stopped snapshot and closes its output; the
// two release commands have no live output and are dropped, so the next live
// take does not hold them. While live, with the schedule full, the queued
// batch is the two release commands and then what came after the panic;
// commands waiting at the panic never play. With MIDI routing on, the
// disconnect's input reset reaches the render as well.
TEST(LiveAudioConcurrent, PanicReleaseLeadsTheBatchWhileLiveAndEndsAReplay) {
    {
        NativeRig rig({0, 0, 0});
        ASSERT_TRUE(rig.session->start_performance(
            std::make_shared<const synth::PerformanceProject>(performance_test::chord_project(kRate)), {}));
        rig.worker->step();
        ASSERT_TRUE(rig.worker->replaying()) << rig.state().status_text;
        for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(rig.replay_block(kRate));
        ASSERT_NE(first_sound(rig.played, 0), rig.played.size());
        EXPECT_EQ(rig.host->log->open_streams, 1);

        rig.session->shared().panic_requested.store(true);
        rig.worker->step();
        EXPECT_FALSE(rig.worker->replaying());
        EXPECT_FALSE(rig.worker->live());
        EXPECT_TRUE(rig.state() == PlaybackSnapshot::stopped()) << rig.state().status_text;
        EXPECT_EQ(rig.host->log->open_streams, 0);
        EXPECT_TRUE(rig.worker->queue().empty()) << "no output takes the release commands";
        EXPECT_EQ(rig.midi_text(), "Panic: MIDI disconnected, releasing notes");

        ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
        rig.worker->step();
        ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
        send(rig, gains(1));
        for (int i = 0; i < 2; ++i) rig.block();
        EXPECT_EQ(stop_and_take_commands(rig), gains(1));
    }

    const std::vector<EngineCommand> release{synth::command::Note{0, synth::note_command::AllSoundOff{}},
                                             synth::command::EffectReset{synth::EffectBus::master()}};
    for (const MidiRouting routing : {MidiRouting{0, 0, 0}, MidiRouting{1, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(routing[0]));
        NativeRig rig(routing);
        ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
        rig.worker->step();
        ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
        ASSERT_TRUE(rig.session->send_request(midi_request::Connect{"simulated"}));
        rig.worker->step();
        std::vector<EngineCommand> expected = fill_schedule(rig);
        send(rig, gains(5, 5000));
        rig.session->shared().panic_requested.store(true);
        rig.worker->step();
        EXPECT_EQ(rig.midi_text(), "Panic: MIDI disconnected, releasing notes");
        EXPECT_EQ(queued(rig), release);
        send(rig, gains(1, 7000));
        rig.worker->step();
        auto batch = release;
        batch.push_back(gains(1, 7000)[0]);
        EXPECT_EQ(queued(rig), batch);
        for (int i = 0; i < 8; ++i) rig.block();
        EXPECT_TRUE(rig.worker->queue().empty());
        expected.insert(expected.end(), batch.begin(), batch.end());

        std::vector<EngineCommand> played = stop_and_take_commands(rig);
        const auto resets = std::erase(played, EngineCommand{synth::command::ResetMpeInput{0}});
        EXPECT_EQ(resets, routing[0] == 0 ? 0u : 1u);
        EXPECT_EQ(played, expected);
    }
}

TEST(LiveAudioConcurrent, AClockChangeAppliesOnTheRenderAndOneStillPendingFailsAtStop) {
    NativeRig rig({0, 0, 0});
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, false));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live());
    rig.block();
    ASSERT_TRUE(rig.session->set_musical_time({std::nullopt, 90.0, false}).has_value());
    EXPECT_TRUE(rig.state().musical.awaiting);
    for (int i = 0; i < 4 && rig.state().musical.awaiting; ++i) rig.block();
    const MusicalClockState applied = rig.state().musical;
    EXPECT_FALSE(applied.awaiting);
    EXPECT_EQ(applied.time.tempo, std::optional<double>(90.0));
    ASSERT_TRUE(applied.applied_frame.has_value());
    EXPECT_GE(*applied.applied_frame, kBlock);
    EXPECT_LT(*applied.applied_frame, rig.played.size());

    ASSERT_TRUE(rig.session->set_musical_time({std::nullopt, 100.0, false}).has_value());
    rig.session->stop_audio(publication(), 1);
    rig.worker->step();
    EXPECT_EQ(rig.state().musical.message, kStoppedBeforeClockChange);
    EXPECT_EQ(rig.state().musical.time.tempo, std::optional<double>(90.0));
}

// Clock settings made while stopped start the engine's transport: a patch
// sounding the quarter-note rate plays 90 BPM at 3/4 of the default 120, and
// the take's baseline carries the settings, so it replays to the samples played.
TEST(LiveAudioConcurrent, TheClockSettingsAtStartReachTheEngine) {
    const MusicalTime time{8.0, 90.0, true};
    const DesignPublication design{quarter_rate_patch(), std::make_shared<const fx::EffectDocument>(), {}, 0, 0};
    std::vector<float> last;
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set);
        NativeRig rig({0, 0, 0});
        if (set) {
            ASSERT_TRUE(rig.session->set_musical_time(time).has_value());
        }
        ASSERT_TRUE(rig.session->start_audio(design, 1, true));
        rig.worker->step();
        ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
        ASSERT_TRUE(rig.session->send_command(synth::command::Note{0, synth::note_command::NoteOn{69, 0.0f, 1.0f}}));
        for (int i = 0; i < 4; ++i) rig.block();
        last.push_back(rig.played.back());
        rig.session->stop_audio(design, 1);
        rig.worker->step();
        const auto project = recorded_project(*rig.session);
        ASSERT_TRUE(project);
        EXPECT_TRUE(rendered(*project, rig.played.size()) == rig.played);
        if (set) {
            EXPECT_EQ(project->scene().description.musical_time, std::optional<synth::MusicalTimeRecord>(time));
        }
    }
    ASSERT_NE(last[0], 0.0f);
    EXPECT_NEAR(last[1] / last[0], 0.75f, 1e-5f);
}

TEST(LiveAudioConcurrent, APerformanceReplaysThroughTheWorkerUntilItEnds) {
    constexpr std::uint64_t kFrames = 4800;
    NativeRig rig;
    ASSERT_TRUE(rig.session->start_performance(
        std::make_shared<const synth::PerformanceProject>(performance_test::chord_project(kFrames)), {}));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->replaying()) << rig.state().status_text;
    EXPECT_TRUE(rig.state().performance_replay);
    EXPECT_EQ(rig.midi_text(), "MIDI disconnected; performance replay");

    std::vector<float> buffer(2 * kBlock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rig.worker->replaying() && std::chrono::steady_clock::now() < deadline) {
        const pcm::HostInstant now = synthetic_now();
        rig.host->log->run(buffer.data(), buffer.size(), {now, now});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.worker->step();
    }
    EXPECT_FALSE(rig.worker->replaying());
    EXPECT_EQ(rig.state().status_text, "Performance replay finished");
    EXPECT_EQ(rig.host->log->open_streams, 0);
}

// A saved edit during a bound replay goes through the worker to the replay's
// own endpoint; the render admits it at a block boundary, and only then does
// the history move. The device then plays the edited performance exactly.
TEST(LiveAudioConcurrent, ASavedEditDuringABoundReplayIsAppliedBeforeTheHistoryMoves) {
    NativeRig rig;
    PerformanceState state;
    state.starter = JobStarter::create(std::make_shared<WakeListener>());
    ASSERT_TRUE(adopt_recorded_performance(state, performance_test::chord_project(kRate)));
    PerformanceAuthoring& authoring = *state.authoring;
    const std::uint64_t revision = authoring_revision(authoring);
    const auto original = shared_project(authoring.current().content->project);
    ASSERT_TRUE(rig.session->start_performance(original, {1, state.identity, revision}));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->replaying()) << rig.state().status_text;
    EXPECT_EQ(rig.state().saved_binding, (std::pair{state.identity, revision}));

    const auto started = start_saved_edit(state, *rig.session, "Curve", performance_test::curve_edit(800.0f));
    ASSERT_TRUE(started) << started.error();
    PerformanceTaskEvent event = task_event::Nothing{};
    for (int i = 0; i < 5000 && std::holds_alternative<task_event::Nothing>(event); ++i) {
        EXPECT_EQ(authoring_revision(authoring), revision) << "the history moved before the audio applied the edit";
        event = poll_performance_task(state, *rig.session);
        // The device plays only while a revision waits for the render, so
        // the edit lands long before its frame.
        if (rig.state().saved_controls_open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rig.worker->step();
        } else {
            ASSERT_NO_FATAL_FAILURE(rig.replay_block(kRate));
        }
    }
    const auto* confirmed = std::get_if<task_event::Confirmed>(&event);
    ASSERT_TRUE(confirmed) << (std::holds_alternative<task_event::Message>(event)
                                   ? std::get<task_event::Message>(event).text
                                   : "no confirmation");
    EXPECT_EQ(confirmed->label, "Curve");
    EXPECT_EQ(authoring_revision(authoring), revision + 1);
    EXPECT_EQ(authoring.undo_entries().size(), 1U);
    EXPECT_FALSE(rig.session->shared().panic_requested.load());
    rig.worker->step();
    EXPECT_EQ(rig.state().saved_binding, (std::pair{state.identity, revision + 1}));

    for (int i = 0; i < 200 && rig.worker->replaying(); ++i) ASSERT_NO_FATAL_FAILURE(rig.replay_block(kRate));
    EXPECT_EQ(rig.state().status_text, "Performance replay finished");
    const std::vector<float> edited = rendered(*authoring.current().content->project, rig.played.size());
    EXPECT_TRUE(edited == rig.played);
    EXPECT_FALSE(rendered(*original, rig.played.size()) == rig.played);
}

TEST(LiveAudioConcurrent, DroppingTheSessionClosesMidiAndTheOutputAndJoinsTheWorker) {
    g_frames = 0;
    auto host = std::make_shared<testing::FakeHost>(kRate);
    LiveOutputOptions options;
    options.worker.host = host;
    options.worker.realtime = std::make_shared<testing::NoRealtime>();
    WorkerServices services = native_services(options);
    services.midi_fixture = MidiFixture::create();
    std::shared_ptr<SessionShared> shared;
    {
        PlaybackSession session = start_playback_session(nullptr, std::move(services));
        shared = session.shared_handle();
        ASSERT_TRUE(session.start_audio(publication(), 1, true));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!session.state().audio_running && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(session.state().audio_running) << session.state().status_text;
        EXPECT_EQ(host->log->open_streams, 1);
    }
    // The drop joined the worker, which closed MIDI, the output and the recording.
    EXPECT_EQ(shared->midi_status.copy().status_text, "MIDI disconnected; audio session closed");
    EXPECT_EQ(host->log->open_streams, 0);
    EXPECT_FALSE(shared->live_channel.copy().has_value());
    EXPECT_TRUE(shared->pending_event.copy().has_value());
}

TEST(LiveAudioConcurrent, AThousandCallbacksWithRecordingObservationAndScopeAllocateNothing) {
    NativeRig rig;
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, true));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live());
    ASSERT_TRUE(rig.session->send_request(midi_request::Connect{"simulated"}));
    rig.block();
    rig.inject({0x90, 60, 100});
    for (int i = 0; i < 4; ++i) rig.block();

    std::vector<float> buffer(2 * kBlock);
    orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 1000; ++i) {
        const pcm::HostInstant now = synthetic_now();
        rig.host->log->run(buffer.data(), buffer.size(), {now, now});
        g_frames += kBlock;
    }
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
    EXPECT_NE(buffer[100], 0.0f);
}

// Failures of opening and of a running output end as the stopped status text.
TEST(LiveAudioConcurrent, AnOutputThatCannotOpenShowsItsText) {
    // MIDI routing that no layout accepts is refused before any output opens.
    NativeRig rig({2, 16, 16});
    ASSERT_TRUE(rig.session->start_audio(publication(), 1, false));
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    EXPECT_EQ(rig.state().status_text, "invalid MPE member counts: lower 16, upper 16");
    EXPECT_FALSE(rig.state().audio_running);
    EXPECT_EQ(rig.host->log->open_streams, 0);
    EXPECT_EQ(rig.midi_text(), "MIDI disconnected; audio failed");

    // A sound whose output effects do not validate is refused with the
    // document's own text before any output opens.
    *rig.session->shared().midi_routing.lock() = MidiRouting{0, 0, 0};
    fx::EffectDocument broken;
    broken.output = 7;
    DesignPublication bad = publication();
    bad.effects = std::make_shared<const fx::EffectDocument>(broken);
    const auto refusal = sound_design::document_digest(bad.compiled, broken);
    ASSERT_FALSE(refusal.has_value());
    ASSERT_TRUE(rig.session->start_audio(bad, 2, false));
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    EXPECT_EQ(rig.state().status_text, error_message(refusal.error()));
    EXPECT_EQ(rig.host->log->open_streams, 0);

    // A device lost while running ends the audio with the watch's text.
    ASSERT_TRUE(rig.session->start_audio(publication(), 3, false));
    rig.worker->step();
    ASSERT_TRUE(rig.worker->live()) << rig.state().status_text;
    {
        std::lock_guard lock(rig.host->log->mutex);
        rig.host->log->error(cpal::HostError(cpal::HostError::Kind::DeviceNotAvailable, "gone"));
    }
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    EXPECT_EQ(rig.state().status_text, "audio output device is no longer available");
    EXPECT_EQ(rig.host->log->open_streams, 0);
}

TEST(LiveAudioConcurrent, OnAlsasNullPcmThePlaybackWatchEndsTheAudio) {
    const testing::NullDefaultPcm null_pcm("orrin-live-alsa");

    auto [built, receivers] = PlaybackSession::build(nullptr);
    PlaybackSession session(std::move(built));
    LiveOutputOptions options;
    options.worker.realtime = std::make_shared<testing::NoRealtime>();
    WorkerServices services = native_worker_services(native_live_opener(options));
    services.midi_fixture = MidiFixture::create();
    *session.shared().midi_routing.lock() = MidiRouting{1, 0, 0};
    EngineWorker worker(session.shared_handle(), std::move(receivers), std::move(services));
    ASSERT_TRUE(session.start_audio(publication(), 1, false));
    worker.step();
    ASSERT_TRUE(worker.live()) << session.state().status_text;
    EXPECT_TRUE(session.state().audio_running);
    for (int i = 0; i < 5000 && worker.live(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        worker.step();
    }
    EXPECT_FALSE(worker.live());
    EXPECT_EQ(session.state().status_text, "audio output device is consuming samples without a playback clock");
    EXPECT_EQ(session.shared().midi_status.copy().status_text, "MIDI disconnected; audio failed");
}

TEST(LiveAudioConcurrent, ASecondSequencerClientPlaysANoteIntoTheRunningEngine) {
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq is missing";
    snd_seq_t* source = nullptr;
    ASSERT_GE(snd_seq_open(&source, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(source, "orrin-vale test keys");
    const int port = snd_seq_create_simple_port(source, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    const std::string id = std::to_string(snd_seq_client_id(source)) + ":" + std::to_string(port);

    // The sequencer stamps the host's clock, so the device runs on it too.
    auto host = std::make_shared<testing::FakeHost>(kRate);
    LiveOutputOptions options;
    options.worker.host = host;
    options.worker.realtime = std::make_shared<testing::NoRealtime>();
    auto [built, receivers] = PlaybackSession::build(nullptr);
    PlaybackSession session(std::move(built));
    *session.shared().midi_routing.lock() = MidiRouting{1, 0, 0};
    EngineWorker worker(session.shared_handle(), std::move(receivers), native_services(options));
    ASSERT_TRUE(session.start_audio(publication(), 1, false));
    worker.step();
    ASSERT_TRUE(worker.live()) << session.state().status_text;
    ASSERT_TRUE(session.send_request(midi_request::Refresh{}));
    ASSERT_TRUE(session.send_request(midi_request::Connect{id}));

    std::vector<float> buffer(2 * kBlock);
    bool sent = false;
    bool sounded = false;
    for (int i = 0; i < 400 && !sounded; ++i) {
        const pcm::HostInstant now = pcm::HostInstant::now();
        ASSERT_TRUE(host->log->run(buffer.data(), buffer.size(), {now, now}));
        sounded = std::any_of(buffer.begin(), buffer.end(), [](float v) { return v != 0.0f; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        worker.step();
        if (!sent && session.shared().midi_status.copy().connected_port) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            snd_seq_ev_set_noteon(&event, 0, 69, 100);
            ASSERT_GE(snd_seq_event_output_direct(source, &event), 0);
            sent = true;
        }
    }
    EXPECT_TRUE(sent) << session.shared().midi_status.copy().status_text;
    EXPECT_TRUE(sounded) << session.shared().midi_status.copy().status_text;
    EXPECT_EQ(session.shared().midi_status.copy().scheduled, 1u);
    worker.end();
    snd_seq_close(source);
}

}  // namespace
}  // namespace orrin::service
