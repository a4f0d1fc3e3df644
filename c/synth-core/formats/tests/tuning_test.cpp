/*
 * Checks that tuning descriptions become a table of 128 key frequencies, and that Scala text
 * becomes scales and keyboard maps. The first tests build descriptions in memory and pass them to
 * PreparedTuning::prepare, where 0.0 in key_hz marks an unmapped key. The Scala tests go from
 * single pitch tokens through line reading and decoding to whole files. Refusals are compared by
 * exact text, so a reworded message or a changed order of checks can fail here.
 */
#include "orrin/synth/tuning/model.hpp"
#include "orrin/synth/tuning/scala.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orrin::synth::tuning {
namespace {

// Degree 0, the unison, is implied, so the list starts at 100 cents and ends with the period: 100,
// 200, ... 1100 cents, then 2/1.
Scale twelve_tet_scale() {
    Scale s;
    for (int i = 1; i < 12; ++i) s.intervals.push_back(Interval::cents(100.0 * i));
    s.intervals.push_back(Interval::ratio(2, 1));
    return s;
}

// With degrees left empty each key moves one scale step, so key 69 lies nine steps above middle
// key 60. The pitch is anchored at the reference key, not the middle key.
KeyboardMapping linear_mapping() {
    KeyboardMapping m;
    m.middle_key = 60;
    m.reference_key = 69;
    m.reference_hz = 440.0;
    return m;
}

TEST(Tuning, EqualTemperamentTable) {
    auto t = PreparedTuning::prepare(EqualTemperament{});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->key_hz[69], 440.0);
    EXPECT_NEAR(t->key_hz[60], 261.6256, 1e-4);
    EXPECT_NEAR(t->key_hz[0], 8.1758, 1e-4);
    EXPECT_NEAR(t->key_hz[127], 12543.85, 1e-2);
    EXPECT_TRUE(t->equal_temperament);
}

TEST(Tuning, TwelveHundredCentStepsReproduceEqualTemperament) {
    auto et = PreparedTuning::prepare(EqualTemperament{});
    auto scale = PreparedTuning::prepare(ScaleTuning{twelve_tet_scale(), linear_mapping()});
    ASSERT_TRUE(et && scale);
    // The tolerance is relative, because one fixed value cannot suit both ends: it allows about
    // 8e-12 Hz at key 0 and 1.3e-8 Hz at key 127.
    for (int k = 0; k < 128; ++k) EXPECT_NEAR(scale->key_hz[k], et->key_hz[k], et->key_hz[k] * 1e-12) << k;
    EXPECT_FALSE(scale->equal_temperament);
}

TEST(Tuning, EmptyScaleAndUnmappedKeys) {
    KeyboardMapping m = linear_mapping();
    m.first_key = 10;
    m.last_key = 100;
    // A scale without intervals has no step to move by, so each key from first_key to last_key,
    // both included, gets the reference frequency.
    auto t = PreparedTuning::prepare(ScaleTuning{Scale{}, m});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->key_hz[9], 0.0);
    EXPECT_EQ(t->key_hz[10], 440.0);
    EXPECT_EQ(t->key_hz[100], 440.0);
    EXPECT_EQ(t->key_hz[101], 0.0);

    // A 12-entry map with entry 1 absent; key middle-1 lies on entry 11 of cycle -1.
    KeyboardMapping sparse = linear_mapping();
    sparse.degrees.assign(12, std::nullopt);
    for (int i = 0; i < 12; ++i) sparse.degrees[i] = i;
    sparse.degrees[1] = std::nullopt;
    auto t2 = PreparedTuning::prepare(ScaleTuning{twelve_tet_scale(), sparse});
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->key_hz[61], 0.0);
    EXPECT_EQ(t2->key_hz[73], 0.0);
    // Keys below the middle need floored division: -1 must give cycle -1 and entry 11, where
    // truncation would give entry -1. The result is ten semitones below the reference, about
    // 246.94 Hz.
    EXPECT_NEAR(t2->key_hz[59], 440.0 * std::exp2(-10.0 / 12.0), 1e-9);
}

