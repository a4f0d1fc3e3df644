/*
 * Drives the effect pages, strip, graph and palette without a window. A test installs a document,
 * draws a workbench function as the panel, feeds in pointer events and then reads element
 * rectangles, accessible texts, page state and requested actions. An element can be looked up only
 * after a frame has drawn it, so drawing comes before clicking. Requests are checked but not
 * carried out: the installed document stays as it was until a test replaces it. Pure helpers for
 * heights, filtering and geometry are checked directly with numbers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect_page_fixture.hpp"
#include "orrin/vale/workbench/effects/graph_view.hpp"
#include "orrin/vale/workbench/effects/overview_header.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"

namespace orrin::vale::workbench {
namespace {

namespace ee = sound_design::effect_edits;
using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectParameter;
using testing::effect_element_id;
using testing::EffectFixture;
using testing::one_effect;
using ulvar::gui::Pos2;
using ulvar::gui::testing::Harness;

using testing::kBegin;
using testing::kEditList;
using testing::kEnd;

// A kind of every code with a field that validates.
EffectKind kind_of(std::uint8_t code) {
    // The cast does not check the number, so callers must pass a code that exists.
    const auto c = static_cast<EffectKindCode>(code);
    switch (c) {
        case EffectKindCode::Echo: return EffectKind::echo(1000.0f);
        case EffectKindCode::Phaser: return EffectKind::phaser(4);
        // The remaining kinds are built from zero bits; Echo and Phaser are given a real value
        // above.
        default: return EffectKind::from_bits(c, 0);
    }
}

// Like the fixture's click, but at a bare point and with a choice of button, for secondary clicks
// and for parts of an element that have no name of their own. The last frame records any menu the
// click opened.
void press_at(EffectFixture& fx, Pos2 at, EffectFixture::Panel panel,
              ulvar::gui::PointerButton button = ulvar::gui::PointerButton::Primary) {
    fx.frame({Harness::move(at), Harness::press(at, button)}, panel);
    fx.frame({Harness::release(at, button)}, panel);
    fx.frame(panel);
}

TEST(EffectDetailsPanel, DeletingTheShownEffectShowsThePlaceholderWithNoGestureOpen) {
    const EffectKind phaser = EffectKind::plain(EffectKindCode::StereoPhaser);
    EffectFixture fx(one_effect(phaser));
    // Strip and details panel share one page state in one frame, which is how a choice made in the
    // strip's menu reaches the panel.
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_chain_overview(ui, fx.f.session(), fx.page, true, out);
        effect_details_panel(ui, fx.design(), fx.page, out, 48000.0f);
    };
    fx.frame(draw);
    EXPECT_TRUE(fx.shows(kSelectEffectPlaceholder));
    EXPECT_FALSE(fx.has("effect-details-panel"));

    // Opened from the slot menu's "Edit effect".
    const ElementRecord* slot = fx.element("effect-preview-node:1");
    ASSERT_NE(slot, nullptr);
    press_at(fx, slot->interact_rect.center(), draw, ulvar::gui::PointerButton::Secondary);
    ASSERT_TRUE(fx.click("effect-context-edit:1", draw));
    // The slot holds the node's id.
    EXPECT_EQ(fx.page.page_slot, 1u);
    EXPECT_TRUE(fx.has("effect-details-panel"));
    EXPECT_FALSE(fx.shows(kSelectEffectPlaceholder));

    // A slider held down, then the effect deleted from the menu.
    std::string slider;
    // Takes the first parameter that has a slider instead of naming one, so the test does not
    // depend on the phaser's parameter list. Were there none, the name would stay empty and the
    // lookup below would fail the test.
    for (const auto& d : fx::effect_parameter_descriptors(phaser)) {
        if (has_effect_slider(d)) {
            slider = effect_element_id("effect-slider:", 1, d.parameter);
            break;
        }
    }
    const ElementRecord* track = fx.element(slider);
    ASSERT_NE(track, nullptr);
    // A point 12 in from the track's left edge at mid height: a track starting at x 100 is pressed
    // at 112.
    const Pos2 on = {track->rect.min.x + 12.0f, track->rect.center().y};
    fx.frame({Harness::move(on), Harness::press(on)}, draw);
    EXPECT_TRUE(fx.page.gesture.active().active());
    // Ends the gesture and throws its requests away, so that the list read after the deletion
    // holds only what came later.
    fx.frame({Harness::release(on)}, draw);
    fx.take_actions();

    press_at(fx, fx.element("effect-preview-node:1")->interact_rect.center(), draw,
             ulvar::gui::PointerButton::Secondary);
    ASSERT_TRUE(fx.click("effect-delete:1", draw));
    std::vector<PanelAction> actions = fx.take_actions();
    ASSERT_FALSE(actions.empty());
    // Only the last request is examined; others may come before it.
    const auto* remove = std::get_if<panel_actions::EditList>(&actions.back());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->label, kDeleteOutputEffectLabel);
    // The application applies it; the next frame shows the placeholder.
    std::vector<fx::EffectDocument> after;
    // Stands in for the application. The page state still names node 1 at this point, so it is the
    // next frame that has to notice the node is gone and drop both the shown slot and any gesture.
    fx.install(fx::EffectDocument::pass_through());
    fx.frame(draw);
    EXPECT_TRUE(fx.shows(kSelectEffectPlaceholder));
    EXPECT_FALSE(fx.has("effect-details-panel"));
    EXPECT_FALSE(fx.page.gesture.active().active());
    EXPECT_FALSE(fx.page.page_slot.has_value());
}

TEST(EffectChoiceRows, AModeChangeReplacesTheNodeKeepingOnlyTheNewModesKeys) {
    const EffectKind peak = EffectKind::equalizer(fx::EqualizerMode::Peak);
    // One key of each sort: GainDb has no place in a low-pass and must go, while Frequency exists
    // in both modes and must keep its 900.
    EffectFixture fx(one_effect(peak, {{EffectParameter::GainDb, 4.0}, {EffectParameter::Frequency, 900.0}}));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_choice_rows(ui, fx.page, fx.design(), fx.node(1), true, out);
    };
    fx.frame(draw);
    // The first click opens the choice and so registers its entries; the second can then find the
    // entry by name.
    ASSERT_TRUE(fx.click("effect-eq-mode", draw));
    ASSERT_TRUE(fx.click("effect-eq-mode:Lowpass", draw));
    const std::vector<PanelAction> actions = fx.take_actions();
    // Exactly one request is expected, with no gesture around it.
    ASSERT_EQ(testing::action_kinds(actions), std::vector<std::size_t>{kEditList});
    const auto& list = std::get<panel_actions::EditList>(actions[0]);
    EXPECT_EQ(list.label, kEqualizerModeLabel);
    ASSERT_EQ(list.edits.size(), 1u);
    const auto& edit = std::get<sound_design::EffectEdit>(list.edits[0]);
    // Two variants are nested here: the list entry holds an effect edit, which in turn holds the
    // node replacement. A wrong alternative throws and fails the test.
    const auto& replaced = std::get<ee::ReplaceNode>(edit).spec;
    EXPECT_EQ(replaced.kind, EffectKind::equalizer(fx::EqualizerMode::Lowpass));
    // The request was not applied, so node 1 is still the peak equalizer and its inputs serve as
    // the reference.
    EXPECT_EQ(replaced.inputs, fx.node(1).inputs);
    // Checks each key that was carried over against the new kind's own descriptors, so a stray key
    // other than GainDb is caught too.
    for (const auto& [key, value] : replaced.parameters) {
        const auto valid = fx::effect_parameter_descriptors(replaced.kind);
        EXPECT_TRUE(std::ranges::any_of(valid, [&](const auto& d) { return d.parameter == key; }))
            << synth::effect_parameter_name(key);
    }
    EXPECT_FALSE(replaced.parameters.contains(EffectParameter::GainDb));
    EXPECT_EQ(replaced.parameters.at(EffectParameter::Frequency), 900.0);

    // The other structural rows name their entries.
    EffectFixture clip(one_effect(EffectKind::soft_clipper(fx::SoftClipperMode::Cubic)));
    const auto clip_rows = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_choice_rows(ui, clip.page, clip.design(), clip.node(1), true, out);
    };
    clip.frame(clip_rows);
    // Opening the list is enough, since this part checks only that an entry carries its mode's
    // name.
    ASSERT_TRUE(clip.click("effect-clip-mode", clip_rows));
    EXPECT_TRUE(clip.has("effect-clip-mode:Asymmetric"));
    EffectFixture phaser(one_effect(EffectKind::phaser(4)));
    const auto phaser_rows = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_choice_rows(ui, phaser.page, phaser.design(), phaser.node(1), true, out);
    };
    phaser.frame(phaser_rows);
    // The closed row shows the stage count the kind was built with.
    EXPECT_TRUE(phaser.shows("4 stages"));
    ASSERT_TRUE(phaser.click("effect-phaser-stages", phaser_rows));
    ASSERT_TRUE(phaser.click("effect-phaser-stages:12", phaser_rows));
    const std::vector<PanelAction> staged = phaser.take_actions();
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(std::get<panel_actions::EditList>(staged[0]).label, kPhaserStagesLabel);
}

TEST(HarmonicDrivePage, RateZeroUsesFortyEightKilohertzAndTheMonitorLineFollowsTheWidth) {
    const EffectKind drive = EffectKind::plain(EffectKindCode::HarmonicDrive);
    EffectFixture fx(one_effect(drive, {{EffectParameter::DriveMonitor, 0.0}}));
    EXPECT_EQ(drive_page_rate(0.0f), 48000.0f);
    // The fallback covers more than zero: 7999 is replaced while 44100 is kept, so the lowest
    // accepted rate lies between them.
    EXPECT_EQ(drive_page_rate(7999.0f), 48000.0f);
    EXPECT_EQ(drive_page_rate(44100.0f), 44100.0f);
    // Returns a panel for one rate. The rate is captured by value because the parameter is gone
    // once this returns; the fixture outlives the panel and is captured by reference.
    const auto draw_at = [&](float rate) {
        return [&fx, rate](ulvar::gui::Ui& ui, PanelOutput& out) {
            effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, rate});
        };
    };
    const auto zero = draw_at(0.0f);
    // 339 is one point short of the width at which the latency line appears. The same page is
    // drawn at 340 further down, so the two widths pin the boundary from both sides.
    fx.frame(zero, 339.0f);
    EXPECT_TRUE(fx.has("effect-drive-pages"));
    const ElementRecord* plot = fx.element("effect-drive-response");
    const ElementRecord* tabs = fx.element("effect-drive-pages");
    ASSERT_TRUE(plot && tabs);
    EXPECT_GE(plot->rect.min.y, tabs->rect.max.y);  // below the tabs
    EXPECT_GE(plot->rect.height(), 42.0f);          // the compact plot and its caption
    EXPECT_TRUE(fx.has("effect-param:1:LowCrossoverHz"));
    EXPECT_TRUE(fx.has("effect-param:1:DriveMonitor"));
    // Only a row drawn at a known rate names its coupled range.
    EXPECT_TRUE(fx.has("effect-target:1:LowCrossoverHz"));
    EXPECT_TRUE(fx.shows("Full mix"));
    EXPECT_FALSE(fx.shows_part("samples"));  // compact with a monitor text

    const ElementRecord* monitor = fx.element("effect-drive-monitor:1");
    ASSERT_NE(monitor, nullptr);
    // Rests the pointer on the monitor text and lets twelve frames pass, giving the longer text
    // time to appear.
    fx.frame({Harness::move(monitor->interact_rect.center())}, zero, 339.0f);
    for (int i = 0; i < 12; ++i) fx.frame(zero, 339.0f);
    EXPECT_TRUE(fx.shows("Monitoring \u00B7 Full mix"));

    // At 340 the latency line is added and the short monitor text stays.
    fx.frame(zero, 340.0f);
    EXPECT_TRUE(fx.shows("Processing latency \u00B7 42 samples"));
    EXPECT_TRUE(fx.shows("Full mix"));

    // Tab by tab, each band's five rows with their short labels.
    for (std::size_t tab = 1; tab <= 4; ++tab) {
        // The tab is set in the state instead of clicked, so a frame must follow before the rows
        // can be checked.
        fx.page.drive_tab = tab;
        fx.frame(zero, 340.0f);
        // Comparing with the condition checks absence as well as presence: tabs 1 and 3 must show
        // neither of these two rows, tab 2 only the first and tab 4 only the second.
        EXPECT_EQ(fx.has("effect-param:1:MidDriveDb"), tab == 2) << tab;
        EXPECT_EQ(fx.has("effect-param:1:GainDb"), tab == 4) << tab;
    }
    // The loop ended on tab 4, so the high band's tab is chosen again.
    fx.page.drive_tab = 3;
    fx.frame(zero, 340.0f);
    for (const char* name :
         {"HighDriveDb", "HighDriveCurve", "HighDriveMix", "HighDriveLevelDb", "HighTransientProtect"}) {
        EXPECT_TRUE(fx.has(std::string("effect-param:1:") + name)) << name;
    }
    EXPECT_TRUE(fx.shows("Transient protection"));
}

TEST(EffectPages, ExpanderAndLimiterLatencyLinesAndTheInputNodesText) {
    EffectFixture expander(one_effect(EffectKind::expander(fx::ExpanderLookahead::Medium)));
    expander.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {expander.design(), expander.page, expander.node(1), true, out, 48000.0f});
    });
    // 240 samples at 48000 Hz are 5 ms.
    EXPECT_TRUE(expander.shows("Processing latency \u00B7 240 samples"));
    EffectFixture limiter(one_effect(EffectKind::plain(EffectKindCode::TruePeakLimiter)));
    limiter.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {limiter.design(), limiter.page, limiter.node(1), true, out, 48000.0f});
    });
    // 384 samples at 48000 Hz are 8 ms.
    EXPECT_TRUE(limiter.shows("Processing latency \u00B7 384 samples"));
    for (const char* heading : {"Input and ceiling", "Gain envelope", "Stereo linking"})
        EXPECT_TRUE(limiter.shows(heading)) << heading;
    // The same fixture now draws node 0. Texts are replaced with each frame, so what is checked
    // below comes from the input node's page and not from the limiter's.
    limiter.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {limiter.design(), limiter.page, limiter.node(0), true, out, 48000.0f});
    });
    EXPECT_TRUE(limiter.shows(kInputNodeText));
    EXPECT_TRUE(limiter.shows("Synth input \u00B7 #0"));
}

// Every kind's page draws every row with its editor, reset and (when
// continuous) slider; sectioned pages section by section.
TEST(EffectPages, EveryKindsPageRegistersEveryRow) {
    // Code 0 is left out; the sweep runs from 1 to the last kind, so a newly added kind is tested
    // without a change here.
    for (std::uint8_t code = 1; code < fx::kEffectKindCount; ++code) {
        const EffectKind kind = kind_of(code);
        EffectFixture fx(one_effect(kind));
        // Collects names over all the frames of one kind, because the fixture keeps only the
        // latest frame's elements and a sectioned page draws one section at a time.
        std::vector<std::string> seen;
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
            ulvar::gui::ScrollArea::vertical().show(ui, [&](ulvar::gui::Ui& inner) {
                effect_page(inner, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
            });
        };
        const auto collect = [&] {
            for (const ElementRecord& e : fx.elements().entries()) seen.push_back(e.name);
        };
        const bool sectioned = kind.code() == EffectKindCode::DynamicEqualizer;
        const bool tabbed = kind.code() == EffectKindCode::HarmonicDrive;
        const int k = static_cast<int>(kind.code());
        const bool dedicated = (k >= 25 && k <= 28) || kind.code() == EffectKindCode::MultibandCompressor;
        const bool resonance =
            kind.code() == EffectKindCode::ResonanceSuppressor || kind.code() == EffectKindCode::Expander;
        // The number of sections to visit: five for the tabbed page, three for the dynamic
        // equalizer, resonance suppressor and expander, four for codes 25 to 28 and the multiband
        // compressor, one otherwise. A page that gains a section needs its count raised here, or
        // the rows in it are reported as missing.
        for (std::size_t section = 0; section < (tabbed                   ? 5
                                                 : sectioned || resonance ? 3
                                                 : dedicated              ? 4
                                                                          : 1);
             ++section) {
            // All the section fields move together, so the loop need not know which one the
            // current kind's page reads.
            fx.page.resonance_section = section;
            fx.page.equalizer_section = section;
            fx.page.expander_section = section;
            fx.page.multiband_section = section;
            fx.page.drive_tab = section;
            fx.page.room_section = fx.page.phaser_section = fx.page.rotary_section = fx.page.pattern_section = section;
            // The pattern delay's taps section shows each tap A–H in turn.
            const std::size_t taps = kind.code() == EffectKindCode::PatternDelay && section == 0 ? 8 : 1;
            // Outside the pattern delay's taps section this runs once, with tap 0.
            for (std::size_t tap = 0; tap < taps; ++tap) {
                fx.page.pattern_tap = tap;
                fx.frame(draw);
                collect();
            }
        }
        const auto registered = [&](const std::string& name) { return std::ranges::find(seen, name) != seen.end(); };
        // The descriptors decide what must have been seen, so a parameter added to a kind is
        // expected on its page at once.
        for (const auto& d : fx::effect_parameter_descriptors(kind)) {
            EXPECT_TRUE(registered(effect_element_id("effect-param:", 1, d.parameter)))
                << int(code) << " " << synth::effect_parameter_name(d.parameter);
            if (d.parameter == EffectParameter::RotaryMode) continue;  // the speed selector, not a row
            EXPECT_TRUE(registered(effect_element_id("effect-reset:", 1, d.parameter)))
                << int(code) << " " << synth::effect_parameter_name(d.parameter);
            if (has_effect_slider(d)) {
                EXPECT_TRUE(registered(effect_element_id("effect-slider:", 1, d.parameter)))
                    << int(code) << " " << synth::effect_parameter_name(d.parameter);
            }
        }
        EXPECT_FALSE(fx.shows(kEffectParameterUnavailable)) << int(code);
    }
}

// The pattern delay's taps section, each tap chosen in turn on its selector:
// only the chosen tap's three rows draw, and each registers its elements.
TEST(EffectPages, ThePatternDelaysTapsAreChosenInTurnAndOnlyTheChosenTapsRowsDraw) {
    EffectFixture fx(one_effect(kind_of(static_cast<std::uint8_t>(EffectKindCode::PatternDelay))));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        ulvar::gui::ScrollArea::vertical().show(ui, [&](ulvar::gui::Ui& inner) {
            effect_page(inner, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
        });
    };
    // Section 0 holds the taps.
    fx.page.pattern_section = 0;
    fx.frame(draw);
    // Relies on the parameter order: three consecutive keys for each tap, starting at TapATime.
    // Tap 2, part 1 is TapATime + 7.
    const auto tap_key = [](std::size_t tap, std::size_t part) {
        return static_cast<EffectParameter>(static_cast<std::size_t>(EffectParameter::TapATime) + 3 * tap + part);
    };
    for (std::size_t tap = 0; tap < 8; ++tap) {
        SCOPED_TRACE(tap);
        const ElementRecord* selector = fx.element("effect-pattern-taps");
        ASSERT_NE(selector, nullptr);
        // Copied because the frames drawn by the press replace the element list.
        const ulvar::gui::Rect r = selector->interact_rect;
        // Aims at the middle of one of eight equal segments. For a selector starting at x 10 and
        // 160 wide, tap 2 is pressed at 10 + 2.5 * 160 / 8 = 60.
        press_at(fx, {r.min.x + (static_cast<float>(tap) + 0.5f) * r.width() / 8.0f, r.center().y}, draw);
        EXPECT_EQ(fx.page.pattern_tap, tap);
        // Goes through all 24 keys with three prefixes each, so a row left over from the tap
        // chosen before would be noticed.
        for (std::size_t other = 0; other < 8; ++other) {
            for (std::size_t part = 0; part < 3; ++part) {
                const EffectParameter key = tap_key(other, part);
                for (const char* prefix : {"effect-param:", "effect-reset:", "effect-slider:"}) {
                    EXPECT_EQ(fx.has(effect_element_id(prefix, 1, key)), other == tap)
                        << prefix << synth::effect_parameter_name(key);
                }
            }
        }
    }
}

TEST(EffectsPalette, QueriesFilterTrimmedInLowerCaseAndAClickAppendsAndClears) {
    const ulvar::kit::Catalog english;
    const auto catalogue = sound_design::effect_kind_catalog();
    // The results are indices into the catalogue, not names.
    std::vector<std::size_t> plain, shouted, none, all;
    filter_effect_kinds(english, catalogue, "reverb", plain);
    filter_effect_kinds(english, catalogue, "  REVERB ", shouted);
    filter_effect_kinds(english, catalogue, "zzz", none);
    // White space alone trims to an empty query, which lets every kind through.
    filter_effect_kinds(english, catalogue, " \t", all);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(shouted, plain);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(all.size(), catalogue.size());
    EXPECT_EQ(effects_palette_height(820.0f), 324.0f);
    // Compared with a tolerance for float rounding, unlike the exact value above.
    EXPECT_FLOAT_EQ(effects_palette_height(400.0f), 208.0f);

    EffectFixture fx;
    EffectsPaletteState palette;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effects_palette(ui, fx.design(), fx.page, palette, out);
    };
    palette.query = "zzz";
    fx.frame(draw);
    EXPECT_TRUE(fx.shows("No matching effects")) << ::testing::PrintToString(fx.texts());
    // The raw query goes into the state untrimmed and in capitals; the palette must still offer
    // the first kind found for plain "reverb".
    palette.query = "  REVERB ";
    fx.frame(draw);
    const std::string first = std::string("effect-context-add:") + std::string(catalogue[plain.front()].id);
    ASSERT_TRUE(fx.has(first));
    const ElementRecord* search = fx.element("effect-add-search");
    ASSERT_NE(search, nullptr);
    EXPECT_LE(search->rect.width(), kEffectsPaletteWidth);  // the inner input of the 236-wide field
    ASSERT_TRUE(fx.click(first, draw));
    // The click must empty the query as well as request the effect, so the palette starts afresh
    // the next time.
    EXPECT_TRUE(palette.query.empty());
    const std::vector<PanelAction> actions = fx.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<panel_actions::EditList>(actions[0]).label, kAppendOutputEffectLabel);

    EXPECT_EQ(effect_family(EffectKindCode::HarmonicDrive).color, ulvar::gui::Color32::rgb(0xef, 0x6c, 0x42));
    EXPECT_EQ(static_cast<int>(effect_family(EffectKindCode::RotarySpeaker).icon), 122);
}

TEST(AddEffectButton, TheTriangleAndThePaletteBelowIt) {
    // The rectangle's right edge, 110, less the inset of 6 puts the right corner at x 104. The
    // triangle is 8 wide and 5 high and points down, its tip midway at x 100.
    const auto corners = add_effect_triangle({{10.0f, 0.0f}, {110.0f, 24.0f}}, 6.0f);
    EXPECT_EQ(corners[0], (Pos2{96.0f, 10.0f}));
    EXPECT_EQ(corners[1], (Pos2{104.0f, 10.0f}));
    EXPECT_EQ(corners[2], (Pos2{100.0f, 15.0f}));

    EffectFixture fx;
    EffectsPaletteState palette;
    bool editable = true;
    // Captures the flag by reference, so changing it later affects the next frame drawn with this
    // panel.
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        add_effect_menu_button(ui, editable, fx.design(), fx.page, palette, out);
    };
    fx.frame(draw);
    ASSERT_TRUE(fx.click("effect-add", draw));
    EXPECT_TRUE(fx.has("effect-add-search"));
    // The palette must be closed first, or its search field would still be there from the first
    // click and the last check would prove nothing. The id has to match the one the button opens
    // its popup under.
    ulvar::gui::popup::close(fx.f.harness().ctx(), ulvar::gui::id_of(std::string_view("add-effect-arrow"), "palette"));
    editable = false;
    fx.frame(draw);
    // Succeeds for a disabled button too, since click needs only the element's record and does not
    // ask whether anything reacted.
    ASSERT_TRUE(fx.click("effect-add", draw));
    EXPECT_FALSE(fx.has("effect-add-search"));  // disabled: never opens
}

TEST(OutputEffectsPane, ThePressCounterAdvancesOnAPressFrameOnly) {
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::Gain)));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) { output_effects_pane(ui, fx.design(), fx.page, out); };
    fx.frame(draw);
    const std::uint64_t before = fx.page.interaction;
    const Pos2 at = fx.element("effect-preview-node:1")->interact_rect.center();
    // Press, a move of 2 points while held, and release take three frames, yet the counter may
    // rise by one only. So small a move must still select the slot.
    fx.frame({Harness::move(at), Harness::press(at)}, draw);
    fx.frame({Harness::move({at.x + 2.0f, at.y})}, draw);
    fx.frame({Harness::release(at)}, draw);
    EXPECT_EQ(fx.page.interaction, before + 1);
    EXPECT_EQ(fx.page.selected_slot, 1u);
}

TEST(OutputEffectsPane, TheHeadingLineCountsTheEffectsAboveTheStrip) {
    fx::EffectDocument two = one_effect(EffectKind::plain(EffectKindCode::Gain));
    // Takes node 1 as its input and becomes the output, which makes a chain of two effects behind
    // the input. The input node itself is not counted in the heading.
    two.nodes.push_back(fx::EffectNodeSpec(2, EffectKind::plain(EffectKindCode::Gain)).with_input(1, 1.0));
    two.output = 2;
    const struct {
        const char* name;
        fx::EffectDocument document;
        const char* count;
    } cases[] = {{"input only", fx::EffectDocument::pass_through(), "\u00B7 0 effects \u00B7 stereo"},
                 {"two gains", std::move(two), "\u00B7 2 effects \u00B7 stereo"}};
    for (const auto& c : cases) {
        // Each case gets its own fixture, so no page state passes from one to the next.
        EffectFixture fx(c.document);
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
            output_effects_pane(ui, fx.design(), fx.page, out);
        };
        fx.frame(draw);
        const ElementRecord* title = fx.element("effects-overview");
        const ElementRecord* chain = fx.element("effect-chain");
        ASSERT_TRUE(title && chain) << c.name;
        EXPECT_TRUE(fx.shows("Output effects")) << c.name;
        EXPECT_TRUE(fx.shows(c.count)) << c.name;
        // The strip must start at least the header's height and 4 points more below the top of the
        // title.
        EXPECT_GE(chain->rect.min.y - title->rect.min.y, kEffectsHeaderHeight + 4.0f) << c.name;
    }
}

// A document that is no chain shows the routing graph in place of the strip:
// in "fixed-custom-effects", under the heading, at most 120 points high; a
// click selects a node and a secondary click offers its slot menu.
TEST(OutputEffectsPane, ADocumentThatIsNoChainShowsItsRoutingGraphWhoseNodesSelect) {
    // Builds a diamond: the input feeds nodes 1 and 2, and both feed node 3. The split and the
    // join are what keep it from being a chain.
    fx::EffectDocument mixed = fx::EffectDocument::pass_through();
    for (std::uint32_t id = 1; id <= 2; ++id) {
        mixed.nodes.push_back(fx::EffectNodeSpec(id, EffectKind::plain(EffectKindCode::Gain)).with_input(0, 1.0));
    }
    mixed.nodes.push_back(
        fx::EffectNodeSpec(3, EffectKind::plain(EffectKindCode::Gain)).with_input(1, 1.0).with_input(2, 1.0));
    mixed.output = 3;
    EffectFixture fx(std::move(mixed));
    float height = 300.0f;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        ui.scope({}, [&](ulvar::gui::Ui& band) {
            band.set_max_height(height);
            output_effects_pane(band, fx.design(), fx.page, out);
        });
    };
    // Drawn twice, so that the checks read the layout of the second frame.
    fx.frame(draw);
    fx.frame(draw);
    EXPECT_FALSE(fx.has("effect-chain"));
    EXPECT_TRUE(fx.shows("\u00B7 3 effects \u00B7 custom routing"));
    const ElementRecord* title = fx.element("effects-overview");
    const ElementRecord* node = fx.element("effect-preview-node:3");
    ASSERT_TRUE(title && node);
    EXPECT_GE(node->rect.min.y, title->rect.min.y + kEffectsHeaderHeight + 4.0f);
    for (const char* name : {"effect-preview-node:0", "effect-preview-node:1", "effect-preview-node:2"}) {
        const ElementRecord* box = fx.element(name);
        ASSERT_NE(box, nullptr);
        // The graph's lower limit, counted from the title's top: the header, the gap of 4 and the
        // graph's greatest height.
        EXPECT_LE(box->rect.max.y, title->rect.min.y + kEffectsHeaderHeight + 4.0f + kOutputEffectsGraphHeight) << name;
    }

    press_at(fx, fx.element("effect-preview-node:2")->interact_rect.center(), draw);
    EXPECT_EQ(fx.page.selected_slot, 2u);
    // The secondary click has to move the selection from node 2 to node 1 as well as open the menu
    // for node 1.
    press_at(fx, fx.element("effect-preview-node:1")->interact_rect.center(), draw,
             ulvar::gui::PointerButton::Secondary);
    EXPECT_EQ(fx.page.selected_slot, 1u);
    EXPECT_TRUE(fx.has("effect-context-edit:1"));
    EXPECT_TRUE(fx.has("effect-delete:1"));

    // Finite heights are held between 0 and 120, so -5 becomes 0 and 80 stays. NaN and infinity
    // give the full 120.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(output_effects_graph_height(nan), 120.0f);
    EXPECT_EQ(output_effects_graph_height(std::numeric_limits<float>::infinity()), 120.0f);
    EXPECT_EQ(output_effects_graph_height(-5.0f), 0.0f);
    EXPECT_EQ(output_effects_graph_height(80.0f), 80.0f);
}

// ---- The acceptance steps over the panels' fixture ----

TEST(EffectDetailsHarness, OpensThroughTheStripScrollsToARowAndTypesIntoIt) {
    fx::EffectDocument document = one_effect(EffectKind::plain(EffectKindCode::MultibandCompressor));
    EffectFixture fx(std::move(document));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_chain_overview(ui, fx.f.session(), fx.page, true, out);
        ui.scope({}, [&](ulvar::gui::Ui& side) {
            // Kept low so that the compressor's page does not fit and the helper has to scroll.
            side.set_max_height(220.0f);
            effect_details_panel(side, fx.design(), fx.page, out, 48000.0f);
        });
    };
    fx.frame(draw);
    // The helpers return an empty text on success, so comparing with one prints the reason when a
    // step fails.
    ASSERT_EQ(testing::open_effect_details(fx, 1, draw), "");
    // No node 9 exists, so both scroll directions are tried before the text comes back. The panel
    // opened for node 1 stays open for the steps below.
    EXPECT_EQ(testing::open_effect_details(fx, 9, draw), "effect 9 is not reachable through the output strip");

    // The last row of the page (in the High band section) lies below the panel's viewport at first.
    fx.page.multiband_section = 3;
    // Draws the newly chosen section, so that its rows have records before the scrolling starts.
    fx.frame(draw);
    const auto descriptors = fx::effect_parameter_descriptors(fx.node(1).kind);
    const std::string last = effect_element_id("effect-param:", 1, descriptors.back().parameter);
    ASSERT_EQ(testing::scroll_effect_details_to(fx, last, draw), "");
    ASSERT_EQ(testing::type_into_effect_parameter(fx, last, "0.5", draw), "");
    // Holds the requests of all the steps so far, so only the last one, left by the typed value,
    // is examined.
    const std::vector<PanelAction> actions = fx.take_actions();
    ASSERT_FALSE(actions.empty());
    const auto* staged = std::get_if<panel_actions::StagedValues>(&actions.back());
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(staged->values[0].parameter_key, static_cast<std::uint8_t>(descriptors.back().parameter));
    // A name that no row registers sends the helper downwards for its twelve steps. It looks
    // elements up silently, so the outcome is this text and not a recorded failure.
    EXPECT_EQ(testing::scroll_effect_details_to(fx, "effect-param:1:Nothing", draw),
              "effect parameter effect-param:1:Nothing is not reachable through normal panel scrolling");
}

}  // namespace
}  // namespace orrin::vale::workbench
