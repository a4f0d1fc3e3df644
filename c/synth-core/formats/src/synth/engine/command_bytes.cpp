/*
 * Turns engine commands, and the smaller records they are built from, into document bytes and
 * back. A variant travels as a tag byte followed by the fields of the chosen alternative, and
 * variants may nest. Most field lists are templates over the reader or writer, so one list fixes
 * the order for both directions. Errors gather in the FieldReader or FieldWriter while the code
 * runs on, and come out through finish() or status() at the end.
 */
#include "orrin/synth/engine/command_bytes.hpp"

#include <cstddef>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/update_bytes.hpp"
#include "orrin/synth/project/document/field_io.hpp"

namespace orrin::synth {
namespace {

using field_io::FieldReader;
using field_io::FieldWriter;

// Reads the alternative `tag` of a variant by the matching field list, or
// refuses a tag past the last alternative. `read(in, alternative)` fills one.
template <class Variant, std::size_t I = 0, class Read>
void read_alternative(FieldReader& in, std::uint8_t tag, Variant& out, Read&& read) noexcept {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (tag != I) return read_alternative<Variant, I + 1>(in, tag, out, std::forward<Read>(read));
        std::variant_alternative_t<I, Variant> value{};
        read(in, value);
        // The result is replaced only after all fields were read, so a failed read leaves `out` as
        // it was.
        if (in.ok()) out.template emplace<I>(std::move(value));
    } else {
        in.refuse();
    }
}

// Reads one tag byte, then the alternative it names. Without the ok() check a failed read would
// leave tag 0 and be taken for the first alternative.
template <class Variant, class Read>
void read_tagged(FieldReader& in, Variant& out, Read&& read) noexcept {
    std::uint8_t tag = 0;
    in.u8(tag);
    if (in.ok()) read_alternative(in, tag, out, std::forward<Read>(read));
}

// The tag is the variant's own index. The declaration order of the alternatives is therefore part
// of the format: inserting one in the middle would change the meaning of bytes already stored.
template <class Variant, class Write>
void write_tagged(FieldWriter& out, const Variant& value, Write&& write) noexcept {
    out.u8(static_cast<std::uint8_t>(value.index()));
    std::visit([&](const auto& alternative) { write(out, alternative); }, value);
}

// Field lists of the plain records, shared by both directions.

template <class Io, class R>
void loop_region(Io& io, R& r) noexcept {
    io.u64(r.start_frame);
    io.u64(r.end_frame);
}

// The expression record is the instrument codec's.
void expression_fields(FieldWriter& out, const Expression& value) noexcept {
    // encode_expression writes straight to the underlying writer; append takes its status into
    // this FieldWriter, so a failure there also shows in status().
    out.append([&] { return encode_expression(out.writer(), value); });
}
void expression_fields(FieldReader& in, Expression& value) noexcept {
    // The counterpart of append: decode_expression moves the shared cursor on, and its result goes
    // into `value` or into the reader's error.
    in.take(value, [&] { return decode_expression(in.cursor()); });
}

// Shared by the On and OnChannel events and by the standalone note start codec, so a change in
// this order alters all three.
template <class Io, class R>
void note_start(Io& io, R& r) noexcept {
    io.u64(r.id);
    io.u8(r.pitch);
    io.f32(r.detune_cents);
    io.f32(r.velocity);
    expression_fields(io, r.expression);
}

// Position and tempo may each be absent, while the running flag is present in both cases.
template <class Io, class R>
void musical_time(Io& io, R& r) noexcept {
    io.optional(r.position, [](auto& o, auto& v) { o.f64(v); });
    io.optional(r.tempo, [](auto& o, auto& v) { o.f64(v); });
    io.flag(r.running);
}

// Identified events: one overload per alternative, for either direction.
struct IdentifiedFields {
    // R is const when writing, hence the remove_const before the types are compared. The
    // static_assert in the last branch makes a new alternative without a field list a compile
    // error.
    template <class Io, class R>
    void operator()(Io& io, R& e) const noexcept {
        using T = std::remove_const_t<R>;
        if constexpr (std::is_same_v<T, identified::On>) {
            note_start(io, e.start);
        } else if constexpr (std::is_same_v<T, identified::Off>) {
            io.u64(e.id);
        } else if constexpr (std::is_same_v<T, identified::NoteExpression> ||
                             std::is_same_v<T, identified::ChannelExpression>) {
            io.u64(e.id);
            expression_fields(io, e.value);
        } else if constexpr (std::is_same_v<T, identified::OnChannel>) {
            note_start(io, e.start);
            expression_fields(io, e.channel);
        } else if constexpr (std::is_same_v<T, identified::KeyUp>) {
            io.u64(e.id);
            io.optional(e.hold, [](auto& o, auto& v) { o.u8(v); });
        } else {
            static_assert(std::is_same_v<T, identified::LiftHold>);
            io.u8(e.group);
        }
    }
};

// An identified event inside a note command adds a second tag: first the note command's tag, then
// the event's own, then the event's fields.
void write_identified(FieldWriter& out, const IdentifiedEvent& event) noexcept {
    write_tagged(out, event, IdentifiedFields{});
}
void read_identified(FieldReader& in, IdentifiedEvent& event) noexcept { read_tagged(in, event, IdentifiedFields{}); }

// Unlike IdentifiedFields, this list ends without a static_assert. A new alternative that has
// fields needs a branch here, or its tag alone would be written.
struct NoteFields {
    template <class Io, class R>
    void operator()(Io& io, R& c) const noexcept {
        using T = std::remove_const_t<R>;
        if constexpr (std::is_same_v<T, IdentifiedEvent>) {
            if constexpr (std::is_same_v<Io, FieldWriter>) {
                write_identified(io, c);
            } else {
                read_identified(io, c);
            }
        } else if constexpr (std::is_same_v<T, note_command::NoteOn>) {
            io.u8(c.pitch);
            io.f32(c.detune_cents);
            io.f32(c.velocity);
        } else if constexpr (std::is_same_v<T, note_command::NoteOff>) {
            io.u8(c.pitch);
        } else if constexpr (std::is_same_v<T, note_command::SustainPedal>) {
            io.flag(c.down);
        }
        // All notes off and all sound off carry nothing.
    }
};

// A loop region is optional: SetLoop without one is encoded as an absent value. As in NoteFields,
// a new alternative with fields needs its own branch.
struct TransportFields {
    template <class Io, class R>
    void operator()(Io& io, R& c) const noexcept {
        using T = std::remove_const_t<R>;
        if constexpr (std::is_same_v<T, transport::Seek>) {
            io.u64(c.frame);
        } else if constexpr (std::is_same_v<T, transport::SetLoop>) {
            io.optional(c.region, [](auto& o, auto& v) { loop_region(o, v); });
        }
        // Play and stop carry nothing.
    }
};

// One byte for the master bus, two for a track. The reader expects code 0 for master and 1 for a
// track, so track 5 has to go out as 1, 5.
void write_bus(FieldWriter& out, const EffectBus& bus) noexcept {
    out.u8(static_cast<std::uint8_t>(bus.code()));
    if (!bus.is_master()) out.u8(bus.track_index());
}

// Tags from 2 upward are refused. If the track byte is missing, a bus for track 0 is still built,
// but the reader's status is then no longer ok and the callers go by that status.
void read_bus(FieldReader& in, EffectBus& bus) noexcept {
    std::uint8_t tag = 0;
    in.u8(tag);
    if (!in.ok()) return;
    if (tag == 0) {
        bus = EffectBus::master();
    } else if (tag == 1) {
        std::uint8_t track = 0;
        in.u8(track);
        bus = EffectBus::track(track);
    } else {
        in.refuse();
    }
}

// The parameter goes out as its stable code and not as the enum's value; read_key maps it back
// with effect_parameter_from_code.
void write_key(FieldWriter& out, const EffectParameterKey& key) noexcept {
    out.u32(key.node);
    out.u8(effect_parameter_code(key.parameter));
}

void read_key(FieldReader& in, EffectParameterKey& key) noexcept {
    in.u32(key.node);
    std::uint8_t code = 0;
    in.u8(code);
    if (!in.ok()) return;
    // A code without a parameter is refused here, before key.parameter is touched.
    const auto parameter = effect_parameter_from_code(code);
    if (!parameter) return in.refuse();
    key.parameter = *parameter;
}

// The channel message's bytes after its kind: 3 for kinds 0..=3, 2 for
// program change and channel pressure, channel and u16 for pitch bend.
void write_channel_message(FieldWriter& out, midi::ChannelMessage message) noexcept {
    using midi::ChannelKind;
    const ChannelKind kind = message.kind();
    if (kind == ChannelKind::NotChannel) {
        // A callback that just returns Invalid marks the writer as failed, before any byte of the
        // message itself is written.
        out.append([] { return WriteStatus::Invalid; });
        return;
    }
    out.u8(static_cast<std::uint8_t>(kind));
    out.u8(message.channel());
    // The bend value goes out whole as a u16, so it must be handled before the code that writes
    // separate data bytes.
    if (kind == ChannelKind::PitchBend) {
        out.u16(message.bend());
        return;
    }
    out.u8(message.first());
    if (kind != ChannelKind::ProgramChange && kind != ChannelKind::ChannelPressure) out.u8(message.second());
}

// Mirrors write_channel_message. After a refusal the remaining reads still run, but their values
// are dropped because the message is assigned only while the reader is ok.
void read_channel_message(FieldReader& in, midi::ChannelMessage& message) noexcept {
    using midi::ChannelKind;
    std::uint8_t kind = 0;
    in.u8(kind);
    // NotChannel marks the end of the valid kinds: that value and those above it are refused, just
    // as the writer refuses to write it.
    if (in.ok() && kind >= static_cast<std::uint8_t>(ChannelKind::NotChannel)) in.refuse();
    std::uint8_t channel = 0;
    in.u8(channel);
    std::uint32_t data = 0;
    if (kind == static_cast<std::uint8_t>(ChannelKind::PitchBend)) {
        std::uint16_t bend = 0;
        in.u16(bend);
        data = bend;
    } else {
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        in.u8(first);
        if (kind != static_cast<std::uint8_t>(ChannelKind::ProgramChange) &&
            kind != static_cast<std::uint8_t>(ChannelKind::ChannelPressure)) {
            in.u8(second);
        }
        // For kinds with a single data byte, second stays 0 and the upper half is empty.
        data = first | (std::uint32_t{second} << 8);
    }
    // Packs kind into bits 0 to 7, channel into 8 to 15 and data from bit 16 on. Kind 1, channel
    // 2, first 60 and second 100 give data 0x643C and the packed word 0x643C0201.
    if (in.ok()) message = midi::ChannelMessage::from_packed(kind | (std::uint32_t{channel} << 8) | (data << 16));
}

constexpr std::uint8_t kRealTimeCount = 6;

// Channel messages need one function per direction, because they are read through accessors and
// rebuilt from a packed word; the other two kinds use the same call both ways.
struct MidiFields {
    template <class Io, class R>
    void operator()(Io& io, R& e) const noexcept {
        using T = std::remove_const_t<R>;
        if constexpr (std::is_same_v<T, midi::ChannelMessage>) {
            if constexpr (std::is_same_v<Io, FieldWriter>) {
                write_channel_message(io, e);
            } else {
                read_channel_message(io, e);
            }
        } else if constexpr (std::is_same_v<T, midi::RealTimeMessage>) {
            io.code(e, kRealTimeCount);
        } else {
            static_assert(std::is_same_v<T, midi::SongPosition>);
            io.u16(e.value);
        }
    }
};

// Command tags: declaration order, but for the last three kinds.
constexpr std::uint8_t kMusicalTimeTag = 11;
constexpr std::uint8_t kEffectParameterTag = 9;
constexpr std::uint8_t kEffectResetTag = 10;
// Positions of the same three kinds in EngineCommand. Index 9 goes out as tag 11, index 10 as 9
// and index 11 as 10. Moving a kind in the variant means changing its index here while its tag
// stays.
constexpr std::size_t kMusicalTimeIndex = 9;
constexpr std::size_t kEffectParameterIndex = 10;
constexpr std::size_t kEffectResetIndex = 11;

// Maps a variant index to its tag; indices 0 to 8 map to themselves. Must stay the exact inverse
// of command_index.
std::uint8_t command_tag(std::size_t index) noexcept {
    switch (index) {
        case kMusicalTimeIndex: return kMusicalTimeTag;
        case kEffectParameterIndex: return kEffectParameterTag;
        case kEffectResetIndex: return kEffectResetTag;
        default:
            check(index < std::variant_size_v<EngineCommand>, "engine command kind outside the command table");
            return static_cast<std::uint8_t>(index);
    }
}

std::size_t command_index(std::uint8_t tag) noexcept {
    switch (tag) {
        case kMusicalTimeTag: return kMusicalTimeIndex;
        case kEffectParameterTag: return kEffectParameterIndex;
        case kEffectResetTag: return kEffectResetIndex;
        // Unknown tags pass through unchanged: 12 stays 12, lies past the last alternative, and is
        // refused by read_alternative.
        default: return tag;
    }
}

// One branch per command that has fields, used for both directions. Commands aimed at a track or
// an input put that byte first, then the payload.
struct CommandFields {
    template <class Io, class R>
    void operator()(Io& io, R& c) const noexcept {
        // Selects calls at compile time. append and writer() belong to the writer, take and
        // cursor() to the reader, so an ordinary if would not compile for both.
        constexpr bool writing = std::is_same_v<Io, FieldWriter>;
        using T = std::remove_const_t<R>;
        if constexpr (std::is_same_v<T, command::Midi>) {
            io.u8(c.input);
            nested(io, c.event, MidiFields{});
        } else if constexpr (std::is_same_v<T, command::ResetMpeInput>) {
            io.u8(c.input);
        } else if constexpr (std::is_same_v<T, command::Note>) {
            io.u8(c.track);
            nested(io, c.command, NoteFields{});
        } else if constexpr (std::is_same_v<T, command::Params>) {
            io.u8(c.track);
            // An instrument update has a codec of its own with its own kind byte; its status or
            // result is folded into this io.
            if constexpr (writing) {
                io.append([&] { return encode_instrument_update(io.writer(), c.params); });
            } else {
                io.take(c.params, [&] { return decode_instrument_update(io.cursor()); });
            }
        } else if constexpr (std::is_same_v<T, command::TrackGain>) {
            io.u8(c.track);
            io.f32(c.gain);
        } else if constexpr (std::is_same_v<T, command::MasterGain>) {
            io.f32(c.gain);
        } else if constexpr (std::is_same_v<T, command::TrackMute>) {
            io.u8(c.track);
            io.flag(c.muted);
        } else if constexpr (std::is_same_v<T, command::Transport>) {
            nested(io, c.command, TransportFields{});
        } else if constexpr (std::is_same_v<T, command::MusicalTime>) {
            musical_time(io, c.change);
        } else if constexpr (std::is_same_v<T, command::EffectParameter>) {
            if constexpr (writing) {
                write_bus(io, c.bus);
                write_key(io, c.key);
            } else {
                read_bus(io, c.bus);
                read_key(io, c.key);
            }
            io.f64(c.value);
        } else if constexpr (std::is_same_v<T, command::EffectReset>) {
            if constexpr (writing) {
                write_bus(io, c.bus);
            } else {
                read_bus(io, c.bus);
            }
        }
        // Nop carries nothing.
    }

