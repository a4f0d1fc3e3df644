#include <benchmark/benchmark.h>

#include "bench_patches.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"

namespace orrin::sound_design {
namespace {

using namespace bench;

// Arg 0: a small patch; arg 1: a patch whose text is about 16 MiB.
void BM_DocumentDigest(benchmark::State& state) {
    std::size_t frames = 0;
    if (state.range(0) == 1) {
        const std::size_t unit = text_size(patch_of(2, 2000, "bench")) - text_size(patch_of(2, 1000, "bench"));
        frames = 1000 * (std::size_t{16} << 20) / unit;
    }
    const synth::Patch patch = patch_of(2, frames, "bench");
    const std::size_t bytes = text_size(patch);
    const CompiledPatchHandle program = compile(patch);
    for (auto _ : state) {
        auto document = document_digest_of(program);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["patch_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocumentDigest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One undo and one redo on a patch of `nodes` nodes: two reference counts per
// document, whatever the patch holds.
void BM_UndoRedo(benchmark::State& state) {
    const auto nodes = static_cast<std::uint32_t>(state.range(0));
    EditSession session =
        EditSession::from_document(document_digest_of(compile(patch_of(nodes, 0, "a"))).value(), 64, 134'217'728);
    auto edit = session.begin("Edit").set_document(document_digest_of(compile(patch_of(nodes, 0, "b"))).value());
    if (!edit || !session.commit(std::move(*edit)).value()) state.SkipWithError("commit failed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.undo());
        benchmark::DoNotOptimize(session.redo());
    }
}
BENCHMARK(BM_UndoRedo)->Arg(1)->Arg(128);

}  // namespace
}  // namespace orrin::sound_design
