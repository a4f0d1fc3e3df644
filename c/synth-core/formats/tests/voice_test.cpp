/*
 * Checks the JSON forms and the value limits of the voice settings: envelope, play mode, glide and
 * control memory. Records are read from text, compared, and written back in compact form, which
 * must reproduce the expected text exactly. Reading decides whether the structure fits, with exact
 * error texts for most refusals. Whether the values are in range is a separate step, made through
 * validate() and is_valid() on the finished records.
 */
#include "orrin/synth/modular/patch/voice_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "json_test_support.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth {
namespace {

using testing::compact;
using testing::read_as;

// Written exactly as the compact writer lays it out, with its member order and the .0 of whole
// numbers, so output can be compared as text.
constexpr std::string_view kVoice =
    R"({"envelope":{"attack_ms":5.0,"decay_ms":150.0,"sustain":0.7,"release_ms":250.0},"velocity_amount":1.0,"gain":1.0})";

TEST(VoiceSection, EnvelopeWritesItsFourMembersAndRefusesNonFinite) {
    json::Writer pretty(json::Layout::Pretty);
    write_adsr_config(pretty, AdsrConfig{1.5f, 2.0f, 0.25f, 300.0f});
    auto text = std::move(pretty).finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n  \"attack_ms\": 1.5,\n  \"decay_ms\": 2.0,\n  \"sustain\": 0.25,\n  \"release_ms\": 300.0\n}");
    // An infinite decay has no JSON form. The writer holds the failure, which comes out at
    // finish().
    json::Writer broken(json::Layout::Compact);
    write_adsr_config(broken, AdsrConfig{1.0f, std::numeric_limits<float>::infinity(), 0.5f, 1.0f});
    EXPECT_FALSE(std::move(broken).finish());
}

TEST(VoiceSection, RecordsRoundTripInBothForms) {
    auto voice = read_as<VoiceConfig>(kVoice, read_voice_config);
    ASSERT_TRUE(voice) << voice.error().message();
    EXPECT_EQ(compact(*voice, write_voice_config), kVoice);
    // The array form gives the fields in order without names, nested records included, and whole
    // numbers are accepted for float fields.
    auto as_array = read_as<VoiceConfig>("[[5,150,0.7,250],1,1]", read_voice_config);
    ASSERT_TRUE(as_array);
    EXPECT_EQ(*as_array, *voice);

    const std::string mono =
        R"({"type":"monophonic","config":{"priority":"highest_key","legato":false,"velocity":"follow_note",)"
        R"("glide_application":"always","glide":{"type":"exponential","rise_ms":50.0,"fall_ms":70.0}}})";
    auto mode = read_as<PlayMode>(mono, read_play_mode);
    ASSERT_TRUE(mode) << mode.error().message();
    EXPECT_EQ(compact(*mode, write_play_mode), mono);
    // Polyphonic mode ignores members besides the tag, so they are gone when it is written back.
    auto poly = read_as<PlayMode>(R"({"type":"polyphonic","anything":1})", read_play_mode);
    ASSERT_TRUE(poly);
    EXPECT_TRUE(poly->is_polyphonic());
    EXPECT_EQ(compact(*poly, write_play_mode), R"({"type":"polyphonic"})");

    auto off = read_as<Glide>(R"({"rise_ms":3,"type":"off"})", read_glide);
    ASSERT_TRUE(off);
    EXPECT_EQ(*off, Glide{});
    // The tag may come last in an object, so the members before it can be interpreted only once it
    // is found. In the array form it comes first.
    auto last_tag =
        read_as<Glide>(R"({"rise_semitones_per_second":1,"fall_semitones_per_second":2,"type":"linear"})", read_glide);
    auto array_form = read_as<Glide>(R"(["linear",1,2])", read_glide);
    ASSERT_TRUE(last_tag && array_form);
    EXPECT_EQ(*last_tag, *array_form);

    // A priority may be an object with a null value instead of a string, and the off glide may be
    // a one-element array.
    auto wrapped = read_as<MonoConfig>(
        R"({"priority":{"highest_key":null},"legato":true,"velocity":"keep_initial","glide_application":"always","glide":["off"]})",
        read_mono_config);
    ASSERT_TRUE(wrapped) << wrapped.error().message();
    EXPECT_EQ(wrapped->priority, NotePriority::HighestKey);
}

