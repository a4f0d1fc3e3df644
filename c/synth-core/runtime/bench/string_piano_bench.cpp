// Voice-samples per second on one core at 48 kHz for the plucked-string,
// guitar and piano models with 1, 16 and 64 voices sounding (the piano with
// and without a sample bank), and for the single guitar string, rendered in
// 256-frame blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"
#include "orrin/synth/instruments/piano/instrument.hpp"

namespace {

using namespace orrin::synth;

constexpr std::size_t kBlock = 256;
// 64 plucked strings from here reach key 83: a higher string's loop gain is
// bounded below what a 20 s decay asks, so it would stop before its restrike.
constexpr std::size_t kLowestStringKey = 20;

// The strings and the modal piano decay on their own: the same keys are
// struck again every 512 blocks (2.7 s), which adds to the ringing voices.
void run(benchmark::State& state, Instrument& inst, std::size_t voices, bool restrike = true,
         std::size_t first_key = 30) {
    const auto strike = [&] {
        for (std::size_t v = 0; v < voices; ++v) inst.note_on(static_cast<std::uint8_t>(first_key + v), 0.0f, 0.8f);
    };
    strike();
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t blocks = 0;
    for (auto _ : state) {
        if (restrike && ++blocks % 512 == 0) strike();
        inst.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    if (inst.active_voice_count() != voices) state.SkipWithError("a voice stopped sounding");
    state.counters["voice_samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlock * voices), benchmark::Counter::kIsRate);
}

void BM_PluckVoices(benchmark::State& state) {
    PluckInstrument inst(PluckConfig{.decay_s = 20.0f}, 64, 48000.0f);
    run(state, inst, static_cast<std::size_t>(state.range(0)), true, kLowestStringKey);
}

void BM_GuitarVoices(benchmark::State& state) {
    GuitarConfig c = default_guitar_config();
    c.decay_s = 20.0f;
    GuitarInstrument inst(c, 64, 48000.0f);
    run(state, inst, static_cast<std::size_t>(state.range(0)), true, kLowestStringKey);
}

void BM_ModalPianoVoices(benchmark::State& state) {
    PianoConfig c = default_piano_config();
    c.resonance = 1.0f;
    PianoInstrument inst(64, std::nullopt, c, 48000.0f);
    run(state, inst, static_cast<std::size_t>(state.range(0)));
}

void BM_SampledPianoVoices(benchmark::State& state) {
    // Root at the top key: every voice reads at most one frame per sample, so
    // 12 s of recording outlasts the fixed iteration count.
    const std::size_t frames = 48000 * 12;
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = std::sin(float(i) * 0.01f);
    auto sample = SampleData::from_channels(std::move(l), std::move(r), 48000);
    auto bank = PianoBank::create({PianoBankLayer{.sample = *sample, .root_key = 93}});
    PianoInstrument inst(64, *bank, default_piano_config(), 48000.0f);
    run(state, inst, static_cast<std::size_t>(state.range(0)), false);
}

void BM_GuitarString(benchmark::State& state) {
    GuitarStringConfig c{.guitar = default_guitar_config(), .base_open_midi = 24, .capo = 0, .string_index = 0};
    c.guitar.decay_s = 20.0f;
    GuitarStringInstrument inst(c, 48000.0f);
    run(state, inst, 1);
}

BENCHMARK(BM_PluckVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_GuitarVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_ModalPianoVoices)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_SampledPianoVoices)->Arg(1)->Arg(16)->Arg(64)->Iterations(2000);
BENCHMARK(BM_GuitarString);

}  // namespace
