/*
 * Pins the byte form of engine commands: a tag byte selects the command, its fields follow in
 * fixed order, and nested choices such as notes, transport and buses bring tags of their own. The
 * encode and decode helpers below carry the tests, which compare against literal bytes, cut
 * records short and feed in unknown codes. Decoding reports each refusal tested here as Invalid,
 * while encoding tells a command without an encoding (Invalid) from a full writer (Limit).
 */
#include "orrin/synth/engine/command_bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "document_fill_support.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failed
// encoding the caller still gets whatever bytes were written.
Bytes encode(const EngineCommand& command) {
    DocumentWriter writer;
    EXPECT_EQ(encode_engine_command(writer, command), WriteStatus::Written);
    return writer.take();
}

// Decodes the whole input as one command; anything left over fails the test.
Result<EngineCommand, ReadCode> decode(const Bytes& bytes) {
    DocumentCursor cursor(bytes);
    auto command = decode_engine_command(cursor);
    // Leftover bytes matter only on success; a refusal goes back to the caller, who checks its
    // code.
    if (command) {
        EXPECT_EQ(cursor.remaining(), 0u);
    }
    return command;
}

// Byte-exact in both directions, and decode gives back an equal command.
TEST(EngineCommandBytes, KnownRecordsBothWays) {
    // Two rows read in full: the gain 1.0f is 0x3F800000, stored as 00 00 80 3F after tag 06. A
    // seek to 48000 is 08 for transport, 02 for seek, then 0xBB80 as eight bytes with the low one
    // first.
    struct Case {
        const char* name;
        EngineCommand command;
        // An optional field starts with a presence byte. Clearing the loop is 08 03 00 and ends
        // there; setting it is 08 03 01 followed by two eight-byte frames.
        Bytes bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"nop", command::Nop{}, {0x00}},
        {"master gain", command::MasterGain{1.0f}, {0x06, 0x00, 0x00, 0x80, 0x3F}},
        {"track mute", command::TrackMute{3, true}, {0x07, 0x03, 0x01}},
        {"reset master", command::EffectReset{EffectBus::master()}, {0x0A, 0x00}},
        {"reset track", command::EffectReset{EffectBus::track(2)}, {0x0A, 0x01, 0x02}},
        {"clear loop", command::Transport{transport::SetLoop{}}, {0x08, 0x03, 0x00}},
        {"seek", command::Transport{transport::Seek{48000}}, {0x08, 0x02, 0x80, 0xBB, 0, 0, 0, 0, 0, 0}},
        {"set loop", command::Transport{transport::SetLoop{LoopRegion{1, 2}}},
         {0x08, 0x03, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"play", command::Transport{transport::Play{}}, {0x08, 0x00}},
        {"stop", command::Transport{transport::Stop{}}, {0x08, 0x01}},
        {"reset input", command::ResetMpeInput{7}, {0x02, 0x07}},
        {"track gain", command::TrackGain{255, -0.0f}, {0x05, 0xFF, 0, 0, 0, 0x80}},
        {"pitch bend", command::Midi{1, midi::ChannelMessage::from_packed(6 | (2 << 8) | (8192u << 16))},
         {0x01, 0x01, 0x00, 0x06, 0x02, 0x00, 0x20}},
        {"program change", command::Midi{0, midi::ChannelMessage::make(midi::ChannelKind::ProgramChange, 15, 9)},
         {0x01, 0x00, 0x00, 0x04, 0x0F, 0x09}},
        {"note on message", command::Midi{0, midi::ChannelMessage::make(midi::ChannelKind::NoteOn, 1, 60, 100)},
         {0x01, 0x00, 0x00, 0x01, 0x01, 60, 100}},
        {"realtime", command::Midi{3, midi::RealTimeMessage::SystemReset}, {0x01, 0x03, 0x01, 0x05}},
        {"song position", command::Midi{0, midi::SongPosition{65535}}, {0x01, 0x00, 0x02, 0xFF, 0xFF}},
        {"note off", command::Note{4, note_command::NoteOff{64}}, {0x03, 0x04, 0x02, 64}},
        {"note on", command::Note{0, note_command::NoteOn{60, 0.0f, 1.0f}},
         {0x03, 0x00, 0x01, 60, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"pedal", command::Note{0, note_command::SustainPedal{true}}, {0x03, 0x00, 0x03, 0x01}},
        {"all notes off", command::Note{0, note_command::AllNotesOff{}}, {0x03, 0x00, 0x04}},
        {"all sound off", command::Note{0, note_command::AllSoundOff{}}, {0x03, 0x00, 0x05}},
        {"key up held", command::Note{1, IdentifiedEvent{identified::KeyUp{9, HoldGroup{3}}}},
         {0x03, 0x01, 0x00, 0x05, 9, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x03}},
        {"key up", command::Note{1, IdentifiedEvent{identified::KeyUp{9, std::nullopt}}},
         {0x03, 0x01, 0x00, 0x05, 9, 0, 0, 0, 0, 0, 0, 0, 0x00}},
        {"lift hold", command::Note{1, IdentifiedEvent{identified::LiftHold{4}}}, {0x03, 0x01, 0x00, 0x06, 0x04}},
        {"musical time", command::MusicalTime{MusicalTimeRecord{std::nullopt, std::nullopt, true}},
         {0x0B, 0x00, 0x00, 0x01}},
        {"musical time tempo", command::MusicalTime{MusicalTimeRecord{std::nullopt, 120.0, false}},
         {0x0B, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x5E, 0x40, 0x00}},
        {"effect parameter",
         command::EffectParameter{EffectBus::track(255), EffectParameterKey{0x01020304, EffectParameter::RangeDb}, 0.5},
         {0x09, 0x01, 0xFF, 0x04, 0x03, 0x02, 0x01, 31, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each direction is held against the literal bytes on its own, so a mistake made alike in
        // encoder and decoder still fails.
        EXPECT_EQ(encode(c.command), c.bytes) << c.name;
        const auto back = decode(c.bytes);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(*back, c.command) << c.name;
    }
}

TEST(EngineCommandBytes, IdentifiedEventsRoundTrip) {
    // The fields all differ, so two of them swapped on the way would make the comparison fail.
    const NoteStart start{0x0102030405060708, 61, -12.5f, 0.75f, Expression{1.0f, 0.25f, 0.5f, 0.125f}};
    const IdentifiedEvent events[] = {
        identified::On{start},
        identified::Off{42},
        identified::NoteExpression{42, Expression{-2.0f, 0, 0, 1}},
        identified::OnChannel{start, Expression{0, 1, 0, 0}},
        identified::ChannelExpression{7, Expression{}},
    };
    // Sizes stand in the same order as the events and count the tag first. A note start takes 33
    // bytes: 8 for the id, 1 for the 61, 4 for each of the two floats and 16 for the four floats
    // of the expression.
    const std::size_t sizes[] = {1 + 33, 1 + 8, 1 + 8 + 16, 1 + 33 + 16, 1 + 8 + 16};
    for (std::size_t i = 0; i < std::size(events); ++i) {
        DocumentWriter writer;
        ASSERT_EQ(encode_identified_event(writer, events[i]), WriteStatus::Written);
        const Bytes bytes = writer.take();
        EXPECT_EQ(bytes.size(), sizes[i]) << i;
        // The tag is the position in the list above, so a new event must be added where its tag
        // puts it.
        EXPECT_EQ(bytes[0], i);
        DocumentCursor cursor(bytes);
        const auto back = decode_identified_event(cursor);
        ASSERT_TRUE(back.has_value()) << i;
        EXPECT_EQ(*back, events[i]) << i;
    }
}

// Every refusal is ReadCode::Invalid, never Limit.
TEST(EngineCommandBytes, RefusedRecords) {
    // clang-format off
    const Bytes refused[] = {
        {},                                    // nothing to read
        {0x0C},                                // unknown command tag
        {0xFF},
        {0x07, 0x03, 0x02},                    // muted byte 2
        {0x07, 0x03},                          // cut inside the payload
        {0x06, 0x00, 0x00, 0x80},              // gain cut short
        {0x08, 0x04},                          // unknown transport tag
        {0x08, 0x02, 0x80, 0xBB, 0, 0, 0, 0, 0},  // seek frame cut short
        {0x08, 0x03, 0x02},                    // loop presence byte 2
        {0x08, 0x03, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 2},  // region cut short
        {0x03, 0x00, 0x06},                    // unknown note command tag
        {0x03, 0x00, 0x03, 0x02},              // pedal byte 2
        {0x03, 0x00, 0x00, 0x07},              // unknown identified event tag
        {0x03, 0x00, 0x00, 0x05, 9, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x03},  // hold tag 2
        {0x01, 0x00, 0x03},                    // unknown MIDI event tag
        {0x01, 0x00, 0x01, 0x06},              // real-time byte 6
        {0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00},  // channel kind 7
        {0x01, 0x00, 0x00, 0x04, 0x0F},        // program change cut short
        {0x0A, 0x02},                          // bus tag 2
        {0x0A, 0x01},                          // track bus without its track
        {0x09, 0x00, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0},  // code 32 names no parameter
        {0x0B, 0x00, 0x00, 0x02},              // running byte 2
        {0x0B, 0x01, 0, 0},                    // position cut short
        {0x04, 0x00, 0x09},                    // unknown instrument kind
    };
    // clang-format on
    for (const Bytes& bytes : refused) {
        const auto command = decode(bytes);
        // The rows have no names, so the bytes themselves are printed. The check comes first
        // because only a failed result has an error to compare.
        ASSERT_FALSE(command.has_value()) << ::testing::PrintToString(bytes);
        EXPECT_EQ(command.error(), ReadCode::Invalid) << ::testing::PrintToString(bytes);
    }
}

// Every proper prefix of a valid record is refused, and no read passes the end.
TEST(EngineCommandBytes, EveryCutRecordIsRefused) {
    // The commands are picked for their nesting: a bus with a track, an event inside a note, two
    // optional values, and a modular update inside an instrument update.
    const EngineCommand commands[] = {
        command::EffectParameter{EffectBus::track(1), EffectParameterKey{5, EffectParameter::ImageMonitor}, -1.0},
        command::Note{2, IdentifiedEvent{identified::OnChannel{NoteStart{1, 2, 3, 4, {}}, Expression{}}}},
        command::MusicalTime{MusicalTimeRecord{1.5, 90.0, true}},
        command::Params{3, InstrumentUpdate{std::in_place_index<0>, modular_update::Macro64{300, 0.25}}},
    };
    for (const EngineCommand& c : commands) {
        const Bytes bytes = encode(c);
        // The loop starts at the empty input and stops one byte short of the record. The effect
        // parameter takes 16 bytes (tag 1, bus 2, key 5, value 8), so it is cut at 0 to 15.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            // The decoder must notice every missing tail by itself, even when the cut falls
            // exactly between two fields.
            EXPECT_EQ(decode(cut).error(), ReadCode::Invalid) << n;
        }
    }
}

TEST(EngineCommandBytes, ValuesAreCarriedUnchecked) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Decoding settles only the form of a record. A NaN gain passes, so code that uses a decoded
    // command cannot take its values to be in range.
    const Bytes bytes = encode(command::TrackGain{200, nan});
    const auto back = decode(bytes);
    ASSERT_TRUE(back.has_value());
    const auto& gain = std::get<command::TrackGain>(*back);
    EXPECT_EQ(gain.track, 200);
    // A NaN is unequal to itself, so comparing whole commands, as the other tests do, would fail
    // here.
    EXPECT_TRUE(std::isnan(gain.gain));
}

TEST(EngineCommandBytes, WritesOnlyWhatHasAnEncoding) {
    DocumentWriter writer;
    // A default message has no encoding. The writer has plenty of room, so the answer is Invalid
    // and not Limit.
    EXPECT_EQ(encode_engine_command(writer, command::Midi{0, midi::ChannelMessage{}}), WriteStatus::Invalid);
    DocumentWriter controls;
    // Control 20 is a code that decoding refuses too, so the writer never produces a record that
    // cannot be read back. This case has its own writer because a refused command may leave its
    // first bytes behind.
    EXPECT_EQ(encode_engine_command(
                  controls,
                  command::Params{0, InstrumentUpdate{std::in_place_index<0>, modular_update::GlobalControl{20, 1.0}}}),
              WriteStatus::Invalid);
}

TEST(EngineCommandBytes, StopsAtTheWritersCap) {
    DocumentWriter writer;
    // Three bytes are left: one for the command tag and two for the bus, its tag and its track.
    testing::fill_writer(writer, DocumentWriter::kCapacityLimit - 3);
    // Tag and bus fit, the key does not; nothing after the refusal is written.
    EXPECT_EQ(
        encode_engine_command(
            writer, command::EffectParameter{EffectBus::track(1), EffectParameterKey{1, EffectParameter::Level}, 0.0}),
        WriteStatus::Limit);
    // The three bytes stay in the writer. After a Limit its content ends in the middle of a
    // record, and the size alone does not show it.
    EXPECT_EQ(writer.size(), DocumentWriter::kCapacityLimit);
}

}  // namespace
}  // namespace orrin::synth
