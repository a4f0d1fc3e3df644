#include "orrin/synth/engine/command_debug.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace orrin::synth {
namespace {

TEST(CommandDebug, FixedTexts) {
    using midi::ChannelKind;
    using midi::ChannelMessage;
    struct Case {
        EngineCommand command;
        const char* text;
    };
    const Case cases[] = {
        {command::Nop{}, "Nop"},
        {command::MasterGain{1.0f}, "MasterGain { gain: 1.0 }"},
        {command::MasterGain{1e-5f}, "MasterGain { gain: 1e-5 }"},
        {command::MasterGain{1e16f}, "MasterGain { gain: 1e16 }"},
        {command::MasterGain{-0.0f}, "MasterGain { gain: -0.0 }"},
        {command::MasterGain{0.0001f}, "MasterGain { gain: 0.0001 }"},
        {command::MasterGain{std::numeric_limits<float>::quiet_NaN()}, "MasterGain { gain: NaN }"},
        {command::MasterGain{-std::numeric_limits<float>::infinity()}, "MasterGain { gain: -inf }"},
        {command::Transport{transport::Seek{48000}}, "Transport(Seek { frame: 48000 })"},
        {command::Transport{transport::Play{}}, "Transport(Play)"},
        {command::Transport{transport::SetLoop{LoopRegion{1, 2}}},
         "Transport(SetLoop { region: Some(LoopRegion { start_frame: 1, end_frame: 2 }) })"},
        {command::Note{0, note_command::AllSoundOff{}}, "Note { track: 0, command: AllSoundOff }"},
        {command::Note{1, IdentifiedEvent{identified::LiftHold{1}}},
         "Note { track: 1, command: Identified(LiftHold(HoldGroup(1))) }"},
        {command::Note{0, IdentifiedEvent{identified::KeyUp{7, std::nullopt}}},
         "Note { track: 0, command: Identified(KeyUp { id: NoteId(7), hold: None }) }"},
        {command::Note{0, IdentifiedEvent{identified::KeyUp{7, HoldGroup{2}}}},
         "Note { track: 0, command: Identified(KeyUp { id: NoteId(7), hold: Some(HoldGroup(2)) }) }"},
        {command::Note{2, note_command::NoteOn{60, 0.5f, 0.25f}},
         "Note { track: 2, command: NoteOn { pitch: 60, detune_cents: 0.5, velocity: 0.25 } }"},
        {command::MusicalTime{{4.0, std::nullopt, true}},
         "MusicalTime(MusicalTime { quarter_notes: Some(4.0), tempo_bpm: None, playing: true })"},
        {command::Midi{0, ChannelMessage::make(ChannelKind::NoteOn, 0, 60, 100)},
         "Midi { input: 0, event: Channel(NoteOn { channel: 0, pitch: 60, velocity: 100 }) }"},
        {command::Midi{1, ChannelMessage::make(ChannelKind::PitchBend, 3, 0, 64)},
         "Midi { input: 1, event: Channel(PitchBend { channel: 3, value: 8192 }) }"},
        {command::Midi{0, ChannelMessage::make(ChannelKind::ProgramChange, 2, 5)},
         "Midi { input: 0, event: Channel(ProgramChange { channel: 2, program: 5 }) }"},
        {command::Midi{0, midi::RealTimeMessage::SystemReset}, "Midi { input: 0, event: Realtime(Reset) }"},
        {command::Midi{0, midi::SongPosition{16}}, "Midi { input: 0, event: SongPosition { sixteenth_notes: 16 } }"},
        {command::EffectReset{EffectBus::master()}, "EffectReset { bus: Master }"},
        {command::EffectReset{EffectBus::track(2)}, "EffectReset { bus: Track(2) }"},
        {command::TrackMute{3, true}, "TrackMute { track: 3, muted: true }"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_text(c.command), c.text);
}

TEST(CommandDebug, EffectParameterNamesItsParameter) {
    const command::EffectParameter change{EffectBus::track(1), {4, EffectParameter::Level}, 0.5};
    EXPECT_EQ(debug_text(change),
              "EffectParameter { bus: Track(1), key: EffectParameterKey { node: EffectNodeId(4), "
              "parameter: " +
                  std::string(effect_parameter_name(EffectParameter::Level)) + " }, value: 0.5 }");
}

template <class F, class Bits>
void expect_reads_back(F value) {
    std::string text;
    append_debug_number(text, value);
    F back;
    if constexpr (sizeof(F) == 4) {
        back = std::strtof(text.c_str(), nullptr);
    } else {
        back = std::strtod(text.c_str(), nullptr);
    }
    ASSERT_EQ(std::bit_cast<Bits>(back), std::bit_cast<Bits>(value)) << text;
    const bool plain = value == F(0) || (std::fabs(value) >= F(1e-4) && std::fabs(value) < F(1e16));
    EXPECT_EQ(text.find('e') == std::string::npos, plain) << text;
    if (plain) {
        EXPECT_NE(text.find('.'), std::string::npos) << text;
    }
}

TEST(CommandDebug, RandomNumbersReadBackToTheirBits) {
    std::mt19937_64 random(95);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, exponent(random));
        const double value = (random() & 1U) != 0 ? -magnitude : magnitude;
        expect_reads_back<double, std::uint64_t>(value);
        expect_reads_back<float, std::uint32_t>(static_cast<float>(value));
    }
    for (const double edge : {1e-4, 1e16}) {
        expect_reads_back<double, std::uint64_t>(edge);
        expect_reads_back<double, std::uint64_t>(std::nextafter(edge, 0.0));
        expect_reads_back<float, std::uint32_t>(static_cast<float>(edge));
        expect_reads_back<float, std::uint32_t>(std::nextafter(static_cast<float>(edge), 0.0f));
    }
}

}  // namespace
}  // namespace orrin::synth
