// Engines whose tracks are real instruments from the instrument factory, and
// the few helpers the tests that drive them share: the descriptions, the
// commands and a block loop that applies timed commands at their frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instruments/models/fm.hpp"
#include "orrin/synth/instruments/models/subtractive.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::factory_tracks {

inline InstrumentSpec subtractive(std::uint64_t voices = 4) {
    return InstrumentSpec{default_subtractive_config(), voices};
}
inline InstrumentSpec fm(std::uint64_t voices = 4) { return InstrumentSpec{default_fm_config(), voices}; }

inline compile::CompiledPatchHandle warm_poly_program() {
    auto program = compile::compile_patch(presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return *program;
}
inline InstrumentSpec warm_poly(std::uint64_t voices = 4) {
    return InstrumentSpec{ModularInstrumentSpec{warm_poly_program()}, voices};
}

// One track per description, each built by the factory (its sustain-hold
// wrapper in front); with `tail_slots` the engine is replaceable with no
// latency reserved.
inline Engine engine_of(const std::vector<InstrumentSpec>& specs, std::uint64_t tail_slots = 0) {
    EngineSpec spec;
    for (const InstrumentSpec& s : specs) spec.tracks.push_back(TrackSpec{factory_instrument(s), std::nullopt, 1.0f});
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    if (tail_slots == 0) return engine;
    auto replaceable = Engine::enable_track_replacement(std::move(engine), tail_slots, 0.0f);
    EXPECT_TRUE(replaceable) << replaceable.error().message();
    return std::move(*replaceable);
}

inline EngineCommand note_on(std::uint8_t track, std::uint8_t key, float velocity = 0.8f) {
    return command::Note{track, note_command::NoteOn{key, 0.0f, velocity}};
}
inline EngineCommand note_off(std::uint8_t track, std::uint8_t key) {
    return command::Note{track, note_command::NoteOff{key}};
}
inline EngineCommand pedal(std::uint8_t track, bool down) {
    return command::Note{track, note_command::SustainPedal{down}};
}
inline EngineCommand all_notes_off(std::uint8_t track) { return command::Note{track, note_command::AllNotesOff{}}; }

// Stereo audio rendered so far; only the left channel is compared, the
// models place both channels alike.
struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

// Renders `frames` in blocks of `block` from `at` (the engine's stream
// position); a command at absolute frame f is applied at its offset in the
// block holding f. Commands must be sorted by frame.
inline void render(Engine& engine, std::uint64_t& at, std::uint64_t frames, const std::vector<TimedCommand>& commands,
                   Rendered& out, std::uint64_t block = 256) {
    std::vector<float> left(block), right(block);
    std::vector<TimedCommand> due;
    for (const std::uint64_t end = at + frames; at < end;) {
        const std::uint64_t n = std::min(block, end - at);
        due.clear();
        for (const TimedCommand& c : commands) {
            if (c.frame >= at && c.frame < at + n) due.push_back({c.command, c.frame - at});
        }
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const auto outcome = render_block(
            engine, {.left = std::span(left).first(n), .right = std::span(right).first(n), .commands = due});
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->complete);
        out.left.insert(out.left.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n));
        out.right.insert(out.right.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n));
        at += n;
    }
}

inline float peak(std::span<const float> samples) {
    float p = 0.0f;
    for (const float s : samples) p = std::max(p, std::abs(s));
    return p;
}

inline bool all_finite(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); });
}

}  // namespace orrin::synth::factory_tracks
