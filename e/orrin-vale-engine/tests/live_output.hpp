// A running offline output for live-graph tests: modular tracks playing a
// design through the real effects library, with the schedule, the effects
// hand-off and the replacement publisher the worker would hold.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/fx/engine/graphs.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"

namespace orrin::service::testing {

// The function-local static is built on the first call and lives until the program exits.
// LiveOutput::open() hands its address to both the engine preparation and the effects hand-off, so
// the two refer to one library that outlasts them.
inline const fx::EffectGraphLibrary& effect_library() {
    static const fx::EffectGraphLibrary library;
    return library;
}

// A value of `d` other than its default, when it has one.
inline std::optional<float> other_value(const synth::ParameterDescriptor& d) {
    // The minimum is tried before the maximum, so a default that sits on the minimum yields the
    // maximum. An infinite or NaN bound is skipped, and a parameter whose bounds are both unusable
    // gives nullopt.
    for (const float v : {d.minimum, d.maximum}) {
        if (std::isfinite(v) && v != d.default_value) return v;
    }
    return std::nullopt;
}

// 64 oscillators summed into output 0; the first `edited` parameters, node by
// node, carry another value than their default.
inline synth::Patch oscillators(std::uint32_t edited = 0) {
    // Two patches built with different `edited` counts have the same nodes and cables and differ
    // only in parameter values. Node 0 is the output, and ids 1 to 64 are the oscillators.
    synth::Patch p;
    p.name = "oscillators";
    synth::NodeSpec out;
    out.id = synth::NodeId{0};
    out.kind = synth::NodeKind(synth::NodeKindCode::Output);
    p.nodes.push_back(out);
    for (std::uint32_t i = 1; i <= 64; ++i) {
        synth::NodeSpec n;
        n.id = synth::NodeId{i};
        n.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw);
        for (const auto& d : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(n.kind))) {
            // This leaves only the parameter loop. The node is still added and cabled below, so
            // the patch keeps all 64 oscillators.
            if (edited == 0) break;
            if (const auto v = other_value(d)) {
                n.parameters.set(d.parameter, synth::MappingValue::binary32(*v));
                // Only a parameter that really changed counts; one without another value is passed
                // over.
                --edited;
            }
        }
        p.nodes.push_back(n);
        p.cables.push_back(synth::Cable{synth::Endpoint{synth::NodeId{i}, 0}, synth::Endpoint{synth::NodeId{0}, 0},
                                        synth::MappingValue::binary32(0.01f), synth::MappingValue::binary32(0.0f)});
    }
    // A remainder means the catalog ran out of changeable parameters. The test is marked failed,
    // but the patch is still returned.
    EXPECT_EQ(edited, 0u) << "too few parameters to edit";
    p.output = synth::NodeId{0};
    return p;
}

inline CompiledPatchHandle compiled(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    // ASSERT macros need a void function, so the compile error is recorded this way and control
    // goes on to value().
    if (!program) ADD_FAILURE() << program.error().message();
    return std::move(program).value();
}

// A chain of `count` gain stages from the input; the first `edited` carry a
// changed value.
inline fx::EffectDocument gains(std::uint32_t count, std::uint32_t edited = 0, double value = 0.5) {
    fx::EffectDocument doc;
    // Each stage reads the node numbered one below it, and stage 1 reads 0, the input. With
    // `count` 3 the chain is 0, 1, 2, 3 and the output is 3; with `count` 0 there are no stages
    // and the output is 0.
    for (std::uint32_t i = 1; i <= count; ++i) {
        const fx::EffectKind kind = fx::EffectKind::plain(fx::EffectKindCode::Gain);
        const auto descriptor = fx::effect_parameter_descriptors(kind).front();
        // `value` has to differ from the descriptor's default for a stage to count as edited.
        doc.nodes.push_back(fx::EffectNodeSpec(i, kind)
                                .with_input(i - 1, 1.0)
                                .with_parameter(descriptor.parameter, i <= edited ? value : descriptor.default_value));
    }
    doc.output = count;
    return doc;
}

inline DesignRequest design(CompiledPatchHandle compiled, fx::EffectDocument effects, std::uint64_t revision,
                            std::uint64_t request_id = 0) {
    return DesignRequest{std::move(effects), std::move(compiled), revision, request_id, nullptr, nullptr, false};
}

// open() has to succeed before graph() or play(), because both dereference `output`.
struct LiveOutput {
    // Frames per render call, about 10.7 ms at the 48 kHz used here.
    static constexpr std::size_t kBlock = 512;

    std::optional<synth::PreparedOutput> output;
    std::shared_ptr<LiveReplacement> replacement;
    // Stays null when the prepared output carries no effects hand-off.
    std::shared_ptr<LiveEffects> effects;
    // Left channel only, appended across all play() calls.
    std::vector<float> played;

    // The ASSERTs return early from this function, which leaves `output` empty, so a caller should
    // check for a fatal failure before going on.
    void open(const CompiledPatchHandle& patch, const fx::EffectDocument& document, std::size_t tracks,
              bool with_effects = true) {
        synth::SceneDescription description;
        for (std::size_t t = 0; t < tracks; ++t) {
            description.tracks.push_back(
                synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{patch}, 4}, std::nullopt, 1.0f});
        }
        synth::SceneEngineConfig settings;
        settings.replacement = synth::ReplacementPolicy{0.0f, 2};
        settings.effects = synth::EffectsSetup{fx::single_bus_setup(document)};
        synth::OutputRequest request;
        // The document is always part of the engine settings; this flag alone decides whether the
        // output is asked for effects.
        request.output_effects = with_effects;
        request.config.track_replacements = true;
        const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
            return synth::factory_instrument(spec);
        };
        auto engine = synth::prepare_output_engine(request.config, description, settings, std::nullopt, 48000.0f,
                                                   factory, &effect_library());
        ASSERT_TRUE(engine) << engine.error().message();
        // Taken while `engine` still owns its contents, since the engine is moved into the
        // prepared output further down.
        auto publisher = engine->replacement_publisher();
        ASSERT_TRUE(publisher.has_value());
        replacement = std::make_shared<LiveReplacement>(LiveReplacement{std::move(*publisher), synth::kNoStream, 4});
        auto prepared = synth::PreparedOutput::create(std::move(*engine), request, 48000.0f, 48000);
        ASSERT_TRUE(prepared) << prepared.error().message();
        output.emplace(std::move(*prepared));
        if (output->effects) {
            effects = std::make_shared<LiveEffects>(LiveEffects{std::move(*output->effects), &effect_library()});
            // Moving from the optional's value leaves the optional engaged, so it is cleared to
            // show that the hand-off now belongs to `effects`.
            output->effects.reset();
        }
    }

    // Each graph shares this object's replacement and effects state instead of owning a copy, so
    // graphs made from one output act on the same hand-offs.
    PlaybackGraph graph(DesignRequest initial, std::vector<std::uint64_t> tracks) {
        PlaybackGraph g(output->schedule, replacement, std::move(initial), std::move(tracks), 48000.0f);
        return effects ? std::move(g).with_effects_handoff(effects) : std::move(g);
    }

    void play(std::size_t blocks = 1) {
        for (std::size_t b = 0; b < blocks; ++b) {
            // New zeroed buffers for each block. Two blocks add 1024 samples to `played`, and the
            // right channel is dropped.
            std::vector<float> left(kBlock), right(kBlock);
            output->renderer.render_slices(left, right);
            played.insert(played.end(), left.begin(), left.end());
        }
    }
};

}  // namespace orrin::service::testing
