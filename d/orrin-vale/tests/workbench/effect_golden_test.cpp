// The effect pages drawn by the reference renderer against golden PNGs: the
// stereo phaser's rows at 339 (compact) and 340 points, the harmonic drive
// page, the effects palette and each dedicated page's plotted section, each
// in the dark and the light theme.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "effect_page_fixture.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using fx::EffectKind;
using fx::EffectKindCode;

using Screen = FunctionRef<void(gui::Ui&, const EffectDesign&, EffectPageState&)>;

// Renders one document in one theme and returns the drawing to compare with its golden image. The
// document is committed to a new session, the screen is run for four frames, and the shapes of the
// fourth are packed with the textures of all four. The theme is added to the name, so
// "effect_drive" becomes "effect_drive_dark" or "effect_drive_light".
gui::testing::Drawing effect_drawing(const std::string& name, gui::Vec2 size, fx::EffectDocument document, bool dark,
                                     Screen draw) {
    gui::testing::Harness h(size);
    ui::setup_gui(h.ctx());
    // The theme is set before the first frame, so all four are laid out with the same one. Reduced
    // motion keeps animation from deciding what the captured frame looks like.
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    // ASSERT macros return without a value and so need a void function. This one returns a
    // drawing, hence EXPECT.
    EXPECT_TRUE(session.has_value());
    auto prepared = session->begin("Effects").replace_sound(nullptr, std::move(document));
    EXPECT_TRUE(prepared.has_value());
    EXPECT_TRUE(session->commit(std::move(prepared).value()).has_value());
    const EffectDesign design{*session};
    // Lives outside the frame callback, so what the page stores in one frame is there in the next.
    EffectPageState page;
    const auto screen = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) { draw(u, design, page); });
    };
    // A frame's delta lists just the textures set in that frame. The last frame's shapes can still
    // use one that was uploaded in the first, so the sets are collected in order across the loop.
    gui::TexturesDelta textures;
    for (int i = 0; i < 4; ++i) {
        const gui::FullOutput& frame = h.run_frame(screen);
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        // Frames 0 to 2 give layout and kept state time to settle; frame 3 is the one captured.
        if (i == 3) {
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(size, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
    // Not reached, since the loop returns at i == 3; it gives the function a value on every path.
    return {};
}

// Draws the page of node 1 at a fixed column width, so that this width and not the window's picks
// the layout. The document must contain node 1, because the result of find is dereferenced
// directly. Edits pushed to the local output are dropped, so drawing cannot change the session.
void page_of(gui::Ui& u, const EffectDesign& design, EffectPageState& page, float width) {
    u.scope({}, [&](gui::Ui& column) {
        column.set_width(width);
        PanelOutput out;
        effect_page(column, {design, page, *design.find(1), true, out, 48000.0f});
    });
}

TEST(EffectPageGolden, PhaserRowsDrivePageAndPaletteInBothThemes) {
    for (const bool dark : {true, false}) {
        for (const float width : {339.0f, 340.0f}) {
            // The width becomes part of the name, as in "effect_phaser_339_dark", which keeps the
            // two layouts in separate golden images.
            const auto drawing =
                effect_drawing("effect_phaser_" + std::to_string(static_cast<int>(width)), {356.0f, 560.0f},
                               testing::one_effect(EffectKind::plain(EffectKindCode::StereoPhaser)), dark,
                               [&](gui::Ui& u, const EffectDesign& design, EffectPageState& page) {
                                   page_of(u, design, page, width);
                               });
            // An empty result means the drawing matched. EXPECT lets the remaining drawings be
            // compared after a mismatch.
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
        const auto drive = effect_drawing(
            "effect_drive", {356.0f, 300.0f}, testing::one_effect(EffectKind::plain(EffectKindCode::HarmonicDrive)),
            dark,
            [&](gui::Ui& u, const EffectDesign& design, EffectPageState& page) { page_of(u, design, page, 340.0f); });
        EXPECT_EQ(gui::testing::check_reference(drive), "") << drive.name;
        const auto palette = effect_drawing("effect_palette", {256.0f, 360.0f}, fx::EffectDocument::pass_through(),
                                            dark, [&](gui::Ui& u, const EffectDesign& design, EffectPageState& page) {
                                                // Built anew in each of the four frames, so the
                                                // query is "st" every time and nothing the palette
                                                // stores here carries over.
                                                EffectsPaletteState state;
                                                state.query = "st";
                                                PanelOutput out;
                                                effects_palette(u, design, page, state, out);
                                            });
        EXPECT_EQ(gui::testing::check_reference(palette), "") << palette.name;
    }
}

TEST(EffectPageGolden, DedicatedPagesPlottedSectionsInBothThemes) {
    struct Page {
        const char* name;
        EffectKind kind;
        // A pointer to member lets one loop set a different section field of EffectPageState for
        // each page.
        std::size_t EffectPageState::*section;
        // Index of the section whose plot is to be drawn; it differs between pages, as with 2 for
        // the room and 0 for the expander.
        std::size_t plotted;
        // Parameters that differ from the effect's defaults. Entries that need none leave the list
        // out.
        std::vector<std::pair<fx::EffectParameter, double>> values = {};
    };
    using P = fx::EffectParameter;
    // The equalizer gets a gain of 3 dB and a range of -9 dB so that its plot has an area to
    // shade, between +3 and -6 dB. Listening to band 2 brings up the multiband page's solo chip.
    const Page pages[] = {
        {"room", EffectKind::plain(EffectKindCode::AcousticRoom), &EffectPageState::room_section, 2},
        {"stereo_phaser", EffectKind::plain(EffectKindCode::StereoPhaser), &EffectPageState::phaser_section, 1},
        {"rotary", EffectKind::plain(EffectKindCode::RotarySpeaker), &EffectPageState::rotary_section, 1},
        {"pattern", EffectKind::plain(EffectKindCode::PatternDelay), &EffectPageState::pattern_section, 0},
        {"resonance", EffectKind::plain(EffectKindCode::ResonanceSuppressor), &EffectPageState::resonance_section, 0},
        {"expander", EffectKind::expander(fx::ExpanderLookahead::Off), &EffectPageState::expander_section, 0},
        {"dynamic_eq",
         EffectKind::plain(EffectKindCode::DynamicEqualizer),
         &EffectPageState::equalizer_section,
         0,
         {{P::GainDb, 3.0}, {P::RangeDb, -9.0}}},
        {"multiband",
         EffectKind::plain(EffectKindCode::MultibandCompressor),
         &EffectPageState::multiband_section,
         2,
         {{P::ListenBand, 2.0}}}};
    // Eight pages, two widths and two themes make 32 drawings.
    for (const bool dark : {true, false}) {
        for (const Page& p : pages) {
            for (const float width : {339.0f, 400.0f}) {
                const auto drawing = effect_drawing(fmt::format("effect_{}_{}", p.name, static_cast<int>(width)),
                                                    {416.0f, 400.0f}, testing::one_effect(p.kind, p.values), dark,
                                                    [&](gui::Ui& u, const EffectDesign& design, EffectPageState& page) {
                                                        // Set inside the callback, so the section is in
                                                        // place before each frame is drawn. The expression
                                                        // reads as page.*(p.section).
                                                        page.*p.section = p.plotted;
                                                        page_of(u, design, page, width);
                                                    });
                EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
            }
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
