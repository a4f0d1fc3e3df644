#include "orrin/ulvar/kit/testing/drawings.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/components/slider_thumb.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit::testing {
namespace {

using gui::testing::frame_cell;
using gui::testing::shape_cell;

std::string scaled(const std::string& name, float ppp) { return name + "_" + std::to_string(int(ppp)) + "x"; }

Drawing drawing(std::string name, float ppp, std::string versions = {}) {
    return {std::move(name), ORRIN_KIT_GOLDENS, ppp, std::move(versions), {}};
}

constexpr gui::Vec2 kGalleryScreen{560, 420};

void gallery(gui::Ui& ui, const Theme& theme, bool focus_search) {
    ui.painter().rect_filled({{0, 0}, kGalleryScreen}, {}, theme.background);
    ui.set_item_spacing({6, 6});
    for (const ControlVariant v : {ControlVariant::Primary, ControlVariant::Secondary, ControlVariant::Quiet,
                                   ControlVariant::DangerSoft, ControlVariant::Danger}) {
        ui.horizontal([&](gui::Ui& row) {
            for (const IconButtonSize s : {IconButtonSize::Auto, IconButtonSize::Small, IconButtonSize::Medium,
                                           IconButtonSize::Landscape, IconButtonSize::Large}) {
                button(row, {.tooltip = "Settings", .icon = KitIcon::Settings, .variant = v, .size = s});
            }
            button(row, {.icon = KitIcon::Bell, .badge = BadgeKind::Accent, .variant = v, .selected = true});
            row.add_enabled_ui(false, [&](gui::Ui& off) { button(off, {.icon = KitIcon::Trash, .variant = v}); });
            flat_button(row, {.label = "Save", .leading_icon = KitIcon::Save, .variant = v});
            flat_button(row, {.label = "Sync", .badge = BadgeKind::Success, .variant = v});
            row.add_enabled_ui(false, [&](gui::Ui& off) { flat_button(off, {.label = "Off", .variant = v}); });
        });
    }
    ui.horizontal([&](gui::Ui& row) {
        flat_button(row, {.label = "Open",
                          .min_width = 160,
                          .shortcut = gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), gui::Key::ArrowDown},
                          .trailing_icon = KitIcon::ChevronRight,
                          .size = ControlSize::Large});
        flat_button(row, {.label = "Selected", .size = ControlSize::Medium, .selected = true});
    });
    static std::string empty, query = "warm pad", focused = "bass";
    ui.horizontal([&](gui::Ui& row) {
        search_field(row, {.width = 170, .id_salt = 1, .text = empty, .placeholder = "Search", .key_hint = "/"});
        search_field(row, {.width = 170, .id_salt = 2, .text = query, .placeholder = "Search"});
        if (focus_search) row.ctx().request_focus(part_id(id_with(row.id(), 3), "input"));
        search_field(row, {.width = 170, .id_salt = 3, .text = focused, .placeholder = "Search"});
    });
    static std::string plain = "Plain", valid = "Valid", caution = "Caution", invalid = "Invalid", secret = "hunter2";
    ui.horizontal([&](gui::Ui& row) {
        text_field(row, {.width = 130, .id_salt = 10, .text = plain, .leading_icon = KitIcon::Search});
        text_field(row, {.state = FieldState::valid(), .width = 130, .id_salt = 11, .text = valid});
        text_field(row, {.state = FieldState::caution("Slow"), .width = 130, .id_salt = 12, .text = caution});
        text_field(row, {.state = FieldState::invalid("Bad"), .width = 130, .id_salt = 13, .text = invalid});
    });
    ui.horizontal([&](gui::Ui& row) {
        text_field(row, {.width = 130, .id_salt = 14, .text = secret, .secret = true});
        text_field(row, {.width = 130, .id_salt = 15, .text = plain, .prefix = "$", .suffix = "ms"});
        static bool off = false, on = true, labelled = true;
        toggle_switch(row, {.label = "Off", .value = off});
        toggle_switch(row, {.label = "On", .value = on});
        toggle_switch(row, {.label = "Hidden", .value = labelled, .show_label = false});
    });
}

Theme gallery_theme(bool dark) {
    Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
    theme.reduced_motion = true;
    theme.comfortable = false;
    return theme;
}

}  // namespace

