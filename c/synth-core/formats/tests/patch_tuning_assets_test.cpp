/*
 * Exercises reading, writing and validating tuning documents and the sample, wavetable and
 * spectrum records that a patch carries. JSON text goes through a parser into a spec, and the
 * tests compare the resulting values, the text written back, or the exact refusal message. Sample
 * tests start from a small builder whose result passes validation for sensible arguments, then
 * break one property at a time. Import and preparation run in sequence, because the prepared form
 * is built from the imported one.
 */
#include "orrin/synth/modular/patch/assets_json.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "json_test_support.hpp"
#include "orrin/json/document.hpp"

namespace orrin::synth {
namespace {

using testing::read_as;

TEST(PatchTuning, DocumentsRoundTrip) {
    const std::string scale_doc = R"({
  "type": "scale",
  "scale": {
    "name": "fifths",
    "intervals": [
      {
        "type": "cents",
        "value": 700.0
      },
      {
        "type": "ratio",
        "numerator": 2,
        "denominator": 1
      }
    ]
  },
  "mapping": {
    "first_key": 0,
    "last_key": 127,
    "middle_key": 60,
    "reference_key": 60,
    "reference_hz": 261.5,
    "formal_octave": 2,
    "degrees": [
      0,
      null
    ]
  }
})";
    auto spec = parse_tuning_document(scale_doc);
    ASSERT_TRUE(spec) << spec.error().message();
    // The input already has the writer's own layout, with two-space indents, fixed field order and
    // `700.0` keeping its decimal, so the comparison is byte for byte and catches formatting
    // changes too.
    EXPECT_EQ(tuning_document_to_json(*spec), scale_doc);

    // In the array form fields go by position. The reference key 3 picks the fourth frequency,
    // 440, so the nulls must keep their places in the list.
    auto table = parse_tuning_document(R"(["key_frequencies","t",3,[null,1.5,null,440]])");
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_EQ(reference_frequency(*table), 440.0);
    // A variant without a body tolerates extra members, and they are gone once the document is
    // written back.
    auto et = parse_tuning_document(R"({"type":"equal_temperament","whatever":[1,2]})");
    ASSERT_TRUE(et);
    EXPECT_TRUE(std::holds_alternative<tuning::EqualTemperament>(*et));
    EXPECT_EQ(*tuning_document_to_json(*et), "{\n  \"type\": \"equal_temperament\"\n}");
}

TEST(PatchTuning, IntervalTagsAndRefusals) {
    // A numeric tag selects the variant by index, so 0 means the same as "cents". The union itself
    // may also be an array with its tag first.
    auto by_index = parse_tuning_document(R"(["scale",["s",[{"type":0,"value":700}]],[0,127,60,69,440,1,[]]])");
    ASSERT_TRUE(by_index) << by_index.error().message();
    EXPECT_EQ(std::get<tuning::ScaleTuning>(*by_index).scale.intervals[0], Interval::cents(700.0));

    // Values read inside a tagged union report the end of that union, as its body is buffered.
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // The first text is 63 characters long and its bad tag sits well before the end, yet column 63
    // is reported. Trailing text lies outside the union, so the last case gives the column of the
    // stray `x` itself, 30.
    const Case cases[] = {
        {R"(["scale",["s",[{"type":2,"value":700}]],[0,127,60,69,440,1,[]]])",
         "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 63"},
        {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
        {R"({"type":"scale","scale":["s",[]],"mapping":[0,127,60,69,440,1,[]],"extra":1})",
         "unknown field `extra`, expected `scale` or `mapping` at line 1 column 76"},
        {R"(["scale",["s",[["ratio",2.0,1]]],[0,127,60,69,440,1,[]]])",
         "invalid type: floating point `2.0`, expected u64 at line 1 column 56"},
        {R"(["scale",["s",[]],[0,256,60,69,440,1,[]]])",
         "invalid value: integer `256`, expected u8 at line 1 column 41"},
        {R"(["scale",["s",[]],[0,127,60,69,440,1]])",
         "invalid length 6, expected struct KeyboardMapping with 7 elements at line 1 column 38"},
        {"\"equal_temperament\"",
         "invalid type: string \"equal_temperament\", expected internally tagged enum TuningSpec at line 1 column 19"},
        {R"({"type":"equal_temperament"} x)", "trailing characters at line 1 column 30"},
    };
    for (const Case& c : cases) {
        auto r = parse_tuning_document(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message(), c.message) << c.text;
    }
}

TEST(PatchTuning, ControlsDefaultAndValidity) {
    TuningControls c;
    EXPECT_TRUE(c.is_default());
    c.fine_cents = -0.0f;
    // Negative zero compares equal to zero but still counts as a change from the default, while
    // remaining a valid setting.
    EXPECT_FALSE(c.is_default());
    EXPECT_TRUE(c.validate());
    c.transpose_semitones = 96.5f;
    EXPECT_EQ(c.validate().error().message(),
              "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz");
    auto read = read_as<TuningControls>(R"([1, 2, null])", read_tuning_controls);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (TuningControls{1.0f, 2.0f, std::nullopt}));
    // The array form needs all three values, with null standing for no reference frequency. The
    // object form below may leave that field out.
    EXPECT_EQ(read_as<TuningControls>(R"([1, 2])", read_tuning_controls).error().text(),
              "invalid length 2, expected struct TuningControls with 3 elements");
    EXPECT_TRUE(read_as<TuningControls>(R"({"transpose_semitones":0,"fine_cents":0})", read_tuning_controls));
}

