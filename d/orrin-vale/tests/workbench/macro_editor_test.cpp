/*
 * Drives the macro editor through the GUI and checks the edits it records, since using it does not
 * change the sound directly. A patch with known macro ids opens in a fixture, a closure redraws
 * the editor in each frame, and clicks and typing address elements by name. Taking the actions
 * then yields what was recorded, and the design stays as it was until a recorded list is applied
 * to the session, which the rename test does by hand. The chosen target, the new depth and the
 * pending names live in MacroPanelState and carry over between frames.
 */
#include "orrin/vale/workbench/panels/macro_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace pa = panel_actions;

// The factory patch with `count` macros (ids 1..count), each routed like the
// factory's first macro; macro 5 gets a second route.
synth::Patch patch_with(std::size_t count) {
    synth::Patch patch = synth::presets::warm_poly();
    // Must be a copy made before the clear below, because a reference into the old macros would
    // dangle.
    const synth::MacroRoute route = patch.macros.at(0).routes.at(0);
    patch.macros.clear();
    for (std::size_t i = 0; i < count; ++i) {
        synth::MacroSpec macro;
        macro.id = static_cast<std::uint32_t>(i + 1);
        macro.name = "M" + std::to_string(i + 1);
        macro.routes.push_back(route);
        // The second route gives this macro a route index 1, which the tests of element names
        // need.
        if (macro.id == 5) macro.routes.push_back(route);
        patch.macros.push_back(macro);
    }
    return patch;
}

// Returns null both when there is no edit list and when there are two or more, so a non-null
// result also proves that there is just one. The pointer leads into the given vector, which the
// caller must keep alive while using it.
const pa::EditList* only_edit_list(const std::vector<PanelAction>& actions) {
    const pa::EditList* found = nullptr;
    for (const PanelAction& a : actions) {
        if (const auto* list = std::get_if<pa::EditList>(&a)) {
            if (found) return nullptr;
            found = list;
        }
    }
    return found;
}

TEST(MacroEditor, TheNewMacroButtonFollowsTheLimitAndTheReservations) {
    const synth::Patch eight = patch_with(8);
    const synth::Patch seven = patch_with(7);
    sound_design::IdentityReservations free = sound_design::IdentityReservations::fresh();
    sound_design::IdentityReservations exhausted = free;
    // The copy differs from the free reservations in these two fields alone. Seven macros are
    // below the limit, so its refusal can come only from the identities.
    exhausted.legacy_macros = 0xFF;
    exhausted.macro = sound_design::kIdentityLimit;
    EXPECT_EQ(macro_addition(eight, free).refusal, kEightMacrosPresent);
    // A refusal and an identity exclude each other here: the refused case must not hand out an
    // identity that a caller could use.
    EXPECT_FALSE(macro_addition(eight, free).identity);
    EXPECT_EQ(macro_addition(seven, exhausted).refusal, kMacroIdentitiesUsed);
    EXPECT_TRUE(macro_addition(seven, free).identity);

    // Hovering the disabled button with 8 macros shows why (identity 8 needs
    // a newer document, so the eight are a working design over seven).
    {
        // The session holds seven macros, while the view below is given the eight as its working
        // design, and the button must follow the latter.
        testing::PanelFixture full(seven);
        ulvar::gui::testing::Harness screen({1280.0f, 820.0f});
        MacroPanelState state;
        ulvar::gui::Pos2 add{};
        // In a region of the window's height, with room below it for the hover.
        const auto build = [&](ulvar::gui::Context& ctx) {
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                ui.scope(ulvar::gui::UiBuilder{.max_rect = ulvar::gui::Rect{{0.0f, 0.0f}, {440.0f, 340.0f}}},
                         [&](ulvar::gui::Ui& region) {
                             PanelOutput output;
                             macro_editor_body(region, PanelView{full.session(), &eight}, state, std::nullopt, output);
                             // The button's centre is noted while the body is built, so one frame
                             // without events has to run before the pointer can be moved there.
                             if (const auto* found = output.elements.find("macro-add")) {
                                 add = found->interact_rect.center();
                             }
                         });
            });
        };
        screen.run_frame(build);
        screen.run_frame({ulvar::gui::testing::Harness::move(add)}, build);
        // A hover text may take a while to appear, so several idle frames pass before the picture
        // is checked.
        for (int i = 0; i < 10; ++i) screen.run_frame(build);
        // Searching the tooltip layer alone keeps the same words drawn elsewhere from satisfying
        // the check.
        EXPECT_TRUE(testing::painted(screen.run_frame(build), kEightMacrosPresent, ulvar::gui::Order::Tooltip));
    }

    // Through the body: a click on "macro-add" in a 3-macro sound adds "Macro 4".
    testing::PanelFixture f(patch_with(3));
    MacroPanelState state;
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_editor_body(ui, PanelView{f.session()}, state, std::nullopt, output);
    };
    f.frame(panel);
    ASSERT_TRUE(f.click("macro-add", panel));
    // Kept in a variable because the list found in it is only a pointer into this vector.
    const std::vector<PanelAction> added_actions = f.take_actions();
    const pa::EditList* list = only_edit_list(added_actions);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->label, "New macro");
    ASSERT_EQ(list->edits.size(), 1u);
    const auto& added = std::get<sound_design::edits::AddMacro>(list->edits[0]).macro;
    EXPECT_EQ(added.name, "Macro 4");
    // A new macro starts without routes and at a binary32 zero, so adding one does not alter how
    // the sound is modulated.
    EXPECT_TRUE(added.routes.empty());
    EXPECT_EQ(added.value, synth::MappingValue::binary32(0.0f));
}

