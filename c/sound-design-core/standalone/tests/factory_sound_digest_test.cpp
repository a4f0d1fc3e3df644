// Every factory sound in its current form plays a few notes for one second
// through the engine's block render, and each render keeps its bits on every
// processor tier and under any libm variant the loader picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/testing/cpu_tiers.hpp"
#include "orrin/testing/render_digest.hpp"

namespace orrin::sound_design {
namespace {

constexpr std::uint64_t kFrames = 48000;
constexpr std::uint64_t kBlock = 480;

synth::EngineCommand note(std::uint8_t key, float velocity) {
    if (velocity == 0.0f) return synth::command::Note{0, synth::note_command::NoteOff{key}};
    return synth::command::Note{0, synth::note_command::NoteOn{key, 0.0f, velocity}};
}

// Three overlapping notes, every one released before the end.
const std::vector<synth::TimedCommand>& phrase() {
    static const std::vector<synth::TimedCommand> commands{
        {note(57, 0.8f), 0},     {note(64, 0.6f), 7000},  {note(69, 1.0f), 15013},
        {note(57, 0.0f), 24000}, {note(64, 0.0f), 30000}, {note(69, 0.0f), 36000},
    };
    return commands;
}

std::uint64_t render_digest(FactorySound sound) {
    auto program = synth::compile::compile_patch(current_factory_document(sound, std::nullopt), nullptr, nullptr,
                                                 synth::kNoStream);
    EXPECT_TRUE(program) << program.error().message();
    if (!program) return 0;
    synth::EngineSpec spec;
    spec.tracks.push_back(
        synth::TrackSpec{synth::factory_instrument(synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 4}),
                         std::nullopt, 1.0f});
    synth::Engine engine = synth::Engine::build_unlimited(std::move(spec), 48000);
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<synth::TimedCommand> due;
    for (std::uint64_t at = 0; at < kFrames; at += kBlock) {
        due.clear();
        for (const synth::TimedCommand& c : phrase()) {
            if (c.frame >= at && c.frame < at + kBlock) due.push_back({c.command, c.frame - at});
        }
        const auto outcome = synth::render_block(engine, {.left = std::span(left).subspan(at, kBlock),
                                                          .right = std::span(right).subspan(at, kBlock),
                                                          .commands = std::span(due)});
        EXPECT_TRUE(outcome && outcome->complete);
    }
    return testing::digest(std::span<const float>(right), testing::digest(std::span<const float>(left)));
}

// clang-format off
// Indexed by the FactorySound byte.
constexpr std::uint64_t kPinned[kFactorySoundCount] = {
    16032791388876294749ull,  // Init
    15588847548528219181ull,  // FmBell
    4790069008684192249ull,  // WavetablePad
    14522041879075216945ull,  // LadderBass
    2711179338935028697ull,  // FilterBank
    2940180092278534729ull,  // StateVariable
    7997022963179094169ull,  // Additive
    312395248639715317ull,  // AdditiveContours
    12397275027823281109ull,  // Spectral
    11083177225847270497ull,  // SpectralCartesian
    7957200845532826966ull,  // SampleLoop
    2927481405648640153ull,  // GrainCloud
    13593681867454078123ull,  // Unison
    16232756794794470394ull,  // MonoLead
    17146940713561286213ull,  // FunctionGated
    13957688943011616361ull,  // FunctionOneShot
    12929774378508733801ull,  // ColoredNoise
    8776458569189683949ull,  // PhysicalNoise
    352330861987327621ull,  // Slew
    14912415789150473081ull,  // SequentialSwitch
    3692761369239958109ull,  // ControlSequence
    4340979433368996133ull,  // TriggerDelay
    15219715900660324361ull,  // SampleHoldBank
    17968896074071988341ull,  // SyncOscillator
    14616117730078540521ull,  // MultiWave
    8367642072244560981ull,  // Wavefolder
    13839683872109501937ull,  // ParameterModulation
    12952977319177690269ull,  // MusicalSequence
};
// clang-format on

bool all_pinned(bool report) {
    bool same = true;
    for (std::uint8_t i = 0; i < kFactorySoundCount; ++i) {
        const std::uint64_t got = render_digest(static_cast<FactorySound>(i));
        same = same && got == kPinned[i];
        if (report) {
            EXPECT_EQ(got, kPinned[i]) << "sound " << int{i} << ": " << got << "ull,";
        }
    }
    return same;
}

TEST(FactorySoundRenderDigest, EverySoundRendersAsPinned) { all_pinned(true); }

TEST(FactorySoundRenderDigest, EverySoundKeepsItsBitsOnEveryProcessorTier) {
    orrin::testing::expect_on_every_tier([] { return all_pinned(false); });
}

}  // namespace
}  // namespace orrin::sound_design
