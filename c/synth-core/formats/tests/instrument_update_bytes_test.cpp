/*
 * Tests the byte forms of instrument settings as sent in a command and as kept in a document. Both
 * begin with a tag for the instrument kind and share the record after it, but their tag tables
 * differ for three kinds. Tag 0 holds a modular update, which has a second tag and its own encode
 * and decode functions. The tests go through round trips with exact sizes, then change single
 * bytes of valid records to show which codes are refused, and finish with the document form.
 */
#include "orrin/synth/instrument/update_bytes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the bytes even if the encoding failed, since only EXPECT can be used in a function with
// a return value.
Bytes encode(const InstrumentUpdate& update) {
    DocumentWriter writer;
    EXPECT_EQ(encode_instrument_update(writer, update), WriteStatus::Written);
    return writer.take();
}

Result<InstrumentUpdate, ReadCode> decode(const Bytes& bytes) {
    DocumentCursor cursor(bytes);
    auto update = decode_instrument_update(cursor);
    // A successful decode must use up the whole input. A refused one is passed on for the caller
    // to check.
    if (update) {
        EXPECT_EQ(cursor.remaining(), 0u);
    }
    return update;
}

// Gives four different values, such as 10, 11, 12 and 13 for adsr(10), so that swapped envelope
// fields are noticed.
AdsrConfig adsr(float base) { return {base, base + 1, base + 2, base + 3}; }

