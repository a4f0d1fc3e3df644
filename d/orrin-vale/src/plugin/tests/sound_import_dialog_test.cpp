/*
 * Drives the sound import dialog without a window: a test sets the dialog state or the candidate,
 * runs frames, then reads the named elements, the shown texts and the queued actions. The fixture
 * builds a new frame description on each draw from its own fields, so a changed field takes effect
 * at the next frame. Dialog state and the action list last across frames, and queued actions carry
 * either the frame's stamp or the candidate's identity. Two checks call the factory list and the
 * exposure rule directly, and the last test compares a rendered picture with a stored one.
 */
#include "orrin/plugin/panels/sound_import/dialog.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_panel.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::plugin::panels::sound_import {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using vale::workbench::ElementRecord;

// An arbitrary value; the tests only need to find the same one again in the queued actions.
constexpr std::uint64_t kStamp = 0x5eed;

// The draw callback captures this and reads members that are constructed after the base class, so
// it must not run until the constructor has finished. The fixture must also stay at one address,
// since a copy's callback would still draw from the first one.
struct DialogFixture : plugin::testing::HeadlessPanel {
    explicit DialogFixture(gui::Vec2 screen = {900.0f, 800.0f})
        : HeadlessPanel(screen, [this](gui::Context& ctx, vale::workbench::NamedElementList& list) {
              SoundImportFrame f;
              f.stamp = kStamp;
              // Points into the optional, so it holds for this draw only; a test may replace or
              // reset the candidate between frames.
              f.candidate = candidate ? &*candidate : nullptr;
              f.preparing = preparing;
              f.texts = PanelTexts::for_context(ctx);
              f.preview = &count_preview;
              f.preview_context = this;
              draw_sound_import_dialog(ctx, f, dialog, &list, actions);
          }) {}

    // The preview hook is a plain function pointer, so the fixture comes back through the context
    // pointer. Fresh calls are counted separately so that a test can tell a restart from a
    // repeated draw.
    static void count_preview(gui::Ui& ui, bool fresh, void* context) {
        auto* self = static_cast<DialogFixture*>(context);
        self->previews += 1;
        self->fresh_previews += fresh ? 1 : 0;
        gui::label(ui, "preview");
    }
    std::vector<std::string> factory_rows() const { return named("host-factory:"); }

    SoundImportDialog dialog;
    std::optional<ImportCandidate> candidate;
    bool preparing = false;
    // Nothing here empties the list between frames. A test that wants only later actions clears it
    // first.
    std::vector<ImportAction> actions;
    int previews = 0;
    int fresh_previews = 0;
};

// Three controls new to the host (macros 1..3) and one that keeps its ID.
ImportCandidate candidate_of(std::uint64_t identity, std::uint64_t available) {
    // The third value of an entry is the host ID it already has: 9 for Kept, none for the other
    // three. Choosing One, Two and Three therefore needs three free IDs.
    ImportCandidate c;
    c.identity = identity;
    c.available = available;
    c.entries = {
        {"Kept", std::nullopt, 9, HostTarget::macro(0)},
        {"One", std::nullopt, std::nullopt, HostTarget::macro(1)},
        {"Two", std::nullopt, std::nullopt, HostTarget::macro(2)},
        {"Three", std::nullopt, std::nullopt, HostTarget::macro(3)},
    };
    return c;
}

TEST(SoundImportDialog, FactoryRowsAreTheFactoryPatchesInKindOrder) {
    const auto rows = factory_sound_rows();
    const auto patches = synth::presets::factory_patches();
    // Stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(patches.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row's kind equals its position, so the kind sent in an action also picks the patch at
        // that index.
        EXPECT_EQ(rows[i].kind, i);
        EXPECT_EQ(rows[i].id, patches[i].identifier);
    }
    EXPECT_EQ(rows[0].label, "Classic subtractive");
    EXPECT_EQ(rows[27].id, "musical-sequence");
    EXPECT_EQ(rows[27].label, "Project-synced sequence");
}

