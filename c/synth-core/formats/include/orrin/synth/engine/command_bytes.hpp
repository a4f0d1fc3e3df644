// Byte form of one engine command in recorded takes and control revisions:
// a tag byte, then the command's payload in field order. Tags follow the
// declaration order except for the last three kinds (EffectParameter 9,
// EffectReset 10, MusicalTime 11).
//
// Encoders append through the document writer and stop at its first refusal.
// Decoders never read past their input; a refused read has consumed an
// unspecified part of it, and the caller abandons the whole document. Every
// refusal here is ReadCode::Invalid: empty or short input, unknown tags and
// codes, flag bytes other than 0 or 1. Values are not range-checked: the
// engine checks tracks, inputs, buses and gains when it applies a command.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

[[nodiscard]] WriteStatus encode_engine_command(DocumentWriter& writer, const EngineCommand& command) noexcept;
Result<EngineCommand, ReadCode> decode_engine_command(DocumentCursor& cursor) noexcept;

// Tag 0 identified event, 1 note on, 2 note off, 3 sustain pedal, 4 all notes
// off, 5 all sound off.
[[nodiscard]] WriteStatus encode_note_command(DocumentWriter& writer, const NoteCommand& command) noexcept;
Result<NoteCommand, ReadCode> decode_note_command(DocumentCursor& cursor) noexcept;

// Tag 0 play, 1 stop, 2 seek (u64 frame), 3 set loop (optional region).
[[nodiscard]] WriteStatus encode_transport(DocumentWriter& writer, const TransportCommand& command) noexcept;
Result<TransportCommand, ReadCode> decode_transport(DocumentCursor& cursor) noexcept;

// Start frame, then end frame.
[[nodiscard]] WriteStatus encode_loop_region(DocumentWriter& writer, const LoopRegion& region) noexcept;
Result<LoopRegion, ReadCode> decode_loop_region(DocumentCursor& cursor) noexcept;

// Tag 0 channel message (kind byte, then its 2 or 3 bytes; a pitch bend as
// channel and u16), 1 real-time message byte 0..=5, 2 song position u16. A
// channel message of no channel kind has no encoding (WriteStatus::Invalid).
[[nodiscard]] WriteStatus encode_midi_event(DocumentWriter& writer, const MidiEvent& event) noexcept;
Result<MidiEvent, ReadCode> decode_midi_event(DocumentCursor& cursor) noexcept;

// Tag = variant index; a note start is id u64, pitch u8, detune f32,
// velocity f32 and its expression (4 x f32), 33 bytes.
[[nodiscard]] WriteStatus encode_identified_event(DocumentWriter& writer, const IdentifiedEvent& event) noexcept;
Result<IdentifiedEvent, ReadCode> decode_identified_event(DocumentCursor& cursor) noexcept;
[[nodiscard]] WriteStatus encode_note_start(DocumentWriter& writer, const NoteStart& start) noexcept;
Result<NoteStart, ReadCode> decode_note_start(DocumentCursor& cursor) noexcept;

// Tag 0 master; tag 1 and the track byte.
[[nodiscard]] WriteStatus encode_effect_bus(DocumentWriter& writer, const EffectBus& bus) noexcept;
Result<EffectBus, ReadCode> decode_effect_bus(DocumentCursor& cursor) noexcept;

// Node u32, then the parameter's stable code byte; a code naming no
// parameter is refused.
[[nodiscard]] WriteStatus encode_effect_parameter_key(DocumentWriter& writer, const EffectParameterKey& key) noexcept;
Result<EffectParameterKey, ReadCode> decode_effect_parameter_key(DocumentCursor& cursor) noexcept;

// Optional position, optional tempo (presence byte, then f64 each), running
// flag: 3 to 19 bytes.
[[nodiscard]] WriteStatus encode_musical_time(DocumentWriter& writer, const MusicalTimeRecord& record) noexcept;
Result<MusicalTimeRecord, ReadCode> decode_musical_time(DocumentCursor& cursor) noexcept;

}  // namespace orrin::synth
