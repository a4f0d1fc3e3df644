// The sound header and the guard dialogs' buttons on the headless harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/library/sound_header.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// Draws the header alone with an input the tests can change between frames. `elements` holds the
// latest frame's records, while `actions` and `counter` carry over from one frame to the next.
struct HeaderFixture {
    Harness h{{1000, 400}};
    Actions actions;
    workbench::NamedElementList elements;
    SoundMetadataForm form;
    std::uint64_t counter = 7;
    SoundHeaderInput input{.design_name = "Bell"};
    const gui::FullOutput* out = nullptr;

    void frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                sound_header(ui, input, form, counter, {actions, elements});
            });
        });
    }
    // Move, press and release go into a single frame. The element must have been recorded by the
    // frame before, since its position is read from there.
    void click(std::string_view name) {
        const gui::Pos2 at = elements.find(name)->interact_rect.center();
        frame({Harness::move(at), Harness::press(at), Harness::release(at)});
    }
    // Collects the merge keys in the order of the edits. An action of another kind fails the test
    // and is skipped, so callers clear `actions` of anything else first.
    std::vector<std::uint64_t> rename_keys() const {
        std::vector<std::uint64_t> keys;
        for (const AppAction& act : actions) {
            const auto* edit = std::get_if<a::CommitDesignEdit>(&act);
            EXPECT_NE(edit, nullptr);
            if (edit == nullptr) continue;
            EXPECT_EQ(edit->label, "Rename design");
            EXPECT_TRUE(edit->merge);
            keys.push_back(edit->merge_key);
        }
        return keys;
    }
};

// Edits with the same merge key belong together, so one stay in the field shares one key and the
// next stay must get a new one.
TEST(SoundHeaderView, KeystrokesShareTheirKeyUntilTheFieldLetsGo) {
    HeaderFixture f;
    f.frame();
    f.frame();
    f.h.ctx().request_focus(f.elements.find("patch-name")->id);
    f.frame();
    // Each letter is typed in its own frame and so records its own edit: three edits, all with key
    // 7.
    for (const char* c : {"a", "b", "c"}) f.frame({Harness::text(c)});
    // Losing the focus moves the counter from 7 to 8, and the "d" typed after the field is focused
    // again carries 8.
    f.h.ctx().surrender_focus(f.elements.find("patch-name")->id);
    f.frame();
    f.frame();
    EXPECT_EQ(f.rename_keys(), (std::vector<std::uint64_t>{7, 7, 7}));
    EXPECT_EQ(f.counter, 8u);
    f.actions.clear();
    f.h.ctx().request_focus(f.elements.find("patch-name")->id);
    f.frame();
    f.frame({Harness::text("d")});
    EXPECT_EQ(f.rename_keys(), (std::vector<std::uint64_t>{8}));
}

// Without a library folder the save button records SaveSound at once. With one it records nothing
// and opens the modal, its title filled from the design's name.
TEST(SoundHeaderView, TheDotShowsUnsavedChangesAndSaveOpensTheModalOnlyWithAFolder) {
    HeaderFixture f;
    f.frame();
    f.frame();
    EXPECT_EQ(f.elements.find("sound-unsaved"), nullptr);
    f.input.unsaved = true;
    f.frame();
    EXPECT_NE(f.elements.find("sound-unsaved"), nullptr);

    f.click("sound-save");
    EXPECT_EQ(f.actions, Actions{a::SaveSound{}});
    EXPECT_FALSE(f.form.save_modal_open);
    f.actions.clear();
    f.input.library_folder = true;
    // Leftover notes, put there to show that opening the modal empties them.
    f.form.notes = "old";
    f.frame();
    f.frame();
    f.frame();
    f.click("sound-save");
    EXPECT_EQ(f.actions, Actions{});
    EXPECT_TRUE(f.form.save_modal_open);
    EXPECT_EQ(f.form.title, "Bell");
    EXPECT_TRUE(f.form.notes.empty());
}

TEST(SoundHeaderView, TheGuardButtonsRecordTheirAnswers) {
    Harness h{{800, 300}};
    Actions actions;
    workbench::NamedElementList elements;
    const gui::FullOutput* out = nullptr;
    // Draws both button groups together, though only the first group is looked up by id here.
    const auto frame = [&](std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                unsaved_sound_buttons(ui, {actions, elements});
                close_guard_buttons(ui, actions);
            });
        });
    };
    frame();
    frame();
    const auto click_at = [&](gui::Rect r) {
        frame({Harness::move(r.center()), Harness::press(r.center()), Harness::release(r.center())});
        frame();
        frame();
        frame();
    };
    // The rectangle is looked up anew for each button, after the frames that follow the previous
    // click. The order of the ids is the order of the actions expected below.
    for (const char* id : {"document-save", "document-discard", "document-cancel"}) {
        click_at(elements.find(id)->interact_rect);
    }
    EXPECT_EQ(actions, (Actions{a::OpenPendingAfterSave{}, a::OpenPendingDiscarding{}, a::CancelPendingOpen{}}));

    // The close guard's buttons carry no ids: reached by Tab, pressed by Enter.
    Harness g{{800, 300}};
    Actions guard;
    // Only the close guard's buttons are drawn here, so Tab meets nothing else on its way.
    const auto guard_frame = [&](std::vector<gui::Event> events = {}) {
        g.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { close_guard_buttons(ui, guard); });
        });
    };
    guard_frame();
    guard_frame();
    // Each round moves the focus on by one button and presses it, which yields save, close and
    // cancel in the order they are laid out.
    for (int i = 0; i < 3; ++i) {
        guard_frame({Harness::key(gui::Key::Tab)});
        guard_frame({Harness::key(gui::Key::Enter)});
        guard_frame();
    }
    EXPECT_EQ(guard, (Actions{a::SaveSound{}, a::CloseWindow{}, a::CancelClose{}}));
}

}  // namespace
}  // namespace orrin::vale::app
