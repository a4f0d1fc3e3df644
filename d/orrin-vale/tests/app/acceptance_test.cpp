/*
 * Checks the acceptance routines one at a time, with no window and no running application. The
 * JSON tests turn literal text into documents through one small helper, then ask the routines
 * about visibility, text prefixes, bit patterns and tokens, mostly through tables whose rows each
 * hold input and expected answer. The signal tests compare floats exactly or by bit pattern, since
 * a rounding change is what they must notice. No state is shared between tests, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;

// The function returns a value, so gtest's fatal ASSERT_TRUE cannot be used here. A bad literal is
// recorded along with its text, and execution still goes on to value().
json::Document parse(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document) << text;
    return std::move(document).value();
}

// The token check takes a list of values, while the visibility checks take the array itself, so
// this copies the elements across in their order.
std::vector<json::Value> galley_entries_of(const json::Value& array) {
    std::vector<json::Value> out;
    for (const json::Value element : array.elements()) out.push_back(element);
    return out;
}

TEST(AcceptanceRoutines, ViewportsAreTheEntriesNamingViewportInLowerCase) {
    workbench::NamedElementList list;
    gui::Response r;
    for (const char* name : {"sound-macro-viewport", "tuning-Viewport", "graph-node:1", "tuning-viewport"}) {
        // Each entry gets its own width as a mark: the fourth name is recorded with 4, which
        // proves below that the right entry was found. "tuning-Viewport", with width 2, must be
        // left out because of its capital letter.
        r.rect.max.x += 1.0f;
        list.record(name, r);
    }
    const auto found = viewport_entries(list);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->name, "sound-macro-viewport");
    EXPECT_EQ(found[0]->rect.max.x, 1.0f);
    EXPECT_EQ(found[1]->name, "tuning-viewport");
    EXPECT_EQ(found[1]->interact_rect.max.x, 4.0f);
    EXPECT_TRUE(viewport_entries(workbench::NamedElementList{}).empty());
}

TEST(AcceptanceRoutines, KeyEventsAreAPressThenAReleaseWithTheModifiers) {
    const auto events = key_press_release_events(gui::Key::A, gui::Modifiers::ctrl_key());
    EXPECT_EQ(events[0], (gui::event::KeyEvent{gui::Key::A, true, false, gui::Modifiers::ctrl_key()}));
    EXPECT_EQ(events[1], (gui::event::KeyEvent{gui::Key::A, false, false, gui::Modifiers::ctrl_key()}));
}

TEST(AcceptanceRoutines, GalleyPredicatesReadOnlyTrueVisibilityAndStringTexts) {
    const struct {
        const char* galleys;
        const char* prefix;
        // The text must begin with the whole prefix: "Value: 1.5 Hz" satisfies "Value: 1.5", but
        // not the other way round. An empty prefix accepts any string text, yet still needs one
        // entry whose fully_visible is the JSON value true, so an empty array gives false.
        bool with_prefix;
        // Selects which bit pattern is looked for. In these rows 2 accepts 0x3ff0000000000001, 0
        // and 3 both accept 0x3ff0000000800000, 1 accepts 0x3fefffffff000000, and 4 rejects the
        // pattern that 0 and 3 take. The digits are matched as lower-case text, so
        // 0x3FF0000000000001 fails, while words around the pattern do no harm.
        int bits_case;
        bool with_bits;
    } cases[] = {
        {R"([{"text":"a","fully_visible":true}])", "", true, 2, false},
        {R"([{"text":"a","fully_visible":"true"}])", "", false, 2, false},
        {R"([{"text":7,"fully_visible":true},{"fully_visible":true}])", "", false, 2, false},
        {R"([1,null,"text",[{"text":"a","fully_visible":true}]])", "", false, 2, false},
        {R"([{"text":"Value: 1.5","fully_visible":true}])", "Value: 1.5 Hz", false, 2, false},
        {R"([{"text":"Value: 1.5 Hz","fully_visible":true}])", "Value: 1.5", true, 2, false},
        {R"([{"text":"x IEEE-754 bits: 0x3ff0000000000001 y","fully_visible":true}])", "x", true, 2, true},
        {R"([{"text":"x IEEE-754 bits: 0x3FF0000000000001 y","fully_visible":true}])", "x", true, 2, false},
        {R"([{"text":"IEEE-754 bits: 0x3ff0000000000001","fully_visible":false}])", "", false, 2, false},
        {R"([{"text":"IEEE-754 bits: 0x3ff0000000800000","fully_visible":true}])", "", true, 0, true},
        {R"([{"text":"IEEE-754 bits: 0x3ff0000000800000","fully_visible":true}])", "", true, 3, true},
        {R"([{"text":"IEEE-754 bits: 0x3fefffffff000000","fully_visible":true}])", "", true, 1, true},
        {R"([{"text":"IEEE-754 bits: 0x3ff0000000800000","fully_visible":true}])", "", true, 4, false},
        {R"({"text":"a","fully_visible":true})", "", false, 2, false},
        {R"([])", "", false, 2, false},
    };
    for (const auto& c : cases) {
        const json::Document doc = parse(c.galleys);
        EXPECT_EQ(visible_galley_with_prefix(doc.root(), c.prefix), c.with_prefix) << c.galleys;
        EXPECT_EQ(visible_galley_with_bits(doc.root(), static_cast<std::uint8_t>(c.bits_case)), c.with_bits)
            << c.galleys;
    }
}

TEST(AcceptanceRoutines, ATokenDiffersOnlyWhenItIsAnotherJsonValue) {
    const struct {
        const char* galleys;
        const char* reference;
        // One differing entry is enough. A null token, a missing token and an entry that is not an
        // object count as the same absence, and so does a reference that is an array. Key order is
        // ignored and the last of two duplicate keys wins. For the integer rows, 9007199254740993
        // is 2^53 + 1 and would round to 9007199254740992 as a double, hiding the difference.
        bool differs;
    } cases[] = {
        {R"([{"text":"a"},{}])", R"({"text":"b"})", false},
        {R"([{"token":null},3])", R"({})", false},
        {R"([])", R"({"token":1})", false},
        {R"([{"token":1},{"token":2}])", R"({"token":1})", true},
        {R"([{"token":1}])", R"({})", true},
        {R"([{}])", R"({"token":1})", true},
        // Number kinds stay apart, and integers compare exactly past a double's 53 bits.
        {R"([{"token":1.0}])", R"({"token":1})", true},
        {R"([{"token":9007199254740993}])", R"({"token":9007199254740992})", true},
        {R"([{"token":9007199254740993}])", R"({"token":9007199254740993})", false},
        {R"([{"token":{"a":[1,"x"],"b":true}}])", R"({"token":{"b":true,"a":[1,"x"]}})", false},
        {R"([{"token":{"a":[1,"x"]}}])", R"({"token":{"a":[1,"y"]}})", true},
        {R"([{"token":[1,2]}])", R"({"token":[1,2,3]})", true},
        {R"([{"token":{"a":1,"a":2}}])", R"({"token":{"a":2}})", false},
        {R"([{"token":"1"}])", R"({"token":1})", true},
        {R"([{"token":1}])", R"([{"token":2}])", true},
    };
    for (const auto& c : cases) {
        const json::Document galleys = parse(c.galleys);
        const json::Document reference = parse(c.reference);
        EXPECT_EQ(galley_token_differs(galley_entries_of(galleys.root()), reference.root()), c.differs)
            << c.galleys << c.reference;
    }
}

TEST(AcceptanceRoutines, LargeAndDeepEvidenceIsReadWithoutStopping) {
    std::string many = "[";
    // Each empty object leaves a trailing comma, which the object added next makes valid. That
    // last entry is the only one with a text or a token, so a routine that gave up early would
    // return the wrong answer.
    for (int i = 0; i < 1'000'000; ++i) many += "{},";
    many += R"({"text":"end","fully_visible":true,"token":1}])";
    const json::Document doc = parse(many);
    const json::Document reference = parse(R"({})");
    EXPECT_TRUE(visible_galley_with_prefix(doc.root(), "end"));
    EXPECT_FALSE(visible_galley_with_bits(doc.root(), 0));
    EXPECT_TRUE(galley_token_differs(galley_entries_of(doc.root()), reference.root()));

    // The reader refuses what nests deeper than it allows; the deepest it reads is compared.
    const std::string deep_open(10'000, '[');
    // Calls the parser directly because the helper above would report the expected refusal as a
    // failure.
    EXPECT_FALSE(json::Document::parse(deep_open + std::string(10'000, ']')));
    // With the array and object around it, this token nests 122 levels deep in the first document
    // and 121 in the second, so both must stay within the reader's limit.
    const std::string token = std::string(120, '[') + std::string(120, ']');
    const json::Document nested = parse(R"([{"token":)" + token + "}]");
    const json::Document same = parse(R"({"token":)" + token + "}");
    EXPECT_FALSE(galley_token_differs(galley_entries_of(nested.root()), same.root()));
}

TEST(AcceptanceRoutines, SpectralFramesAreComputedInSinglePrecision) {
    const auto frame0 = spectral_frame_partials(0);
    const auto frame1 = spectral_frame_partials(1);
    for (std::size_t k = 0; k < 8; ++k) {
        const float ratio = static_cast<float>(k) + 1.0f;
        // The comparison has no tolerance. 0.1f is rounded to single precision before the
        // division, and starting from the double 0.1 could land on a neighbouring float.
        EXPECT_EQ(frame0[k], (synth::SpectralPartial{ratio, 0.1f / ratio, 0.0f}));
        EXPECT_EQ(frame1[k].phase, 0.125f);
    }
    EXPECT_EQ(frame0[2].level, 0.1f / 3.0f);
}

TEST(AcceptanceRoutines, TheStereoSignalFollowsItsOrderOfOperationsToTheBit) {
    // Samples are interleaved: frame n has its two channels at 2n and 2n + 1, so 4096 frames give
    // 8192 floats.
    const std::vector<float> s = stereo_test_signal(0, 4096);
    ASSERT_EQ(s.size(), 8192u);
    // Compared as bits because -0.0f == 0.0f would let a negative zero through.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s[0]), std::bit_cast<std::uint32_t>(0.0f));
    EXPECT_EQ(s[1], static_cast<float>(0.75 * math::sin(0.3)));
    // The exact check above uses the same math::sin as its expected value, so this rounded literal
    // independently catches an error in the sine itself.
    EXPECT_NEAR(s[1], 0.22164f, 1e-5);
    // The order of the factors matters: regrouping them can change the last bit of phi and break
    // the exact comparisons for frame 25, at indices 50 and 51.
    const double phi = 25.0 * 6.283185307179586 * 440.0 / 44100.0;
    EXPECT_NEAR(phi, 1.56723, 1e-5);
    EXPECT_EQ(s[50], static_cast<float>(1.25 * math::sin(phi)));
    EXPECT_EQ(s[51], static_cast<float>(0.75 * math::sin(phi + 0.3)));
    EXPECT_NEAR(s[50], 1.24999f, 1e-5);
    EXPECT_NEAR(s[51], 0.71729f, 1e-5);
    // The end frame is exclusive, and the phase follows the absolute frame number, so a range
    // starting at 25 must repeat the samples from the long run instead of starting again at zero.
    EXPECT_EQ(stereo_test_signal(25, 26), (std::vector<float>{s[50], s[51]}));
    EXPECT_TRUE(stereo_test_signal(5, 5).empty());
}

TEST(AcceptanceRoutines, SamplesDifferByTheirBitPatternsUpToTheShorterLength) {
    const float nan = std::bit_cast<float>(0x7fc00001u);
    // The two NaNs differ only in their low bits. Float equality would call even identical NaNs
    // different and 0.0f and -0.0f equal; the bit comparison gives the opposite answer in both
    // cases.
    const float other_nan = std::bit_cast<float>(0x7fc00002u);
    const std::vector<float> a{1, 2, 3}, b{1, 2}, zero{0.0f}, minus_zero{-0.0f}, n1{nan}, n2{nan}, n3{other_nan};
    const std::vector<float> none;
    const struct {
        SamplePair first;
        SamplePair second;
        // A difference in either pair is enough. The vectors {1, 2, 3} and {1, 2} agree over their
        // common two samples, so the extra 3 does not count.
        bool differs;
    } cases[] = {
        {{a, b}, {none, none}, false},
        {{zero, minus_zero}, {none, none}, true},
        {{none, none}, {zero, minus_zero}, true},
        {{n1, n2}, {b, a}, false},
        {{n1, n3}, {none, none}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(bitwise_samples_differ(c.first, c.second), c.differs);
}

}  // namespace
}  // namespace orrin::vale::app
