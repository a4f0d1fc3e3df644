/*
 * Checks the per-source settings of a sound description, written as sourceN.control=value. Text is
 * parsed into a list of intents on the brief, validate_source_intents judges that list against the
 * brief's family and a sample rate, and a JSON writer and reader carry it in and out. Some tests
 * build the list by hand to reach states that are awkward to write as a description. Messages are
 * part of what is checked, in full or by their beginning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generation_fixtures.hpp"
#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"

namespace orrin::sound_design {
namespace {

using synth::ParameterCode;
using synth::ParameterId;

using testing::refusal;

// Takes the whole brief because the family decides which slots and controls exist; the same list
// can be valid for one family and refused for another.
std::string at_rate(const Brief& brief, std::uint32_t rate) {
    const auto checked = validate_source_intents(brief, true, rate);
    return checked ? std::string("<accepted>") : checked.error().message();
}

TEST(SourceIntent, DescriptionsSetSources) {
    const auto lead = parse_sound_intent("lead source1.waveform=saw");
    ASSERT_TRUE(lead);
    ASSERT_EQ(lead->sources.size(), 1u);
    EXPECT_EQ(lead->sources[0], (SourceIntent{SourceSlot::Primary, ClassicWaveform::Saw, {}}));

    // Source 2 is written first but ends up second, so the list is ordered by slot and not by
    // appearance. The two source1 settings are merged into one entry, and the Chinese spelling
    // gives the same result as source2.waveform=sine.
    const auto bass = parse_sound_intent("bass 源2.波形=正弦 source1.waveform=triangle source1.coarse=-12st");
    ASSERT_TRUE(bass) << bass.error().message();
    ASSERT_EQ(bass->sources.size(), 2u);
    EXPECT_EQ(
        bass->sources[0],
        (SourceIntent{SourceSlot::Primary, ClassicWaveform::Triangle, {{ParameterId(ParameterCode::Coarse), -12.0f}}}));
    EXPECT_EQ(bass->sources[1], (SourceIntent{SourceSlot::Secondary, ClassicWaveform::Sine, {}}));

    // The comma after a setting is tolerated. Parsing accepts 5000hz; the rate limit shows when
    // the brief is validated for 8000, where the cap is 3600, while 48000 leaves room for it.
    const auto noise = parse_sound_intent("texture noise source1.low_cutoff=100hz, source1.high_cutoff=5000hz");
    ASSERT_TRUE(noise) << noise.error().message();
    EXPECT_EQ(at_rate(*noise, 8000), "Source 1 high_cutoff must be finite within 1..3600");
    EXPECT_EQ(at_rate(*noise, 48000), "<accepted>");
}

TEST(SourceIntent, RefusalsOfSourceSettings) {
    // A repeated waveform or control is refused even when the values agree, unlike the physical
    // settings, where an equal repeat passes. An unknown name such as foo gets a different message
    // from a known control that the source lacks, such as cutoff on bass. Retrigger 0.5 lies
    // within 0..1 but is not integral. The order of low_cutoff and high_cutoff is refused when
    // both are given the wrong way round; high_cutoff alone is accepted.
    const struct {
        std::string_view description;
        std::string_view text;
    } cases[] = {
        {"lead source2.waveform=saw", "Unison has no source 2"},
        {"lead source2.gain=1", "Unison has no source 2"},
        {"lead source1.waveform=saw source1.waveform=saw", "Duplicate source waveform assignment"},
        {"lead source1.foo=1 source1.waveform=saw source1.waveform=sine", "Unknown source control \"foo\""},
        {"lead source1.waveform=square", "Unknown classic source waveform"},
        {"lead source1.saw", "Source settings require a control=value assignment"},
        {"lead source1.", "Source settings require a control=value assignment"},
        {"lead source1.foo=1", "Unknown source control \"foo\""},
        {"lead source1.coarse=1st source1.waveform=sine source1.waveform=sine", "Duplicate source waveform assignment"},
        {"bass source1.coarse=-12", "Source coarse requires an explicit st unit"},
        {"bass source1.coarse=xst", "Invalid source coarse number"},
        {"bass source1.cutoff=800hz", "Unavailable source control cutoff"},
        {"bass source1.coarse=-12st source1.coarse=-12st", "Duplicate source control coarse"},
        {"texture noise source1.retrigger=0.5", "Source 1 retrigger must be finite within 0..1 and integral"},
        {"texture noise source1.low_cutoff=2000hz source1.high_cutoff=1000hz",
         "Source 1 low_cutoff (2000) must precede high_cutoff (1000)"},
        {"texture noise source1.high_cutoff=5000hz", "<accepted>"},
        {"texture noise source1.retrigger=1", "<accepted>"},
        {"pad fm 源3.ratio=2 source1.ratio=0.5", "<accepted>"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.description), c.text) << c.description;
}

TEST(SourceIntent, ValidationOfRecordedSources) {
    Brief b;
    b.family = SynthesisFamily::Fm;
    // Neither a waveform nor a control: an entry that sets nothing is refused rather than ignored.
    const SourceIntent waveless{SourceSlot::Primary, std::nullopt, {}};
    const SourceIntent ratio{SourceSlot::Primary, std::nullopt, {{ParameterId(ParameterCode::Ratio), 1.0f}}};
    // Four equal entries break both the limit on slots and the rule against duplicates, and the
    // limit is what gets reported. Two equal entries stay within it and so reach the duplicate
    // check.
    const struct {
        std::vector<SourceIntent> sources;
        std::string_view text;
    } cases[] = {
        {{}, "<accepted>"},
        {{ratio, ratio, ratio, ratio}, "Source intent exceeds its bounded slots or controls"},
        {{ratio, ratio}, "Duplicate source intent slot"},
        {{waveless}, "Source intent needs an explicit setting"},
        {{{SourceSlot::Primary, std::nullopt, {{ParameterId(ParameterCode::Cutoff), 1.0f}}}},
         "Fm source 1 has no control cutoff"},
        {{{SourceSlot::Primary, std::nullopt, {{ParameterId(ParameterCode::Ratio), NAN}}}},
         "Source 1 ratio must be finite within"},
    };
    for (const auto& c : cases) {
        b.sources = c.sources;
        EXPECT_TRUE(at_rate(b, 48000).starts_with(c.text)) << at_rate(b, 48000);
    }
    // The controls of a single slot are bounded too. These 1025 are copies of one control, and
    // again the size is reported, not the repetition.
    b.sources = {{SourceSlot::Primary, std::nullopt, std::vector<SourceControl>(1025, ratio.controls[0])}};
    EXPECT_EQ(at_rate(b, 48000), "Source intent exceeds its bounded slots or controls");
}

TEST(SourceIntent, JsonRoundTripAndStrictReader) {
    // Parameter indexes count from 0 in code and from 1 in JSON, so index 63 is written as
    // partial_ratio_64. The second entry has no waveform, and the writer omits that field instead
    // of writing null.
    const std::vector<SourceIntent> sources = {
        {SourceSlot::Primary, ClassicWaveform::Pulse, {{ParameterId(ParameterCode::Coarse), -12.0f}}},
        {SourceSlot::Tertiary, std::nullopt, {{ParameterId(ParameterCode::PartialRatio, 63), 1.5f}}},
    };
    const auto text = source_intents_to_json(sources);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"([{"slot":"primary","waveform":"pulse","controls":[{"parameter":"coarse","value":-12.0}]},)"
                     R"({"slot":"tertiary","controls":[{"parameter":"partial_ratio_64","value":1.5}]}])");
    const auto back = source_intents_from_json(*text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, sources);

    const std::vector<SourceIntent> past = {
        {SourceSlot::Primary, std::nullopt, {{ParameterId(ParameterCode::PartialRatio, 64), 1.0f}}}};
    // Index 64 would become partial_ratio_65, a name the reader rejects below, so the writer fails
    // instead of producing text that cannot be read back.
    ASSERT_FALSE(source_intents_to_json(past));
    EXPECT_EQ(source_intents_to_json(past).error().text(), "indexed parameter exceeds its bound");

    // The reader is strict at each level: the list, an intent and a control. Four primary entries
    // are refused for their number, and a control may not carry a unit field, since units belong
    // to the description syntax.
    const struct {
        std::string_view text;
        std::string_view error;
    } bad[] = {
        {R"([{"slot":"primary"},{"slot":"primary"},{"slot":"primary"},{"slot":"primary"}])",
         "intent list exceeds its bound"},
        {R"([{"slot":"fourth"}])", "unknown variant `fourth`"},
        {R"([{"slot":"primary","waveform":"square"}])", "unknown variant `square`"},
        {R"([{"slot":"primary","extra":1}])", "unknown field `extra`"},
        {R"([{"waveform":"saw"}])", "missing field `slot`"},
        {R"([{"slot":"primary","slot":"primary"}])", "duplicate field `slot`"},
        {R"([{"slot":"primary","controls":[{"parameter":"coarse"}]}])", "missing field `value`"},
        {R"([{"slot":"primary","controls":[{"parameter":"partial_ratio_65","value":1}]}])",
         "unknown parameter identity"},
        {R"([{"slot":"primary","controls":[{"parameter":"coarse","value":1,"unit":"st"}]}])", "unknown field `unit`"},
        {R"({"slot":"primary"})", "invalid type: map, expected a list of at most 3 intent objects"},
    };
    for (const auto& c : bad) {
        const auto r = source_intents_from_json(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.error().text().starts_with(c.error)) << r.error().text();
    }
    std::string many = R"([{"slot":"primary","controls":[)";
    // The comma goes before each element except the first, which keeps the JSON valid so that the
    // refusal comes from the count.
    for (int i = 0; i < 1025; ++i) many += std::string(i ? "," : "") + R"({"parameter":"gain","value":1})";
    many += "]}]";
    // 29 is the length of the expected text, so whatever follows it in the message is left open.
    EXPECT_EQ(source_intents_from_json(many).error().text().substr(0, 29), "intent list exceeds its bound");
}

}  // namespace
}  // namespace orrin::sound_design
