// The text edit in each of its looks, drawn by the reference renderer with the
// fixed-advance test font at 1 and 2 pixels per point.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui {
namespace {

FontDefinitions fixed_advance_fonts() {
    std::ifstream in(ORRIN_GUI_TEST_FONTS "/fixed_advance.ttf", std::ios::binary);
    FontData data = FontData::from_owned({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    data.hinting = Hinting::None;
    FontDefinitions defs;
    defs.font_data.emplace("fixed", std::move(data));
    defs.families.push_back({FontFamily::proportional(), {"fixed"}});
    return defs;
}

TEST(TextEditGolden, HintCaretSelectionPreeditAndPasswordAtOneAndTwoPixelsPerPoint) {
    const Event shift_left = event::KeyEvent{Key::ArrowLeft, true, false, Modifiers::shift_key()};
    const struct {
        const char* name;
        std::string text;
        bool focus;
        bool password;
        std::vector<Event> events;
    } states[] = {
        {"hint", "", false, false, {}},
        {"caret", "abc", true, false, {}},
        {"selection", "abcdef", true, false, {shift_left, shift_left, shift_left}},
        {"preedit", "ab", true, false, {event::Ime{ImeKind::Preedit, "xy"}}},
        {"password", "secret", false, true, {}},
    };
    for (const auto& s : states) {
        for (const float ppp : {1.0f, 2.0f}) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(ppp));
            gui::testing::Harness h({120, 26});
            h.set_pixels_per_point(ppp);
            h.ctx().fonts().set_definitions(fixed_advance_fonts());
            h.ctx().set_style(true, std::make_shared<Style>(Style::dark()));
            h.ctx().set_theme_preference(ThemePreference::Dark);
            std::string text = s.text;
            const Id id = id_of("edit");
            bool focus = s.focus;
            const auto screen = [&](Context& ctx) {
                if (focus) ctx.request_focus(id);
                focus = false;
                CentralPanel().frame(Frame::none()).show(ctx, [&](Ui& ui) {
                    text_edit(ui, text, {.id = id, .hint = "Search", .desired_width = 110.0f, .password = s.password});
                });
            };
            gui::testing::TextureStore store;
            store.apply_sets(h.run_frame(screen).textures_delta.set);
            store.apply_sets(h.run_frame(screen).textures_delta.set);
            const FullOutput& out = h.run_frame(s.events, screen);
            store.apply_sets(out.textures_delta.set);
            gui::testing::Surface target(static_cast<std::uint64_t>(120 * ppp), static_cast<std::uint64_t>(26 * ppp));
            gui::testing::render(store, target, tessellate(out.shapes, ppp), {}, ppp);
            const std::string name = std::string("text_edit_") + s.name + "_" + std::to_string(int(ppp)) + "x";
            EXPECT_EQ(gui::testing::compare_golden(ORRIN_GUI_GOLDENS, name, target,
                                                   std::filesystem::current_path() / "golden-failures"),
                      "");
        }
    }
}

}  // namespace
}  // namespace orrin::ulvar::gui
