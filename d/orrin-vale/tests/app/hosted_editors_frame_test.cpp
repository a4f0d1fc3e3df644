// The envelope and sequencer editors the inspector hosts, driven through the
// application's frame: each drag or typed value is one design edit at the
// revision the editor drew, on a fresh sound and after other edits, and Undo
// takes it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;

// Both numbers index synth::presets::factory_patches(), so reordering that list can point them at
// a sound without the needed module; load then fails on its check that module is not 0.
constexpr std::uint8_t kFunctionSound = 15;  // with a function generator
constexpr std::uint8_t kSlewSound = 18;      // with a step sequencer

// One headless application and the UI driver attached to its state. The app member must stay
// declared before ui, which is initialised from app.state(). Call load first: it sets module,
// which id() puts into every element name.
struct Editors {
    testing::HeadlessApp app;
    AcceptanceUi ui = AcceptanceUi::attach_context(app.state());

    // Gives a reference into the current document, so a test that compares across an edit copies
    // the patch first.
    const synth::Patch& design() { return ui.state().edit.current().patch()->document; }
    std::uint64_t revision() { return ui.state().edit.revision(); }
    const synth::NodeSpec& node(std::uint32_t id) {
        for (const synth::NodeSpec& node : design().nodes) {
            if (node.id.value == id) return node;
        }
        // The failure is recorded without stopping the test, and the first node is returned only
        // because a reference must be; this needs a design with at least one node.
        ADD_FAILURE() << "no module " << id;
        return design().nodes.front();
    }
    // An unset parameter reads as -12345, which matches neither of the exact values the typed
    // cases expect. 250 and 0.25 are exact in a float, so those cases can compare with ==.
    float value(std::uint32_t id, synth::ParameterId parameter) {
        const auto stored = node(id).parameters.get(parameter);
        return stored ? static_cast<float>(stored->widened()) : -12345.0f;
    }
    // The module the sound's editor edits, selected on the canvas; its id
    // is the one the loaded sound gave it.
    std::uint32_t module = 0;
    // Puts the module number in place of the first "{}": with module 7, "sequencer:bar:{}:0:1"
    // becomes "sequencer:bar:7:0:1". A pattern without "{}" makes replace throw std::out_of_range.
    std::string id(std::string_view pattern) {
        std::string out(pattern);
        out.replace(out.find("{}"), 2, std::to_string(module));
        return out;
    }
    void load(std::uint8_t sound, synth::NodeKindCode kind, int other_edits) {
        apply_action(ui.state(), actions::LoadFactorySound{sound}, ui.ctx());
        ASSERT_EQ(design().name, synth::presets::factory_patches()[sound].name) << ui.state().status;
        // If several nodes have the wanted kind, the last one in the list is used.
        for (const synth::NodeSpec& n : design().nodes) {
            if (n.kind.code() == kind) module = n.id.value;
        }
        ASSERT_NE(module, 0u);
        // The numbered names make each rename differ from the one before. Renaming leaves the
        // nodes alone, so the module found above is still the right one.
        for (int i = 0; i < other_edits; ++i) {
            apply_action(ui.state(),
                         actions::CommitDesignEdit{"Rename", {sd::edits::Rename{"Edited " + std::to_string(i)}}},
                         ui.ctx());
        }
        // The canvas has to show the loaded sound before a node can be clicked, and the second
        // settle lets the inspector follow the selection.
        ui.settle();
        ASSERT_TRUE(ui.click_graph_node(module));
        ui.settle();
    }
    // Goes through the Ctrl+Z shortcut, not a direct call on the edit history, so the key binding
    // is covered too.
    void undo() {
        const auto keys = key_press_release_events(gui::Key::Z, gui::Modifiers::ctrl_key());
        ui.run_frame({keys[0], keys[1]});
        ui.settle();
    }
    // Wheels the editor's scroll area until the element shows in the
    // inspector pane, as a user scrolls to a field below the plots.
    UiStatus scroll_to(std::string_view id) {
        // Every pass looks the elements up again because scrolling moves their rectangles. Twenty
        // passes of at most 120 points each bound the search.
        for (int i = 0; i < 20; ++i) {
            ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement e, ui.find_element(id));
            ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement pane, ui.find_element("sound-module-inspector-panel"));
            // The parameter id hides the member function of the same name, hence this->.
            ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement inside, ui.find_element(this->id("mseg:{}:overview")));
            // Both corners must lie inside the pane, so a partly visible field is scrolled
            // further.
            if (pane.rect.contains(e.rect.min) && pane.rect.contains(e.rect.max)) return {};
            // Negative when the element lies below the pane's centre. With centres at 300 and 700
            // the distance is -400 and the wheel sends -120; a distance of -50 is sent whole. The
            // pointer moves over the overview plot first so that the wheel reaches the editor's
            // scroll area.
            const float distance = pane.rect.center().y - e.rect.center().y;
            ui.run_frame(
                {gui::testing::Harness::move(inside.rect.center()),
                 gui::event::Wheel{{0.0f, std::clamp(distance, -120.0f, 120.0f)}, gui::MouseWheelUnit::Point, {}}});
            ui.settle();
        }
        return std::unexpected(std::string("not scrolled into the inspector: ") + std::string(id));
    }
    UiStatus type(std::string_view id, std::string_view text) {
        // Only the envelope's fields are scrolled to first; a failed scroll returns its error
        // before any text is entered.
        if (id.starts_with("mseg:")) ORRIN_TRY(scroll_to(id));
        return ui.submit_text(id, text);
    }
    // Drags the element's centre by `by` through the frame.
    UiStatus drag(std::string_view id, gui::Vec2 by) {
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement e, ui.reveal_element(id));
        const gui::Pos2 at = e.hit.center();
        return ui.drag(at, at + by);
    }
};

