/*
 * Checks the physical settings of a sound description along three paths: from text through
 * parse_sound_intent, against their ranges through validate_physical_intent, and to and from JSON.
 * A setting is absent until it is given, and the writer leaves absent ones out. Refusals are
 * compared by their message text, so rewording one in the library means changing it here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generation_fixtures.hpp"
#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/generation/physical/intent.hpp"

namespace orrin::sound_design {
namespace {

using testing::refusal;

// Folds both outcomes into one string, so a single comparison covers acceptance and refusal, and a
// failing test prints the actual message.
std::string at_rate(const PhysicalIntent& intent, std::uint32_t rate) {
    const auto checked = validate_physical_intent(intent, true, rate);
    return checked ? std::string("<accepted>") : checked.error().message();
}

TEST(PhysicalIntent, DescriptionsSetPhysicalValues) {
    const auto brief = parse_sound_intent("pad decay=400ms sustain=0.6");
    ASSERT_TRUE(brief);
    ASSERT_TRUE(brief->physical);
    EXPECT_EQ(physical_intent_to_json(*brief->physical), R"({"envelope":{"decay_ms":400.0,"sustain":0.6}})");

    // 截止 and cutoff set the same control, and giving it twice with the same value is accepted.
    // Differing values are refused in the next test.
    const auto all = parse_sound_intent(
        "pad 截止=800hz cutoff=800hz resonance=1.25 drive=6db tracking=-2 saturation=1 slope=12db/oct "
        "filter_gain=-36db compensation=0 motion=0.5hz reference=432hz transpose=-12st fine=+5cents");
    ASSERT_TRUE(all) << all.error().message();
    const PhysicalIntent& p = *all->physical;
    EXPECT_EQ(p.filter.cutoff_hz, 800.0f);
    EXPECT_EQ(p.filter.resonance, 1.25f);
    EXPECT_EQ(p.filter.drive_db, 6.0f);
    EXPECT_EQ(p.filter.key_tracking, -2.0f);
    EXPECT_EQ(p.filter.slope_db_per_octave, 12.0f);
    EXPECT_EQ(p.filter.output_gain_db, -36.0f);
    EXPECT_EQ(p.motion_hz, 0.5f);
    EXPECT_EQ(p.tuning.reference_hz, 432.0);
    EXPECT_EQ(p.tuning.transpose_semitones, -12.0f);
    EXPECT_EQ(p.tuning.fine_cents, 5.0f);
    EXPECT_TRUE(p.envelope.is_empty());

    const auto none = parse_sound_intent("pad");
    ASSERT_TRUE(none);
    // Without a physical setting the brief holds no intent at all, rather than an empty one.
    EXPECT_FALSE(none->physical);
    EXPECT_TRUE(PhysicalIntent{}.is_empty());
    EXPECT_EQ(physical_intent_to_json(PhysicalIntent{}), "{}");
}

TEST(PhysicalIntent, RefusalsNameTheKeyOrControl) {
    // A unit must touch its number and be complete: "800 hz" splits at the space and leaves
    // cutoff=800 without a unit, and 12db lacks the /oct. nan does parse as a number and is
    // stopped by the range check. 0cents against -0cents conflicts although the two compare equal
    // as floats, so the sign of zero counts. Unit, number and conflict messages repeat the key as
    // typed, while range messages name the control, so motion= is reported as rate.
    const struct {
        std::string_view description;
        std::string_view text;
    } cases[] = {
        {"pad cutoff=800", "cutoff= requires hz"},
        {"pad cutoff=800 hz", "cutoff= requires hz"},
        {"pad slope=12db", "slope= requires db/oct"},
        {"pad 衰减=400", "衰减= requires ms"},
        {"pad cutoff=abchz", "Invalid cutoff= number"},
        {"pad sustain=", "Invalid sustain= number"},
        {"pad cutoff=800hz cutoff=900hz", "Conflicting cutoff= values"},
        {"pad cutoff=800hz 截止=900hz", "Conflicting 截止= values"},
        {"pad fine=0cents fine=-0cents", "Conflicting fine= values"},
        {"pad cutoff=30000hz", "Explicit cutoff must be finite within 20..20000"},
        {"pad cutoff=nanhz", "Explicit cutoff must be finite within 20..20000"},
        {"pad resonance=1.3", "Explicit resonance must be finite within 0..1.25"},
        {"pad motion=50hz", "Explicit rate must be finite within 0..40"},
        {"pad decay=0.5ms", "Explicit decay must be finite within 1..20000"},
        {"pad decay=0.5ms cutoff=1hz", "Explicit decay must be finite within 1..20000"},
        {"pad transpose=120st",
         "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"},
        {"pad reference=0hz",
         "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.description), c.text) << c.description;
    // A reference of 0 is refused above, yet a tiny positive one passes, and exponent notation is
    // read.
    EXPECT_EQ(refusal("pad transpose=-12st reference=1e-6hz"), "<accepted>");
}

TEST(PhysicalIntent, SampleRateCapsFrequencies) {
    PhysicalIntent intent;
    intent.filter.cutoff_hz = 10000.0f;
    EXPECT_EQ(at_rate(intent, 48000), "<accepted>");
    // The upper limit falls with the sample rate: 3600 is 0.45 of 8000. At a rate of 100 it is
    // still 3600 and not 45, so a very low rate does not shrink the range further.
    EXPECT_EQ(at_rate(intent, 8000), "Explicit cutoff must be finite within 20..3600");
    EXPECT_EQ(at_rate(intent, 100), "Explicit cutoff must be finite within 20..3600");
    EXPECT_TRUE(validate_physical_intent(intent, false, 0));
    // The motion rate's maximum lies below every cap.
    intent = {};
    intent.motion_hz = 40.0f;
    EXPECT_EQ(at_rate(intent, 8000), "<accepted>");
}

TEST(PhysicalIntent, JsonRoundTripAndStrictReader) {
    PhysicalIntent intent;
    intent.filter.drive_db = -3.5f;
    intent.filter.passband_compensation = 1.0f;
    // 432.1 has no exact binary form. The writer must print digits that read back to the same
    // value, or the comparison of the two intents fails.
    intent.tuning.reference_hz = 432.1;
    intent.motion_hz = 2.0f;
    const std::string text = physical_intent_to_json(intent);
    EXPECT_EQ(
        text,
        R"({"filter":{"drive_db":-3.5,"passband_compensation":1.0},"motion_hz":2.0,"tuning":{"reference_hz":432.1}})");
    const auto back = physical_intent_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, intent);

    PhysicalIntent infinite;
    infinite.envelope.sustain = INFINITY;
    // JSON has no infinity, so a non-finite value is written as null. Reading null gives a NaN
    // that is present, not an unset field, so such a value does not survive the round trip.
    EXPECT_EQ(physical_intent_to_json(infinite), R"({"envelope":{"sustain":null}})");
    const auto read = physical_intent_from_json(R"({"envelope":{"sustain":null}})");
    ASSERT_TRUE(read);
    // NaN never equals itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(*read->envelope.sustain));

    // The reader refuses a repeated field even when both values agree, as with cutoff_hz, whereas
    // a description accepts an equal repeat. Unknown names are refused at the top level and inside
    // a group.
    const struct {
        std::string_view text;
        std::string_view error;
    } bad[] = {
        {R"({"envelope":{"attack_ms":1}})", "unknown field `attack_ms`"},
        {R"({"motion":1})", "unknown field `motion`"},
        {R"({"motion_hz":1,"motion_hz":2})", "duplicate field `motion_hz`"},
        {R"({"filter":{"cutoff_hz":1,"cutoff_hz":1}})", "duplicate field `cutoff_hz`"},
    };
    for (const auto& c : bad) {
        const auto r = physical_intent_from_json(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.error().text().starts_with(c.error)) << r.error().text();
    }
}

}  // namespace
}  // namespace orrin::sound_design
