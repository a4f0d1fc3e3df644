// Producer cost of one push and of one 64-command batch, and the render
// thread's cost of a scheduled block with 0, 64 and 256 due commands, against
// an engine render that only commits (so the figure is the schedule's own).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace {

using namespace orrin::synth;

class CommitAll final : public BlockRender {
public:
    float sample_rate() const noexcept override { return 48000.0f; }
    orrin::Result<RenderOutcome, CommandListError> render(std::span<float> left, std::span<float> right,
                                                          std::span<const TimedCommand> commands,
                                                          BlockRecorder*) noexcept override {
        RenderOutcome outcome;
        // The shorter span sets the frame count, so unequal buffers never report frames that one
        // of them lacks.
        outcome.completed_host_frames = std::min(left.size(), right.size());
        outcome.committed_commands = commands.size();
        return outcome;
    }
};

TimedCommand gain(std::uint64_t frame) { return {command::MasterGain{0.5f}, frame}; }

void BM_Push(benchmark::State& state) {
    auto [producer, consumer] = ScheduleChannel::create(16384);
    CommitAll engine;
    std::vector<float> left(256), right(256);
    std::uint64_t pushed = 0;
    for (auto _ : state) {
        // Every command carries frame 0, so none lies in the future and draining need not wait for
        // the schedule to reach a later frame. The drain repeats until nothing is in flight, which
        // gives the following pushes an empty channel.
        if (!producer.push(gain(0))) {
            state.PauseTiming();
            while (producer.shared().in_flight.load() != 0) Scheduler::render_block(consumer, engine, left, right);
            state.ResumeTiming();
        }
        ++pushed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(pushed));
}
BENCHMARK(BM_Push);

void BM_Submit64(benchmark::State& state) {
    auto [producer, consumer] = ScheduleChannel::create(16384);
    CommitAll engine;
    std::vector<float> left(256), right(256);
    const std::vector<TimedCommand> batch(64, gain(0));
    for (auto _ : state) {
        // The batch is const and is submitted again and again; a refusal leads to the same untimed
        // drain as in BM_Push.
        if (!producer.submit(batch)) {
            state.PauseTiming();
            while (producer.shared().in_flight.load() != 0) Scheduler::render_block(consumer, engine, left, right);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Submit64);

// Each block: the commands due in it are submitted (untimed), then rendered.
void BM_RenderBlock(benchmark::State& state) {
    const auto due = static_cast<std::uint64_t>(state.range(0));
    auto [producer, consumer] = ScheduleChannel::create(1024);
    CommitAll engine;
    std::vector<float> left(256), right(256);
    std::vector<TimedCommand> batch(64, gain(0));
    std::uint64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Sends whole batches of 64, so 0 sends none and 256 sends four. The commands of a batch
        // share one frame: the four batches land at offsets 0, 16, 32 and 48, in rising order and
        // well inside the 256-frame block.
        for (std::uint64_t sent = 0; sent < due; sent += 64) {
            for (auto& c : batch) c.frame = frame + sent / 4;
            (void)producer.submit(batch);
        }
        state.ResumeTiming();
        Scheduler::render_block(consumer, engine, left, right);
        // Must advance by the buffer length, so that the next commands are stamped for the block
        // the consumer renders next.
        frame += 256;
    }
    // The submit results are discarded above, so this total is what shows whether the commands got
    // through: it should equal the due count times the iterations.
    state.counters["committed"] = static_cast<double>(consumer.committed());
}
BENCHMARK(BM_RenderBlock)->Arg(0)->Arg(64)->Arg(256);

}  // namespace