TEST(SoundImportDialog, FactorySearchMatchesLabelsTranslationsAndIds) {
    DialogFixture f;
    f.settle();
    EXPECT_EQ(f.factory_rows().front(), "host-factory:init");
    EXPECT_FALSE(f.shows("No matching sounds"));
    // Typed in capitals although the label is "FM bell", so the match must ignore case.
    f.dialog.search = "BELL";
    f.settle();
    EXPECT_EQ(f.factory_rows(), std::vector<std::string>{"host-factory:fm-bell"});
    EXPECT_TRUE(f.shows("FM bell"));
    f.dialog.search = "qqq";
    f.settle();
    EXPECT_TRUE(f.factory_rows().empty());
    EXPECT_TRUE(f.shows("No matching sounds"));
    // An id that no label holds.
    f.dialog.search = "sample-hold";
    f.settle();
    EXPECT_EQ(f.factory_rows(), std::vector<std::string>{"host-factory:sample-hold-bank"});
    // A click queues the row's kind with the stamp.
    f.click("host-factory:sample-hold-bank");
    ASSERT_EQ(f.actions.size(), 1u);
    // 22 is this row's kind, its place in the full factory list and not in the filtered one, where
    // it is the only row.
    EXPECT_EQ(f.actions[0], ImportAction(import_action::ChooseFactory{22, kStamp}));

    // The Chinese catalog: translated labels, and the search finds them.
    vale::ui::set_interface_language(f.harness.ctx(), ulvar::kit::Language::ChineseSimplified);
    f.dialog.search = "\u949f\u7434";
    f.settle();
    EXPECT_EQ(f.factory_rows(), std::vector<std::string>{"host-factory:fm-bell"});
    EXPECT_TRUE(f.shows("FM \u949f\u7434"));
    EXPECT_TRUE(f.shows("\u51fa\u5382\u97f3\u8272"));  // "Factory sounds"
    // The same query finds nothing with language 0's texts, so the match depends on the catalog
    // passed in, not on the language set above.
    EXPECT_EQ(matching_factory_sounds("\u949f\u7434", PanelTexts::for_language(0)).size(), 0u);
}

TEST(SoundImportDialog, OpenNeedsANonBlankPathAndSendsItAsTyped) {
    DialogFixture f;
    for (const char* blank : {"", "   ", "\t \n"}) {
        // Spaces, tabs and line breaks count as blank, so a path made only of them leaves Load
        // disabled.
        f.dialog.file_path = blank;
        f.settle();
        EXPECT_FALSE(f.enabled("host-import-load")) << '"' << blank << '"';
    }
    f.dialog.file_path = " a.bnpatch ";
    f.settle();
    EXPECT_TRUE(f.enabled("host-import-load"));
    f.click("host-import-load");
    ASSERT_EQ(f.actions.size(), 1u);
    // The spaces around the path are still there: blankness decides whether the button works, but
    // the text itself is queued untrimmed.
    EXPECT_EQ(f.actions[0], ImportAction(import_action::OpenPath{" a.bnpatch ", kStamp}));
}

TEST(SoundImportDialog, CancelDropsWhatWasQueuedBeforeIt) {
    DialogFixture f;
    f.settle();
    f.click("host-import-browse");
    ASSERT_EQ(f.actions.size(), 1u);
    EXPECT_EQ(f.actions[0], ImportAction(import_action::ChooseFile{kStamp}));
    f.click("host-import-cancel");
    // Still one action, not two: Cancel took the place of the queued ChooseFile. It carries no
    // identity because there is no candidate yet.
    ASSERT_EQ(f.actions.size(), 1u);
    EXPECT_EQ(f.actions[0], ImportAction(import_action::Cancel{std::nullopt}));

    // The window's own close (Escape) cancels the candidate by its identity.
    f.actions.clear();
    f.candidate = candidate_of(77, 3);
    f.settle();
    f.frame({Harness::key(gui::Key::Escape)});
    f.frame();
    ASSERT_FALSE(f.actions.empty());
    // Only the last action is compared, and 77 is the identity given to the candidate above.
    EXPECT_EQ(f.actions.back(), ImportAction(import_action::Cancel{77}));
}

