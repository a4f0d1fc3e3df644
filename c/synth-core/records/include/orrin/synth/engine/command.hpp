// Commands to the engine, applied at their frame by the block render and
// stored in recorded takes and control revisions. Every record here is a
// fixed-size plain value (no owned storage), so commands travel through
// real-time rings by copy.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "orrin/midi/message/channel.hpp"
#include "orrin/midi/stream/decoder.hpp"
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/instrument/update.hpp"

namespace orrin::synth {

// A 4-byte MIDI message: a channel message, a real-time message or a song
// position. The alternative's index is its tag.
using MidiEvent = std::variant<midi::ChannelMessage, midi::RealTimeMessage, midi::SongPosition>;

namespace note_command {
struct NoteOn {
    std::uint8_t pitch = 0;
    float detune_cents = 0.0f;
    float velocity = 0.0f;
    friend constexpr bool operator==(const NoteOn&, const NoteOn&) = default;
};
struct NoteOff {
    std::uint8_t pitch = 0;
    friend constexpr bool operator==(const NoteOff&, const NoteOff&) = default;
};
struct SustainPedal {
    bool down = false;
    friend constexpr bool operator==(const SustainPedal&, const SustainPedal&) = default;
};
struct AllNotesOff {
    friend constexpr bool operator==(const AllNotesOff&, const AllNotesOff&) = default;
};
struct AllSoundOff {
    friend constexpr bool operator==(const AllSoundOff&, const AllSoundOff&) = default;
};
}  // namespace note_command

// The alternative's index is its tag: an identified-note event, then the
// keyed note commands.
using NoteCommand = std::variant<IdentifiedEvent, note_command::NoteOn, note_command::NoteOff,
                                 note_command::SustainPedal, note_command::AllNotesOff, note_command::AllSoundOff>;

struct LoopRegion {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    friend constexpr bool operator==(const LoopRegion&, const LoopRegion&) = default;
};

namespace transport {
struct Play {
    friend constexpr bool operator==(const Play&, const Play&) = default;
};
struct Stop {
    friend constexpr bool operator==(const Stop&, const Stop&) = default;
};
struct Seek {
    std::uint64_t frame = 0;
    friend constexpr bool operator==(const Seek&, const Seek&) = default;
};
// No region clears the loop.
struct SetLoop {
    std::optional<LoopRegion> region;
    friend constexpr bool operator==(const SetLoop&, const SetLoop&) = default;
};
}  // namespace transport

// The alternative's index is its tag.
using TransportCommand = std::variant<transport::Play, transport::Stop, transport::Seek, transport::SetLoop>;

// A change of the musical time: a new position in quarter notes, a new tempo
// in BPM (each optional) and the running flag. Ranges are checked where it is
// applied, not here.
struct MusicalTimeRecord {
    std::optional<double> position;
    std::optional<double> tempo;
    bool running = false;
    friend constexpr bool operator==(const MusicalTimeRecord&, const MusicalTimeRecord&) = default;
};

struct EffectParameterKey {
    std::uint32_t node = 0;  // the effect node's identity
    EffectParameter parameter = EffectParameter::Level;
    friend constexpr bool operator==(const EffectParameterKey&, const EffectParameterKey&) = default;
};

namespace command {
struct Nop {
    friend constexpr bool operator==(const Nop&, const Nop&) = default;
};
struct Midi {
    std::uint8_t input = 0;
    MidiEvent event;
    friend constexpr bool operator==(const Midi&, const Midi&) = default;
};
struct ResetMpeInput {
    std::uint8_t input = 0;
    friend constexpr bool operator==(const ResetMpeInput&, const ResetMpeInput&) = default;
};
struct Note {
    std::uint8_t track = 0;
    NoteCommand command;
    friend constexpr bool operator==(const Note&, const Note&) = default;
};
struct Params {
    std::uint8_t track = 0;
    InstrumentUpdate params;
    friend bool operator==(const Params&, const Params&) = default;
};
struct TrackGain {
    std::uint8_t track = 0;
    float gain = 0.0f;
    friend constexpr bool operator==(const TrackGain&, const TrackGain&) = default;
};
struct MasterGain {
    float gain = 0.0f;
    friend constexpr bool operator==(const MasterGain&, const MasterGain&) = default;
};
struct TrackMute {
    std::uint8_t track = 0;
    bool muted = false;
    friend constexpr bool operator==(const TrackMute&, const TrackMute&) = default;
};
struct Transport {
    TransportCommand command;
    friend constexpr bool operator==(const Transport&, const Transport&) = default;
};
struct MusicalTime {
    MusicalTimeRecord change;
    friend constexpr bool operator==(const MusicalTime&, const MusicalTime&) = default;
};
struct EffectParameter {
    EffectBus bus = EffectBus::master();
    EffectParameterKey key;
    double value = 0.0;
    friend constexpr bool operator==(const EffectParameter&, const EffectParameter&) = default;
};
struct EffectReset {
    EffectBus bus = EffectBus::master();
    friend constexpr bool operator==(const EffectReset&, const EffectReset&) = default;
};
}  // namespace command

// In declaration order. The engine checks tracks, inputs, buses and gains
// when it applies a command; a decoded command is not range-checked.
using EngineCommand = std::variant<command::Nop, command::Midi, command::ResetMpeInput, command::Note, command::Params,
                                   command::TrackGain, command::MasterGain, command::TrackMute, command::Transport,
                                   command::MusicalTime, command::EffectParameter, command::EffectReset>;
static_assert(std::is_trivially_copyable_v<EngineCommand>, "commands travel through rings by byte copy");

// A command with the host-stream frame at which it takes effect. Inside a
// block render the frame carries the offset from the block's first frame.
struct TimedCommand {
    EngineCommand command;
    std::uint64_t frame = 0;
    friend bool operator==(const TimedCommand&, const TimedCommand&) = default;
};
static_assert(std::is_trivially_copyable_v<TimedCommand>, "timed commands travel through rings by byte copy");

}  // namespace orrin::synth
