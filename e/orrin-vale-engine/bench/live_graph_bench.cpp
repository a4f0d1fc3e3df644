// Time the live graph and admission take for an edit, to be read against one
// GUI frame (16.7 ms): a parameter edit, an effects swap and a replacement.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "orrin/fx/engine/graphs.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"

namespace {

using namespace orrin;
using namespace orrin::service;

// Each Live hands out pointers to this library, so it lives at namespace scope and outlasts them.
const fx::EffectGraphLibrary kLibrary;

// 32 oscillators; `value` on every oscillator's first parameter.
CompiledPatchHandle patch(std::uint32_t oscillators, float value) {
    synth::Patch p;
    synth::NodeSpec out;
    out.id = synth::NodeId{0};
    out.kind = synth::NodeKind(synth::NodeKindCode::Output);
    p.nodes.push_back(out);
    // Ids start at 1 because 0 is the output node. Every oscillator is cabled straight to that
    // output, so the count changes the structure of the patch while value changes only a
    // parameter.
    for (std::uint32_t i = 1; i <= oscillators; ++i) {
        synth::NodeSpec n;
        n.id = synth::NodeId{i};
        n.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw);
        const auto& d = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(n.kind)).front();
        n.parameters.set(d.parameter, synth::MappingValue::binary32(value));
        p.nodes.push_back(n);
        p.cables.push_back(synth::Cable{synth::Endpoint{n.id, 0}, synth::Endpoint{out.id, 0},
                                        synth::MappingValue::binary32(0.01f), synth::MappingValue::binary32(0.0f)});
    }
    p.output = out.id;
    return *synth::compile::compile_patch(p, nullptr, nullptr);
}

// Builds a serial chain: node i reads node i - 1, and 0 stands for the chain's input. gains(3, v)
// runs 0, 1, 2, 3 with output 3; a count of 0 gives no nodes and output 0.
fx::EffectDocument gains(std::uint32_t count, double value) {
    fx::EffectDocument doc;
    const fx::EffectKind kind = fx::EffectKind::plain(fx::EffectKindCode::Gain);
    const auto parameter = fx::effect_parameter_descriptors(kind).front().parameter;
    for (std::uint32_t i = 1; i <= count; ++i) {
        doc.nodes.push_back(fx::EffectNodeSpec(i, kind).with_input(i - 1, 1.0).with_parameter(parameter, value));
    }
    doc.output = count;
    return doc;
}

// The audio side of a running output and the two handoffs that a PlaybackGraph uses to send it
// replacements and effects.
struct Live {
    std::optional<synth::PreparedOutput> output;
    std::shared_ptr<LiveReplacement> replacement;
    std::shared_ptr<LiveEffects> effects;

    Live(const CompiledPatchHandle& program, const fx::EffectDocument& document) {
        synth::SceneDescription description;
        description.tracks.push_back(
            synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{program}, 4}, std::nullopt, 1.0f});
        synth::SceneEngineConfig settings;
        settings.replacement = synth::ReplacementPolicy{0.0f, 2};
        settings.effects = synth::EffectsSetup{fx::single_bus_setup(document)};
        synth::OutputRequest request;
        request.output_effects = true;
        request.config.track_replacements = true;
        auto engine = synth::prepare_output_engine(
            request.config, description, settings, std::nullopt, 48000.0f,
            [](const synth::InstrumentSpec& spec) { return synth::factory_instrument(spec); }, &kLibrary);
        // The publisher has to be taken out of the engine first, because the next statement moves
        // the engine into the prepared output.
        replacement = std::make_shared<LiveReplacement>(
            LiveReplacement{std::move(*engine->replacement_publisher()), synth::kNoStream, 4});
        output.emplace(std::move(*synth::PreparedOutput::create(std::move(*engine), request, 48000.0f, 48000)));
        // Moves the effects handoff out of the output, so it is available from here on only
        // through this shared object.
        effects = std::make_shared<LiveEffects>(LiveEffects{std::move(*output->effects), &kLibrary});
    }

    // Builds the control side for the design the output was prepared with, so program and document
    // must be the ones given to the constructor. It carries revision 1, and run continues from 2.
    PlaybackGraph graph(const CompiledPatchHandle& program, const fx::EffectDocument& document) {
        return PlaybackGraph(output->schedule, replacement,
                             DesignRequest{document, program, 1, 0, nullptr, nullptr, false}, {0}, 48000.0f)
            .with_effects_handoff(effects);
    }

    // Renders 4 * 512 = 2048 frames and polls after each block, so the renderer can take up an
    // update and the graph can see the result before the next one is applied.
    void settle(PlaybackGraph& graph) {
        std::vector<float> left(512), right(512);
        for (int i = 0; i < 4; ++i) {
            output->renderer.render_slices(left, right);
            static_cast<void>(graph.poll());
        }
    }
};