TEST(SoundImportDialog, ApplyFollowsTheExposureCheck) {
    DialogFixture f;
    f.candidate = candidate_of(5, 2);
    f.settle();
    // The control that keeps its ID starts chosen and needs no new one.
    EXPECT_EQ(f.dialog.exposure.selection, host_automation::TargetSet{HostTarget::macro(0)});
    EXPECT_TRUE(f.enabled("host-import-apply"));
    EXPECT_TRUE(f.shows("4 editable controls"));
    f.click("host-import-target:m:1");
    f.click("host-import-target:m:2");
    // Selected are macros 0, 1 and 2. Macro 0 keeps its ID, so two new ones are needed and two are
    // free.
    EXPECT_TRUE(f.shows("3 selected \u00b7 2 new IDs \u00b7 2 available"));
    EXPECT_TRUE(f.enabled("host-import-apply"));  // exactly as many as free
    f.click("host-import-target:m:3");
    // A third new control needs three IDs against two available, so Apply turns off. The next
    // click on the same row takes it out again.
    EXPECT_FALSE(f.enabled("host-import-apply"));
    f.click("host-import-target:m:3");
    f.click("host-import-new-targets-automatic");
    // Read after the checkbox click and before Apply, so the action is compared with the state the
    // click left, whichever way it started.
    const bool later = f.dialog.exposure.expose_later;
    f.click("host-import-apply");
    ASSERT_EQ(f.actions.size(), 1u);
    // The set includes macro 0, which needs no new ID: Apply sends the whole selection, not just
    // the additions. The 5 is the candidate's identity.
    EXPECT_EQ(f.actions[0], ImportAction(import_action::Apply{
                                {HostTarget::macro(0), HostTarget::macro(1), HostTarget::macro(2)}, later, 5}));

    // A busy candidate cannot be applied again.
    f.candidate->busy = true;
    f.settle();
    EXPECT_FALSE(f.enabled("host-import-apply"));

    // More than 1024 chosen fails whatever the free IDs.
    ImportCandidate wide;
    wide.available = 5000;
    host_automation::TargetSet chosen;
    // The inclusive bound makes one entry more than the limit: macros 0 to 1024, which is 1025
    // targets. With 5000 IDs available, only the limit can make the check fail; erasing one target
    // brings it to exactly 1024, which passes.
    for (std::uint32_t i = 0; i <= host_automation::kMaxExposedTargets; ++i) {
        wide.entries.push_back({"m", std::nullopt, std::nullopt, HostTarget::macro(i)});
        chosen.insert(HostTarget::macro(i));
    }
    EXPECT_FALSE(check_import_exposure(wide, chosen).passes);
    chosen.erase(HostTarget::macro(0));
    EXPECT_TRUE(check_import_exposure(wide, chosen).passes);
    EXPECT_EQ(check_import_exposure(wide, chosen).new_ids, 1024u);
}