using K = synth::NodeKindCode;

// One edit and the parameter it must change; changed receives that parameter's value before and
// after the edit.
struct EditCase {
    std::string_view name;
    std::uint8_t sound;
    K kind;
    synth::ParameterId parameter;
    std::function<UiStatus(Editors&)> edit;
    std::function<bool(float before, float after)> changed;
};

const std::vector<EditCase>& edit_cases() {
    using synth::ParameterCode;
    static const std::vector<EditCase> cases = {
        {"envelope point drag",
         kFunctionSound,
         K::FunctionGenerator,
         {ParameterCode::SegmentTime, 0},
         [](Editors& f) {
             // Screen y grows downwards, so this moves the point right and up; the case checks
             // only the time, which must grow.
             return f.drag(f.id("mseg:{}:point"), {30.0f, -20.0f});
         },
         [](float before, float after) { return after > before; }},
        {"envelope typed duration",
         kFunctionSound,
         K::FunctionGenerator,
         {ParameterCode::SegmentTime, 0},
         [](Editors& f) { return f.type(f.id("mseg:{}:exact-time"), "250"); },
         [](float, float after) { return after == 250.0f; }},
        {"sequencer bar drag",
         kSlewSound,
         K::StepSequencer,
         {ParameterCode::Step02},
         [](Editors& f) {
             // The final 1 in the name goes with Step02, as bars count from zero.
             return f.drag(f.id("sequencer:bar:{}:0:1"), {0.0f, -15.0f});
         },
         [](float before, float after) { return after > before; }},
        {"sequencer typed duty",
         kSlewSound,
         K::StepSequencer,
         {ParameterCode::Duty},
         [](Editors& f) { return f.type(f.id("sequencer:run:{}:duty"), "0.25"); },
         [](float, float after) { return after == 0.25f; }},
    };
    return cases;
}

