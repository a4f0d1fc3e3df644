#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui::testing {
namespace {

std::string scaled(const std::string& name, float ppp) { return name + "_" + std::to_string(int(ppp)) + "x"; }

void containers_screen(Context& ctx) {
    BottomPanel(id_of("status")).exact_height(29).show_separator_line(false).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({40, 12}), CornerRadius::same(3), {90, 200, 120, 255});
    });
    CentralPanel().show(ctx, [&](Ui& ui) {
        ui.horizontal([&](Ui& row) {
            ScrollArea::vertical().max_height(80).show(row, [](Ui& list) {
                list.set_width(90);
                for (int i = 0; i < 12; ++i) {
                    const Rect r = list.allocate_space({80, 14});
                    const auto shade = static_cast<std::uint8_t>(70 + 10 * (i % 4));
                    list.painter().rect_filled(r, CornerRadius::same(2), {shade, shade, 90, 255});
                }
            });
            const Response anchor = row.allocate_exact_size({50, 18}, Sense::click_only());
            row.painter().rect_filled(anchor.rect, CornerRadius::same(4), {110, 160, 250, 255});
            popup_below(row, id_of("choices"), anchor, [](Ui& inner) {
                inner.painter().rect_filled(inner.allocate_space({60, 30}), {}, {200, 90, 60, 255});
            });
        });
    });
    Modal(id_of("dialog")).anchor(Align2::center_center(), {40, 10}).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({50, 24}), CornerRadius::same(4), {240, 240, 240, 255});
    });
}

FontDefinitions fixed_advance_fonts() {
    std::ifstream in(ORRIN_GUI_TEST_FONTS "/fixed_advance.ttf", std::ios::binary);
    FontData data = FontData::from_owned({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    data.hinting = Hinting::None;
    FontDefinitions defs;
    defs.font_data.emplace("fixed", std::move(data));
    defs.families.push_back({FontFamily::proportional(), {"fixed"}});
    return defs;
}

}  // namespace

std::vector<Drawing> shape_sheet_drawings() {
    const auto shapes = shape_sheet();
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        out.push_back({scaled("shape_sheet", ppp), ORRIN_GUI_GOLDENS, ppp, {}, {shape_cell({240, 160}, ppp, shapes)}});
    }
    return out;
}

std::vector<Drawing> containers_drawings() {
    Harness h({240, 160});
    auto style = std::make_shared<Style>(Style::dark());
    style->spacing.scroll.dormant_handle_opacity = 1.0f;
    style->spacing.scroll.dormant_background_opacity = 0.6f;
    h.ctx().set_style(true, style);
    h.ctx().set_theme_preference(ThemePreference::Dark);
    popup::open(h.ctx(), id_of("choices"));
    const auto screen = [](Context& ctx) { containers_screen(ctx); };
    for (int i = 0; i < 3; ++i) h.run_frame(screen);
    const FullOutput& frame = h.run_frame(screen);
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        out.push_back(
            {scaled("containers", ppp), ORRIN_GUI_GOLDENS, ppp, {}, {shape_cell({240, 160}, ppp, frame.shapes)}});
    }
    return out;
}

std::vector<Drawing> text_edit_drawings() {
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
    std::vector<Drawing> out;
    for (const auto& s : states) {
        for (const float ppp : {1.0f, 2.0f}) {
            Harness h({120, 26});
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
            TexturesDelta textures;
            for (int i = 0; i < 3; ++i) {
                const FullOutput& frame = h.run_frame(i == 2 ? s.events : std::vector<Event>{}, screen);
                for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
                if (i == 2) {
                    out.push_back({scaled(std::string("text_edit_") + s.name, ppp),
                                   ORRIN_GUI_GOLDENS,
                                   ppp,
                                   {},
                                   {frame_cell({120, 26}, ppp, frame.shapes, std::move(textures))}});
                }
            }
        }
    }
    return out;
}

std::vector<Drawing> gui_drawings() {
    std::vector<Drawing> all;
    for (auto* make : {shape_sheet_drawings, containers_drawings, text_edit_drawings}) {
        for (Drawing& d : make()) all.push_back(std::move(d));
    }
    return all;
}

}  // namespace orrin::ulvar::gui::testing
