/*
 * Times parse_sound_intent on one description that sits at the byte limit. The text is built and
 * checked once before the loop, and each iteration counts as one item.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "orrin/sound_design/generation/intent/parse.hpp"

namespace {

// 128 terms of English words, Chinese words, physical settings and source
// settings, filled with separators and blanks to 2048 bytes.
std::string mixed_description() {
    // These two terms plus 32, 32, 31 and 31 below reach kMaxDescriptionTerms exactly.
    std::string text = "pad source1.waveform=saw ";
    for (int i = 0; i < 32; ++i) text += "warm ";
    for (int i = 0; i < 32; ++i) text += "温暖，";
    for (int i = 0; i < 31; ++i) text += "cutoff=800hz ";
    for (int i = 0; i < 31; ++i) text += "截止=800hz；";
    while (text.size() < orrin::sound_design::kMaxIntentDescriptionBytes) text += text.size() % 2 == 0 ? " " : ",";
    return text;
}

void BM_ParseSoundIntent(benchmark::State& state) {
    const std::string text = mixed_description();
    // Stops the run if the text misses the limit or is refused, so an early refusal is never timed
    // as a parse.
    if (text.size() != orrin::sound_design::kMaxIntentDescriptionBytes ||
        !orrin::sound_design::parse_sound_intent(text)) {
        std::abort();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orrin::sound_design::parse_sound_intent(text));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetLabel("descriptions");
}
BENCHMARK(BM_ParseSoundIntent);

}  // namespace