TEST(Tuning, RefusalsHaveTheirTexts) {
    auto too_high = Interval::cents(96000.0001).to_cents();
    EXPECT_EQ(too_high.error().message(), "interval must be finite and within +/-96000 cents");
    EXPECT_TRUE(Interval::cents(96000.0).to_cents());
    EXPECT_EQ(Interval::ratio(3, 0).to_cents().error().message(), "ratio numerator and denominator must be positive");
    EXPECT_EQ(Interval::ratio(0, 2).to_cents().error().message(), "ratio numerator and denominator must be positive");
    EXPECT_EQ(equal_division(0, Interval::ratio(2, 1)).error().message(), "equal division requires 1..4096 steps");
    EXPECT_EQ(equal_division(4097, Interval::ratio(2, 1)).error().message(), "equal division requires 1..4096 steps");
    auto one = equal_division(1, Interval::ratio(3, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->intervals, std::vector<Interval>{Interval::ratio(3, 1)});
    EXPECT_EQ(one->name, "1 equal divisions");

    // One table is altered step by step below. A null entry becomes 0.0 in key_hz, so a literal
    // 0.0 in the input is refused instead of passing as unmapped.
    KeyFrequencies table{"t", 69, std::vector<std::optional<double>>(128, 100.0)};
    table.frequencies_hz[3] = std::nullopt;
    auto ok = PreparedTuning::prepare(table);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->key_hz[3], 0.0);
    table.frequencies_hz[5] = 0.0;
    EXPECT_EQ(PreparedTuning::prepare(table).error().message(), "zero Hz must be an explicit unmapped/null key");
    table.frequencies_hz[5] = std::nan("");
    EXPECT_EQ(PreparedTuning::prepare(table).error().message(), "key 5 frequency outside 0.000001..1000000 Hz");
    // Key 5 still holds NaN, so this message also shows that the table size is checked before the
    // single frequencies.
    table.frequencies_hz.resize(127);
    EXPECT_EQ(PreparedTuning::prepare(table).error().message(),
              "absolute tuning requires 128 keys and a 0..127 reference");

    KeyboardMapping m = linear_mapping();
    m.first_key = 100;
    m.last_key = 99;
    EXPECT_EQ(m.validate().error().message(), "keyboard keys must be within 0..127 and first <= last");
    m = linear_mapping();
    m.reference_hz = 0.0;
    EXPECT_EQ(m.validate().error().message(), "reference frequency must be within 0.000001..1000000 Hz");

    // A period of 96000 cents puts every other key outside the supported range; the first key is reported.
    Scale wide{"", {Interval::cents(96000.0)}};
    // 96000 cents are 80 octaves, so even key 68 would be 440 / 2^80, about 3.6e-22 Hz.
    EXPECT_EQ(PreparedTuning::prepare(ScaleTuning{wide, linear_mapping()}).error().message(),
              "mapped key 0 frequency outside supported Hz range");
}

// Line number 7 is arbitrary and reappears in the error texts. A failed parse is recorded without
// stopping the test, and the fallback of -1 cents equals none of the expected pitches.
Interval pitch(std::string_view token) {
    auto r = ScalaReader::parse_pitch_line({7, token});
    EXPECT_TRUE(r) << token << ": " << r.error().message();
    return r.value_or(Interval::cents(-1));
}

// The success branch avoids error(), which must not be called on a result that holds a value.
std::string pitch_error(std::string_view token) {
    auto r = ScalaReader::parse_pitch_line({7, token});
    EXPECT_FALSE(r) << token;
    return r ? std::string() : r.error().message();
}

TEST(Scala, PitchTokens) {
    EXPECT_EQ(pitch("100.0"), Interval::cents(100.0));
    EXPECT_EQ(pitch("100."), Interval::cents(100.0));
    EXPECT_EQ(pitch(".5"), Interval::cents(0.5));
    // A dot selects cents and its absence a ratio. Here the number ends at the first character
    // that does not fit: 1.2.3 gives 1.2 cents and 1e3 gives 1/1, but 1.5e3 takes the exponent and
    // gives 1500 cents.
    EXPECT_EQ(pitch("1.2.3"), Interval::cents(1.2));
    EXPECT_EQ(pitch("1e3"), Interval::ratio(1, 1));
    EXPECT_EQ(pitch("1.5e3"), Interval::cents(1500.0));
    EXPECT_EQ(pitch("1.5e"), Interval::cents(1.5));
    EXPECT_EQ(pitch("3/2"), Interval::ratio(3, 2));
    EXPECT_EQ(pitch("+3/2"), Interval::ratio(3, 2));
    EXPECT_EQ(pitch("5"), Interval::ratio(5, 1));
    EXPECT_EQ(pitch("96000.0"), Interval::cents(96000.0));
    EXPECT_EQ(pitch_error("-3/2"), "line 7: invalid ratio numerator");
    EXPECT_EQ(pitch_error("3/"), "line 7: invalid ratio denominator");
    EXPECT_EQ(pitch_error("3/+2"), "line 7: invalid ratio denominator");
    EXPECT_EQ(pitch_error("3/2/5"), "line 7: ratio has more than one slash");
    EXPECT_EQ(pitch_error("96000.5"), "line 7: invalid cents range");
    EXPECT_EQ(pitch_error("."), "line 7: invalid cents");
    EXPECT_EQ(pitch_error("abc"), "line 7: expected a ratio or decimal cents");
    EXPECT_EQ(pitch_error("0/5"), "line 7: ratio requires positive numerator and denominator");
    EXPECT_EQ(pitch_error("99999999999999999999"), "line 7: invalid ratio numerator");
}

TEST(Scala, LinesSkipBomCommentsAndCarriageReturns) {
    const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF! comment\r\n   ! indented comment\r\n\r\n5 ! trailing\r\nlast";
    auto cursor = ScalaReader::lines(text);
    auto first = ScalaReader::next_line(cursor, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 4u);
    EXPECT_EQ(ScalaReader::first_token(*first), "5");
    auto last = ScalaReader::next_required_line(cursor);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "last");
    EXPECT_EQ(ScalaReader::next_required_line(cursor).error().message(), "unexpected end of Scala file");
}

