/*
 * Times passes of the engine worker, first over a stub output that accepts everything and then
 * over the live output on a fake device. Commands enter through the session's send_command and are
 * taken up by the next step(), which the benchmark calls on its own thread. Time is simulated: the
 * stub rig advances a counter by hand, and the live benchmark derives its clocks from the frames
 * played. In both setups start_audio and one step() come before the timed loop, so that opening
 * the output is not measured.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/service/playback/engine/worker.hpp"
#include "orrin/synth/modular/compile/compile.hpp"

namespace {

using namespace orrin::service;

// An output that takes every batch: the cost left is the worker's own.
class AcceptingLive final : public LiveAudio {
public:
    orrin::Status<std::string> upkeep(SessionShared&) override { return {}; }
    ApplyOutcome apply_update(DesignRequest) override { return graph_outcome::Applied{}; }
    SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string*) override {
        // Makes the commands count as used, so the compiler can't drop the work of preparing them.
        benchmark::DoNotOptimize(commands.data());
        return SubmitOutcome::Accepted;
    }
    void observe(SessionShared&, std::uint64_t) override {}
    PlaybackSnapshot running_snapshot() override {
        // Only the running flag differs from a stopped snapshot; the other fields keep their
        // stopped values.
        auto snapshot = PlaybackSnapshot::stopped();
        snapshot.audio_running = true;
        return snapshot;
    }
    std::optional<LiveEditChannel> effect_channel() override { return std::nullopt; }
    std::optional<SessionEvent> finish(SessionShared&) override { return std::nullopt; }
};

// Members are destroyed in reverse order: the worker goes first, then the session, then now, whose
// address the clock holds. For the same reason a rig must stay where it was built.
struct BenchWorker {
    BenchWorker() {
        auto [built, receivers] = PlaybackSession::build(nullptr);
        session.emplace(std::move(built));
        WorkerServices services;
        // The clock reads now through this pointer, so adding to rig.now moves the worker's time.
        std::uint64_t* clock = &now;
        services.now_ns = [clock] { return *clock; };
        services.midi_fixture = MidiFixture::create();
        services.open_live = [](LiveOpen, MidiInputSession&) -> orrin::Result<std::unique_ptr<LiveAudio>, std::string> {
            return std::unique_ptr<LiveAudio>(std::make_unique<AcceptingLive>());
        };
        worker.emplace(session->shared_handle(), std::move(receivers), std::move(services));
        (void)session->start_audio(DesignPublication{orrin::synth::compile::CompiledPatchHandle(
                                                         std::nullopt, orrin::synth::compile::CompiledPatch{}),
                                                     std::make_shared<const orrin::fx::EffectDocument>(),
                                                     {},
                                                     0,
                                                     0},
                                   1, false);
        // Takes up the start request before any timing begins.
        worker->step();
    }
    std::uint64_t now = 1;
    std::optional<PlaybackSession> session;
    std::optional<EngineWorker> worker;
};

// One command from send_command to its submission in a pass.
void BM_SendCommandToSubmission(benchmark::State& state) {
    BenchWorker rig;
    const EngineCommand command = orrin::synth::command::MasterGain{0.5f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.session->send_command(command));
        rig.worker->step();
        // Moves the simulated clock on by 2 ms, so successive passes don't happen at the same
        // instant.
        rig.now += 2'000'000;
    }
}
BENCHMARK(BM_SendCommandToSubmission);

// A pass that tops the queue up to 64 commands and submits them.
void BM_PassWith64Commands(benchmark::State& state) {
    BenchWorker rig;
    const EngineCommand command = orrin::synth::command::MasterGain{0.5f};
    for (auto _ : state) {
        // Filling the queue is left out of the timing; only the step that submits the commands
        // counts.
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) (void)rig.session->send_command(command);
        state.ResumeTiming();
        rig.worker->step();
        rig.now += 2'000'000;
    }
}
BENCHMARK(BM_PassWith64Commands);

// Frames played so far, the one source of time for the live benchmark. It is never reset, so the
// clocks keep rising when the library runs the benchmark function again. One block of 512 frames
// is 512 * 1000000000 / 48000 = 10666666 ns.
std::atomic<std::uint64_t> g_frames{0};
orrin::pcm::HostInstant bench_now() noexcept {
    return *orrin::pcm::add_nanos(orrin::pcm::HostInstant{100, 0},
                                  static_cast<std::int64_t>(g_frames.load() * 1'000'000'000 / 48000));
}

// A pass of the real live output on a fake device: the live graph's poll and
// submission of 64 queued commands into the output's schedule, the
// observation and the running snapshot. A device block between passes (not
// timed) takes the commands.
void BM_LivePassWith64Commands(benchmark::State& state) {
    auto [built, receivers] = PlaybackSession::build(nullptr);
    PlaybackSession session(std::move(built));
    auto host = std::make_shared<orrin::service::testing::FakeHost>(48000);
    LiveOutputOptions options;
    options.worker.host = host;
    options.worker.realtime = std::make_shared<orrin::service::testing::NoRealtime>();
    options.worker.clock = &bench_now;
    WorkerServices services;
    services.open_live = native_live_opener(options);
    // Both clocks read the same frame counter, so they advance together and differ only by the
    // fixed start of bench_now.
    services.now_ns = [] { return g_frames.load() * 1'000'000'000 / 48000; };
    services.host_clock = &bench_now;
    services.midi_fixture = MidiFixture::create();
    EngineWorker worker(session.shared_handle(), std::move(receivers), std::move(services));

    // The smallest patch used here, a lone output node without cables, keeps synthesis out of the
    // picture.
    orrin::synth::Patch patch;
    orrin::synth::NodeSpec out;
    out.id = orrin::synth::NodeId{0};
    out.kind = orrin::synth::NodeKind(orrin::synth::NodeKindCode::Output);
    patch.nodes.push_back(out);
    patch.output = orrin::synth::NodeId{0};
    auto compiled = orrin::synth::compile::compile_patch(patch, nullptr, nullptr);
    if (!compiled) {
        state.SkipWithError("patch did not compile");
        return;
    }
    (void)session.start_audio(
        DesignPublication{std::move(*compiled), std::make_shared<const orrin::fx::EffectDocument>(), {}, 0, 0}, 1,
        false);
    worker.step();
    // The output is opened during the step above, so only now can a failure be seen; the benchmark
    // is then skipped before its loop.
    if (!worker.live()) {
        state.SkipWithError("live audio did not open");
        return;
    }
    std::vector<float> buffer(1024);
    const EngineCommand command = orrin::synth::command::MasterGain{0.5f};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) (void)session.send_command(command);
        const orrin::pcm::HostInstant now = bench_now();
        // The block is stamped with the time before the advance. Its 1024 floats are 512 frames of
        // two samples, which matches the amount added to g_frames.
        host->log->run(buffer.data(), buffer.size(), {now, now});
        g_frames += 512;
        state.ResumeTiming();
        worker.step();
    }
    // Ends the worker while the session and the fake host still exist.
    worker.end();
}
BENCHMARK(BM_LivePassWith64Commands);

}  // namespace
