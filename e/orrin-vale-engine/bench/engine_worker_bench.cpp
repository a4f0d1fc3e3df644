#include <benchmark/benchmark.h>

#include <memory>

#include "orrin/service/playback/engine/worker.hpp"

namespace {

using namespace orrin::service;

// An output that takes every batch: the cost left is the worker's own.
class AcceptingLive final : public LiveAudio {
public:
    orrin::Status<std::string> upkeep(SessionShared&) override { return {}; }
    ApplyOutcome apply_update(DesignRequest) override { return graph_outcome::Applied{}; }
    SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string*) override {
        benchmark::DoNotOptimize(commands.data());
        return SubmitOutcome::Accepted;
    }
    void observe(SessionShared&, std::uint64_t) override {}
    PlaybackSnapshot running_snapshot() override {
        auto snapshot = PlaybackSnapshot::stopped();
        snapshot.audio_running = true;
        return snapshot;
    }
    std::optional<LiveEditChannel> effect_channel() override { return std::nullopt; }
    std::optional<SessionEvent> finish(SessionShared&) override { return std::nullopt; }
};

struct BenchWorker {
    BenchWorker() {
        auto [built, receivers] = PlaybackSession::build(nullptr);
        session.emplace(std::move(built));
        WorkerServices services;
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
        rig.now += 2'000'000;
    }
}
BENCHMARK(BM_SendCommandToSubmission);

// A pass that tops the queue up to 64 commands and submits them.
void BM_PassWith64Commands(benchmark::State& state) {
    BenchWorker rig;
    const EngineCommand command = orrin::synth::command::MasterGain{0.5f};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) (void)rig.session->send_command(command);
        state.ResumeTiming();
        rig.worker->step();
        rig.now += 2'000'000;
    }
}
BENCHMARK(BM_PassWith64Commands);

}  // namespace
