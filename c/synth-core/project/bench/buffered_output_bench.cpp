// Render-ahead playback with 512-frame blocks kept two blocks ahead, of a
// synthetic replay and of a saved project: the device side reads 128-frame
// buffers at the real device period while the worker renders, and each run
// reports the underrun and late counters beside the time one read_block takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "orrin/synth/instruments/models/subtractive.hpp"
#include "orrin/synth/project/output/buffered/output.hpp"
#include "orrin/synth/project/output/buffered/playback_replay.hpp"

namespace {

using namespace orrin::synth;

constexpr std::uint32_t kRate = 48000;

// A take of eight detuned partials, rendered sample by sample.
class PartialsReplay final : public BufferedReplay {
public:
    explicit PartialsReplay(std::uint64_t take) : take_(take) {}
    // Only the frames left in the take get sound. With a take of 1000 frames and the position at
    // 768, a 512-frame block gets 232 frames of signal and 280 of silence, and progress then
    // reports the end.
    void fill(std::span<float> left, std::span<float> right) override {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // `position_` grows by at most what is left, so it never passes `take_` and this unsigned
        // subtraction cannot wrap.
        const std::uint64_t n = std::min<std::uint64_t>({left.size(), right.size(), take_ - position_});
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            // Time comes from the absolute frame, so the phase carries on across block borders
            // without any oscillator state.
            const double t = static_cast<double>(position_ + i) / kRate;
            // The partials run from 110.11 Hz to 880.88 Hz with weights 1/p. The weights sum to
            // about 2.72, so after the factor 0.1 the signal stays within about 0.28 of zero.
            for (int p = 1; p <= 8; ++p) sum += std::sin(6.283185307179586 * 110.0 * p * 1.001 * t) / p;
            left[i] = right[i] = static_cast<float>(sum * 0.1);
        }
        position_ += n;
    }
    ReplayProgress progress() const override { return {position_, position_ == take_, 0}; }
    std::uint64_t take_frames() const override { return take_; }
    std::uint32_t sample_rate() const override { return kRate; }
    orrin::Status<OfflineExecutionError> prepare_offline(std::uint64_t) override { return {}; }
    OfflineDemand offline_demand() const override { return {}; }
    orrin::Result<ObservationClient, ObservationError> attach_observation(std::uint64_t, std::uint64_t) override {
        return orrin::fail(ObservationError::of(ObservationError::Kind::SourceUnavailable));
    }
    OwnerReceipt owner_receipt() const override { return {}; }
    // Every revision is refused, and its payload is handed back so that ownership returns to the
    // caller.
    ControlAdmission admit(std::unique_ptr<ControlPayload> revision) override {
        return {ControlRevisionError::UnavailableControl, std::move(revision)};
    }

private:
    std::uint64_t take_;
    std::uint64_t position_ = 0;
};

// Reads 128-frame buffers at the device period and reports the output's counters.
void play_at_device_pace(benchmark::State& state, orrin::Result<RenderAheadOutput, PerformanceProjectError> opened) {
    if (!opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    constexpr std::size_t kBuffer = 128;
    // 128 frames at 48 kHz are 2,666,666 ns; the integer division drops two thirds of a
    // nanosecond, which adds up to little more than a microsecond over 2000 reads.
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * kBuffer / kRate);
    std::vector<float> left(kBuffer), right(kBuffer);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The wait for the next device period is kept out of the measured time, leaving
        // `read_block` as the timed work.
        state.PauseTiming();
        // Deadlines are counted from the first one, not from the moment of waking, so oversleeping
        // does not add up. After a late wake-up the next sleep is shorter, or returns at once,
        // until the pace is regained.
        next += period;
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
        opened->output.read_block(left, right);
        benchmark::DoNotOptimize(left.data());
    }
    const auto& counters = opened->counters();
    state.counters["underrun_blocks"] = static_cast<double>(counters.underrun_blocks.load());
    state.counters["underrun_frames"] = static_cast<double>(counters.underrun_frames.load());
    state.counters["late_frames"] = static_cast<double>(counters.late_frames.load());
    state.counters["render_us"] = static_cast<double>(counters.render_time_us.load());
}

void BM_BufferedPlaybackAtDevicePace(benchmark::State& state) {
    // The take is 2^63 - 1 frames long, so it cannot run out during the benchmark. Two 512-frame
    // blocks ahead make 1024 frames, which is eight device buffers or about 21 ms of reserve.
    play_at_device_pace(state, RenderAheadOutput::open_replay(std::make_unique<PartialsReplay>(~std::uint64_t{0} >> 1),
                                                              {std::nullopt, 512, 2}, {}, false));
}
// The count is fixed because the library picks its own from the timed part alone; with the sleeps
// untimed it would choose far more reads and run very long. 2000 reads of 128 frames take about
// 5.3 seconds of real time.
BENCHMARK(BM_BufferedPlaybackAtDevicePace)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A saved project of one eight-voice subtractive track playing a four-note
// chord every quarter second, played through the buffered output.
PerformanceProject chord_project(std::uint64_t frames) {
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{default_subtractive_config(), 8}, std::nullopt, 1.0f}};
    auto scene = SavedScene::capture(kRate, std::move(d), SceneEngineConfig{});
    std::vector<RecordedCommand> commands;
    // Only whole quarter seconds get a chord, so every note-off still falls inside the take. The
    // 600-second project below gets 2400 chords, or 19,200 commands.
    for (std::uint64_t at = 0; at + 12000 <= frames; at += 12000) {
        for (std::uint8_t k : {48, 55, 60, 64}) {
            // The chord climbs by 0 to 4 semitones and starts over: the fifth one is 52, 59, 64,
            // 68. The note-off loop must use the same formula, or its keys would not match the
            // sounding ones.
            const auto key = static_cast<std::uint8_t>(k + (at / 12000) % 5);
            commands.push_back({command::Note{0, note_command::NoteOn{key, 0.0f, 0.8f}}, at, commands.size()});
        }
        for (std::uint8_t k : {48, 55, 60, 64}) {
            const auto key = static_cast<std::uint8_t>(k + (at / 12000) % 5);
            // Released 9000 frames after the start and 3000 before the next chord, which keeps the
            // list in frame order. The last field is the list's size before the insertion, so
            // sequence numbers run 0, 1, 2 without gaps.
            commands.push_back({command::Note{0, note_command::NoteOff{key}}, at + 9000, commands.size()});
        }
    }
    TakeMetadata m;
    m.end_frame = frames;
    // Both counts must be taken here, before the list is moved into `validate`.
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    return *PerformanceProject::create(std::move(*scene), *Take::validate(m, std::move(commands)), std::nullopt);
}

void BM_ProjectPlaybackBuffered(benchmark::State& state) {
    play_at_device_pace(
        state, open_project_output(chord_project(kRate * 600), kRate, 16384, {std::nullopt, 512, 2}, {}, false));
}
BENCHMARK(BM_ProjectPlaybackBuffered)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
