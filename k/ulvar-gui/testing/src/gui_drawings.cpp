/*
 * Builds the drawings that are held against the goldens. A scene is a callback that a Harness runs
 * for several frames; the shapes of the last frame become a cell, at 1 and 2 pixels per point.
 * Scenes with text also gather the texture changes of the frames before, because the cell is later
 * drawn from an empty texture store. Those scenes use one fixed test font, so their text doesn't
 * depend on other fonts. gui_drawings joins the separate lists into one.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui::testing {
namespace {

// The scale is cut to a whole number, so 2.0 gives "shape_sheet_2x"; two scales with the same
// whole part would share a golden.
std::string scaled(const std::string& name, float ppp) { return name + "_" + std::to_string(int(ppp)) + "x"; }

// Draws plain filled rectangles and no text, which lets containers_drawings use shape_cell and its
// one white texel.
void containers_screen(Context& ctx) {
    BottomPanel(id_of("status")).exact_height(29).show_separator_line(false).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({40, 12}), CornerRadius::same(3), {90, 200, 120, 255});
    });
    CentralPanel().show(ctx, [&](Ui& ui) {
        ui.horizontal([&](Ui& row) {
            ScrollArea::vertical().max_height(80).show(row, [](Ui& list) {
                list.set_width(90);
                // Twelve rows of 14 points make at least 168 points, well over the 80 the area may
                // take, so there is something to scroll.
                for (int i = 0; i < 12; ++i) {
                    const Rect r = list.allocate_space({80, 14});
                    // Four shades, 70, 80, 90 and 100, repeat down the list so that neighbouring
                    // rows can be told apart.
                    const auto shade = static_cast<std::uint8_t>(70 + 10 * (i % 4));
                    list.painter().rect_filled(r, CornerRadius::same(2), {shade, shade, 90, 255});
                }
            });
            const Response anchor = row.allocate_exact_size({50, 18}, Sense::click_only());
            row.painter().rect_filled(anchor.rect, CornerRadius::same(4), {110, 160, 250, 255});
            // The id must stay the one that containers_drawings opens before its first frame.
            popup_below(row, id_of("choices"), anchor, [](Ui& inner) {
                inner.painter().rect_filled(inner.allocate_space({60, 30}), {}, {200, 90, 60, 255});
            });
        });
    });
    // The offset moves the dialog away from the centre by 40 points across and 10 down.
    Modal(id_of("dialog")).anchor(Align2::center_center(), {40, 10}).show(ctx, [](Ui& ui) {
        ui.painter().rect_filled(ui.allocate_space({50, 24}), CornerRadius::same(4), {240, 240, 240, 255});
    });
}

FontDefinitions fixed_advance_fonts() {
    std::ifstream in(orrin::testing::build_path(ORRIN_GUI_TEST_FONTS "/fixed_advance.ttf"), std::ios::binary);
    FontData data = FontData::from_owned({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    // Without hinting the glyph outlines aren't fitted to the pixel grid.
    data.hinting = Hinting::None;
    FontDefinitions defs;
    defs.font_data.emplace("fixed", std::move(data));
    // Just the proportional family is defined here, so the scenes that use this font ask for that
    // family.
    defs.families.push_back({FontFamily::proportional(), {"fixed"}});
    return defs;
}

}  // namespace

std::vector<Drawing> shape_sheet_drawings() {
    // The shapes are in points, so one sheet serves both scales and tessellation applies the
    // scale.
    const auto shapes = shape_sheet();
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        out.push_back({scaled("shape_sheet", ppp),
                       orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                       ppp,
                       {},
                       {shape_cell({240, 160}, ppp, shapes)}});
    }
    return out;
}

std::vector<Drawing> containers_drawings() {
    Harness h({240, 160});
    auto style = std::make_shared<Style>(Style::dark());
    // Set by hand, so the scroll bar's look in the golden doesn't rest on the dark style's own
    // values for these two.
    style->spacing.scroll.dormant_handle_opacity = 1.0f;
    style->spacing.scroll.dormant_background_opacity = 0.6f;
    h.ctx().set_style(true, style);
    h.ctx().set_theme_preference(ThemePreference::Dark);
    popup::open(h.ctx(), id_of("choices"));
    const auto screen = [](Context& ctx) { containers_screen(ctx); };
    // Three frames go by undrawn so that state kept in the context can come to rest; the fourth is
    // the one drawn.
    for (int i = 0; i < 3; ++i) h.run_frame(screen);
    const FullOutput& frame = h.run_frame(screen);
    std::vector<Drawing> out;
    // Both scales tessellate the shapes of the same frame, so the layout is identical and the
    // pixel density alone differs. The frame is a reference into the harness, so no further frame
    // may run before this loop ends.
    for (const float ppp : {1.0f, 2.0f}) {
        out.push_back({scaled("containers", ppp),
                       orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                       ppp,
                       {},
                       {shape_cell({240, 160}, ppp, frame.shapes)}});
    }
    return out;
}

std::vector<Drawing> text_edit_drawings() {
    const Event shift_left = event::KeyEvent{Key::ArrowLeft, true, false, Modifiers::shift_key()};
    // One row per look. The events are sent in the last frame alone, after focus has been asked
    // for: three shift+left presses extend the selection by three characters, and the Ime event
    // supplies the uncommitted text "xy". The hint row leaves the text empty so that "Search" can
    // show.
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
            // A new harness for each state and scale keeps focus, caret and font textures from
            // carrying over. The scale is set before the first frame so that layout and glyphs use
            // it from the start.
            Harness h({120, 26});
            h.set_pixels_per_point(ppp);
            h.ctx().fonts().set_definitions(fixed_advance_fonts());
            h.ctx().set_style(true, std::make_shared<Style>(Style::dark()));
            h.ctx().set_theme_preference(ThemePreference::Dark);
            std::string text = s.text;
            const Id id = id_of("edit");
            bool focus = s.focus;
            const auto screen = [&](Context& ctx) {
                // Focus is requested in the first frame only; repeating it isn't needed, as the
                // context keeps it.
                if (focus) ctx.request_focus(id);
                focus = false;
                CentralPanel().frame(Frame::none()).show(ctx, [&](Ui& ui) {
                    text_edit(ui, text, {.id = id, .hint = "Search", .desired_width = 110.0f, .password = s.password});
                });
            };
            TexturesDelta textures;
            for (int i = 0; i < 3; ++i) {
                const FullOutput& frame = h.run_frame(i == 2 ? s.events : std::vector<Event>{}, screen);
                // The sets are kept in frame order. The last frame's delta alone may lack glyphs
                // uploaded earlier, and a patch has no effect unless the full texture it belongs
                // to came before it.
                for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
                if (i == 2) {
                    out.push_back({scaled(std::string("text_edit_") + s.name, ppp),
                                   orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                                   ppp,
                                   {},
                                   {frame_cell({120, 26}, ppp, frame.shapes, std::move(textures))}});
                }
            }
        }
    }
    return out;
}

namespace {

// The frames of a scene until it settles, its last one drawn with the
// textures every frame changed.
DrawingCell settled_cell(Harness& h, Vec2 size, float ppp, FunctionRef<void(Context&)> screen) {
    // Same gathering as in text_edit_drawings, for scenes that need no events: four frames run and
    // the last gives the shapes.
    TexturesDelta textures;
    for (int i = 0; i < 4; ++i) {
        const FullOutput& frame = h.run_frame(screen);
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        if (i == 3) return frame_cell(size, ppp, frame.shapes, std::move(textures));
    }
    return {};
}

// Must run before the harness's first frame. The style goes to the same theme that the preference
// selects, so the frames use the one set here.
void use_theme(Harness& h, bool dark, float ppp) {
    h.set_pixels_per_point(ppp);
    h.ctx().fonts().set_definitions(fixed_advance_fonts());
    h.ctx().set_style(dark, std::make_shared<Style>(dark ? Style::dark() : Style::light()));
    h.ctx().set_theme_preference(dark ? ThemePreference::Dark : ThemePreference::Light);
}

// The caller owns the choice, which must be below 3 because it indexes the names. The selected
// text is read before the list runs, so a new pick shows on the closed box from the next frame.
void module_combo(Ui& ui, std::size_t& chosen) {
    static const char* const kinds[] = {"Osc", "Filter", "Amp"};
    combo_box(ui, {.id = id_of("module"), .label = "Module", .width = 90.0f, .selected_text = kinds[chosen]},
              [&](ComboList& list) {
                  for (std::size_t k = 0; k < 3; ++k) {
                      if (list.entry(kinds[k], k == chosen)) chosen = k;
                  }
              });
}

}  // namespace

// Each pairing of theme and scale gives three drawings, the window and the closed and open combo
// box, so twelve in all.
std::vector<Drawing> core_widget_drawings() {
    std::vector<Drawing> out;
    // The first element spells out std::pair so that the braced ones after it can be deduced.
    for (const auto& [dark, ppp] : {std::pair{true, 1.0f}, {true, 2.0f}, {false, 1.0f}, {false, 2.0f}}) {
        const std::string theme = dark ? "dark" : "light";
        {
            Harness h({320, 290});
            use_theme(h, dark, ppp);
            bool open = true, loop = true;
            double level = 0.3, step = 2.5;
            std::size_t chosen = 1;
            // The popup id is derived from the id that module_combo gives its box; the two must
            // stay in step for the list to be open.
            popup::open(h.ctx(), ComboBox::popup_id(id_of("module")));
            const auto screen = [&](Context& ctx) {
                Window(id_of("tools"), "Tools")
                    .default_pos({8, 8})
                    .default_size({300, 210})
                    .open(&open)
                    .show(ctx, [&](Ui& ui) {
                        Grid(id_of("grid"))
                            .striped(true)
                            .min_col_width(54)
                            .spacing({6, 4})
                            .show(ui, [&](Grid::Rows& g) {
                                for (int r = 0; r < 3; ++r) {
                                    g.cell([&](Ui& cell) { label(cell, r == 1 ? "Gate" : "Step"); });
                                    // All three rows edit the same variable, so they show the same
                                    // value, 2.5.
                                    g.cell([&](Ui& cell) { DragValue(step).speed(0.1).show(cell); });
                                    g.end_row();
                                }
                            });
                        checkbox(ui, loop, "Loop");
                        Slider(level, 0.0, 1.0).width(120).show(ui);
                        CollapsingHeader("Precision").id(id_of("precision")).default_open(true).show(ui, [](Ui& body) {
                            label(body, "Every frame");
                        });
                        module_combo(ui, chosen);
                    });
            };
            out.push_back({scaled("core_widgets_" + theme, ppp),
                           orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                           ppp,
                           {},
                           {settled_cell(h, {320, 290}, ppp, screen)}});
        }
        for (const bool open : {false, true}) {
            Harness h({140, 110});
            use_theme(h, dark, ppp);
            std::size_t chosen = 0;
            if (open) popup::open(h.ctx(), ComboBox::popup_id(id_of("module")));
            const auto screen = [&](Context& ctx) {
                CentralPanel().show(ctx, [&](Ui& ui) { module_combo(ui, chosen); });
            };
            // Gives names such as "combo_box_open_dark_1x".
            out.push_back({scaled(std::string("combo_box_") + (open ? "open_" : "closed_") + theme, ppp),
                           orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                           ppp,
                           {},
                           {settled_cell(h, {140, 110}, ppp, screen)}});
        }
    }
    return out;
}

std::vector<Drawing> multiline_edit_drawings() {
    const Event up = event::KeyEvent{Key::ArrowUp, true, false, {}};
    const Event shift_up = event::KeyEvent{Key::ArrowUp, true, false, Modifiers::shift_key()};
    std::vector<Drawing> out;
    for (const auto& [dark, ppp] : {std::pair{true, 1.0f}, {true, 2.0f}, {false, 1.0f}, {false, 2.0f}}) {
        Harness h({180, 70});
        use_theme(h, dark, ppp);
        // Three lines in a box of four rows, so the last row stays empty.
        std::string text = "{\n  \"gain\": 0.5,\n}";
        const Id id = id_of("document");
        bool focus = true;
        const auto screen = [&](Context& ctx) {
            if (focus) ctx.request_focus(id);
            focus = false;
            CentralPanel().frame(Frame::none()).show(ctx, [&](Ui& ui) {
                multiline_text_edit(ui, text,
                                    {.id = id,
                                     .font = FontId{12.0f, FontFamily::proportional()},
                                     .desired_width = 170.0f,
                                     .rows = 4,
                                     .code = true});
            });
        };
        TexturesDelta textures;
        // Two frames without events let the focus request from the first frame take hold before
        // the keys arrive in the third.
        for (int i = 0; i < 3; ++i) {
            // The caret goes to the middle line's end, and the selection
            // runs from there up to the first line.
            const FullOutput& frame =
                h.run_frame(i == 2 ? std::vector<Event>{up, event::KeyEvent{Key::End, true, false, {}}, shift_up}
                                   : std::vector<Event>{},
                            screen);
            for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
            if (i == 2) {
                out.push_back({scaled(std::string("multiline_edit_") + (dark ? "dark" : "light"), ppp),
                               orrin::testing::build_path(ORRIN_GUI_GOLDENS),
                               ppp,
                               {},
                               {frame_cell({180, 70}, ppp, frame.shapes, std::move(textures))}});
            }
        }
    }
    return out;
}

std::vector<Drawing> gui_drawings() {
    std::vector<Drawing> all;
    for (auto* make : {shape_sheet_drawings, containers_drawings, text_edit_drawings, core_widget_drawings,
                       multiline_edit_drawings}) {
        // The range is the returned vector itself, which lives until the loop ends, so moving its
        // elements out is fine. The order of the list above is the order of the result.
        for (Drawing& d : make()) all.push_back(std::move(d));
    }
    return all;
}

}  // namespace orrin::ulvar::gui::testing