    // Writes or reads an inner variant with its own tag. A transport command thus starts with two
    // tags: the engine command's, then that of the transport alternative.
    template <class Io, class Variant, class Fields>
    static void nested(Io& io, Variant& value, Fields fields) noexcept {
        if constexpr (std::is_same_v<Io, FieldWriter>) {
            write_tagged(io, value, fields);
        } else {
            read_tagged(io, value, fields);
        }
    }
};

template <class Variant, class Fields>
WriteStatus encode_variant(const Variant& value, DocumentWriter& writer, Fields fields) noexcept {
    FieldWriter out(writer);
    write_tagged(out, value, fields);
    return out.status();
}

// The value starts as the variant's default alternative; finish() decides whether the caller gets
// it or the read error.
template <class Variant, class Fields>
Result<Variant, ReadCode> decode_variant(DocumentCursor& cursor, Fields fields) noexcept {
    FieldReader in(cursor);
    Variant value;
    read_tagged(in, value, fields);
    return in.finish(std::move(value));
}

}  // namespace

// Does not use write_tagged, since the tag here is not the plain index: a MusicalTime command has
// index 9 but starts with byte 11.
WriteStatus encode_engine_command(DocumentWriter& writer, const EngineCommand& command) noexcept {
    FieldWriter out(writer);
    out.u8(command_tag(command.index()));
    std::visit([&](const auto& c) { CommandFields{}(out, c); }, command);
    return out.status();
}