TEST(Scala, ReadTextFallsBackToLatin1AndChecksSize) {
    // 0xE9 before a newline is not valid UTF-8, so the bytes are taken as Latin-1 and 0xE9 becomes
    // C3 A9.
    const std::uint8_t latin1[] = {'!', ' ', 0xE9, '\n'};
    auto text = ScalaReader::read_text(latin1);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "! \xC3\xA9\n");
    // read_text limits the raw bytes. This input is exactly at the limit and is accepted, though
    // its converted text is twice as long and fails check_size; one more raw byte is refused at
    // once.
    std::vector<std::uint8_t> big(kMaxScalaBytes, 0xE9);
    auto converted = ScalaReader::read_text(big);
    ASSERT_TRUE(converted);
    EXPECT_EQ(ScalaReader::check_size(converted->size()).error().message(), "Scala file exceeds 1 MiB");
    big.push_back('a');
    EXPECT_EQ(ScalaReader::read_text(big).error().message(), "Scala file exceeds 1 MiB");
}

TEST(Scala, KeyboardMapFiles) {
    // The header holds the map size, the first, last, middle and reference keys, the reference
    // frequency and the formal octave degree. The entries follow, with x for an unmapped one.
    const std::string full = "! map\n12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    auto map = parse_keyboard_map(full);
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_EQ(map->degrees.size(), 12u);
    EXPECT_FALSE(map->degrees[1]);
    EXPECT_EQ(map->degrees[11], 11);

    auto text = to_kbm_text(*map);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("! Exported by raver-uzad\n12\n0\n127\n60\n69\n440\n12\n0\nx\n"));
    EXPECT_EQ(parse_keyboard_map(*text), map);

    // Seven entry lines of twelve: the rest stay absent; the reference falls on entry 9.
    EXPECT_EQ(parse_keyboard_map("12\n0\n127\n60\n69\n440\n12\n0\n1\n2\n3\n4\n5\n6\n").error().message(),
              "reference key cannot be unmapped");
    EXPECT_EQ(parse_keyboard_map("0\n0\n127\n60\n69\n440\n12\n5\n").error().message(),
              "line 8: data after declared map size");
    EXPECT_EQ(parse_keyboard_map("0\n0\n200\n60\n69\n440\n12\n").error().message(),
              "keyboard keys must be within 0..127 and first <= last");
    EXPECT_EQ(parse_keyboard_map("0\n0\n256\n60\n69\n440\n12\n").error().message(), "line 3: invalid integer");
    EXPECT_EQ(parse_keyboard_map("4097\n").error().message(), "line 1: keyboard map exceeds 4096 entries");
    EXPECT_EQ(parse_keyboard_map("0\n0\n127\n60\n69\nfast\n12\n").error().message(),
              "line 6: invalid reference frequency");
    // Unlike fast, inf parses as a number, so the range check has to refuse it.
    EXPECT_EQ(parse_keyboard_map("0\n0\n127\n60\n69\ninf\n12\n").error().message(),
              "reference frequency must be within 0.000001..1000000 Hz");
    EXPECT_EQ(parse_keyboard_map("0\n0\n127\n").error().message(), "unexpected end of Scala file");
    EXPECT_EQ(parse_keyboard_map("0\n0\n127\n60\n69\n440\n-\n").error().message(), "line 7: invalid integer");
}

std::expected<Scale, TuningError> scale_of(std::string_view text) {
    return parse_scala_scale(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Scala, ScaleFiles) {
    // The first line that is not a comment is the name, the next the count, then come the pitches.
    // Words after a pitch are ignored, and a bare 2 means 2/1.
    auto meantone = scale_of(
        "! meantone.scl\r\n!\r\nQuarter-comma meantone\r\n 4\r\n!\r\n 76.04900 ! cents\r\n"
        " 5/4\r\n 3/2 with words\r\n 2\r\n");
    ASSERT_TRUE(meantone) << meantone.error().message();
    EXPECT_EQ(meantone->name, "Quarter-comma meantone");
    EXPECT_EQ(meantone->intervals, (std::vector<Interval>{Interval::cents(76.049), Interval::ratio(5, 4),
                                                          Interval::ratio(3, 2), Interval::ratio(2, 1)}));
    // An empty line counts as the description here, whereas the line test above skips one.
    auto blank = scale_of("\n1\n2/1\n");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->name, "");
    EXPECT_EQ(scale_of("").error().message(), "missing scale description");
    EXPECT_EQ(scale_of("few\n3\n100.0\n200.0\n").error().message(), "unexpected end of Scala file");
    EXPECT_EQ(scale_of("more\n1\n100.0\n200.0\n").error().message(), "line 4: data after declared scale size");
    EXPECT_EQ(scale_of("big\n4097\n").error().message(), "line 2: scale exceeds 4096 degrees");
    EXPECT_EQ(scale_of("bad\n1\nfoo\n").error().message(), "line 3: expected a ratio or decimal cents");
}

}  // namespace
}  // namespace orrin::synth::tuning