TEST(MacroEditor, ResetRenameAndRouteIds) {
    testing::PanelFixture f(patch_with(5));
    MacroPanelState state;
    // The body scrolls its own list.
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_editor_body(ui, PanelView{f.session()}, state, std::nullopt, output);
    };
    f.frame(panel);
    // The names hold the macro's id and then the route's index counted from 0. Macro 5 has two
    // routes, so 5:1 is its last and 5:2 must not exist.
    EXPECT_NE(f.element("macro-route-depth:5:1"), nullptr);
    EXPECT_NE(f.element("macro-route-remove:5:1"), nullptr);
    EXPECT_EQ(f.elements().find("macro-route-depth:5:2"), nullptr);

    // Reset at 0 still stages 0.
    ASSERT_TRUE(f.click("macro-reset:1", panel));
    std::vector<PanelAction> reset = f.take_actions();
    ASSERT_EQ(reset.size(), 1u);
    const auto& staged = std::get<pa::StagedValues>(reset[0]);
    EXPECT_EQ(staged.label, "Reset macro");
    ASSERT_EQ(staged.values.size(), 1u);
    EXPECT_EQ(staged.values[0].value, 0.0);
    // The staged value is addressed by the macro's id, 1, and not by its position in the list,
    // which would be 0.
    EXPECT_EQ(staged.values[0].index, 1u);

    // Leaving the name unchanged records nothing; a typed name one rename.
    using ulvar::gui::testing::Harness;
    const auto type_and_leave = [&](std::string text) {
        // A failed assertion inside a lambda leaves just the lambda, so the checks after the call
        // still run.
        ASSERT_TRUE(f.type("macro-name:2", std::move(text), panel));
        // Tab takes the focus away from the field, and leaving it is what records the rename. The
        // extra frame catches anything that comes later.
        f.frame({Harness::key(ulvar::gui::Key::Tab)}, panel);
        f.frame(panel);
    };
    type_and_leave("");
    EXPECT_TRUE(f.take_actions().empty());
    type_and_leave(" x");
    const std::vector<PanelAction> renamed = f.take_actions();
    // The typed text joins the present name, "M2" + " x". It stays pending under the macro's id,
    // as the recorded edit has not yet been applied to the session.
    EXPECT_EQ(state.pending_names[2], "M2 x");
    EXPECT_EQ(renamed.size(), 1u);
    const pa::EditList* rename = only_edit_list(renamed);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->label, "Rename macro");
    EXPECT_EQ(std::get<sound_design::edits::ReplaceMacro>(rename->edits.at(0)).macro.name, "M2 x");

    // Applied as the application does, the rename changes that macro's name alone; recorded against a revision
    // that moved on, it is dropped.
    const auto apply = [&](const pa::EditList& list) {
        sound_design::EditSession& session = f.session();
        // Both must hold: the session accepts the transaction, and the list was recorded at the
        // current revision. Testing this before preparing keeps an outdated list from touching the
        // design.
        if (!session.accepts(list.transaction) || list.revision != session.revision()) return false;
        auto prepared = sound_design::apply_sound_edit(list.transaction, list.edits);
        if (!prepared) return false;
        auto committed = session.commit(std::move(prepared).value());
        // The result has two levels: the commit can fail, or succeed and still report false. Only
        // a true inside a success counts as applied.
        return committed && *committed;
    };
    const synth::Patch before = f.session().current().patch()->document;
    // The same list kept for a second try. The first commit moves the revision on, so this one no
    // longer matches it.
    const pa::EditList stale = *rename;
    ASSERT_TRUE(apply(*rename));
    synth::Patch expected = before;
    for (synth::MacroSpec& macro : expected.macros) {
        if (macro.id == 2) macro.name = "M2 x";
    }
    // Comparing whole documents shows that nothing but the one name has changed.
    EXPECT_EQ(f.session().current().patch()->document, expected);
    const std::uint64_t revision = f.session().revision();
    EXPECT_FALSE(apply(stale));
    EXPECT_EQ(f.session().revision(), revision);
}

