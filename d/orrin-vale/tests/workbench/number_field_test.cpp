/*
 * Drives number fields with pointer, text and key events and checks when the edited value is
 * written and what becomes of a draft. A small fixture keeps the harness, the draft cache, the
 * value and the element list alive between frames, since a drag or a typed entry spans several of
 * them. Each frame draws the field again and counts a write if the value changed while it was
 * drawn. A frame must be drawn before the field can be clicked, because its position comes from
 * the last frame's elements. The formatter is tested directly, without a panel.
 */
#include <gtest/gtest.h>

#include "panel_fixture.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

// One number field in a panel, driven by pointer, text and keys.
template <class T>
struct Field {
    Harness h;
    NumberFieldCache cache;
    NamedElementList elements;
    // Passed to the field with the cache; a different number makes the cache drop the drafts it
    // holds.
    std::uint64_t owner = 1;
    T value{};
    NumberFieldSettings settings;
    std::string name = "clock-tempo";
    // Counts changes and not calls: storing an equal value again goes unnoticed here.
    int writes = 0;

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const T before = value;
                number_field(ui, cache, owner, {name, std::nullopt, {}}, value, settings, elements);
                // Written with == alone, so the fixture asks nothing more of T, be it a float, a
                // byte or a ParameterValue. A NaN would count as a write in every frame.
                if (!(before == value)) ++writes;
            });
        });
    }
    // Uses the current name and the last frame's records, so after a change of name a frame has to
    // be drawn first.
    gui::Pos2 centre() const { return elements.find(name)->rect.center(); }
    // The helper needs several frames for the click and the text, so it gets a callback that runs
    // one. The centre is taken once, before the first of them.
    void type(const std::string& text) {
        testing::click_and_type([&](std::vector<gui::Event> events) { frame(std::move(events)); }, centre(), text);
    }
};

// Five moves of 10 add up to 50, and the release writes 0.5, which is 0.01 for each unit moved.
TEST(NumberField, ADragLeavesTheValueAloneUntilReleaseAndWritesOnce) {
    Field<double> f;
    f.settings = NumberFieldSettings::plain_double(-100, 100);
    f.name = "effect-param:1:Mix";
    f.frame();
    ASSERT_NE(f.elements.find("effect-param:1:Mix"), nullptr);
    EXPECT_EQ(f.elements.find("effect-param:1:Mix")->id.value() != 0, true);
    const gui::Pos2 at = f.centre();
    f.frame({Harness::move(at), Harness::press(at)});
    for (int i = 1; i <= 5; ++i) {
        f.frame({Harness::move({at.x + 10.0f * i, at.y})});
        EXPECT_EQ(f.value, 0.0) << i;
    }
    f.frame({Harness::release({at.x + 50.0f, at.y})});
    // The write is looked for after one more frame, so the test does not depend on which of the
    // two frames makes it.
    f.frame();
    EXPECT_NEAR(f.value, 0.5, 1e-9);
    EXPECT_EQ(f.writes, 1);
    // A release without a new gesture writes nothing more.
    f.frame({Harness::release({at.x + 50.0f, at.y})});
    f.frame();
    EXPECT_EQ(f.writes, 1);
}

TEST(NumberField, TypedTextGoesThroughTheInstancesCheck) {
    struct Case {
        NumberFieldSettings settings;
        std::string text;
        double expected;
    };
    // Fields start at 0, so an expected 0 means the text was refused. Others are pulled to a limit
    // instead: "9000" becomes 5000 and "200" becomes 127. For the start position,
    // -9007199254740992 (minus 2^53) is accepted, while 9007199254740994, the next double above
    // 2^53, is refused.
    const std::vector<Case> cases = {
        {NumberFieldSettings::plain_integer(NumberFormat::I32, -10, 10), "1.5", 0},
        {NumberFieldSettings::plain_integer(NumberFormat::I32, -10, 10), " 3 ", 3},
        {NumberFieldSettings::tempo(), "0", 0},
        {NumberFieldSettings::tempo(), "-1", 0},
        {NumberFieldSettings::tempo(), "1000000", 1000000},
        {NumberFieldSettings::start_position(), "9007199254740994", 0},
        {NumberFieldSettings::start_position(), "-9007199254740992", -9007199254740992.0},
        {NumberFieldSettings::comb_lowest_pitch(), "19", 0},
        {NumberFieldSettings::comb_lowest_pitch(), "2e1", 20},
        {NumberFieldSettings::plain_double(1, 5000), "9000", 5000},  // clamped by the field
        {NumberFieldSettings::midi_key(), "200", 127},
        {NumberFieldSettings::midi_key(), "60.5", 0},
        {NumberFieldSettings::scale_offset(true), "2000000", 0},
        {NumberFieldSettings::master_transpose(), "96.5", 0},
    };
    for (const char* text : {"1e400", "nan", "inf", "0x10", "", "   ", "1.5.2"}) {
        SCOPED_TRACE(text);
        Field<double> f;
        f.settings = NumberFieldSettings::plain_double(-1e6, 1e6);
        // Starting at 7 tells a refusal from a text read as 0 or pulled to a limit of one million.
        f.value = 7;
        f.frame();
        f.type(text);
        EXPECT_EQ(f.value, 7);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Field<double> f;
        f.settings = c.settings;
        f.frame();
        f.type(c.text);
        EXPECT_EQ(f.value, c.expected);
    }
    // Whole-number instances: u8 counts.
    Field<std::uint8_t> count;
    count.settings = NumberFieldSettings::topology_count(16);
    count.value = 4;
    count.frame();
    // One above the limit is refused, not lowered to 16, so the 4 stays.
    count.type("17");
    EXPECT_EQ(count.value, 4);
    count.type("16");
    EXPECT_EQ(count.value, 16);
}

