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
    693267241179057581ull,  // Init
    6644467129859082309ull,  // FmBell
    8335298293734267797ull,  // WavetablePad
    7648269260664755529ull,  // LadderBass
    10837727119401497597ull,  // FilterBank
    4207162609141283938ull,  // StateVariable
    5728553653939946829ull,  // Additive
    2065130000708242189ull,  // AdditiveContours
    14985709338276468893ull,  // Spectral
    15558890715772334513ull,  // SpectralCartesian
    7957200845532826966ull,  // SampleLoop
    2927481405648640153ull,  // GrainCloud
    943185812270709159ull,  // Unison
    9790895730510820244ull,  // MonoLead
    14257349234489118869ull,  // FunctionGated
    8542481632495127141ull,  // FunctionOneShot
    12929774378508733801ull,  // ColoredNoise
    8776458569189683949ull,  // PhysicalNoise
    5396723042408138217ull,  // Slew
    1871317460625215725ull,  // SequentialSwitch
    3578395800104982041ull,  // ControlSequence
    12101361193183478341ull,  // TriggerDelay
    17093216547910603677ull,  // SampleHoldBank
    16771349011522276577ull,  // SyncOscillator
    6617423333933755777ull,  // MultiWave
    1123046082810417477ull,  // Wavefolder
    9965626725041906569ull,  // ParameterModulation
    4867012387751610753ull,  // MusicalSequence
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