std::vector<Drawing> text_sheet_drawings() {
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        gui::Context ctx;
        install_fonts(ctx);
        gui::Fonts& fonts = ctx.fonts();
        fonts.begin_frame(ppp);
        const auto style = ctx.style();
        const gui::FontFamily body = style->text_styles.at(gui::TextStyle::Body).family;
        const gui::FontFamily button_family = style->text_styles.at(gui::TextStyle::Button).family;
        const gui::FontFamily heading = style->text_styles.at(gui::TextStyle::Heading).family;

        gui::ShapeBuffer buffer;
        const gui::Rect screen{{0, 0}, {4000, 1000}};
        gui::Painter p(buffer, gui::LayerId::background(), screen, &fonts);
        const gui::ShapeIdx background = p.add_placeholder();
        const gui::Color32 ink{232, 234, 240, 255};
        float y = 4.0f, width = 0.0f;
        for (const float size : {10.5f, 12.0f, 13.0f, 15.5f, 22.0f}) {
            float x = 4.0f, row = 0.0f;
            auto put = [&](std::shared_ptr<const gui::Galley> g) {
                paint_galley(p, g, ink, {x, y});
                x += std::ceil(g->width()) + 8.0f;
                row = std::max(row, g->height());
            };
            put(fonts.layout_no_wrap("Menu settings 0123", {size, body}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, button_family}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, heading}));
            put(fonts.layout_no_wrap("Настройки звука", {size, body}));
            put(fonts.layout_no_wrap("设置 音色 ⏵", {size, body}));
            put(layout_wrapped_text(p, "An elided row of a longer label", {size, body}, 6.0f * size).galley);
            width = std::max(width, x);
            y += std::ceil(row) + 4.0f;
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, {30, 32, 38, 255}, {}}});

        gui::TexturesDelta delta;
        delta.set.push_back(*fonts.take_atlas_delta());
        Drawing d = drawing(scaled("text_sheet", ppp), ppp, gui::text_library_versions());
        d.cells.push_back(frame_cell({width, y}, ppp, buffer.shapes, std::move(delta)));
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drawing> icon_sheet_drawings() {
    struct Sheet {
        const char* name;
        gui::Color32 background;
        gui::Color32 ink;
    };
    const Sheet sheets[] = {
        {"icon_sheet_dark_on_light", gui::Color32::rgb(248, 249, 252), gui::Color32::rgb(23, 25, 31)},
        {"icon_sheet_light_on_dark", gui::Color32::rgb(14, 15, 20), gui::Color32::rgb(244, 245, 250)},
        {"icon_sheet_translucent", gui::Color32::rgb(248, 249, 252), gui::Color32{40, 44, 120, 160}},
    };
    constexpr unsigned kColumns = 23;
    std::vector<Drawing> out;
    for (const Sheet& sheet : sheets) {
        gui::ShapeBuffer buffer;
        const float width = kColumns * 52.0f;
        float y = 0;
        gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {width, 2000}});
        const gui::ShapeIdx background = p.add_placeholder();
        for (const float size : {14.0f, 20.0f, 48.0f}) {
            const float cell = size + 4;
            for (unsigned n = 0; n < kKitIconCount; ++n) {
                const float x = static_cast<float>(n % kColumns) * cell + 2;
                const float top = y + static_cast<float>(n / kColumns) * cell + 2;
                paint_icon(static_cast<KitIcon>(n), p, gui::Rect{{x, top}, {x + size, top + size}}, sheet.ink);
            }
            y += cell * ((kKitIconCount + kColumns - 1) / kColumns);
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, sheet.background, {}}});
        Drawing d = drawing(sheet.name, 1.0f);
        d.cells.push_back(shape_cell({width, y}, 1.0f, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drawing> paint_faces_drawings() {
    gui::ShapeBuffer buffer;
    const float w = 360, h = 150;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {w, h}});
    float y = 0;
    for (const bool dark : {true, false}) {
        const Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
        p.rect_filled({{0, y}, {w, y + 75}}, {}, t.surface);
        const ControlColors primary = control_palette(t, ControlVariant::Primary, false);
        const ControlColors secondary = control_palette(t, ControlVariant::Secondary, false);
        paint_shadow(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                     {{0, 2}, 6, 0, gui::Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 90 : 30)}});
        paint_gradient_round_rect(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                                  tint_color(primary.fill, false, 0.08f), primary.hover_fill);
        paint_top_highlight(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8), {60, 60, 60, 60});
        paint_gradient_round_rect(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, secondary.fill,
                                  secondary.hover_fill);
        paint_focus_ring(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, t.accent);
        paint_gradient_round_rect(p, {{220, y + 8}, {270, y + 58}}, gui::CornerRadius::same(40), t.accent, t.danger);
        paint_gradient_round_rect(p, {{285, y + 8}, {350, y + 66}}, {}, t.raised, t.secondary);
        y += 75;
    }
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        Drawing d = drawing(scaled("paint_faces", ppp), ppp);
        d.cells.push_back(shape_cell({w, h}, ppp, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drawing> slider_thumb_drawings() {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {1000, 1000}});
    const gui::ShapeIdx background = p.add_placeholder();
    float y = 0;
    for (const bool dark : {true, false}) {
        const Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
        p.rect_filled({{0, y}, {132, y + 40}}, {}, theme.surface);
        float x = 0;
        for (const auto& [hovered, dragged] : {std::pair{false, false}, {true, false}, {false, true}}) {
            gui::Response r;
            r.hovered = hovered;
            r.dragged = dragged;
            paint_slider_thumb(p, theme, {{x + 4, y + 8}, {x + 40, y + 32}}, r, y + 20, x + 22.3f);
            x += 44;
        }
        y += 40;
    }
    p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {132, y}}, {}, gui::Color32::rgb(0, 0, 0), {}}});
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        Drawing d = drawing(scaled("slider_thumb", ppp), ppp);
        d.cells.push_back(shape_cell({132, y}, ppp, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drawing> controls_gallery_drawings() {
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            gui::testing::Harness h(kGalleryScreen);
            h.set_pixels_per_point(ppp);
            install_fonts(h.ctx());
            const Theme theme = gallery_theme(dark);
            gui::TexturesDelta textures;
            const gui::FullOutput* frame = nullptr;
            for (int i = 0; i < 3; ++i) {
                frame = &h.run_frame([&](gui::Context& ctx) {
                    set_theme(theme, ctx);
                    gui::Ui ui(ctx, gui::id_of("gallery"), gui::LayerId::background(), {{0, 0}, kGalleryScreen});
                    gallery(ui, theme, i == 1);
                });
                for (const auto& t : frame->textures_delta.set) textures.set.push_back(t);
            }
            Drawing d = drawing(scaled(std::string("controls_gallery_") + (dark ? "dark" : "light"), ppp), ppp,
                                gui::text_library_versions());
            d.cells.push_back(frame_cell(kGalleryScreen, ppp, frame->shapes, std::move(textures)));
            out.push_back(std::move(d));
        }
    }
    return out;
}