// One update per instrument kind, its tag and its size (tag included).
TEST(InstrumentUpdateBytes, EveryKindRoundTripsUnderItsTag) {
    SubtractiveConfig subtractive;
    subtractive.osc1 = {OscWaveform::Triangle, -2, 5.0f, 0.5f, 0.25f};
    // 127 is the upper end of the signed octave byte; the refusal test below reads the lower end,
    // -128.
    subtractive.osc2.octave = 127;
    subtractive.filter.cutoff_hz = 1200.0f;
    subtractive.amp_env = adsr(10);
    subtractive.gain = 0.8f;
    AdditiveConfig additive;
    additive.partial_count = 200;
    additive.amp_env = adsr(3);
    FmConfig fm;
    fm.algorithm = FmAlgorithm::FourVoices;
    fm.ops[3].env = adsr(7);
    fm.feedback = 0.1f;
    SamplerConfig sampler{60, -3.0f, SamplerLoopMode::Forward, 10, 20000, adsr(1), 1.0f};
    GuitarStringConfig string;
    string.guitar.seed = 0xDEADBEEF;
    string.capo = 2;
    string.string_index = 5;

    struct Case {
        InstrumentUpdate update;
        std::size_t size;
    };
    // Each record has a fixed size after its tag. The sampler's 34 bytes are 1 for the pitch, 4
    // for a float, 1 for the loop mode, 4 + 4 for the loop points, 16 for the envelope and 4 for
    // the last float. The first row has two tags, one for the kind and one for the modular update.
    const Case cases[] = {
        {InstrumentUpdate{std::in_place_index<0>, Expression{1, 2, 3, 4}}, 1 + 1 + 16},
        {subtractive, 1 + 96},
        {additive, 1 + 37},
        {fm, 1 + 137},
        {PluckConfig{}, 1 + 20},
        {GuitarConfig{}, 1 + 44},
        {sampler, 1 + 34},
        {PianoConfig{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, 1 + 28},
        {string, 1 + 47},
    };
    for (const Case& c : cases) {
        const Bytes bytes = encode(c.update);
        EXPECT_EQ(bytes.size(), c.size) << c.update.index();
        // The command tag is the variant's index, so reordering the alternatives of
        // InstrumentUpdate would change the format.
        EXPECT_EQ(bytes[0], c.update.index());
        const auto back = decode(bytes);
        ASSERT_TRUE(back.has_value()) << c.update.index();
        EXPECT_EQ(*back, c.update) << c.update.index();
        // Equality treats 0.0f and -0.0f as the same value; encoding again also catches such a
        // difference.
        EXPECT_EQ(encode(*back), bytes);
    }
}

TEST(InstrumentUpdateBytes, ModularUpdatesRoundTrip) {
    MonoConfig mono;
    mono.priority = NotePriority::LowestKey;
    mono.legato = false;
    mono.velocity = LegatoVelocity::FollowNote;
    mono.glide_application = GlideApplication::Always;
    mono.glide.law = ExponentialGlideControls{12.0f, 34.0f};
    GlobalControlState state;
    state.play_mode.mono = mono;
    state.tuning.reference_hz = 432.0;
    // The flags decide which parts of the memory are written. Without kLinear the pair set on the
    // next line would be dropped and the state would not compare equal afterwards.
    state.memory.flags = GlobalControlMemory::kPresent | GlobalControlMemory::kLinear;
    state.memory.linear = {5.0f, 6.0f};
    state.inherited_reference = 415.3;

    // The two Macro entries lie on either side of the one-byte id range and so cover both macro
    // forms. The tuning entry covers an absent optional value.
    const ModularUpdate updates[] = {
        modular_update::Parameter{NodeParameterKey{9, ParameterId{}}, 0.5f},
        modular_update::Parameter64{NodeParameterKey{UINT32_MAX, ParameterId{}}, 0.25},
        modular_update::Macro{0, 1.0f},
        modular_update::Macro{70000, 1.0f},
        modular_update::Macro64{3, -1.0},
        VoiceConfig{adsr(2), 0.5f, 0.75f},
        Expression{-48.0f, 0.0f, 1.0f, 0.5f},
        TuningControls{1.0f, -5.0f, std::nullopt},
        mono,
        modular_update::GlobalControl{19, 440.0},
        state,
    };
    for (const ModularUpdate& update : updates) {
        DocumentWriter writer;
        // This calls the modular functions directly, so these bytes begin with the modular tag and
        // have no instrument tag before it.
        ASSERT_EQ(encode_modular_update(writer, update), WriteStatus::Written) << update.index();
        const Bytes bytes = writer.take();
        DocumentCursor cursor(bytes);
        const auto back = decode_modular_update(cursor);
        ASSERT_TRUE(back.has_value()) << update.index();
        EXPECT_EQ(*back, update) << update.index();
        EXPECT_EQ(cursor.remaining(), 0u);
    }
}

TEST(InstrumentUpdateBytes, MacroHasOneEncodingPerId) {
    const auto macro_bytes = [](std::uint32_t id) {
        DocumentWriter writer;
        EXPECT_EQ(encode_modular_update(writer, modular_update::Macro{id, 0.0f}), WriteStatus::Written);
        return writer.take();
    };
    const Bytes byte_id = macro_bytes(255);
    // One tag byte, one id byte and a four-byte float.
    EXPECT_EQ(byte_id.size(), 6u);
    EXPECT_EQ(byte_id[0], 1);
    const Bytes word_id = macro_bytes(256);
    // The id 256 no longer fits one byte, so another tag is used and the id takes four: 1 + 4 + 4
    // = 9.
    EXPECT_EQ(word_id.size(), 9u);
    EXPECT_EQ(word_id[0], 6);

    // The reader refuses 255 in the wide form, although the value itself is fine. Each id thus has
    // a single encoding, and equal macro updates give equal bytes.
    const Bytes long_form_of_255 = {6, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    DocumentCursor cursor(long_form_of_255);
    EXPECT_EQ(decode_modular_update(cursor).error(), ReadCode::Invalid);
}

TEST(InstrumentUpdateBytes, MemoryWithOnlyAReference) {
    GlobalControlState state;
    // kPresent marks the memory as a whole and kReference the one part stored in it.
    state.memory.flags = GlobalControlMemory::kPresent | GlobalControlMemory::kReference;
    state.memory.reference = 442.0;
    DocumentWriter writer;
    ASSERT_EQ(encode_global_control_state(writer, state), WriteStatus::Written);
    const Bytes bytes = writer.take();
    // voice 24, play mode 1, tuning 4 + 4 + 1, then the memory, then 8 bytes.
    const std::size_t at = 24 + 1 + 9;
    // After the first 34 bytes come the memory's presence byte, three absent parts of one byte
    // each, the reference with its own presence byte and 8 bytes of value, and a final 8 bytes: 55
    // in all.
    ASSERT_EQ(bytes.size(), at + 1 + 3 + 1 + 8 + 8);
    EXPECT_EQ((Bytes{bytes.begin() + at, bytes.begin() + at + 5}), (Bytes{1, 0, 0, 0, 1}));

    // Stored but absent parts read back as the defaults.
    GlobalControlState noisy = state;
    noisy.memory.linear = {1.0f, 2.0f};
    noisy.memory.mono.legato = false;
    DocumentWriter noisy_writer;
    ASSERT_EQ(encode_global_control_state(noisy_writer, noisy), WriteStatus::Written);
    // Parts without their flag are not written, so the values set in them leave no trace in the
    // bytes.
    EXPECT_EQ(noisy_writer.take(), bytes);

    DocumentCursor cursor(bytes);
    const auto back = decode_global_control_state(cursor);
    ASSERT_TRUE(back.has_value());
    // Bit 0 is the memory itself and bit 4 the reference, rebuilt from the presence bytes.
    EXPECT_EQ(back->memory.flags, 0b10001);
    EXPECT_EQ(back->memory.mono, MonoConfig{});
    EXPECT_EQ(back->memory.linear, (LinearGlideControls{24.0f, 36.0f}));
    EXPECT_EQ(back->memory.exponential, (ExponentialGlideControls{80.0f, 120.0f}));
    EXPECT_EQ(back->memory.reference, 442.0);
    // Equality with the state holds because its unflagged parts were left at their defaults; the
    // noisy state would not come back equal.
    EXPECT_EQ(*back, state);
}

// Unknown codes, each refused with ReadCode::Invalid.
TEST(InstrumentUpdateBytes, RefusedCodes) {
    // Changes one byte of a valid record, so the refusal can come only from that code. An offset
    // past the end makes at() throw, which fails the test.
    const auto with = [](InstrumentUpdate update, std::size_t at, std::uint8_t byte) {
        Bytes bytes = encode(update);
        bytes.at(at) = byte;
        return bytes;
    };
    GlobalControlState mono_state;
    mono_state.play_mode.mono = MonoConfig{};
    const InstrumentUpdate mono_update{std::in_place_index<0>, MonoConfig{}};
    const InstrumentUpdate state_update{std::in_place_index<0>, mono_state};
    // Offsets count from the first tag. An oscillator takes 14 bytes (waveform, octave, three
    // floats), so the second waveform is at 1 + 14 = 15. Modular updates have two tags, so their
    // fields start at 2, and the play mode follows 24 bytes of voice settings.
    const Bytes refused[] = {
        {},
        {9},
        with(SubtractiveConfig{}, 1, 4),     // waveform 4
        with(SubtractiveConfig{}, 15, 4),    // second oscillator's waveform
        with(FmConfig{}, 1, 6),              // algorithm 6
        with(SamplerConfig{}, 6, 2),         // loop mode 2
        with(mono_update, 2, 3),             // priority 3
        with(mono_update, 3, 2),             // legato 2
        with(mono_update, 4, 2),             // velocity 2
        with(mono_update, 5, 2),             // glide application 2
        with(mono_update, 6, 3),             // glide tag 3
        with(state_update, 2 + 24, 2),       // play mode tag 2
        {0, 7, 20, 0, 0, 0, 0, 0, 0, 0, 0},  // global control 20
        {0, 11},                             // unknown modular tag
        {0, 0, 1, 0, 0, 0, 0xFF},            // node parameter with an unknown name
    };
    for (const Bytes& bytes : refused) {
        const auto update = decode(bytes);
        ASSERT_FALSE(update.has_value()) << ::testing::PrintToString(bytes);
        EXPECT_EQ(update.error(), ReadCode::Invalid) << ::testing::PrintToString(bytes);
    }
    // Any octave byte is carried as it is.
    const auto octave = decode(with(SubtractiveConfig{}, 2, 0x80));
    ASSERT_TRUE(octave.has_value());
    // The byte 0x80 is read as a signed number, which gives -128.
    EXPECT_EQ(std::get<SubtractiveConfig>(*octave).osc1.octave, -128);
}

TEST(InstrumentUpdateBytes, NonFiniteValuesPassUnchanged) {
    PianoConfig piano;
    piano.brightness = std::numeric_limits<float>::quiet_NaN();
    piano.gain = -std::numeric_limits<float>::infinity();
    const auto back = decode(encode(piano));
    ASSERT_TRUE(back.has_value());
    const auto& out = std::get<PianoConfig>(*back);
    // The NaN is compared by its bits since it equals nothing; infinity equals itself, so plain
    // equality is enough for the gain.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.brightness), std::bit_cast<std::uint32_t>(piano.brightness));
    EXPECT_EQ(out.gain, piano.gain);
}

// The document form swaps the tags of the guitar, sampler and piano.
TEST(InstrumentSettingsBytes, TagsFollowTheWireTable) {
    struct Case {
        InstrumentSettings settings;
        std::uint8_t tag;
    };
    GuitarConfig guitar;
    guitar.decay_s = 3.0f;
    guitar.seed = 9;
    SamplerConfig sampler;
    sampler.root_pitch = 61;
    PianoConfig piano;
    piano.brightness = 0.5f;
    GuitarStringConfig string;
    string.capo = 3;
    // Here the guitar has tag 7, the sampler 5 and the piano 6. The same byte therefore names
    // another instrument in a command, and bytes of one form must not go to the other form's
    // decoder.
    const Case cases[] = {
        {InstrumentSettings{std::in_place_index<0>, Expression{1, 2, 3, 4}}, 0},
        {SubtractiveConfig{}, 1},
        {AdditiveConfig{}, 2},
        {FmConfig{}, 3},
        {PluckConfig{}, 4},
        {guitar, 7},
        {sampler, 5},
        {piano, 6},
        {string, 8},
    };
    for (const Case& c : cases) {
        DocumentWriter writer;
        ASSERT_EQ(encode_instrument_settings(writer, c.settings), WriteStatus::Written);
        const Bytes bytes = writer.take();
        EXPECT_EQ(bytes[0], c.tag) << "kind " << c.settings.index();
        // Past the tag the record's own bytes are those of the command form.
        const Bytes command = encode(c.settings);
        // The comparison starts at byte 1 because the tags may differ. Passing both ends also
        // makes records of different length unequal.
        EXPECT_TRUE(std::equal(bytes.begin() + 1, bytes.end(), command.begin() + 1, command.end()));
        DocumentCursor cursor(bytes);
        const auto back = decode_instrument_settings(cursor);
        ASSERT_TRUE(back.has_value()) << "tag " << int(c.tag);
        EXPECT_EQ(*back, c.settings);
        EXPECT_EQ(cursor.remaining(), 0u);
    }
}

TEST(InstrumentSettingsBytes, RefusalsAreInvalid) {
    // The last row shows a refusal from inside a record: tag 3 selects FM, whose first byte is the
    // algorithm, and the code comes out unchanged through the outer decoder.
    const Bytes cases[] = {
        {},                 // no tag
        {9},                // above the table
        {255, 0, 0, 0, 0},  // far above it
        {7, 0, 0},          // a guitar record cut short
        {3, 6},             // FM algorithm 6, refused by the FM record
    };
    for (const Bytes& bytes : cases) {
        DocumentCursor cursor(bytes);
        // Comparing the whole result with a failure covers both points at once, that decoding
        // failed and that the code is Invalid.
        EXPECT_EQ(decode_instrument_settings(cursor), fail(ReadCode::Invalid)) << bytes.size();
    }
}

}  // namespace
}  // namespace orrin::synth