TEST(VoiceSection, ControlMemoryPresence) {
    // The outer result tells whether reading worked, the inner optional whether a memory is
    // present: null gives none, {} gives one with nothing set.
    auto null_memory = read_as<std::optional<ControlMemory>>("null", read_control_memory);
    ASSERT_TRUE(null_memory);
    EXPECT_FALSE(null_memory->has_value());
    auto empty = read_as<std::optional<ControlMemory>>("{}", read_control_memory);
    ASSERT_TRUE(empty && empty->has_value());
    EXPECT_EQ(compact(**empty, write_control_memory), "{}");
    // A null member reads as absent and is left out again on writing.
    auto partial =
        read_as<std::optional<ControlMemory>>(R"({"reference_hz":null,"linear_glide":[24,36]})", read_control_memory);
    ASSERT_TRUE(partial) << partial.error().message();
    EXPECT_FALSE((*partial)->reference_hz);
    EXPECT_EQ(compact(**partial, write_control_memory),
              R"({"linear_glide":{"rise_semitones_per_second":24.0,"fall_semitones_per_second":36.0}})");
    EXPECT_TRUE((*partial)->is_valid());
    ControlMemory bad;
    bad.reference_hz = 0.0;
    EXPECT_FALSE(bad.is_valid());
}

TEST(VoiceSection, ReadingRefusals) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // In the last case the tag has already been taken from the array, so the length reported is 0,
    // not 1.
    const Case play_modes[] = {
        {R"("polyphonic")", R"(invalid type: string "polyphonic", expected internally tagged enum PlayMode)"},
        {R"({"config":1})", "missing field `type`"},
        {R"({"type":"mono"})", "unknown variant `mono`, expected `polyphonic` or `monophonic`"},
        {R"({"type":"monophonic"})", "missing field `config`"},
        {R"(["monophonic"])", "invalid length 0, expected struct variant PlayMode::Monophonic with 1 element"},
    };
    for (const Case& c : play_modes) {
        auto r = read_as<PlayMode>(c.text, read_play_mode);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().text(), c.message) << c.text;
    }
    // rise_ms belongs to the exponential glide. A linear glide refuses it, while the off glide
    // above ignores it.
    auto extra = read_as<Glide>(
        R"({"type":"linear","rise_semitones_per_second":1,"fall_semitones_per_second":2,"rise_ms":1})", read_glide);
    EXPECT_EQ(extra.error().text(),
              "unknown field `rise_ms`, expected `rise_semitones_per_second` or `fall_semitones_per_second`");
    auto twice = read_as<Glide>(R"({"type":"off","type":"off"})", read_glide);
    EXPECT_EQ(twice.error().text(), "duplicate field `type`");
    auto short_voice = read_as<VoiceConfig>("[[5,150,0.7,250],1]", read_voice_config);
    EXPECT_EQ(short_voice.error().text(), "invalid length 2, expected struct VoiceConfig with 3 elements");
    // The object form of a priority needs null as its value, so 1 is refused where null passed
    // above.
    auto bad_unit = read_as<MonoConfig>(
        R"({"priority":{"highest_key":1},"legato":true,"velocity":"keep_initial","glide_application":"always","glide":["off"]})",
        read_mono_config);
    EXPECT_FALSE(bad_unit);
}

TEST(VoiceSection, Validity) {
    VoiceConfig v;
    EXPECT_TRUE(v.validate());
    v.envelope.attack_ms = 0.5f;
    v.envelope.release_ms = 30000.0f;
    EXPECT_TRUE(v.validate());
    v.envelope.attack_ms = 0.25f;
    EXPECT_EQ(v.validate().error().message(), "invalid voice envelope Attack: 0.25");
    // Starting again from the defaults leaves one bad field, so the message cannot depend on which
    // field is checked first.
    v = VoiceConfig{};
    v.envelope.sustain = 1.5f;
    EXPECT_EQ(v.validate().error().message(), "invalid voice envelope Sustain: 1.5");
    v = VoiceConfig{};
    v.envelope.decay_ms = std::numeric_limits<float>::infinity();
    EXPECT_EQ(v.validate().error().message(), "invalid voice envelope Decay: inf");
    // The float nearest to 1e20 is 100000002004087734272. The message shows the shortest digits
    // that identify it, padded with zeros and without an exponent.
    v.envelope.decay_ms = 1e20f;
    EXPECT_EQ(v.validate().error().message(), "invalid voice envelope Decay: 100000000000000000000");
    v = VoiceConfig{};
    v.gain = 4.5f;
    EXPECT_EQ(v.validate().error().message(), "invalid voice velocity amount or gain");

    // Linear rates may be zero, and -0.0 passes because it is not less than zero. Exponential
    // times of 0.01 and 60000 ms are still accepted. Each refused pair has one bad value.
    const std::pair<Glide, bool> glides[] = {
        {Glide{LinearGlideControls{0.0f, -0.0f}}, true},
        {Glide{LinearGlideControls{-0.5f, 1.0f}}, false},
        {Glide{LinearGlideControls{2e9f, 1.0f}}, false},
        {Glide{ExponentialGlideControls{0.01f, 60000.0f}}, true},
        {Glide{ExponentialGlideControls{0.0099f, 10.0f}}, false},
        {Glide{ExponentialGlideControls{10.0f, 60001.0f}}, false},
        {Glide{}, true},
    };
    for (const auto& [glide, valid] : glides) EXPECT_EQ(glide.is_valid(), valid);
}

}  // namespace
}  // namespace orrin::synth