// One control per cell, each drawn from its own frames with keyboard focus
// on it, since only one widget holds focus in a frame.
std::vector<Drawing> focused_controls_drawings() {
    constexpr gui::Vec2 kCell{150, 40};
    constexpr int kCells = 4;
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            const Theme theme = gallery_theme(dark);
            Drawing d = drawing(scaled(std::string("controls_focused_") + (dark ? "dark" : "light"), ppp), ppp,
                                gui::text_library_versions());
            for (int cell = 0; cell < kCells; ++cell) {
                gui::testing::Harness h(kCell);
                h.set_pixels_per_point(ppp);
                install_fonts(h.ctx());
                std::string text = "Focused";
                bool on = true;
                gui::Id focus = gui::Id::from_raw(1);
                gui::TexturesDelta textures;
                const gui::FullOutput* frame = nullptr;
                for (int i = 0; i < 3; ++i) {
                    frame = &h.run_frame([&](gui::Context& ctx) {
                        set_theme(theme, ctx);
                        if (i == 1) ctx.request_focus(focus);
                        gui::Ui ui(ctx, gui::id_of("focus"), gui::LayerId::background(), {{0, 0}, kCell});
                        ui.painter().rect_filled({{0, 0}, kCell}, {}, theme.background);
                        gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{6, 8}, {144, 34}}});
                        switch (cell) {
                            case 0:
                                focus = button(inner, {.icon = KitIcon::Settings,
                                                       .variant = ControlVariant::Secondary,
                                                       .size = IconButtonSize::Medium})
                                            .id;
                                break;
                            case 1:
                                focus = flat_button(inner, {.label = "Focus", .variant = ControlVariant::Primary}).id;
                                break;
                            case 2: focus = text_field(inner, {.width = 130, .id_salt = 1, .text = text}).id; break;
                            default: focus = toggle_switch(inner, {.label = "On", .value = on}).id; break;
                        }
                    });
                    for (const auto& t : frame->textures_delta.set) textures.set.push_back(t);
                }
                d.cells.push_back(frame_cell(kCell, ppp, frame->shapes, std::move(textures)));
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

std::vector<Drawing> kit_drawings() {
    std::vector<Drawing> all;
    for (auto* make : {text_sheet_drawings, icon_sheet_drawings, paint_faces_drawings, slider_thumb_drawings,
                       controls_gallery_drawings, focused_controls_drawings}) {
        for (Drawing& d : make()) all.push_back(std::move(d));
    }
    return all;
}

}  // namespace orrin::ulvar::kit::testing
