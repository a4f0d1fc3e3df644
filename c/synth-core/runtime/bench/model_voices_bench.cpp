// Voice-samples per second on one core for the subtractive, FM, sampler and
// additive models at
// 48 kHz, with 1, 16 and 64 voices sounding, rendered in 256-frame blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/synth/instruments/models/additive.hpp"
#include "orrin/synth/instruments/models/fm.hpp"
#include "orrin/synth/instruments/models/sampler.hpp"
#include "orrin/synth/instruments/models/subtractive.hpp"

namespace {

using namespace orrin::synth;

constexpr std::size_t kBlock = 256;
// Full sustain holds a voice at its level after the decay, and no note-off is ever sent, so the
// voices last however many iterations the library chooses.
constexpr AdsrConfig kHeld{.attack_ms = 5.0f, .decay_ms = 150.0f, .sustain = 1.0f, .release_ms = 250.0f};

// Shared by the four models: starts the voices outside the timed loop, renders blocks, then checks
// that the voices survived. The instrument must arrive with room for the requested count.
void run(benchmark::State& state, Instrument& inst) {
    const auto voices = static_cast<std::size_t>(state.range(0));
    // Every voice gets its own key; 64 voices use keys 30 to 93.
    for (std::size_t v = 0; v < voices; ++v) inst.note_on(static_cast<std::uint8_t>(30 + v), 0.0f, 0.8f);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        inst.render(left, right);
        benchmark::DoNotOptimize(left.data());
        // Together with the escaped pointer this makes the compiler treat the rendered samples as
        // read, so the writes are not removed.
        benchmark::ClobberMemory();
    }
    // The rate below multiplies by the requested count, so a voice that had ended would inflate
    // it.
    if (inst.active_voice_count() != voices) state.SkipWithError("a voice stopped sounding");
    // For example, 1000 iterations with 16 voices count 1000 × 256 × 16 = 4,096,000 voice-samples,
    // which the library divides by the elapsed time.
    state.counters["voice_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock * voices), benchmark::Counter::kIsRate);
}

void BM_SubtractiveVoices(benchmark::State& state) {
    SubtractiveConfig c = default_subtractive_config();
    c.amp_env = kHeld;
    c.noise_level = 0.1f;
    c.vibrato.depth_cents = 10.0f;
    SubtractiveInstrument inst(c, 64, 48000.0f);
    run(state, inst);
}

void BM_FmVoices(benchmark::State& state) {
    FmConfig c = default_fm_config();
    // Every operator gets the held envelope, so modulation as well as output level stays up while
    // the blocks are timed.
    for (FmOpConfig& op : c.ops) op.env = kHeld;
    c.feedback = 0.3f;
    FmInstrument inst(c, 64, 48000.0f);
    run(state, inst);
}

void BM_SamplerVoices(benchmark::State& state) {
    // A looped second of a 440 Hz tone, so every voice keeps sounding.
    std::vector<float> tone(48000);
    // The step is 2π × 440 / 48000 radians per frame.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.0575958653f * float(i));
    SamplerConfig c{.root_pitch = 60,
                    .tune_cents = 0.0f,
                    .loop_mode = SamplerLoopMode::Forward,
                    .loop_start_frame = 1000,
                    .loop_end_frame = 40000,
                    .amp_env = kHeld,
                    .gain = 1.0f};
    SamplerInstrument inst(c, SampleData::from_channels(tone, tone, 48000).value(), 64, 48000.0f);
    run(state, inst);
}

void BM_AdditiveVoices(benchmark::State& state) {
    AdditiveConfig c{.partial_count = 32,
                     .rolloff_db_per_oct = -6.0f,
                     .odd_even_bias = 0.0f,
                     .inharmonicity = 0.0006f,
                     .brightness_decay = 0.5f,
                     .amp_env = kHeld,
                     .gain = 1.0f};
    AdditiveInstrument inst(c, 64, 48000.0f);
    run(state, inst);
}

// The largest argument equals the 64-voice capacity given to each instrument.
BENCHMARK(BM_SubtractiveVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_FmVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_SamplerVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_AdditiveVoices)->Arg(1)->Arg(16)->Arg(64);

}  // namespace
