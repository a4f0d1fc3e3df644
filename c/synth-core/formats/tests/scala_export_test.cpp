/*
 * Checks the export and import of Scala scale files, the import of keyboard maps, and the choice
 * of a tuning's reference frequency. Scales are written to text and parsed back, first with picked
 * values and then with random ones, and must come back equal. Refusal tests pin the size limits
 * and the exact messages, including line numbers on import.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/white_space.hpp"
#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/tuning/scala.hpp"

namespace orrin::synth::tuning {
namespace {

// The span only borrows the characters, so the text must outlive it. Temporaries passed below last
// until the end of the full expression that parses them.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ScalaExport, WritesRatiosAndCentsThatReadBack) {
    Scale scale;
    scale.name = "Just fifth and friends";
    // Picks values that are awkward to print. Whole cents keep `.0`, because in a Scala file a
    // number without a period is read as a ratio, and 1e-7 has to appear without an exponent.
    scale.intervals = {Interval::cents(100.0), Interval::cents(701.955), Interval::ratio(3, 2),
                       Interval::cents(-0.0),  Interval::cents(1e-7),    Interval::cents(96000.0)};
    const auto text = write_scala_scale(scale);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text,
              "! Exported by raver-uzad\nJust fifth and friends\n6\n100.0\n701.955\n3/2\n-0.0\n0.0000001\n96000.0\n");
    const auto back = parse_scala_scale(bytes_of(*text));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, scale);
    // Ordinary floating comparison treats -0.0 and 0.0 as equal, so the sign is checked
    // separately.
    EXPECT_TRUE(std::signbit(std::get<Cents>(back->intervals[3].value).value));
}

TEST(ScalaExport, Refusals) {
    const std::string comment_or_break = "description cannot be a comment or contain line breaks";
    // Leading blanks do not disguise a comment mark, and a line break is refused even at the very
    // end.
    for (const char* name : {"!name", "  \t! indented", "two\nlines", "carriage\rreturn", "ends\n"}) {
        EXPECT_EQ(write_scala_scale(Scale{name, {Interval::ratio(2, 1)}}).error().message(), comment_or_break) << name;
    }
    // An exclamation mark is harmless after other text, and a scale without intervals can be
    // written.
    EXPECT_TRUE(write_scala_scale(Scale{"not! a comment", {}}));
    EXPECT_EQ(write_scala_scale(Scale{std::string(4097, 'a'), {}}).error().message(),
              "description exceeds 4096 UTF-8 bytes");
    EXPECT_EQ(write_scala_scale(Scale{"big", std::vector<Interval>(4097, Interval::ratio(2, 1))}).error().message(),
              "scale exceeds 4096 degrees");
    EXPECT_EQ(write_scala_scale(Scale{"nan", {Interval::cents(NAN)}}).error().message(),
              "interval must be finite and within +/-96000 cents");
}

TEST(ScalaImport, DegreeLimitAndLatin1Description) {
    std::string text = "limit\n4096\n";
    for (int i = 0; i < 4096; ++i) text += "3/2\n";
    const auto full = parse_scala_scale(bytes_of(text));
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->intervals.size(), 4096u);
    EXPECT_EQ(parse_scala_scale(bytes_of("limit\n\n4097\n" + text.substr(11))).error().message(),
              "line 3: scale exceeds 4096 degrees");

    // A lone 0xE9 is not valid UTF-8, so the text is taken as Latin-1 and the name comes out with
    // the two-byte form C3 A9.
    const std::string latin1 = "! caf\xE9.scl\nGamme de caf\xE9\n1\n2/1\n";
    const auto accented = parse_scala_scale(bytes_of(latin1));
    ASSERT_TRUE(accented) << accented.error().message();
    EXPECT_EQ(accented->name, "Gamme de caf\xC3\xA9");
}

TEST(ScalaImport, KeyboardMapFromBytes) {
    // After the comment come map size, first and last key, middle key, reference key, frequency
    // and formal octave, then one degree for the size of 1.
    const std::string text = "! caf\xE9\n1\n0\n127\n60\n69\n432.5\n1\n0\n";
    const auto map = parse_scala_keyboard_map(bytes_of(text));
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_EQ(map->reference_hz, 432.5);
    EXPECT_EQ(map->degrees, (std::vector<std::optional<std::int32_t>>{0}));
    EXPECT_EQ(parse_scala_keyboard_map(std::vector<std::uint8_t>(kMaxScalaBytes + 1, '!')).error().message(),
              "Scala file exceeds 1 MiB");
    EXPECT_EQ(parse_scala_keyboard_map(bytes_of("0\n0\n127\n60\n69\n440\n12\n\n5\n")).error().message(),
              "line 9: data after declared map size");
}

// Random scales of every interval form survive export and import.
TEST(ScalaExport, RandomScalesRoundTrip) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937_64 random(0x5ca1eu);
    const std::string_view pieces[] = {"a", "Z", "7", " ", "\t", "!", "/", "\xC3\xA9", "\xE4\xB8\xAD", "x y", "."};
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        Scale scale;
        const std::size_t name_pieces = random() % 12;
        for (std::size_t i = 0; i < name_pieces; ++i) scale.name += pieces[random() % std::size(pieces)];
        // Trimming must come before the test for `!`. A name such as " !a" would otherwise slip
        // past it and be refused by the writer as a comment; trimmed first, it becomes "x!a".
        scale.name = std::string(trim_white_space(scale.name));
        if (scale.name.starts_with('!')) scale.name.insert(0, "x");

        const std::size_t degrees = random() % 40;
        for (std::size_t i = 0; i < degrees; ++i) {
            switch (random() % 5) {
                case 0: scale.intervals.push_back(Interval::cents(uniform(-96000.0, 96000.0))); break;
                case 1: scale.intervals.push_back(Interval::cents(std::round(uniform(-2400.0, 2400.0)))); break;
                case 2: scale.intervals.push_back(Interval::cents(uniform(-1.0, 1.0) * 1e-12)); break;
                case 3:
                    // Setting the lowest bit keeps both terms above zero, and the random shift
                    // spreads denominators from one bit up to the full 64.
                    scale.intervals.push_back(Interval::ratio(random() | 1, (random() >> (random() % 64)) | 1));
                    break;
                default: scale.intervals.push_back(Interval::ratio(1 + random() % 32, 1 + random() % 32)); break;
            }
        }
        const auto text = write_scala_scale(scale);
        ASSERT_TRUE(text) << text.error().message();
        const auto back = parse_scala_scale(bytes_of(*text));
        ASSERT_TRUE(back) << back.error().message() << "\n" << *text;
        EXPECT_EQ(*back, scale) << *text;
    }
}

TEST(TuningReferenceFrequency, ValidityAndFallback) {
    using orrin::synth::ReferenceFrequency;
    using orrin::synth::tuning_reference_frequency;
    // Key 2 has no frequency, so the fallback 123 is returned and marked invalid. Key 3 has one
    // that is out of range: it is still returned, not replaced, but also marked invalid. Key 9
    // lies past the list and acts like an empty entry.
    KeyFrequencies keys{"keys", 2, {261.0, std::nullopt, std::nullopt, 1e7}};
    // Equal temperament ignores the fallback and reports 440.
    EXPECT_EQ(tuning_reference_frequency(EqualTemperament{}, 1.0), (ReferenceFrequency{true, 440.0}));
    EXPECT_EQ(tuning_reference_frequency(keys, 123.0), (ReferenceFrequency{false, 123.0}));
    keys.reference_key = 3;
    EXPECT_EQ(tuning_reference_frequency(keys, 123.0), (ReferenceFrequency{false, 1e7}));
    keys.reference_key = 0;
    EXPECT_EQ(tuning_reference_frequency(keys, 123.0), (ReferenceFrequency{true, 261.0}));
    keys.reference_key = 9;
    EXPECT_EQ(tuning_reference_frequency(keys, 123.0), (ReferenceFrequency{false, 123.0}));

    ScaleTuning scale{Scale{}, KeyboardMapping{}};
    // Both ends of the range, 0.000001 and 1000000, are valid.
    for (const auto& [hz, valid] : {std::pair{0.0000005, false}, std::pair{0.000001, true}, std::pair{1000000.0, true},
                                    std::pair{double(NAN), false}}) {
        scale.mapping.reference_hz = hz;
        const ReferenceFrequency reference = tuning_reference_frequency(scale, 440.0);
        EXPECT_EQ(reference.valid, valid) << hz;
        // The scale's own value comes back even when invalid. The bytes are compared because NaN
        // never equals itself.
        EXPECT_EQ(std::memcmp(&reference.hz, &hz, sizeof hz), 0);
    }
}

}  // namespace
}  // namespace orrin::synth::tuning
