/*
 * Times the calls a client makes on a headless playback session, and one live pass of the
 * observation tracker. The benchmark plays the other side itself: it sets shared flags, drains the
 * command channel, or answers the tracker through a feed that echoes requests. Sessions, handles
 * and feeds are built before each loop, so that setup stays out of the measured time.
 */
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

#include "orrin/service/playback/observation/tracker.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace {

using namespace orrin::service;
using orrin::synth::compile::CompiledPatch;
using orrin::synth::compile::CompiledPatchHandle;

// A command sent and taken again, as the worker would, so the channel never fills.
void BM_SendCommand(benchmark::State& state) {
    auto headless = PlaybackSession::new_headless(nullptr);
    headless.shared->live_input.store(true);
    const EngineCommand command = orrin::synth::command::MasterGain{0.5f};
    for (auto _ : state) {
        // Both halves run on this thread, so the reported time is a send plus a receive, with at
        // most one command waiting.
        benchmark::DoNotOptimize(headless.session.send_command(command));
        benchmark::DoNotOptimize(headless.receivers.commands.try_recv());
    }
}
BENCHMARK(BM_SendCommand);

void BM_State(benchmark::State& state) {
    auto headless = PlaybackSession::new_headless(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(headless.session.state());
}
BENCHMARK(BM_State);

// A running output's snapshot carries a whole scope block.
void BM_StateWithCapture(benchmark::State& state) {
    auto headless = PlaybackSession::new_headless(nullptr);
    // The lock is held for this statement alone, so the block is in place and the lock free before
    // the first state() call.
    headless.shared->status.lock()->capture.block.emplace();
    for (auto _ : state) benchmark::DoNotOptimize(headless.session.state());
}
BENCHMARK(BM_StateWithCapture);

void BM_PublishDesign(benchmark::State& state) {
    auto headless = PlaybackSession::new_headless(nullptr);
    headless.shared->live_input.store(true);
    // The handle and effects are built once and reused, so every pass publishes the same design
    // with the same numbers.
    const CompiledPatchHandle handle(std::nullopt, CompiledPatch{});
    const auto effects = std::make_shared<const orrin::fx::EffectDocument>();
    for (auto _ : state) {
        headless.session.publish_design(DesignPublication{handle, effects, {}, 0, 0}, 1, true);
    }
}
BENCHMARK(BM_PublishDesign);

// Closes the request loop in memory: send stores the sequence and take stamps it on each packet,
// so packets match the latest request. take fills the whole span it is given, so the feed never
// runs dry, and the constant generation never signals a restart.
struct LoopFeed final : ObservationFeed {
    bool stopped() const override { return false; }
    std::uint64_t generation() const override { return 0; }
    void send(const std::optional<ObservationSelection>&, std::uint64_t sequence, bool) override { request = sequence; }
    std::size_t take(std::span<ObservationPacket> out) override {
        // Only the request number is written; the other fields keep whatever the caller's buffer
        // held.
        for (auto& packet : out) packet.request_id = request;
        return out.size();
    }
    std::uint64_t request = 0;
};

// One live pass that takes 64 packets of the current request.
void BM_ObservationUpdate64(benchmark::State& state) {
    LoopFeed feed;
    ObservationTracker tracker(feed, 1, 0);
    const CompiledPatchHandle handle(std::nullopt, CompiledPatch{});
    const std::optional<ObservationTarget> target = ObservationTarget{ObservationSelection{}, handle};
    // The running program is the observed one, so target and output agree in every pass.
    const std::optional<CompiledPatchHandle> running = handle;
    std::uint64_t now = 0;
    for (auto _ : state) {
        // Time must move between passes: the first update sees 2,000,000, the second 4,000,000.
        now += 2'000'000;
        benchmark::DoNotOptimize(tracker.update_live(target, running, 1, now));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPacketsPerPoll));
}
BENCHMARK(BM_ObservationUpdate64);

}  // namespace
