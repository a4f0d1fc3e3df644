/*
 * Times two ways of bringing a sound in from disk: importing a WAV file into a design session, and
 * loading a preset file close to the size limit. Each benchmark writes its input file once,
 * repeats the service call in the loop and removes the file at the end. Any result other than the
 * expected one aborts, so a timing never describes the wrong path.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/source_import.hpp"
#include "sound_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace sd = orrin::sound_design;
using namespace orrin::service;

// Only builds a name; the caller creates and removes the file. The process id keeps concurrent
// runs from overwriting each other's input.
fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("orrin-import-bench-" + std::to_string(::getpid()) + "-" + name);
}

// The fixtures' sound without their test assertions: a benchmark aborts.
sd::SoundDocument bench_sound(const orrin::synth::Patch& patch) {
    auto program = orrin::synth::compile::compile_patch(patch, nullptr, nullptr, orrin::synth::kNoStream);
    if (!program) std::abort();
    auto document = sd::document_digest(std::move(program).value(), orrin::fx::EffectDocument::pass_through());
    if (!document) std::abort();
    // The document is moved out of its result, which is not used again.
    return std::move(document).value();
}

sd::EditSession design_session() {
    auto session = sd::EditSession::open(sd::testing::small_patch("bench"), 64, 134'217'728,
                                         sd::IdentityReservations::fresh(), std::nullopt);
    if (!session) std::abort();
    return std::move(*session);
}

// Ten seconds of stereo at 48000 Hz: a sample import, and the wavetable
// import's refusal in the decoder (past its 65536 frames).
void BM_ImportTenSecondStereo(benchmark::State& state) {
    const bool wavetable = state.range(0) == 1;
    const fs::path wav = scratch("tone.wav");
    // 960,000 samples over 2 channels make 480,000 frames, which is 10 seconds at 48000 Hz.
    std::vector<float> samples(2 * 480'000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    if (!orrin::codec::write_wav_f32(wav, orrin::pcm::PcmBuffer::with_channels(2, 48000, samples))) std::abort();
    const sd::EditSession session = design_session();
    const SourceImport request = wavetable ? SourceImport(source_import::WavetableFromAudio{1, 2048})
                                           : SourceImport(source_import::AudioSample{1, 440.0f});
    for (auto _ : state) {
        // begin is called in every pass, so each import gets its own start from a session that is
        // const here.
        auto imported = import_source(wav, request, session.begin("Import"));
        // The sample import must succeed and the wavetable import must be refused. Equal flags
        // mean the opposite happened: a wavetable that imported (true, true) or a sample that
        // failed (false, false).
        if (imported.has_value() == wavetable) std::abort();
        benchmark::DoNotOptimize(imported);
    }
    fs::remove(wav);
}
// Wall-clock time is used because waiting on file reads would not show up in CPU time.
BENCHMARK(BM_ImportTenSecondStereo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A preset padded with white space to just under the 128 MiB limit: the
// bounded read and the JSON probe dominate.
void BM_LoadPresetNearTheLimit(benchmark::State& state) {
    const fs::path path = scratch("big.bnpreset");
    auto document =
        sd::PresetDocument::create(sd::Metadata{"Big", "", {}, false}, bench_sound(sd::testing::small_patch("big")));
    if (!document) std::abort();
    std::string bytes = sd::encode_preset(*document).value();
    // JSON permits white space after the document, so the padding changes the file's size but not
    // the preset it holds. One byte below the limit keeps the file acceptable.
    bytes.resize(kMaxSoundFileBytes - 1, ' ');
    std::ofstream(path, std::ios::binary) << bytes;
    for (auto _ : state) {
        auto loaded = load_sound_file(path, std::nullopt);
        if (!loaded) std::abort();
        benchmark::DoNotOptimize(loaded);
    }
    fs::remove(path);
    // bytes still has the padded length, so the rate covers the full file and not just the JSON
    // text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadPresetNearTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