TEST(MacroEditor, ARouteToADeletedModuleShowsTheCanonicalName) {
    const synth::Patch patch = patch_with(1);
    synth::MacroRoute gone = patch.macros[0].routes[0];
    // Passes texts through unchanged, so the label can be compared with its source wording.
    const auto identity = [](std::string_view text) { return text; };
    std::string present;
    append_macro_route_label(present, patch, gone, identity);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the label begins with the module's number.
    EXPECT_EQ(present.rfind("#" + std::to_string(gone.target.node.value) + " ", 0), 0u);
    gone.target.node.value = 999;
    std::string missing = "Route: ";  // appended to
    append_macro_route_label(missing, patch, gone, identity);
    // The text already in the string survives, and the lost module is named by its number and the
    // parameter's own text, with no lookup of a node that is gone.
    EXPECT_EQ(missing, "Route: #999 " + std::string(gone.target.parameter.text().view()) + " depth");
}

// Without a selected module the group shows the hint; with one, a parameter
// picked from its list enables the button, which adds that route.
TEST(MacroEditor, TheRouteEditorAddsARouteToAParameterOfTheSelectedModule) {
    const synth::Patch patch = patch_with(1);
    // The module that the factory route already targets, so it is known to exist in the patch.
    const std::uint32_t module = patch.macros[0].routes[0].target.node.value;
    testing::PanelFixture f(patch);
    MacroPanelState state;
    // Captured by reference: assigning it between frames acts as selecting a module.
    std::optional<std::uint32_t> selected;
    const auto panel = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_editor_body(ui, PanelView{f.session()}, state, selected, output);
    };
    f.frame(panel);
    EXPECT_TRUE(testing::painted(f.last_frame(), kSelectModuleForRoute));
    EXPECT_EQ(f.elements().find("macro-target:1"), nullptr);

    selected = module;
    f.frame(panel);
    EXPECT_FALSE(testing::painted(f.last_frame(), kSelectModuleForRoute));
    ASSERT_NE(f.element("macro-route-add:1"), nullptr);
    // The click reports success because the element exists, even though the button is disabled, so
    // the proof is that no action follows.
    ASSERT_TRUE(f.click("macro-route-add:1", panel));  // no parameter chosen yet: disabled
    EXPECT_TRUE(f.take_actions().empty());

    ASSERT_TRUE(f.click("macro-target:1", panel));
    // A choice is named by macro, module and then parameter text, so whatever follows this prefix
    // is the parameter.
    const std::string prefix = "macro-target-choice:1:" + std::to_string(module) + ":";
    std::string entry;
    // Takes the first parameter offered, whichever it is, and so does not depend on the
    // catalogue's order or content.
    for (const ElementRecord& e : f.elements().entries()) {
        if (e.name.starts_with(prefix)) {
            entry = e.name;
            break;
        }
    }
    ASSERT_FALSE(entry.empty());
    ASSERT_TRUE(f.click(entry, panel));
    ASSERT_TRUE(state.route_target.has_value());
    EXPECT_EQ(std::string(state.route_target->text().view()), entry.substr(prefix.size()));
    // The typed depth goes with the route.
    ASSERT_TRUE(f.type("macro-new-depth", "0.25", panel));
    // The typed text lands in the 32-bit field, as binary64 was not switched on, and 0.25 is exact
    // in that width.
    EXPECT_EQ(state.new_route_depth_32, 0.25f);
    ASSERT_TRUE(f.click("macro-route-add:1", panel));
    const std::vector<PanelAction> added = f.take_actions();
    const pa::EditList* list = only_edit_list(added);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->label, "Add macro route");
    const auto& macro = std::get<sound_design::edits::ReplaceMacro>(list->edits.at(0)).macro;
    // The macro's original route must remain at index 0, with the new one appended after it.
    ASSERT_EQ(macro.routes.size(), 2u);
    EXPECT_EQ(macro.routes[1].target, (synth::ParameterKey{synth::NodeId{module}, *state.route_target}));
    EXPECT_EQ(macro.routes[1].depth, synth::MappingValue::binary32(0.25f));
}

