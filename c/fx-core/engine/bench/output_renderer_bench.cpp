// The output renderer's engine block (engine_block.hpp) with real insert
// chains: 1, 8 and 32 tracks, without and with a chain on every track of an
// equalizer, compressor, resonance suppressor, stereo chorus, echo, room
// reverb and gain, less the kinds without a processor on this build.
#include <benchmark/benchmark.h>

#include <string>

#include "engine_block.hpp"
#include "orrin/fx/engine/graphs.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/processor.hpp"

namespace {

using orrin::fx::EffectDocument;
using orrin::fx::EffectKind;
using orrin::fx::EffectNodeSpec;
using C = orrin::fx::EffectKindCode;

std::string chain_text() {
    const EffectKind chain[] = {
        EffectKind::equalizer(orrin::fx::EqualizerMode::Peak),
        EffectKind::plain(C::Compressor),
        EffectKind::plain(C::ResonanceSuppressor),
        EffectKind::plain(C::StereoChorus),
        EffectKind::echo(1000.0f),
        EffectKind::plain(C::RoomReverb),
        EffectKind::plain(C::Gain),
    };
    EffectDocument doc;
    doc.schema_version = 18;
    std::uint32_t id = 0;
    for (const EffectKind& kind : chain) {
        doc.nodes.push_back(EffectNodeSpec(id + 1, kind).with_input(id, 1.0));
        ++id;
    }
    doc.output = id;
    return *orrin::fx::effect_document_to_json(doc);
}

void BM_OutputRendererRealChains(benchmark::State& state) {
    const orrin::fx::EffectGraphLibrary graphs;
    orrin::synth::bench::render_engine_block(state, graphs, chain_text());
}
BENCHMARK(BM_OutputRendererRealChains)->ArgsProduct({{1, 8, 32}, {0, 1}})->ArgNames({"tracks", "inserts"});

}  // namespace