Result<EngineCommand, ReadCode> decode_engine_command(DocumentCursor& cursor) noexcept {
    FieldReader in(cursor);
    std::uint8_t tag = 0;
    in.u8(tag);
    EngineCommand command;
    // The tag is translated to an index first, because read_alternative counts in declaration
    // order. The cast loses nothing: the index is either the byte itself or at most 11.
    if (in.ok()) read_alternative(in, static_cast<std::uint8_t>(command_index(tag)), command, CommandFields{});
    return in.finish(std::move(command));
}

// Gives the same bytes that follow the track number in a Note command, as both go through
// write_tagged with NoteFields.
WriteStatus encode_note_command(DocumentWriter& writer, const NoteCommand& command) noexcept {
    return encode_variant(command, writer, NoteFields{});
}
Result<NoteCommand, ReadCode> decode_note_command(DocumentCursor& cursor) noexcept {
    return decode_variant<NoteCommand>(cursor, NoteFields{});
}

WriteStatus encode_transport(DocumentWriter& writer, const TransportCommand& command) noexcept {
    return encode_variant(command, writer, TransportFields{});
}
Result<TransportCommand, ReadCode> decode_transport(DocumentCursor& cursor) noexcept {
    return decode_variant<TransportCommand>(cursor, TransportFields{});
}