// The list follows the design's macros in order; a preview patch replaces a
// macro it holds by id, and its own extra macros are not listed.
TEST(MacroEditor, TheListFollowsTheDesignAndShowsThePreviewsMacroOfTheSameId) {
    const synth::Patch patch = patch_with(2);
    testing::PanelFixture f(patch);
    synth::Patch preview = patch;
    // Removes macro 2 from the preview, so its row has to fall back to the design's own macro.
    preview.macros.erase(preview.macros.begin() + 1);
    preview.macros[0].name = "Previewed";
    synth::MacroSpec extra = preview.macros[0];
    extra.id = 7;
    extra.name = "Only in the preview";
    preview.macros.push_back(extra);
    MacroPanelState state;
    f.frame([&](ulvar::gui::Ui& ui, PanelOutput& output) {
        macro_list(ui, PanelView{f.session(), &preview}, state, std::nullopt, output);
    });
    // The remove buttons stand for the rows: their names carry the macro ids, and their order
    // shows the order of the list.
    std::vector<std::string> removals;
    for (const ElementRecord& e : f.elements().entries()) {
        if (e.name.starts_with("macro-remove:")) removals.push_back(e.name);
    }
    EXPECT_EQ(removals, (std::vector<std::string>{"macro-remove:1", "macro-remove:2"}));
    EXPECT_TRUE(testing::painted(f.last_frame(), "Previewed"));
    EXPECT_TRUE(testing::painted(f.last_frame(), "M2"));
    // Macro 1 is drawn with the preview's name in place of its own, not beside it.
    EXPECT_FALSE(testing::painted(f.last_frame(), "M1"));
    EXPECT_FALSE(testing::painted(f.last_frame(), "Only in the preview"));
}

}  // namespace
}  // namespace orrin::vale::workbench
