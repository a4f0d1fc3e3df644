/*
 * Times a whole edit on a session, from applying it to the current sound through committing the
 * result. One shared loop does the work; each benchmark supplies only a function from the
 * iteration number to an edit, one for a patch parameter and one for an effect parameter.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_patches.hpp"
#include "orrin/sound_design/edit/wiring.hpp"

namespace orrin::sound_design {
namespace {

using namespace bench;

// Input 0 into an echo 1, the output.
fx::EffectDocument echo_effects() {
    fx::EffectDocument doc;
    doc.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(350.0f))
                            .with_parameter(fx::EffectParameter::DelayMs, 250.0)
                            .with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

// Each iteration applies one edit (`make(i)`, a value that differs from the
// last) to the session's sound and commits it; the counter tells how many
// patches each edit compiled.
template <class Make>
void edit_and_commit(benchmark::State& state, Make make) {
    const auto nodes = static_cast<std::uint32_t>(state.range(0));
    auto document = document_digest(compile(patch_of(nodes, 0, "bench")), echo_effects());
    if (!document) {
        state.SkipWithError("no sound");
        return;
    }
    EditSession session = EditSession::from_document(std::move(*document), 64, 134'217'728);
    // Read after the starting patch is compiled, so that compile stays out of the average.
    const std::uint64_t compiles = sound_compile_count();
    std::uint64_t i = 0;
    for (auto _ : state) {
        const SoundEdit edit = make(i++);
        auto prepared = apply_sound_edit(session.begin("Edit"), std::span(&edit, 1));
        // A commit that yields false counts as a failure too. SkipWithError does not leave a
        // range-based loop by itself, hence the return.
        if (!prepared || !session.commit(std::move(*prepared)).value()) {
            state.SkipWithError("edit failed");
            return;
        }
    }
    state.counters["compiles_per_edit"] =
        static_cast<double>(sound_compile_count() - compiles) / static_cast<double>(state.iterations());
}

void BM_ParameterEditCommit(benchmark::State& state) {
    edit_and_commit(state, [](std::uint64_t i) -> SoundEdit {
        // Alternates 0.25 and 0.75 on oscillator 1, so consecutive edits never repeat a value.
        return edits::SetParameter{edits::ParameterOperation::Set, 0.25f + static_cast<float>(i % 2) * 0.5f,
                                   synth::NodeId{1}, synth::ParameterId(synth::ParameterCode::Level)};
    });
}
BENCHMARK(BM_ParameterEditCommit)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_EffectEditCommit(benchmark::State& state) {
    edit_and_commit(state, [](std::uint64_t i) -> SoundEdit {
        // Alternates 100 and 101 on the echo, which starts at 250, so the first edit is a change
        // as well.
        return EffectEdit{
            effect_edits::SetParameter{1, fx::EffectParameter::DelayMs, 100.0 + static_cast<double>(i % 2)}};
    });
}
BENCHMARK(BM_EffectEditCommit)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::sound_design
