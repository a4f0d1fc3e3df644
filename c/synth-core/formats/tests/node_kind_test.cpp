/*
 * Checks how node kinds are read from JSON, written back, compared and queried. The JSON tests
 * parse a literal, hand its root to read_node_kind and write the result through write_node_kind in
 * the compact layout, or start from a kind built by a factory and write that. Accepted and refused
 * inputs go through one helper that yields either the rewritten JSON or the reader's error text,
 * so a plain string comparison covers both outcomes. The last tests skip JSON and look at
 * equality, the settings accessors, the catalog number and the abort for a kind built without its
 * settings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "node_kind_fixtures.hpp"
#include "orrin/json/json.hpp"
#include "orrin/synth/modular/patch/node_kind_json.hpp"

namespace orrin::synth {
namespace {

using testing::every_kind;

// The kind read from `text`, written back compactly, or the reader's text.
std::string round_trip(std::string_view text) {
    // A parse failure gets the prefix "parse: ", which none of the expected messages in the tables
    // starts with. A typo in a test literal therefore shows up as a mismatch and cannot pass for a
    // refusal by read_node_kind.
    auto doc = json::Document::parse(text);
    if (!doc) return "parse: " + doc.error().message();
    auto kind = read_node_kind(doc->root());
    // The refusal table compares this text in full, with its backquotes and its lists of expected
    // names, so rewording a reader error means editing that table too.
    if (!kind) return kind.error().text();
    json::Writer writer(json::Layout::Compact);
    write_node_kind(writer, *kind);
    return *std::move(writer).finish();
}

// For inputs that must be accepted. ASSERT_* macros return void and cannot be used in a function
// with a result, so a refused kind is recorded with EXPECT_TRUE and Performance is returned in its
// place; the caller's comparison then still runs and prints the text.
NodeKind read(std::string_view text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc.has_value()) << text;
    auto kind = read_node_kind(doc->root());
    EXPECT_TRUE(kind.has_value()) << text << ": " << (kind ? "" : kind.error().message());
    return kind ? *kind : NodeKind(NodeKindCode::Performance);
}

// Builds the list that ends the reader's message for an unknown tag, as in "one of `performance`,
// ...". It walks the codes from 0 upward, so it holds only while the reader lists its tags in code
// order. Because the names come from tag(), a new kind enters the expected message without an edit
// here.
std::string all_tags() {
    std::string out = "one of ";
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        if (i > 0) out += ", ";
        out += "`" + std::string(tag(static_cast<NodeKindCode>(i))) + "`";
    }
    return out;
}

TEST(NodeKind, TagsAndNamesFollowTheCodeOrder) {
    std::set<std::string_view> tags;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        const std::string_view t = tag(static_cast<NodeKindCode>(i));
        // insert() returns a pair whose second part is false when the value is already present, so
        // two codes sharing a tag fail here. Unique tags are what lets a tag in JSON pick one
        // kind.
        EXPECT_TRUE(tags.insert(t).second) << t;
        // Digits and capitals are refused as well as punctuation, so a tag such as `osc2` would
        // fail this check.
        for (char c : t) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << t;
    }
    const struct {
        NodeKindCode code;
        std::size_t number;
        std::string_view tag, name;
    } spots[] = {
        {NodeKindCode::Performance, 0, "performance", "Performance"},
        {NodeKindCode::CombResonator, 5, "comb_resonator", "CombResonator"},
        {NodeKindCode::FmOperator, 7, "fm_operator", "FmOperator"},
        {NodeKindCode::SampleHoldBank, 23, "sample_hold_bank", "SampleHoldBank"},
        {NodeKindCode::Output, 32, "output", "Output"},
        {NodeKindCode::Granular, 37, "granular", "Granular"},
    };
    // The loop above would still pass if two kinds swapped places. These spots tie a few
    // enumerators to fixed numbers, for example FmOperator to 7 and Output to 32, so inserting a
    // kind before one of them shifts its number and fails.
    for (const auto& s : spots) {
        EXPECT_EQ(static_cast<std::size_t>(s.code), s.number);
        EXPECT_EQ(tag(s.code), s.tag);
        EXPECT_EQ(name(s.code), s.name);
    }
}

// Each kind is written once, and that text is then turned into the second accepted form, so both
// forms are checked against the same source value. The kinds come from every_kind(), and a kind
// left out of that fixture is not covered here.
TEST(NodeKind, EveryKindRoundTripsInObjectAndArrayForm) {
    for (const NodeKind& kind : every_kind()) {
        json::Writer writer(json::Layout::Compact);
        write_node_kind(writer, kind);
        const std::string text = *std::move(writer).finish();
        EXPECT_EQ(read(text), kind) << text;

        // The array form: the tag, then the settings in field order.
        auto doc = json::Document::parse(text);
        std::string array = "[";
        bool first = true;
        // Drops the member names and keeps the raw value texts in written order:
        // {"type":"granular","sample":3,"grains":16} becomes ["granular",3,16]. This works because
        // the writer puts the tag first and the settings in the order the array reader expects; a
        // writer that moved a member would make the second comparison fail.
        for (const json::Member& m : doc->root().members()) {
            if (!first) array += ",";
            array += std::string(m.value.raw());
            first = false;
        }
        array += "]";
        EXPECT_EQ(read(array), kind) << array;
    }
}

// The expected strings fix the member order as well as the values, since the comparison is by
// text. A kind without settings is written as its tag alone, and 4294967295, the largest unsigned
// 32-bit number, must come out in full and not as a negative or floating point number.
TEST(NodeKind, WritesTypeFirstThenSettingsInFieldOrder) {
    const struct {
        NodeKind kind;
        std::string_view text;
    } cases[] = {
        {NodeKind(NodeKindCode::Constant), R"({"type":"constant"})"},
        {NodeKind(NodeKindCode::Wavefolder), R"({"type":"wavefolder"})"},
        {NodeKind::granular(3, 16), R"({"type":"granular","sample":3,"grains":16})"},
        {NodeKind::comb_resonator(20, CombMode::DecayPositive),
         R"({"type":"comb_resonator","minimum_frequency_hz":20,"mode":"decay_positive"})"},
        {NodeKind::unison(OscillatorWaveform::Triangle, 4),
         R"({"type":"unison","waveform":"triangle","oscillators":4})"},
        {NodeKind::function_generator(8, FunctionMode::OneShot),
         R"({"type":"function_generator","segments":8,"mode":"one_shot"})"},
        {NodeKind::spectral_morph(64, 4294967295u, MorphInterpolation::Polar),
         R"({"type":"spectral_morph","partials":64,"bank":4294967295,"interpolation":"polar"})"},
        {NodeKind::math(MathOperation::Absolute), R"({"type":"math","operation":"absolute"})"},
    };
    for (const auto& c : cases) {
        json::Writer writer(json::Layout::Compact);
        write_node_kind(writer, c.kind);
        EXPECT_EQ(*std::move(writer).finish(), c.text);
    }
}

// Object members may come in any order, and the written form puts them back in field order. A
// nested "type", as inside the mixer's gain, does not count as the kind's own. Output and mixer
// drop extra members silently, while wavefolder, which has no settings either, refuses them in the
// next test, so the two groups must not be merged. An enumeration value may be a string or a map
// with one key whose value is null or an empty object.
TEST(NodeKind, ReadsWhatItShould) {
    const struct {
        std::string_view input;
        std::string_view written;
    } cases[] = {
        {R"({"type": "output"})", R"({"type":"output"})"},
        // Kinds without settings ignore other members, whatever they hold.
        {R"({"type": "output", "gain": 2, "note": "x"})", R"({"type":"output"})"},
        {R"({"gain": [1, {"type": 3}], "type": "mixer"})", R"({"type":"mixer"})"},
        {R"({"type": "wavefolder"})", R"({"type":"wavefolder"})"},
        {R"({"grains": 16, "sample": 3, "type": "granular"})", R"({"type":"granular","sample":3,"grains":16})"},
        {R"({"type": "granular", "grains": 16, "sample": 3})", R"({"type":"granular","sample":3,"grains":16})"},
        // Ranges are not checked when reading.
        {R"({"type": "granular", "sample": 0, "grains": 0})", R"({"type":"granular","sample":0,"grains":0})"},
        {R"({"type": "granular", "sample": 4294967295, "grains": 255})",
         R"({"type":"granular","sample":4294967295,"grains":255})"},
        {R"({"type": "comb_resonator", "minimum_frequency_hz": 65535, "mode": "feedback"})",
         R"({"type":"comb_resonator","minimum_frequency_hz":65535,"mode":"feedback"})"},
        {R"({"type": "filter", "mode": {"lowpass": null}})", R"({"type":"filter","mode":"lowpass"})"},
        {R"({"type": "filter", "mode": {"bandpass": {}}})", R"({"type":"filter","mode":"bandpass"})"},
        {R"(["output"])", R"({"type":"output"})"},
        {R"(["granular", 3, 16])", R"({"type":"granular","sample":3,"grains":16})"},
        {R"(["granular", 7, 8])", R"({"type":"granular","sample":7,"grains":8})"},
        {R"(["wavefolder"])", R"({"type":"wavefolder"})"},
        {R"(["slew", "exponential"])", R"({"type":"slew","mode":"exponential"})"},
    };
    // A refused input returns the error text here, which then differs from the expected JSON, so a
    // failing case prints its reason without a separate check.
    for (const auto& c : cases) EXPECT_EQ(round_trip(c.input), c.written) << c.input;
}

// Lengths in the array messages leave out the tag: ["granular", 7] is reported as length 1. Too
// few elements name the struct variant, too many name just the expected count. With several
// settings absent the first in field order is reported, so a bare granular names `sample` and not
// `grains`. Integer fields refuse a number written with a point or an exponent even when it is
// whole, and 1e1 is quoted as `10.0`. The list of expected names changes shape with its size: one
// name alone, two joined by "or", three after "one of".
TEST(NodeKind, RefusalsGiveTheReaderText) {
    const struct {
        std::string_view input;
        std::string message;
    } cases[] = {
        // The kind frame.
        {"{}", "missing field `type`"},
        {"[]", "missing field `type`"},
        {R"({"sample": 3})", "missing field `type`"},
        {R"({"type": "output", "type": "output"})", "duplicate field `type`"},
        {R"({"type": "Output"})", "unknown variant `Output`, expected " + all_tags()},
        {R"({"type": "out"})", "unknown variant `out`, expected " + all_tags()},
        {R"(["out"])", "unknown variant `out`, expected " + all_tags()},
        {R"({"type": 32})", "invalid type: integer `32`, expected variant identifier"},
        {R"({"type": null})", "invalid type: unit value, expected variant identifier"},
        {R"("output")", R"(invalid type: string "output", expected internally tagged enum NodeKind)"},
        {"null", "invalid type: unit value, expected internally tagged enum NodeKind"},
        {"32", "invalid type: integer `32`, expected internally tagged enum NodeKind"},
        {R"(["output", 1])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"type": "wavefolder", "gain": 2})", "unknown field `gain`, there are no fields"},
        {R"({"type": "wavefolder", "amount": 1})", "unknown field `amount`, there are no fields"},
        {R"(["multi_wave_oscillator", 1, 2])", "invalid length 2, expected 0 elements in sequence"},
        // Settings fields.
        {R"({"type": "granular", "sample": 3})", "missing field `grains`"},
        {R"({"type": "granular"})", "missing field `sample`"},
        {R"({"type": "granular", "sample": 3, "grains": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"type": "granular", "sample": 3, "grains": -1})", "invalid value: integer `-1`, expected u8"},
        {R"({"type": "granular", "sample": 3, "grains": 16.0})", "invalid type: floating point `16.0`, expected u8"},
        {R"({"type": "granular", "sample": 3, "grains": 1e1})", "invalid type: floating point `10.0`, expected u8"},
        {R"({"type": "granular", "sample": 3, "grains": "16"})", R"(invalid type: string "16", expected u8)"},
        {R"({"type": "granular", "sample": 4294967296, "grains": 1})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type": "comb_resonator", "minimum_frequency_hz": 70000, "mode": "feedback"})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"type": "comb_resonator", "minimum_frequency_hz": true, "mode": "feedback"})",
         "invalid type: boolean `true`, expected u16"},
        {R"({"type": "unison", "waveform": "saw", "oscillators": 4, "voices": 2})",
         "unknown field `voices`, expected `waveform` or `oscillators`"},
        {R"({"type": "additive", "partial": 2})", "unknown field `partial`, expected `partials`"},
        {R"({"type": "spectral_morph", "Partials": 2})",
         "unknown field `Partials`, expected one of `partials`, `bank`, `interpolation`"},
        {R"({"type": "slew", "mode": "linear", "mode": "linear"})", "duplicate field `mode`"},
        {R"(["granular", 7])", "invalid length 1, expected struct variant NodeKind::Granular with 2 elements"},
        {R"(["lfo"])", "invalid length 0, expected struct variant NodeKind::Lfo with 1 element"},
        {R"(["spectral_morph", 1])",
         "invalid length 1, expected struct variant NodeKind::SpectralMorph with 3 elements"},
        {R"(["granular", 7, 8, 9])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["lfo", "sine", 1])", "invalid length 2, expected 1 element in sequence"},
        // Enumeration values.
        {R"({"type": "filter", "mode": "Lowpass"})",
         "unknown variant `Lowpass`, expected one of `lowpass`, `bandpass`, `highpass`"},
        {R"({"type": "ladder_filter", "mode": "bandpass"})",
         "unknown variant `bandpass`, expected `lowpass` or `highpass`"},
        {R"({"type": "filter", "mode": {"notch": null}})",
         "unknown variant `notch`, expected one of `lowpass`, `bandpass`, `highpass`"},
        {R"({"type": "filter", "mode": {}})", "invalid value: map, expected map with a single key"},
        {R"({"type": "filter", "mode": {"lowpass": null, "highpass": null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"type": "filter", "mode": {"lowpass": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"type": "filter", "mode": {"lowpass": []}})", "invalid type: sequence, expected unit"},
        {R"({"type": "filter", "mode": 1})", "invalid type: integer `1`, expected string or map"},
        {R"({"type": "filter", "mode": 4.5})", "invalid type: floating point `4.5`, expected string or map"},
        {R"({"type": "filter", "mode": null})", "invalid type: unit value, expected string or map"},
        {R"({"type": "filter", "mode": ["lowpass"]})", "invalid type: sequence, expected string or map"},
    };
    // The comparison covers the complete message, so an input with two problems also fixes which
    // of them is reported first.
    for (const auto& c : cases) EXPECT_EQ(round_trip(c.input), c.message) << c.input;
}

// Each unequal pair differs in one respect, so a setting left out of the comparison makes its own
// line fail. The two noise kinds hold the same number and differ just in their code, which shows
// that equal settings are not enough.
TEST(NodeKind, EqualityComparesCodeAndSettings) {
    EXPECT_NE(NodeKind::unison(OscillatorWaveform::Saw, 4), NodeKind::unison(OscillatorWaveform::Saw, 5));
    EXPECT_NE(NodeKind::unison(OscillatorWaveform::Saw, 4), NodeKind::unison(OscillatorWaveform::Sine, 4));
    EXPECT_NE(NodeKind::spectral_morph(8, 1, MorphInterpolation::Polar),
              NodeKind::spectral_morph(8, 1, MorphInterpolation::Cartesian));
    EXPECT_NE(NodeKind::comb_resonator(20, CombMode::Feedback), NodeKind::comb_resonator(21, CombMode::Feedback));
    EXPECT_NE(NodeKind::granular(1, 8), NodeKind::granular(2, 8));
    EXPECT_NE(NodeKind::colored_noise(4), NodeKind::physical_noise(4));
    EXPECT_NE(NodeKind(NodeKindCode::Output), NodeKind(NodeKindCode::Constant));
    EXPECT_EQ(NodeKind(NodeKindCode::Mixer), NodeKind(NodeKindCode::Mixer));
    // The ignored `gain` leaves no trace in the kind, and in the next line the map form of a mode
    // gives the same value as the factory.
    EXPECT_EQ(read(R"({"type": "output", "gain": 2})"), NodeKind(NodeKindCode::Output));
    EXPECT_EQ(read(R"({"type": "filter", "mode": {"highpass": {}}})"), NodeKind::filter(FilterMode::Highpass));
}

// An accessor asked about a setting the kind does not have gives an empty result, not a zero or a
// default. Similar settings stay apart: a bank is not a sample, and an LFO shape is not an
// oscillator waveform.
TEST(NodeKind, SettingsAccessorsAnswerOnlyForTheirKinds) {
    const NodeKind granular = NodeKind::granular(3, 16);
    EXPECT_EQ(granular.sample(), 3u);
    EXPECT_EQ(granular.count(), 16);
    EXPECT_FALSE(granular.bank());
    EXPECT_FALSE(granular.waveform());

    const NodeKind morph = NodeKind::spectral_morph(12, 7, MorphInterpolation::Cartesian);
    EXPECT_EQ(morph.bank(), 7u);
    // count() is shared between kinds: here it gives the partials, and for the granular kind above
    // it gives the grains.
    EXPECT_EQ(morph.count(), 12);
    EXPECT_EQ(morph.interpolation(), MorphInterpolation::Cartesian);
    EXPECT_FALSE(morph.sample());

    const NodeKind lfo = NodeKind::lfo(LfoShape::Triangle);
    EXPECT_EQ(lfo.lfo_shape(), LfoShape::Triangle);
    EXPECT_FALSE(lfo.waveform());
    EXPECT_FALSE(lfo.filter_mode());
    EXPECT_FALSE(lfo.count());
    // A kind without a count passes the range check, because there is nothing to be out of range.
    // Callers must use count() to learn whether a count exists.
    EXPECT_TRUE(lfo.count_in_range());

    EXPECT_EQ(NodeKind::ladder_filter(LadderMode::Highpass).ladder_mode(), LadderMode::Highpass);
    EXPECT_FALSE(NodeKind::ladder_filter(LadderMode::Highpass).filter_mode());
    EXPECT_EQ(NodeKind::comb_resonator(30, CombMode::DecayPositive).minimum_frequency_hz(), 30);
    EXPECT_FALSE(NodeKind(NodeKindCode::Wavefolder).count());
}

// The number comes from the count where there is one, so granular(99, 12) gives 12 and the sample
// 99 has no effect. For comb and slew it is the mode's number. Other settings give 0, as the
// highpass filter and wavetable(5) show, so 0 alone does not tell a first mode from a kind without
// a catalog setting.
TEST(NodeKind, CatalogSettingIsTheCountOrTheMode) {
    EXPECT_EQ(NodeKind::unison(OscillatorWaveform::Pulse, 7).catalog_setting(), 7u);
    EXPECT_EQ(NodeKind::granular(99, 12).catalog_setting(), 12u);
    EXPECT_EQ(NodeKind::comb_resonator(20, CombMode::Feedback).catalog_setting(), 0u);
    EXPECT_EQ(NodeKind::comb_resonator(20, CombMode::DecayNegative).catalog_setting(), 2u);
    EXPECT_EQ(NodeKind::slew(SlewMode::Exponential).catalog_setting(), 1u);
    EXPECT_EQ(NodeKind::filter(FilterMode::Highpass).catalog_setting(), 0u);
    EXPECT_EQ(NodeKind::wavetable(5).catalog_setting(), 0u);
}

// The constructor that takes just a code must abort for a kind that has settings, since it has no
// values to fill them with; the factories are the way to build those. EXPECT_DEATH runs the
// statement in a child process and matches the pattern against its error output.
TEST(NodeKindDeathTest, SettingsKindsNeedTheirSettings) {
    EXPECT_DEATH(NodeKind(NodeKindCode::Granular), "settings");
    EXPECT_DEATH(NodeKind(NodeKindCode::Slew), "settings");
}

}  // namespace
}  // namespace orrin::synth
