/*
 * Draws the add-module menu in a headless panel and checks its reason keys, element names and what
 * a click leaves behind. The panel fixture collects actions without applying them, so the session
 * stays as it was opened and a test can compare an action with it afterwards. A frame has to be
 * drawn before the first click, because the click looks up the rectangle that the last frame
 * recorded.
 */
#include "orrin/vale/workbench/graph/add_menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "a11y_panel_fixture.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;

// A menu body over an edit session of the warm poly patch.
struct MenuFixture : testing::A11yPanel {
    sd::EditSession session;
    GraphCanvasState canvas;

    explicit MenuFixture(sd::IdentityReservations reservations = {})
        : session(*sd::EditSession::open(synth::presets::warm_poly(), 64, 1u << 24, reservations, {})) {}
};

TEST(AddModuleMenu, ReasonKeysAndElementIds) {
    struct Case {
        std::string_view label, key;
    };
    for (const Case& c : {Case{"Granular", "graph.need_sample"}, Case{"Sample player", "graph.need_sample"},
                          Case{"Wavetable", "graph.need_wavetable"}, Case{"Spectral morph", "graph.need_spectrum"},
                          Case{"Stereo output", "graph.output_exists"}, Case{"Mixer", "graph.unavailable"}}) {
        EXPECT_EQ(add_module_reason_key(c.label), c.key) << c.label;
    }
    EXPECT_EQ(add_module_element("graph-add", {"Granular", std::nullopt}), "unavailable:Granular");
    EXPECT_EQ(add_module_element("graph-add", {"Mixer", synth::NodeKind(synth::NodeKindCode::Mixer)}),
              "graph-add:" + module_kind_key(synth::NodeKindCode::Mixer));
}

TEST(AddModuleMenu, WithoutASampleGranularIsDisabledWithItsReason) {
    MenuFixture m;
    bool closed = false;
    const auto body = [&](gui::Ui& ui, PanelOutput& out) {
        // The body runs in each frame and a click takes three, so |= keeps a true result that a
        // later frame's false would overwrite.
        closed |= add_module_menu(ui, m.session, m.canvas, "graph-add", out);
    };
    m.frame({}, body);
    m.frame({}, body);
    // The disabled row depends on this: with a sample in the patch, the import reason would have
    // no cause.
    ASSERT_TRUE(m.session.current().patch()->document.samples.empty());
    const gui::AccessNode* granular = m.node("Granular · import a sample first");
    ASSERT_NE(granular, nullptr);
    EXPECT_FALSE(granular->enabled);
    const ElementRecord* row = m.elements.find("unavailable:Granular");
    ASSERT_NE(row, nullptr);
    // The name and its reason share one row, which must still fit in 264 points.
    EXPECT_LE(row->rect.width(), 264.0f);
    m.click("unavailable:Granular", body);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(m.actions.empty());
}

TEST(AddModuleMenu, AnEnabledRowAddsTheModuleAtItsPendingPlace) {
    MenuFixture m;
    bool closed = false;
    const auto body = [&](gui::Ui& ui, PanelOutput& out) {
        closed |= add_module_menu(ui, m.session, m.canvas, "graph-add", out);
    };
    m.frame({}, body);
    const std::string mixer = "graph-add:" + module_kind_key(synth::NodeKindCode::Mixer);
    m.click(mixer, body);
    EXPECT_TRUE(closed);
    ASSERT_EQ(m.actions.size(), 1u);
    const auto& edit = std::get<panel_actions::LabelledEdit>(m.actions[0]);
    EXPECT_EQ(edit.label, kAddGraphModuleLabel);
    const auto& add = std::get<sd::edits::AddNode>(edit.edit);
    // Read after the click, yet equal to the id in the action: choosing a row uses the next node
    // id without advancing the session's reservation.
    const auto id = static_cast<std::uint32_t>(m.session.reservations().node);
    EXPECT_EQ(add.node.id.value, id);
    EXPECT_EQ(add.node.kind.code(), synth::NodeKindCode::Mixer);
    ASSERT_TRUE(m.canvas.pending_placement);
    // The placement is stored under the id the new node will have, so both must come from the same
    // reservation.
    EXPECT_EQ(m.canvas.pending_placement->module, id);
}

TEST(AddModuleMenu, ExhaustedIdentitiesCloseTheMenuAndChangeNothing) {
    sd::IdentityReservations reservations;
    // At the limit there is no node id left to hand out, so the click below closes the menu with
    // neither an action nor a pending placement.
    reservations.node = sd::kIdentityLimit;
    MenuFixture m(reservations);
    bool closed = false;
    const auto body = [&](gui::Ui& ui, PanelOutput& out) {
        closed |= add_module_menu(ui, m.session, m.canvas, "graph-add", out);
    };
    m.frame({}, body);
    m.click("graph-add:" + module_kind_key(synth::NodeKindCode::Mixer), body);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m.actions.empty());
    EXPECT_EQ(m.canvas.pending_placement, std::nullopt);
}

}  // namespace
}  // namespace orrin::vale::workbench
