// Sessions of factory sound 0 for the render and owner tests, and a pipeline
// observer that records segments and commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

namespace orrin::synth_host {

// Compiles the factory patch at index 0. A missing patch or a refused compile is reported as a
// test failure.
inline CompiledPatchHandle factory_sound_zero() {
    auto patch = synth::presets::factory_patch(std::size_t{0});
    EXPECT_TRUE(patch.has_value());
    auto program = synth::compile::compile_patch(*patch, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return std::move(program).value();
}

inline PreparedState initial_state_zero() {
    auto initial = initial_host_state(factory_sound_zero());
    EXPECT_TRUE(initial) << initial.error().message();
    return std::move(initial).value();
}

// Chains the helpers above: compiled patch, initial state, then a session that the caller owns.
// Without an argument it uses the default setup; the revision is a default one either way.
inline std::unique_ptr<Session> session_of(HostProcessingSetup setup = {}) {
    auto session = prepare_session(initial_state_zero(), setup, SessionRevision{});
    EXPECT_TRUE(session) << session.error().message();
    return std::move(session).value();
}

struct Recorder final : PipelineObserver {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> segments;
    std::vector<synth::EngineCommand> commands;
    // The sustain value of channel 0 as each segment renders.
    std::vector<double> sustain;
    // Not owned. While it is null, sustain stays empty. Set it before the first segment, so that
    // sustain[i] belongs to segments[i], and keep the session alive for as long as segments are
    // reported.
    const Session* session = nullptr;
    void segment(std::uint64_t start, std::uint64_t end) noexcept override {
        segments.emplace_back(start, end);
        if (session != nullptr) sustain.push_back(session->values[sustain_index(0)].normalized);
    }
    void command(const synth::EngineCommand& c) noexcept override { commands.push_back(c); }
};

}  // namespace orrin::synth_host