// The generic lambda lets write_record and read_record share one field list.
WriteStatus encode_loop_region(DocumentWriter& writer, const LoopRegion& region) noexcept {
    return field_io::write_record(writer, region, [](auto& io, auto& r) { loop_region(io, r); });
}
Result<LoopRegion, ReadCode> decode_loop_region(DocumentCursor& cursor) noexcept {
    return field_io::read_record<LoopRegion>(cursor, [](auto& io, auto& r) { loop_region(io, r); });
}

WriteStatus encode_midi_event(DocumentWriter& writer, const MidiEvent& event) noexcept {
    return encode_variant(event, writer, MidiFields{});
}
Result<MidiEvent, ReadCode> decode_midi_event(DocumentCursor& cursor) noexcept {
    return decode_variant<MidiEvent>(cursor, MidiFields{});
}

WriteStatus encode_identified_event(DocumentWriter& writer, const IdentifiedEvent& event) noexcept {
    return encode_variant(event, writer, IdentifiedFields{});
}
Result<IdentifiedEvent, ReadCode> decode_identified_event(DocumentCursor& cursor) noexcept {
    return decode_variant<IdentifiedEvent>(cursor, IdentifiedFields{});
}

WriteStatus encode_note_start(DocumentWriter& writer, const NoteStart& start) noexcept {
    return field_io::write_record(writer, start, [](auto& io, auto& r) { note_start(io, r); });
}
Result<NoteStart, ReadCode> decode_note_start(DocumentCursor& cursor) noexcept {
    return field_io::read_record<NoteStart>(cursor, [](auto& io, auto& r) { note_start(io, r); });
}