// Builds a sample whose values are in range and whose untouched fields keep defaults that pass
// validation, so a refusal can be traced to what the test changed.
SampleSpec sample(std::uint8_t channels, std::size_t values) {
    SampleSpec s;
    s.id = 7;
    s.channels = channels;
    s.pcm.assign(values, 0.25f);
    return s;
}

TEST(PatchAssets, SampleChecks) {
    // The budget counts stored values, not frames: a stereo sample may fill it exactly, and one
    // more mono value exceeds it.
    EXPECT_TRUE(validate_sample_asset(sample(2, kMaxSamplePcmValues)));
    const std::string shape = "invalid sample 7 mono/stereo frame shape or point budget";
    EXPECT_EQ(validate_sample_asset(sample(1, kMaxSamplePcmValues + 1)).error().message(), shape);
    // Three values cannot form whole stereo frames. Zero values are refused as well, and so are
    // three channels even though 3 / 3 is a complete frame.
    EXPECT_EQ(validate_sample_asset(sample(2, 3)).error().message(), shape);
    EXPECT_EQ(validate_sample_asset(sample(2, 0)).error().message(), shape);
    EXPECT_EQ(validate_sample_asset(sample(3, 3)).error().message(), shape);

    SampleSpec s = sample(1, 4);
    s.pcm[1] = 4.0f;
    s.pcm[2] = -4.0f;
    EXPECT_TRUE(validate_sample_asset(s));
    // The limit of 4 is inclusive in both directions, so the next float above it is the smallest
    // positive violation. The message gives the index of the value, 3.
    s.pcm[3] = std::nextafter(4.0f, 5.0f);
    EXPECT_EQ(validate_sample_asset(s).error().message(), "invalid sample 7 PCM value 3; expected finite +/-4");

    const std::string rate = "invalid sample 7 source rate/root frequency";
    for (std::uint32_t r : {8000u, 384000u}) {
        s = sample(1, 2);
        s.sample_rate = r;
        EXPECT_TRUE(validate_sample_asset(s));
    }
    for (std::uint32_t r : {7999u, 384001u}) {
        s.sample_rate = r;
        EXPECT_EQ(validate_sample_asset(s).error().message(), rate);
    }
    // Starts afresh because `s` still holds the rate 384001, which yields the same message and
    // would hide whether the root frequency was checked.
    s = sample(1, 2);
    s.root_frequency = 0.5f;
    EXPECT_EQ(validate_sample_asset(s).error().message(), rate);
}

TEST(PatchAssets, ImportAndPrepare) {
    // Left channel first, then right. Import interleaves them into frames, giving 1, -1, 2, -2, 3,
    // -3.
    const float planar[] = {1, 2, 3, -1, -2, -3};
    auto imported = import_sample_asset(4, {ChannelLayout::Stereo, 0, planar, 44100, true}, 261.0f);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(imported->pcm, (std::vector<float>{1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(imported->edge, SampleEdge::Clamp);
    // Six values do make two whole frames of three channels, so it is the channel count that is
    // refused here.
    EXPECT_EQ(import_sample_asset(4, {ChannelLayout::Stated, 3, planar, 44100, false}, 261.0f).error().message(),
              "sample assets require complete mono or stereo frames");
    EXPECT_EQ(import_sample_asset(4, {ChannelLayout::Mono, 0, planar, 4000, false}, 261.0f).error().message(),
              "sample import requires valid rate/root and finite +/-4 PCM");

    auto prepared = prepare_sample_asset(*imported);
    ASSERT_TRUE(prepared);
    // Preparation splits the interleaved frames again, which brings back the two halves of
    // `planar`.
    EXPECT_EQ(prepared->source.data->left, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(prepared->source.data->right, (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(prepared->id, 4u);
}

TEST(PatchAssets, RecordsReadAndWrite) {
    auto s = read_as<SampleSpec>(R"({"id":1,"sample_rate":48000,"root_frequency":440,"channels":1,"pcm":[0.5]})",
                                 read_sample);
    ASSERT_TRUE(s) << s.error().message();
    // Both fields are absent from the text and take these defaults. On writing, the edge is
    // spelled out but the default reduction is left out.
    EXPECT_EQ(s->edge, SampleEdge::Clamp);
    EXPECT_EQ(s->reduction, SampleReduction::OrderedF64);
    json::Writer w(json::Layout::Compact);
    write_sample(w, *s);
    EXPECT_EQ(*std::move(w).finish(),
              R"({"id":1,"sample_rate":48000,"root_frequency":440.0,"channels":1,"pcm":[0.5],"edge":"clamp"})");

    auto table = read_as<WavetableSpec>(R"([3,[[0,0.5],[1,-1]]])", read_wavetable);
    auto object = read_as<WavetableSpec>(R"({"id":3,"frames":[[0,0.5],[1,-1]]})", read_wavetable);
    ASSERT_TRUE(table && object);
    EXPECT_EQ(*table, *object);
    // The field is called `level` in this record, and an unknown name is refused rather than
    // skipped.
    auto partial = read_as<SpectrumSpec>(R"({"id":1,"frames":[[{"ratio":1,"amplitude":1,"phase":0}]]})", read_spectrum);
    EXPECT_EQ(partial.error().text(), "unknown field `amplitude`, expected one of `ratio`, `level`, `phase`");
}

}  // namespace
}  // namespace orrin::synth