TEST(NumberField, FormattersShowPlainOrExponentText) {
    std::string out;
    // Integer formats drop the fraction towards zero (-3.9 gives "-3") and stop at the type's
    // limits: 1e10 gives 2147483647 and -5 as U8 gives "0". NaN gives "0". The shortest formats
    // turn to an exponent for 1e-7 and 1e6 but keep 100 plain.
    const std::vector<std::tuple<NumberFormat, double, std::string>> cases = {
        {NumberFormat::DoubleDecimal, 1e-7, "0.0000001"},
        {NumberFormat::ShortestDouble, 1e-7, "1e-7"},
        {NumberFormat::SingleDecimal, 1e-7, "0.0000001"},
        {NumberFormat::ShortestSingle, 1e-7, "1e-7"},
        {NumberFormat::DoubleDecimal, 0.5, "0.5"},
        {NumberFormat::ShortestDouble, 0.5, "0.5"},
        {NumberFormat::ShortestSingle, 1e6, "1e6"},
        {NumberFormat::ShortestDouble, 100, "100"},
        {NumberFormat::SingleDecimal, 0.1, "0.1"},
        {NumberFormat::I32, -3.9, "-3"},
        {NumberFormat::I32, 1e10, "2147483647"},
        {NumberFormat::U8, -5, "0"},
        {NumberFormat::U8, 300.7, "255"},
        {NumberFormat::U16, 440.5, "440"},
        {NumberFormat::U64, 1e30, "18446744073709551615"},
        {NumberFormat::U64, std::nan(""), "0"},
    };
    for (const auto& [format, value, text] : cases) {
        // The same string is reused for all cases, so the formatter has to replace its content and
        // not append to it.
        format_number_field(format, value, out);
        EXPECT_EQ(out, text) << static_cast<int>(format) << " " << value;
    }
}

TEST(NumberField, EscapeDiscardsTheEntryAndOutsideChangesAndOwnersReplaceDrafts) {
    Field<float> f;
    f.settings = NumberFieldSettings::plain_single(0, 100);
    f.value = 2.0f;
    f.frame();
    const gui::Pos2 at = f.centre();
    // Press and release at one spot make a click, not a drag, and so open the field for typing.
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::release(at)});
    f.frame({Harness::text("55")});
    f.frame({Harness::key(gui::Key::Escape)});
    // A click elsewhere ends an entry that is still open, so "55" would be written here if Escape
    // had kept it.
    f.frame({Harness::move({5, 5}), Harness::press({5, 5}), Harness::release({5, 5})});
    f.frame();
    EXPECT_EQ(f.value, 2.0f);
    EXPECT_EQ(f.writes, 0);
    const std::uint64_t id = number_field_id("clock-tempo").value();
    EXPECT_EQ(f.cache.drafts().at(id).draft_value, 2.0);

    // Undo elsewhere: the draft follows at once.
    f.value = 3.5f;
    f.frame();
    EXPECT_EQ(f.cache.drafts().at(id).draft_value, 3.5);
    EXPECT_EQ(f.cache.drafts().at(id).seen, 3.5);

    // A changed owner drops every draft; reset drops the owner too.
    f.cache.reset();
    EXPECT_FALSE(f.cache.present());
    f.frame();
    EXPECT_EQ(f.cache.owner(), 1u);
    // A copy taken before the owner changes shows that copies keep drafts of their own.
    NumberFieldCache other = f.cache;
    f.owner = 2;
    // The name changes with the owner. Under the old name the draft would be made again in the
    // same frame, and its removal could not be seen.
    f.name = "clock-position";
    f.frame();
    EXPECT_EQ(f.cache.owner(), 2u);
    EXPECT_EQ(f.cache.drafts().size(), 1u);
    EXPECT_EQ(f.cache.drafts().count(id), 0u);
    EXPECT_EQ(other.drafts().count(id), 1u);
}

TEST(NumberField, ParameterValuesKeepTheirPrecision) {
    Field<ParameterValue> f;
    f.settings = NumberFieldSettings::ranged(true, -1000000, 1000000);
    // The alternative held by the value decides the precision, not the settings: the same "0.1" is
    // stored as 0.1f here and as the double 0.1 below, and these two are not equal.
    f.value = parameter_value::Single{0.0f};
    f.frame();
    f.type("0.1");
    ASSERT_FALSE(is_double(f.value));
    EXPECT_EQ(std::get<parameter_value::Single>(f.value).value, 0.1f);
    f.value = parameter_value::Double{0.0};
    f.frame();
    f.type("0.1");
    ASSERT_TRUE(is_double(f.value));
    EXPECT_EQ(std::get<parameter_value::Double>(f.value).value, 0.1);
    // Twice the upper limit is refused and not lowered to 1000000, so the 0.1 from before remains.
    f.type("2000000");
    EXPECT_EQ(std::get<parameter_value::Double>(f.value).value, 0.1);
}

}  // namespace
}  // namespace orrin::vale::workbench