// One apply_update of each kind (the edit and back, so the design alternates),
// rendering between iterations outside the timing.
void run(benchmark::State& state, const CompiledPatchHandle& a, const CompiledPatchHandle& b,
         const fx::EffectDocument& ea, const fx::EffectDocument& eb) {
    Live live(a, ea);
    PlaybackGraph graph = live.graph(a, ea);
    // The output starts with a and ea, and the first iteration flips to b and eb, so every update
    // differs from the design before it.
    bool flip = false;
    std::uint64_t revision = 2;
    for (auto _ : state) {
        flip = !flip;
        // Braced initialisers are evaluated from left to right, so the first update gets 2 and 3
        // and the second gets 3 and 4.
        DesignRequest update{flip ? eb : ea, flip ? b : a, revision++, revision, nullptr, nullptr, false};
        benchmark::DoNotOptimize(graph.apply_update(std::move(update)));
        // Rendering is kept out of the timing, which covers building the request and applying it.
        state.PauseTiming();
        live.settle(graph);
        state.ResumeTiming();
    }
}

void BM_ApplyParameterEdit(benchmark::State& state) {
    // Both patches have the same 32 oscillators and equal effects; only the parameter value
    // differs, so the structure stays the same.
    run(state, patch(32, 0.0f), patch(32, 1.0f), gains(2, 0.5), gains(2, 0.5));
}
BENCHMARK(BM_ApplyParameterEdit)->Unit(benchmark::kMicrosecond);

void BM_ApplyEffectsSwap(benchmark::State& state) {
    const CompiledPatchHandle p = patch(32, 0.0f);
    // The same program handle is on both sides, which leaves the change from two gain stages to
    // three as the only difference.
    run(state, p, p, gains(2, 0.5), gains(3, 0.5));
}
BENCHMARK(BM_ApplyEffectsSwap)->Unit(benchmark::kMicrosecond);

void BM_ApplyReplacement(benchmark::State& state) {
    // The 33rd oscillator adds a node and a cable, a structural change that a parameter edit can't
    // express.
    run(state, patch(32, 0.0f), patch(33, 0.0f), gains(2, 0.5), gains(2, 0.5));
}
BENCHMARK(BM_ApplyReplacement)->Unit(benchmark::kMicrosecond);

// Admission of a structural edit on a running session: the new graph
// prepared on the caller's thread.
void BM_AdmitReplacement(benchmark::State& state) {
    const CompiledPatchHandle a = patch(32, 0.0f);
    const CompiledPatchHandle b = patch(33, 0.0f);
    // Both publications below share this document, so only the program differs between them.
    const auto effects = std::make_shared<const fx::EffectDocument>(gains(2, 0.5));
    Live live(a, *effects);
    PlaybackGraph graph = live.graph(a, *effects);
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSnapshot snapshot;
    // Marks the session as running with a live channel, the state in which the admission is to be
    // measured.
    snapshot.audio_running = true;
    headless.session.publish_snapshot(snapshot);
    headless.session.set_live_channel(graph.effect_channel());
    const DesignPublication current{a, effects, {}, 0, 0};
    const DesignPublication next{b, effects, {}, 0, 0};
    for (auto _ : state) {
        // Empties the slot of the design left by the previous iteration. Nothing is applied to the
        // graph, so each round admits the same change from current to next.
        headless.shared->prepared_design.take();
        benchmark::DoNotOptimize(headless.session.admit_output_effects(current, next));
    }
}
BENCHMARK(BM_AdmitReplacement)->Unit(benchmark::kMicrosecond);

}  // namespace