TEST(HostedEditorsFrame, EachEditIsOneDesignRevisionOnAFreshSoundAndAfterTenEditsAndUndoRestoresIt) {
    for (const EditCase& c : edit_cases()) {
        for (const int others : {0, 10}) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(others) + " edits");
            // A new application for every combination keeps edits and undo history from carrying
            // over.
            Editors f;
            f.load(c.sound, c.kind, others);
            const synth::Patch before = f.design();
            const std::uint64_t revision = f.revision();
            const float old_value = f.value(f.module, c.parameter);
            const UiStatus edited = c.edit(f);
            ASSERT_TRUE(edited) << edited.error();
            // The whole drag must count as one edit, not one for each pointer movement.
            EXPECT_EQ(f.revision(), revision + 1);
            EXPECT_TRUE(c.changed(old_value, f.value(f.module, c.parameter)))
                << old_value << " -> " << f.value(f.module, c.parameter);
            EXPECT_NE(f.ui.state().status, "The sound changed; make this edit again");
            f.undo();
            // Compares the whole patch, so a side effect on another module fails too; after ten
            // renames the name must still be "Edited 9".
            EXPECT_EQ(f.design(), before);
        }
    }
}

// Typed texts the fields refuse keep the design as it was.
TEST(HostedEditorsFrame, RefusedTypedValuesLeaveTheDesignUnchanged) {
    struct Field {
        std::uint8_t sound;
        K kind;
        std::string_view id;
        std::vector<std::string_view> texts;
    };
    // 1e400 overflows a double, whereas 60001, -5, 0.995 and 2 are ordinary numbers that the
    // fields must refuse by value.
    const Field fields[] = {
        {kFunctionSound, K::FunctionGenerator, "mseg:{}:exact-time", {"", "abc", "1e400", "NaN", "60001", "-5"}},
        {kSlewSound, K::StepSequencer, "sequencer:run:{}:duty", {"", "abc", "1e400", "-0", "NaN", "0.995", "2"}},
    };
    for (const Field& field : fields) {
        Editors f;
        f.load(field.sound, field.kind, 0);
        const synth::Patch before = f.design();
        const std::uint64_t revision = f.revision();
        for (const std::string_view text : field.texts) {
            SCOPED_TRACE(std::string(field.id) + " \"" + std::string(text) + "\"");
            const UiStatus typed = f.type(f.id(field.id), text);
            // Entering a refused text still succeeds as a UI step; the refusal shows only in the
            // unchanged revision and design.
            ASSERT_TRUE(typed) << typed.error();
            EXPECT_EQ(f.revision(), revision);
            EXPECT_EQ(f.design(), before);
        }
    }
}

// A drag far past the plot's or bar's edge stops at the catalog's bounds.
TEST(HostedEditorsFrame, DragsPastTheEditorsEdgesClampToTheParametersRange) {
    {
        Editors f;
        f.load(kSlewSound, K::StepSequencer, 0);
        ASSERT_TRUE(f.drag(f.id("sequencer:bar:{}:0:1"), {0.0f, -400.0f}));
        // The row's view range tops out at its extent, never beyond the catalog.
        const float top = f.value(f.module, {synth::ParameterCode::Step02});
        EXPECT_GT(top, 7.0f);
        EXPECT_LE(top, 96.0f);
        // Starts from the raised bar, and must end below zero, since this step takes both signs.
        ASSERT_TRUE(f.drag(f.id("sequencer:bar:{}:0:1"), {0.0f, 400.0f}));
        EXPECT_LT(f.value(f.module, {synth::ParameterCode::Step02}), 0.0f);
    }
    {
        Editors f;
        f.load(kFunctionSound, K::FunctionGenerator, 0);
        const synth::ParameterId target{synth::ParameterCode::SegmentValue, 0};
        const float level = f.value(f.module, target);
        // The drag is purely horizontal: the time must stop at exactly 0 and the level must not
        // move at all.
        ASSERT_TRUE(f.drag(f.id("mseg:{}:point"), {-600.0f, 0.0f}));
        EXPECT_EQ(f.value(f.module, {synth::ParameterCode::SegmentTime, 0}), 0.0f);
        EXPECT_EQ(f.value(f.module, target), level);
    }
}

}  // namespace
}  // namespace orrin::vale::app
