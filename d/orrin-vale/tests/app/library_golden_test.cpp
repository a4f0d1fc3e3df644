// The library window with a folder and a selection, the rail with chips and
// both sections, the header with the unsaved dot and the variations window
// with a batch, dark and light, by the reference renderer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../workbench/golden_capture.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/library/library_window.hpp"
#include "orrin/vale/views/library/sound_header.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"
#include "orrin/vale/views/variations/variations_window.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;

// Fixes the reference folder and the settings shared by the four captures, so a block supplies
// just the name, theme, size and drawing code. Both themes use the same name, so the dark flag has
// to be passed along as well.
gui::testing::Drawing drawing_of(const std::string& name, bool dark, gui::Vec2 size,
                                 const std::function<void(gui::Context&)>& screen) {
    return ::orrin::vale::testing::themed_screen_drawing(name, orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), size,
                                                         dark, 4, screen);
}

infra::PresetEntry entry_of(std::string file, std::string title, bool favorite, bool recipe) {
    infra::PresetEntry e;
    e.identity.file_name = std::move(file);
    // Copied, not moved, because the title is read again below to build the search text.
    e.metadata.title = title;
    e.metadata.favorite = favorite;
    e.has_variation_recipe = recipe;
    e.search_text = unicode::lower_case(title);
    return e;
}

// One favorite, one sound with a recipe, one plain row and one problem line, so a single picture
// covers each kind of marking. The blocks select by index, so reordering the entries changes the
// selection along with the picture.
infra::PresetLibrary listing() {
    infra::PresetLibrary l;
    l.entries = {entry_of("glass.bnpreset", "Glass Pad", true, false),
                 entry_of("sub.bnpreset", "Sub Bass", false, true),
                 entry_of("lead.bnpreset", "Bright Lead", false, false)};
    l.problems = {"broken.bnpreset: not a preset"};
    return l;
}

TEST(LibraryGolden, TheWindowsTheRailAndTheHeaderInBothThemes) {
    for (const bool dark : {true, false}) {
        // Sinks that the views write their actions and named elements into. They are new for each
        // theme and shared by its four blocks; nothing is asserted on them, since the pictures are
        // the check.
        std::vector<AppAction> actions;
        workbench::NamedElementList elements;
        {
            // The input keeps a pointer to this listing, so it must outlive the drawing.
            const infra::PresetLibrary l = listing();
            SoundMetadataForm form;
            form.load(l.entries[1]);
            form.window_open = true;
            const LibraryWindowInput input{.folder = "/home/user/sounds", .listing = &l, .design_name = "Sub Bass"};
            const auto d = drawing_of("library_window", dark, {760.0f, 520.0f}, [&](gui::Context& ctx) {
                user_sound_library_window(ctx, input, form, {actions, elements});
            });
            // check_reference returns an empty string on a match and otherwise a text, which the
            // failure then prints.
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        {
            const infra::PresetLibrary l = listing();
            SoundMetadataForm form;
            form.load(l.entries[1]);
            SoundRailState rail;
            rail.category = 1;
            // Differs from the selected title "Sub Bass" in letter case alone, which
            // rail_current_user_row treats as the same name.
            const SoundRailInput input{.listing = &l, .design_name = "sub bass"};
            const auto d = drawing_of("sound_rail", dark, {260.0f, 420.0f}, [&](gui::Context& ctx) {
                // The rail and the header draw into a Ui, so they need a panel around them; the
                // two windows take the context directly.
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                    sound_browser_rail(ui, input, rail, form, {actions, elements});
                });
            });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        {
            SoundMetadataForm form;
            // Declared outside the lambda because the header takes it by reference, and its value
            // must carry over if the screen is drawn more than once.
            std::uint64_t counter = 0;
            const SoundHeaderInput input{.design_name = "Glass Pad", .unsaved = true, .library_folder = true};
            const auto d = drawing_of("sound_header", dark, {480.0f, 48.0f}, [&](gui::Context& ctx) {
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                    sound_header(ui, input, form, counter, {actions, elements});
                });
            });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        {
            VariationForm form;
            const std::vector<VariationModule> modules{
                {{1, synth::NodeKindCode::Filter, {}},
                 "Filter",
                 {{synth::ParameterId(synth::ParameterCode::Cutoff), "cutoff", "Cutoff", 20.0f, 20000.0f, true},
                  {synth::ParameterId(synth::ParameterCode::Level), "level", "Level", 0.0f, 1.0f, false}}}};
            // The rows come from the modules, so this has to run before rows[0] is touched.
            form.sync_controls(modules, 48000);
            form.rows[0].vary = true;
            form.open = true;
            // The index counts from zero, so this is the second candidate.
            form.selected = 1;
            VariationsWindowInput input;
            // The batch is written out by hand instead of generated, which keeps the numbers and
            // text in the picture fixed.
            input.batch = VariationBatchView{{1, 2, 1, 2}, 7, 48000, true, "#1 · Filter · Cutoff\n#1 · Filter · Level"};
            const auto d = drawing_of("variations_window", dark, {820.0f, 600.0f}, [&](gui::Context& ctx) {
                variations_window(ctx, input, form, {actions, elements});
            });
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::app