TEST(SoundImportDialog, StatesShowTheirOwnBodies) {
    DialogFixture f;
    f.settle();
    ASSERT_NE(f.element("host-sound-import"), nullptr);
    // 48 less than the fixture's default screen width of 900.
    EXPECT_FLOAT_EQ(f.element("host-sound-import")->rect.width(), 852.0f);
    EXPECT_GE(f.element("host-sound-source-selection")->rect.height(), 80.0f);
    EXPECT_FLOAT_EQ(f.element("host-factory-sounds")->rect.height(), 196.0f);
    for (const char* id : {"host-factory-search", "host-import-file-path", "host-import-browse", "host-import-load",
                           "host-import-cancel"}) {
        EXPECT_NE(f.element(id), nullptr) << id;
    }
    // Without a candidate there is nothing to apply, so the button is left out, not just disabled.
    EXPECT_EQ(f.element("host-import-apply"), nullptr);
    EXPECT_TRUE(f.shows("Choose sound"));

    f.preparing = true;
    f.settle();
    EXPECT_TRUE(f.shows("Preparing the sound. Your current sound keeps playing."));
    EXPECT_EQ(f.element("host-sound-source-selection"), nullptr);
    EXPECT_EQ(f.element("host-import-body"), nullptr);
    // Cancel stays while both bodies are gone, so the user can still leave during preparation.
    EXPECT_NE(f.element("host-import-cancel"), nullptr);

    // A candidate: its body with the import variant of the exposure list.
    f.preparing = false;
    f.candidate = candidate_of(1, 3);
    f.settle();
    EXPECT_GE(f.element("host-import-body")->rect.height(), 180.0f);
    for (const char* id : {"host-import-search", "host-import-filter:all", "host-import-filter:macros",
                           "host-import-targets", "host-import-list", "host-import-new-targets-automatic"}) {
        EXPECT_NE(f.element(id), nullptr) << id;
    }
    // 260 points less what the search and the chips took.
    const float list = f.element("host-import-targets")->rect.height();
    // Measured from the top of the search field to the bottom of the filter chips, so the gap
    // between them is included.
    const float taken =
        f.element("host-import-filter:macros")->rect.max.y - f.element("host-import-search")->rect.min.y;
    // The two checks together put the list strictly below the remainder but at most 6 points
    // short. If the search and chips took 60, the list must be at least 194 and less than 200.
    EXPECT_NEAR(list, 260.0f - taken, 6.0f);
    EXPECT_LT(list, 260.0f - taken);
    EXPECT_TRUE(f.shows("Choose what your host can automate. All other controls stay in the sound."));

    // A small window: the list and the sheet keep their least sizes.
    DialogFixture small({200.0f, 300.0f});
    small.settle();
    // The same list is 196 high on the default screen; here it stops shrinking at 64.
    EXPECT_FLOAT_EQ(small.element("host-factory-sounds")->rect.height(), 64.0f);
}

TEST(SoundImportDialog, PreviewStartsOverWhenTheCandidateChanges) {
    DialogFixture f;
    // Single frames are used here because the flag holds for one draw; the very next frame clears
    // it.
    f.frame();
    EXPECT_TRUE(f.dialog.preview_fresh);  // the first draw
    f.frame();
    EXPECT_FALSE(f.dialog.preview_fresh);
    f.candidate = candidate_of(1, 3);
    f.frame();
    EXPECT_TRUE(f.dialog.preview_fresh);
    f.settle();
    // Taken as a baseline after settling, so the check below counts only the restart caused by the
    // next candidate.
    const int fresh = f.fresh_previews;
    EXPECT_GT(f.previews, fresh);  // later frames of the same candidate are not fresh
    // Only the identity differs from the candidate before, which is enough to start the preview
    // over.
    f.candidate = candidate_of(2, 3);
    f.frame();
    EXPECT_EQ(f.fresh_previews, fresh + 1);
    f.candidate.reset();
    f.frame();
    // Going back to no candidate counts as a change too.
    EXPECT_TRUE(f.dialog.preview_fresh);
    // A reset dialog starts over the next time it is drawn; the typed texts stay.
    f.dialog.file_path = "x";
    // The candidate is absent both before and after this call, so the fresh flag in the next frame
    // can only come from the reset.
    reset_sound_import_panels(f.dialog);
    f.frame();
    EXPECT_TRUE(f.dialog.preview_fresh);
    EXPECT_EQ(f.dialog.file_path, "x");
}

// The source selection with a search typed, dark.
TEST(SoundImportDialog, GoldenSourceSelectionDark) {
    constexpr gui::Vec2 kScreen{640.0f, 620.0f};
    DialogFixture f(kScreen);
    f.dark();
    f.dialog.search = "sequence";
    f.dialog.file_path = "/home/user/sounds/pad.bnpatch";
    // Theme, search and path are all set before this, so the captured cell shows them in their
    // final layout.
    f.settle();
    gui::testing::Drawing drawing{"sound_import_source_selection",
                                  orrin::testing::build_path(ORRIN_PLUGIN_GOLDENS),
                                  1.0f,
                                  gui::text_library_versions(),
                                  {}};
    // The cell has the size the fixture was built with, so the picture covers the whole screen.
    drawing.cells.push_back(f.cell(kScreen));
    EXPECT_EQ(raster::testing::check_raster(drawing), "");
}

}  // namespace
}  // namespace orrin::plugin::panels::sound_import