WriteStatus encode_effect_bus(DocumentWriter& writer, const EffectBus& bus) noexcept {
    return field_io::write_record(writer, bus, [](FieldWriter& out, const EffectBus& b) { write_bus(out, b); });
}
Result<EffectBus, ReadCode> decode_effect_bus(DocumentCursor& cursor) noexcept {
    FieldReader in(cursor);
    // The starting value is given explicitly; read_bus replaces it once a valid tag was read.
    EffectBus bus = EffectBus::master();
    read_bus(in, bus);
    return in.finish(std::move(bus));
}

WriteStatus encode_effect_parameter_key(DocumentWriter& writer, const EffectParameterKey& key) noexcept {
    return field_io::write_record(writer, key,
                                  [](FieldWriter& out, const EffectParameterKey& k) { write_key(out, k); });
}
Result<EffectParameterKey, ReadCode> decode_effect_parameter_key(DocumentCursor& cursor) noexcept {
    return field_io::read_record<EffectParameterKey>(cursor,
                                                     [](FieldReader& in, EffectParameterKey& k) { read_key(in, k); });
}

// The same field list as in a MusicalTime command, but without the command tag in front.
WriteStatus encode_musical_time(DocumentWriter& writer, const MusicalTimeRecord& record) noexcept {
    return field_io::write_record(writer, record, [](auto& io, auto& r) { musical_time(io, r); });
}
Result<MusicalTimeRecord, ReadCode> decode_musical_time(DocumentCursor& cursor) noexcept {
    return field_io::read_record<MusicalTimeRecord>(cursor, [](auto& io, auto& r) { musical_time(io, r); });
}

}  // namespace orrin::synth
