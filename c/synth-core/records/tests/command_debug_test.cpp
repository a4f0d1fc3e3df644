/*
 * Pins the debug text of engine commands exactly, so a changed name, field order or number format
 * fails here. Fixed cases cover the command variants and the nested settings records by comparing
 * whole strings. Numbers get a second check: random and boundary values are printed, parsed back
 * and compared bit for bit.
 */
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
    // Numbers switch to exponent form below 1e-4 and from 1e16 up, so 0.0001 prints plainly while
    // 1e-5 and 1e16 do not. Negative zero keeps its sign. Optional values print as Some(...) or
    // None. Pitch bend joins two seven-bit halves with the low one first: 0 and 64 give 64 × 128 +
    // 0 = 8192.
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
    // The parameter's name is taken from effect_parameter_name, so this case fixes the layout
    // around the name and not its spelling.
    EXPECT_EQ(debug_text(change),
              "EffectParameter { bus: Track(1), key: EffectParameterKey { node: EffectNodeId(4), "
              "parameter: " +
                  std::string(effect_parameter_name(EffectParameter::Level)) + " }, value: 0.5 }");
}

// Settings records print every field in order, nested records and enumerations by name.
TEST(CommandDebug, SettingsRecordsPrintTheirFields) {
    MonoConfig mono;
    // Selects the linear glide, so the expected text shows both slopes where an untouched
    // MonoConfig prints "glide: Off".
    mono.glide.law = LinearGlideControls{12.0f, 0.5f};
    GlobalControlState controls;
    // Only the play mode receives this configuration. The memory part of the same record keeps its
    // own mono settings, and the expected text shows them with the glide still off.
    controls.play_mode.mono = mono;
    FmConfig fm;
    fm.algorithm = FmAlgorithm::TwoPairs;
    GuitarStringConfig string;
    // A single field differs from its default, so the value 2 must appear under capo and nowhere
    // else in the record.
    string.capo = 2;
    SubtractiveConfig subtractive;
    // Only the first oscillator is filled in; the second prints its defaults, so swapping the two
    // would change the text.
    subtractive.osc1 = OscConfig{OscWaveform::Saw, -1, 0.0f, 1.0f, 0.5f};
    SamplerConfig sampler;
    sampler.root_pitch = 60;
    // No enumerator name is printed for 9, so the expected text holds the bare number.
    sampler.loop_mode = static_cast<SamplerLoopMode>(9);
    struct Case {
        InstrumentSettings params;
        std::string text;
    };
    // Each text gives only the settings part; the loop below adds the surrounding Params command
    // with its track. The reference pitch prints as Some(432.0) where it is set and as None in the
    // global controls, where it is left empty.
    const Case cases[] = {
        {ModularUpdate{VoiceConfig{}},
         "Modular(Voice(VoiceConfig { envelope: AdsrConfig { attack_ms: 5.0, decay_ms: 150.0, sustain: 0.7, "
         "release_ms: 250.0 }, velocity_amount: 1.0, gain: 1.0 }))"},
        {ModularUpdate{TuningControls{-12.0f, 3.5f, 432.0}},
         "Modular(Tuning(TuningControls { transpose_semitones: -12.0, fine_cents: 3.5, reference_hz: Some(432.0) }))"},
        {ModularUpdate{mono},
         "Modular(Mono(MonoConfig { priority: Last, legato: true, velocity: KeepInitial, glide_application: "
         "OverlapOnly, glide: Linear { rise_semitones_per_second: 12.0, fall_semitones_per_second: 0.5 } }))"},
        {ModularUpdate{controls},
         "Modular(GlobalControls(GlobalControlState { voice: VoiceConfig { envelope: AdsrConfig { attack_ms: 5.0, "
         "decay_ms: 150.0, sustain: 0.7, release_ms: 250.0 }, velocity_amount: 1.0, gain: 1.0 }, play_mode: "
         "Monophonic { config: MonoConfig { priority: Last, legato: true, velocity: KeepInitial, glide_application: "
         "OverlapOnly, glide: Linear { rise_semitones_per_second: 12.0, fall_semitones_per_second: 0.5 } } }, "
         "tuning: TuningControls { transpose_semitones: 0.0, fine_cents: 0.0, reference_hz: None }, memory: Memory "
         "{ mono: MonoConfig { priority: Last, legato: true, velocity: KeepInitial, glide_application: OverlapOnly, "
         "glide: Off }, linear: LinearGlideControls { rise_semitones_per_second: 24.0, fall_semitones_per_second: "
         "36.0 }, exponential: ExponentialGlideControls { rise_ms: 80.0, fall_ms: 120.0 }, reference: 0.0, flags: "
         "0 }, inherited_reference: 440.0 }))"},
        {PluckConfig{},
         "Pluck(PluckConfig { decay_s: 2.5, damping: 0.35, brightness: 0.8, pick_position: 0.2, gain: 1.0 })"},
        {string,
         "GuitarString(GuitarStringConfig { guitar: GuitarConfig { decay_s: 0.0, damping: 0.0, brightness: 0.0, "
         "pick_position: 0.0, attack_ms: 0.0, release_ms: 0.0, body: 0.0, body_size: 0.0, pan: 0.0, gain: 0.0, "
         "seed: 0 }, base_open_midi: 0, capo: 2, string_index: 0 })"},
        {subtractive,
         "Subtractive(SubtractiveConfig { osc1: OscConfig { waveform: Saw, octave: -1, detune_cents: 0.0, level: "
         "1.0, pulse_width: 0.5 }, osc2: OscConfig { waveform: Sine, octave: 0, detune_cents: 0.0, level: 0.0, "
         "pulse_width: 0.0 }, noise_level: 0.0, filter: FilterConfig { cutoff_hz: 0.0, resonance: 0.0, "
         "env_amount_oct: 0.0, key_tracking: 0.0, velocity_to_cutoff: 0.0 }, filter_env: AdsrConfig { attack_ms: "
         "5.0, decay_ms: 150.0, sustain: 0.7, release_ms: 250.0 }, amp_env: AdsrConfig { attack_ms: 5.0, decay_ms: "
         "150.0, sustain: 0.7, release_ms: 250.0 }, vibrato: VibratoConfig { rate_hz: 0.0, depth_cents: 0.0 }, "
         "gain: 0.0 })"},
        {sampler,
         "Sampler(SamplerConfig { root_pitch: 60, tune_cents: 0.0, loop_mode: 9, loop_start_frame: 0, "
         "loop_end_frame: 0, amp_env: AdsrConfig { attack_ms: 5.0, decay_ms: 150.0, sustain: 0.7, release_ms: "
         "250.0 }, gain: 0.0 })"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debug_text(command::Params{4, c.params}), "Params { track: 4, params: " + c.text + " }");
    // The operator list is long and repetitive, so only the opening, up to the first envelope, and
    // the closing fields are compared. The text between them is not checked here.
    const std::string fm_text = debug_text(command::Params{0, fm});
    EXPECT_TRUE(
        fm_text.starts_with("Params { track: 0, params: Fm(FmConfig { algorithm: TwoPairs, ops: [FmOpConfig { "
                            "ratio: 0.0, detune_cents: 0.0, level: 0.0, velocity_sensitivity: 0.0, env: "
                            "AdsrConfig {"))
        << fm_text;
    EXPECT_TRUE(fm_text.ends_with("}], feedback: 0.0, gain: 0.0 }) }")) << fm_text;
}

// Prints one number, reads it back and checks both its bits and its notation. Bits must be the
// unsigned integer type of the same size as F, as std::bit_cast requires. Callers pass finite
// values only; a NaN or infinity has no decimal point or exponent to look for.
template <class F, class Bits>
void expect_reads_back(F value) {
    std::string text;
    append_debug_number(text, value);
    F back;
    // A float is parsed directly as a float, since going through double could round twice and land
    // on a neighbouring value.
    if constexpr (sizeof(F) == 4) {
        back = std::strtof(text.c_str(), nullptr);
    } else {
        back = std::strtod(text.c_str(), nullptr);
    }
    // Comparing bits also tells -0.0 from 0.0, which == treats as equal. A failed assertion leaves
    // only this helper, so the calling test goes on with its next value.
    ASSERT_EQ(std::bit_cast<Bits>(back), std::bit_cast<Bits>(value)) << text;
    // The limits are converted to F first, so a float is compared with the nearest floats to 1e-4
    // and 1e16. The lower limit belongs to the plain range and the upper one does not.
    const bool plain = value == F(0) || (std::fabs(value) >= F(1e-4) && std::fabs(value) < F(1e16));
    EXPECT_EQ(text.find('e') == std::string::npos, plain) << text;
    if (plain) {
        // Whole numbers must keep their fraction, as in "1.0", so that the text still reads as a
        // floating-point value.
        EXPECT_NE(text.find('.'), std::string::npos) << text;
    }
}

TEST(CommandDebug, RandomNumbersReadBackToTheirBits) {
    // The fixed seed makes the generator repeat its sequence on each run, so a failing value can
    // be reproduced.
    std::mt19937_64 random(95);
    // Drawing the exponent evenly spreads the values over sixty decades, reaching both notations.
    // The span also stays within the normal range of float, so the narrowing cast below yields
    // neither infinity nor a subnormal.
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, exponent(random));
        // The lowest bit of a fresh draw picks the sign, so negative and positive values are both
        // covered.
        const double value = (random() & 1U) != 0 ? -magnitude : magnitude;
        expect_reads_back<double, std::uint64_t>(value);
        expect_reads_back<float, std::uint32_t>(static_cast<float>(value));
    }
    // Random draws are unlikely to hit the switch between notations, so both limits are tested
    // together with their nearest neighbours toward zero. 1e-4 is plain and the value just below
    // it is not; 1e16 uses an exponent and the value just below it does not.
    for (const double edge : {1e-4, 1e16}) {
        expect_reads_back<double, std::uint64_t>(edge);
        expect_reads_back<double, std::uint64_t>(std::nextafter(edge, 0.0));
        expect_reads_back<float, std::uint32_t>(static_cast<float>(edge));
        expect_reads_back<float, std::uint32_t>(std::nextafter(static_cast<float>(edge), 0.0f));
    }
}

}  // namespace
}  // namespace orrin::synth
