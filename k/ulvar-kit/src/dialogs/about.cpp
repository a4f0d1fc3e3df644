/*
 * Draws an about sheet frame by frame and turns what was pressed in it into one DialogDecision.
 * The full show overload hands two callbacks to sheet::show: body lays out the tile, name, version
 * chip, texts, copy button and card, while footer lays out links and optional buttons. Body
 * presses travel back as SheetFlags, footer presses through a captured optional, and show ranks
 * them before passing the result to latch_decision. Widgets keep no state of their own: hover and
 * copy animations live in the context's memory under ids derived from spec.id, so that id has to
 * stay the same from frame to frame.
 */
#include "orrin/ulvar/kit/dialogs/about.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/dialogs/motion/effects.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

namespace {

using dialog_text::kBuild;
using dialog_text::kClose;
using dialog_text::kCopied;
using dialog_text::kCopyInfo;
using dialog_text::kDirectRelease;

using dialog_text::kNotices;
using dialog_text::kOpenFolder;
using dialog_text::kPlatform;
using dialog_text::kPrivacyPolicy;
using dialog_text::kShortcuts;
using dialog_text::kWebsite;

gui::FontId proportional(float size) { return {size, gui::FontFamily::proportional()}; }

// Replaces the alpha instead of scaling it: whatever c.a held is ignored, and the three colour
// channels are taken as unmultiplied values.
gui::Color32 with_alpha(gui::Color32 c, std::uint8_t a) { return gui::from_rgba_unmultiplied(c.r, c.g, c.b, a); }

// Reserves the one-unit strip through the layout instead of just painting a line, so whatever
// follows is placed below it.
void divider(gui::Ui& ui, float available, const Theme& theme) {
    const gui::Response strip = ui.allocate_exact_size({std::max(available, 1.0f), 1.0f}, gui::Sense::hover());
    ui.painter().rect_filled(strip.rect, {}, theme.border);
}

// A region `width` wide, centred in the available width, holding a centred
// wrapping label.
void centred_paragraph(gui::Ui& ui, float available, std::string_view text, float size, gui::Color32 color) {
    // Leaves 12 on each side but never goes under 180. With 400 available the region is 376 wide
    // and starts 12 in.
    const float width = std::max(available - 24.0f, 180.0f);
    const gui::Rect avail = ui.available_rect();
    // When the 180 floor is wider than the space, the offset stops at 0, so the text starts at the
    // left edge and overruns on the right only.
    const float x = avail.min.x + std::max((avail.width() - width) / 2.0f, 0.0f);
    ui.scope(gui::UiBuilder{.max_rect = gui::Rect{{x, avail.min.y}, {x + width, avail.max.y}},
                            .layout = gui::Layout::top_down(gui::Align::Center)},
             [&](gui::Ui& region) { gui::label(region, text, {.size = size, .color = color}); });
}

// Lays out one fact with its label on the left and its value against the right edge. The value is
// measured against what the label leaves over, so the label has to be painted first.
void fact_row(gui::Ui& ui, const Theme& theme, gui::Id id, const AboutFact& fact, float available) {
    gui::Response row = ui.allocate_exact_size({std::max(available, 160.0f), 28.0f}, gui::Sense::hover());
    // The row's space is taken and its hover value advanced before the visibility test, so a row
    // scrolled out of view still counts towards the content height and its fade does not stall.
    const float t = motion::hover(ui.ctx(), id, row.hovered);
    if (!ui.is_rect_visible(row.rect)) return;
    gui::Painter& p = ui.painter();
    const gui::Rect r = row.rect;
    // Below this threshold the fill would have an alpha under 1 (0.005 * 150 = 0.75), so skipping
    // it loses nothing visible.
    if (t > 0.005f) {
        const std::uint8_t a = color_byte(t * (theme.dark ? 150.0f : 130.0f));
        p.rect_filled({{r.min.x + 4.0f, r.min.y + 1.0f}, {r.max.x - 4.0f, r.max.y - 1.0f}}, gui::CornerRadius::same(6),
                      with_alpha(theme.secondary, a));
    }
    const float mid = r.center().y;
    const gui::Rect label = layout_text(p, {r.min.x + 12.0f, mid}, {Align::Min, Align::Center}, fact.label,
                                        proportional(11.8f), theme.muted);
    const float label_end = label.max.x;
    const gui::FontId font =
        fact.monospace != 0 ? gui::FontId{11.5f, gui::FontFamily::monospace()} : proportional(11.8f);
    // The value may use the space between a gap of 14 after the label and the right padding of 12.
    // In a row from 0 to 400 whose label ends at 100, that is 388 - 114 = 274. The floor of 60
    // keeps some room for the value when the label is very long.
    const float limit = std::max(r.max.x - 12.0f - (label_end + 14.0f), 60.0f);
    const WrappedText value = layout_wrapped_text(p, fact.value, font, limit);
    if (value.galley) {
        // Normally right-aligned. If the floor of 60 made the value wider than the real gap, it is
        // held 10 past the label and overruns to the right instead of covering the label.
        const float x = std::max(r.max.x - 12.0f - value.galley->width(), label_end + 10.0f);
        paint_galley(p, value.galley, theme.text, {x, mid - value.galley->height() / 2.0f});
    }
    // Only a shortened value gets hover text, since otherwise the tip would repeat what is already
    // readable.
    if (value.shortened) gui::on_hover_text(ui, row, fact.value);
}

// Places the button first in a right-to-left layout, so its width is already spent when the text
// column is sized. Returns whether the button was clicked in this frame.
bool folder_row(gui::Ui& ui, const Theme& theme, const DialogTexts& texts, const AboutFolder& folder, float available) {
    const float width = std::max(available, 160.0f);
    const gui::Pos2 at = ui.available_rect().min;
    bool pressed = false;
    // The scope is pinned to a rectangle exactly 36 high; the right-to-left layout centres its
    // children vertically, so without that bound they would centre in all the height that remains.
    ui.scope(gui::UiBuilder{.max_rect = gui::Rect{at, {at.x + width, at.y + 36.0f}},
                            .layout = gui::Layout::right_to_left(gui::Align::Center)},
             [&](gui::Ui& row) {
                 row.set_min_height(36.0f);
                 row.set_item_spacing({10.0f, row.spacing().item_spacing.y});
                 const gui::Response open = flat_button(row, {.label = texts[kOpenFolder],
                                                              .leading_icon = KitIcon::FolderOpen,
                                                              .variant = ControlVariant::Quiet,
                                                              .size = ControlSize::Small});
                 pressed = open.clicked();
                 // Read after the button was added, so this is the space left beside it. Moving
                 // this line above the button would let the column run underneath it.
                 const float rest = std::max(row.available_width(), 60.0f);
                 row.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& column) {
                     column.set_width(rest);
                     column.set_item_spacing({column.spacing().item_spacing.x, 2.0f});
                     gui::label(column, folder.label,
                                {.size = 11.2f, .color = theme.muted, .wrap = gui::LabelWrap::Truncate});
                     // The label shows the shortened path and may truncate it further, so the
                     // hover text below always carries the full one.
                     const std::string shown = about_dialog::display_path(folder.path);
                     gui::Response path = gui::label(
                         column, shown, {.size = 11.3f, .color = theme.text, .wrap = gui::LabelWrap::Truncate});
                     gui::on_hover_text(column, path, folder.path);
                 });
             });
    return pressed;
}

// The card of facts and the folder row; true when the folder button was pressed.
bool details_card(gui::Ui& ui, const Theme& theme, const AboutSpec& spec, const DialogTexts& texts, float available) {
    gui::Frame frame = gui::Frame::none();
    frame.inner_margin = {0.0f, 0.0f, 4.0f, 4.0f};
    frame.fill = theme.dark ? theme.surface : theme.background;
    frame.corner_radius = gui::CornerRadius::same(10);
    // Moves the border colour part of the way towards the surface, so the lines between rows look
    // weaker than the card's outline.
    const gui::Color32 line = mix_color(theme.border, theme.surface, theme.dark ? 0.42f : 0.35f);
    bool pressed = false;
    const auto shown = frame.show(ui, [&](gui::Ui& inner) {
        inner.set_width(std::max(available, 180.0f));
        inner.set_item_spacing({inner.spacing().item_spacing.x, 0.0f});
        const auto separator = [&] {
            const gui::Response strip =
                inner.allocate_exact_size({std::max(available, 1.0f), 1.0f}, gui::Sense::hover());
            const float x0 = strip.rect.min.x + 12.0f;
            const float x1 = std::max(strip.rect.max.x - 12.0f, x0);
            const float y = strip.rect.center().y;
            inner.painter().line_segment({x0, y}, {x1, y}, {1.0f, line});
        };
        // Separators go between facts, hence none before the first. The index is part of each
        // row's id, which keeps the hover fades of two facts with equal labels apart.
        for (std::size_t i = 0; i < spec.facts.size(); ++i) {
            if (i > 0) separator();
            fact_row(inner, theme, id_with_str(spec.id, "spec-fact", i), spec.facts[i], available);
        }
        if (spec.folder) {
            separator();
            pressed = folder_row(inner, theme, texts, *spec.folder, available);
        }
    });
    // The outline is drawn here because the card's rectangle is known only once its content has
    // been laid out. Coming last, it also stays on top of the rows' hover fills.
    ui.painter().rect_stroke(shown.response.rect, gui::CornerRadius::same(10), {1.0f, theme.border},
                             gui::StrokeKind::Inside);
    return pressed;
}

// Builds the scrolling order of the sheet from top to bottom and returns its two presses: first is
// the copy button, second the folder button. show maps them to BodyFirst and BodySecond.
SheetFlags body(gui::Ui& ui, const AboutSpec& spec, const DialogTexts& texts, const Theme& theme, AboutExtra extra) {
    const float available = ui.available_width();
    ui.set_width(available);
    SheetFlags flags;
    ui.vertical_centered([&](gui::Ui& panel) {
        panel.set_item_spacing({panel.spacing().item_spacing.x, 0.0f});
        panel.add_space(6.0f);
        paint_status_tile(panel, theme, spec.icon, 1, false, 66.0f, 0.0f);
        panel.add_space(14.0f);
        gui::label(panel, spec.product_name, {.size = 22.0f, .color = theme.text});
        panel.add_space(8.0f);
        const std::string version = std::string("v") + std::string(spec.version);
        const std::string sub = about_dialog::subtitle(spec, texts);
        // Both texts are measured before anything is placed, because a left-to-right row cannot
        // centre itself and needs its indent in advance. The sizes must match those the chip and
        // the label below draw with.
        const float w1 = text_width(panel.painter(), version, proportional(11.0f));
        const float w2 = text_width(panel.painter(), sub, proportional(11.5f));
        // The first term repeats the width dialog_chip computes for a chip with no icon and no
        // pulse; change both together or the row drifts off centre. With a version 30 wide and a
        // subtitle 120 wide the row is 46 + 8 + 120 = 174, and 400 available gives an indent of
        // 113.
        const float row_width = std::max(w1 + 16.0f, 28.0f) + 8.0f + w2;
        const float indent = std::max(0.0f, (available - row_width) / 2.0f);
        panel.scope(gui::UiBuilder{.layout = gui::Layout::left_to_right()}, [&](gui::Ui& row) {
            row.set_item_spacing({0.0f, row.spacing().item_spacing.y});
            // Snaps the indent to steps of 1/32: 113.02 becomes 113.03125.
            row.add_space(std::round(indent * 32.0f) / 32.0f);
            dialog_chip(row, theme, kNoIcon, version, 1, 0.0f, false);
            row.add_space(8.0f);
            gui::label(row, sub, {.size = 11.5f, .color = theme.muted, .wrap = gui::LabelWrap::Extend});
        });
        if (!spec.description.empty()) {
            panel.add_space(10.0f);
            centred_paragraph(panel, available, spec.description, 12.5f, theme.muted);
        }
        if (spec.company) {
            panel.add_space(8.0f);
            centred_paragraph(panel, available, *spec.company, 12.0f, mix_color(theme.text, theme.muted, 0.22f));
        }
        panel.add_space(12.0f);
        panel.vertical_centered([&](gui::Ui& centre) {
            // The text to copy is built on each pass, whether or not the button is clicked, so it
            // matches the spec on display.
            flags.first = copy_button(centre, state_id(spec.id, "copy-info"), texts, texts[kCopyInfo],
                                      copy_info_text(spec, texts));
        });
    });
    ui.add_space(14.0f);
    // With neither facts nor a folder the card is left out entirely, because an empty frame would
    // still show its fill and outline.
    if (!spec.facts.empty() || spec.folder) flags.second = details_card(ui, theme, spec, texts, available);
    // The caller's own content brings the rule above it, so a dialog without extra content does
    // not end in a stray line.
    if (extra != nullptr) {
        ui.add_space(14.0f);
        divider(ui, available, theme);
        ui.add_space(12.0f);
        extra(ui);
    }
    return flags;
}

// Writes the maker line and the links, wrapping when the row is too narrow. The privacy link is
// drawn in every case; the website link depends on its text.
void links_row(gui::Ui& ui, const AboutSpec& spec, const DialogTexts& texts, const Theme& theme,
               const ReleaseSettings& settings) {
    ui.scope(gui::UiBuilder{.layout = gui::Layout::horizontal_wrapped()}, [&](gui::Ui& row) {
        row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
        const gui::LabelOptions small{.size = 11.0f, .color = theme.muted, .wrap = gui::LabelWrap::Extend};
        gui::label(row, texts[dialog_text::kMakerLine], small);
        // An empty website text drops the dot along with the link, which avoids two dots in a row.
        if (!texts[kWebsite].empty()) {
            gui::label(row, "·", small);
            about_link(row, theme, state_id(spec.id, "link-web"), texts[kWebsite],
                       product_page(settings, spec.product_id));
        }
        gui::label(row, "·", small);
        about_link(row, theme, state_id(spec.id, "link-priv"), texts[kPrivacyPolicy], settings.privacy_policy);
    });
}

// Returns the footer choice, or nothing when neither button was clicked. notices_first sets the
// order of creation, not the order on screen: in a right-to-left row the first button lands
// rightmost, so passing true there and false in a left-to-right row puts shortcuts left of notices
// in both.
std::optional<DialogDecision> footer_buttons(gui::Ui& ui, const AboutSpec& spec, const DialogTexts& texts,
                                             bool notices_first) {
    std::optional<DialogDecision> choice;
    const auto notices = [&] {
        // The short circuit means a switched-off button is never created, so it takes no space and
        // cannot be clicked.
        if (spec.show_notices && flat_button(ui, {.label = texts[kNotices],
                                                  .leading_icon = KitIcon::FileText,
                                                  .variant = ControlVariant::Quiet,
                                                  .size = ControlSize::Small})
                                     .clicked()) {
            choice = DialogDecision::FooterFirst;
        }
    };
    const auto shortcuts = [&] {
        if (spec.show_shortcuts && flat_button(ui, {.label = texts[kShortcuts],
                                                    .leading_icon = KitIcon::Keyboard,
                                                    .variant = ControlVariant::Quiet,
                                                    .size = ControlSize::Small})
                                       .clicked()) {
            choice = DialogDecision::FooterSecond;
        }
    };
    if (notices_first) {
        notices();
        shortcuts();
    } else {
        shortcuts();
        notices();
    }
    return choice;
}

}  // namespace

namespace about_dialog {

// Finite widths are raised to at least 240, so 100 becomes 240 and 700 stays. NaN and infinities
// are caught first and give 520, since std::max would let an infinity through.
float sheet_width(float width) { return std::isfinite(width) ? std::max(width, 240.0f) : 520.0f; }

// Chosen wholly by the preprocessor, so the text names the platform the code was built for, not
// the machine it runs on.
std::string_view platform_text() {
#if defined(__linux__)
#define ORRIN_KIT_OS "Linux"
#elif defined(__APPLE__)
#define ORRIN_KIT_OS "macOS"
#elif defined(_WIN32)
#define ORRIN_KIT_OS "Windows"
#else
#define ORRIN_KIT_OS "Unknown"
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define ORRIN_KIT_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define ORRIN_KIT_ARCH "aarch64"
#else
#define ORRIN_KIT_ARCH "unknown"
#endif
    // Adjacent literals join at compile time into one string such as "Linux · x86_64". It has
    // static storage, so the returned view stays valid; the helper macros are dropped right after
    // so they don't leak further down.
    return ORRIN_KIT_OS " · " ORRIN_KIT_ARCH;
#undef ORRIN_KIT_OS
#undef ORRIN_KIT_ARCH
}

// Starts with the edition, or the direct-release text when there is none, and appends the
// platform. body measures this same string to centre its row.
std::string subtitle(const AboutSpec& spec, const DialogTexts& texts) {
    std::string out(spec.edition ? *spec.edition : texts[kDirectRelease]);
    out += " · ";
    out += platform_text();
    return out;
}

// Shortens a home directory to "~" by the shape of the path alone, without asking who the current
// user is: "/home/user/docs" becomes "~/docs". The result is for display and cannot be used to
// open the folder.
std::string display_path(std::string_view path) {
    for (const std::string_view prefix : {std::string_view("/home/"), std::string_view("/Users/")}) {
        if (!path.starts_with(prefix)) continue;
        const std::size_t slash = path.find('/', prefix.size());
        // There is nothing after the user's directory, as in "/home/user", so the path is returned
        // unchanged.
        if (slash == std::string_view::npos) break;
        return std::string("~") + std::string(path.substr(slash));
    }
    return std::string(path);
}

// Estimates the width of links and buttons first, then chooses between one shared row and two
// stacked ones. The font sizes and allowances here must follow links_row and footer_buttons, or
// the choice is made on wrong widths.
std::optional<DialogDecision> footer(gui::Ui& ui, const AboutSpec& spec, const DialogTexts& texts,
                                     const ReleaseSettings& settings) {
    const Theme theme = theme_for_ui(ui);
    const gui::Painter& p = ui.painter();
    const auto width_at = [&](std::string_view text, float size) { return text_width(p, text, proportional(size)); };
    // The 18 covers a dot and the gaps of 6 on both sides of it. The website adds its own 18 only
    // when it is shown, just as links_row does.
    float links = width_at(texts[dialog_text::kMakerLine], 11.0f) + 18.0f + width_at(texts[kPrivacyPolicy], 11.0f);
    if (!texts[kWebsite].empty()) links += width_at(texts[kWebsite], 11.0f) + 18.0f;
    const float s = spec.show_shortcuts ? width_at(texts[kShortcuts], 12.0f) + 40.0f : 0.0f;
    // Each button is counted as its text plus 40, with 6 between the two. Texts 60 and 80 wide
    // give s = 100 and 106 + 80 + 40 = 226.
    const float buttons =
        spec.show_notices ? (s > 0.0f ? s + 6.0f : 0.0f) + width_at(texts[kNotices], 12.0f) + 40.0f : s;
    const bool any = spec.show_notices || spec.show_shortcuts;
    std::optional<DialogDecision> choice;
    // With links 250 wide and buttons 226 wide, one row needs 250 + 226 + 16 = 492. Without
    // buttons there is nothing to collide with, so the single row is used at any width and the
    // links wrap by themselves.
    if (!any || ui.available_width() >= links + buttons + 16.0f) {
        ui.horizontal([&](gui::Ui& row) {
            links_row(row, spec, texts, theme, settings);
            if (!any) return;
            row.scope(gui::UiBuilder{.layout = gui::Layout::right_to_left(gui::Align::Center)}, [&](gui::Ui& right) {
                right.set_item_spacing({6.0f, right.spacing().item_spacing.y});
                choice = footer_buttons(right, spec, texts, true);
            });
        });
    } else {
        // In the stacked form the buttons come above the links, and both rows can wrap.
        ui.vertical([&](gui::Ui& column) {
            column.set_item_spacing({column.spacing().item_spacing.x, 6.0f});
            column.scope(gui::UiBuilder{.layout = gui::Layout::horizontal_wrapped()}, [&](gui::Ui& row) {
                row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
                choice = footer_buttons(row, spec, texts, false);
            });
            links_row(column, spec, texts, theme, settings);
        });
    }
    return choice;
}

// Shorthand that fills in the context's texts and the built-in release settings.
DialogDecision show(const AboutSpec& spec, gui::Context& ctx, AboutExtra extra) {
    return show(spec, ctx, extra, dialog_texts(ctx), kReleaseSettings);
}

// Shows the sheet for one frame and returns that frame's decision, so it is called again on each
// frame while the dialog is open.
DialogDecision show(const AboutSpec& spec, gui::Context& ctx, AboutExtra extra, const DialogTexts& texts,
                    const ReleaseSettings& settings) {
    const Theme theme = theme_for_ctx(ctx);
    const SheetOptions options{
        .header = SheetBare{true},
        .id = spec.id,
        .close_label = texts[kClose],
        .width = sheet_width(spec.width),
        .close_on_backdrop = true,
        .close_on_escape = true,
        .instant = false,
    };
    // Filled in by the footer callback while sheet::show runs, so it means something only after
    // that call has returned.
    std::optional<DialogDecision> choice;
    const SheetResponse r = sheet::show(
        options, ctx, [&](gui::Ui& ui) { return body(ui, spec, texts, theme, extra); },
        [&](gui::Ui& ui) { choice = about_dialog::footer(ui, spec, texts, settings); });
    DialogDecision decision = DialogDecision::None;
    // A press wins over closing, and body presses win over footer ones. If a copy and a close fall
    // in the same frame, the result is BodyFirst and not Closed.
    if (r.first) {
        decision = DialogDecision::BodyFirst;
    } else if (r.second) {
        decision = DialogDecision::BodySecond;
    } else if (choice) {
        decision = *choice;
    } else if (r.closed) {
        decision = DialogDecision::Closed;
    }
    // None is passed on as well, so latch_decision is reached in every frame, under a key that
    // belongs to this dialog's id.
    return latch_decision(ctx, state_id(spec.id, "decision"), decision);
}

}  // namespace about_dialog

// Draws a small tinted label, optionally with a pulsing dot and an icon in front of the text.
// phase counts in whole pulses and is read only when pulsing is set.
void dialog_chip(gui::Ui& ui, const Theme& theme, KitIcon icon, std::string_view text, std::uint8_t status, float phase,
                 bool pulsing) {
    const gui::Color32 c = status_color(theme, status);
    const bool has_icon = icon != kNoIcon;
    const gui::FontId font = proportional(11.0f);
    const float tw = text_width(ui.painter(), text, font);
    // 16 is the side padding of 8 twice, an icon takes 12 plus a gap of 4, and the dot takes 13,
    // hence 29. Text 40 wide with both gives 85: the text starts at 8 + 13 + 16 = 37 and ends at
    // 77, leaving 8. The advances of x below must add up to the same amounts.
    const float width = std::max(tw + (has_icon ? 16.0f : 0.0f) + (pulsing ? 29.0f : 16.0f), 28.0f);
    const gui::Rect r = ui.allocate_exact_size({width, 22.0f}, gui::Sense::hover()).rect;
    gui::Painter& p = ui.painter();
    const auto radius = gui::CornerRadius::same(5);
    p.rect_filled(r, radius, mix_color(theme.surface, c, theme.dark ? 0.15f : 0.09f));
    p.rect_stroke(r, radius, {1.0f, with_alpha(c, theme.dark ? 62 : 46)}, gui::StrokeKind::Inside);
    float x = r.min.x + 8.0f;
    const float mid = r.center().y;
    if (pulsing) {
        // Runs from 0 at phase 0 to 1 at phase 0.5 and back to 0 at phase 1, so the pulse has no
        // jump when the phase wraps.
        const float pulse = 0.5f - std::cos(phase * 2.0f * std::numbers::pi_v<float>) * 0.5f;
        const float a = std::clamp(std::floor((0.55f * pulse + 0.45f) * 84.0f), 0.0f, 255.0f);
        // The halo, with a radius from 3 to 4.4, goes down before the solid dot so that the dot
        // stays crisp on top.
        p.circle({x + 3.5f, mid}, 3.0f + 1.4f * pulse, with_alpha(c, static_cast<std::uint8_t>(a)), {});
        p.circle({x + 3.5f, mid}, 2.3f, c, {});
        x += 13.0f;
    }
    if (has_icon) {
        paint_icon(icon, p, {{x, mid - 6.0f}, {x + 12.0f, mid + 6.0f}}, c);
        x += 16.0f;
    }
    layout_text(p, {x, mid}, {Align::Min, Align::Center}, text, font, theme.text);
}

// Copies text on click and reports true for that frame only. The "copied" look comes from the
// start time stored under id, so two buttons sharing an id would light up together.
bool copy_button(gui::Ui& ui, gui::Id id, const DialogTexts& texts, std::string_view label, std::string_view text) {
    gui::Context& ctx = ui.ctx();
    // Read before the click is handled, so the frame of the click still draws the old label.
    // start_copy_feedback asks for a repaint, which brings the new one.
    const bool copied = motion::copy_feedback(ctx, id);
    const gui::Response r = flat_button(ui, {.label = copied ? texts[kCopied] : label,
                                             .leading_icon = copied ? KitIcon::Check : KitIcon::Copy,
                                             .variant = ControlVariant::Quiet,
                                             .size = ControlSize::Small,
                                             .selected = copied});
    if (const auto t = motion::copy_feedback_progress(ctx, id)) {
        // Eases out, so the ring spreads fast and then slows while it fades. Halfway, at t = 0.5,
        // h is 0.75: the ring stands 7.5 outside the button with an alpha of about 35.
        const float h = 1.0f - (1.0f - *t) * (1.0f - *t);
        const std::uint8_t a = color_byte((1.0f - h) * 140.0f);
        if (a > 0) {
            const float g = 10.0f * h;
            ui.painter().rect_stroke({{r.rect.min.x - g, r.rect.min.y - g}, {r.rect.max.x + g, r.rect.max.y + g}},
                                     gui::CornerRadius::same(8), {1.5f, with_alpha(theme_for_ui(ui).success, a)},
                                     gui::StrokeKind::Inside);
        }
    }
    if (!r.clicked()) return false;
    ctx.copy_text(std::string(text));
    motion::start_copy_feedback(ctx, id);
    return true;
}

// Draws a one-line link by hand, with hover and focus colour and an underline that fades in, and
// opens url when clicked.
void about_link(gui::Ui& ui, const Theme& theme, gui::Id id, std::string_view label, std::string_view url) {
    // The infinite width limit keeps the label on a single line however long it is.
    const WrappedText laid =
        layout_wrapped_text(ui.painter(), label, proportional(11.0f), std::numeric_limits<float>::infinity());
    const gui::Vec2 size = laid.galley ? laid.galley->size() : gui::Vec2{};
    gui::Context& ctx = ui.ctx();
    // The clickable area is at least 18 high even for smaller text, and the text is centred in it
    // below.
    const gui::Response r = ui.allocate_exact_size({size.x, std::max(size.y, 18.0f)}, gui::Sense::click_and_focus());
    // The text is painted directly and not by a label widget, so the role and name for assistive
    // tools have to be reported here.
    gui::a11y::report(ui, r, gui::Role::Link, label);
    if (r.hovered) ctx.set_cursor(gui::CursorIcon::PointingHand);
    // Keyboard focus counts like hovering, so someone tabbing through the links sees which one is
    // active.
    const float t = motion::hover(ctx, id, r.hovered || r.has_focus);
    const gui::Color32 color = mix_color(theme.muted, theme.accent_strong, t);
    gui::Painter& p = ui.painter();
    const float top = r.rect.center().y - size.y / 2.0f;
    if (laid.galley) paint_galley(p, laid.galley, color, {r.rect.min.x, top});
    // The underline appears only once the fade is past 0.05 and grows with it, reaching an alpha
    // of 175 at t = 1.
    if (t > 0.05f) {
        const std::uint8_t a = color_byte(t * 175.0f);
        if (a > 0) {
            const float y = top + size.y;
            p.line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {1.0f, a == 255 ? color : with_alpha(color, a)});
        }
    }
    if (r.clicked()) ctx.open_url(std::string(url), true);
}

// Builds the plain text for the clipboard, one "label: value" per line after a first line of
// product name and version. Optional parts leave no blank line when absent, and the folder is
// given with its full path, not the form shortened for display.
std::string copy_info_text(const AboutSpec& spec, const DialogTexts& texts) {
    std::string out;
    const auto line = [&](std::string_view a, std::string_view sep, std::string_view b) {
        out.append(a).append(sep).append(b).push_back('\n');
    };
    line(spec.product_name, " v", spec.version);
    if (spec.edition) line("Edition", ": ", *spec.edition);
    line(texts[kBuild], ": ", texts[kDirectRelease]);
    line(texts[kPlatform], ": ", about_dialog::platform_text());
    for (const AboutFact& fact : spec.facts) line(fact.label, ": ", fact.value);
    if (spec.folder) line(spec.folder->label, ": ", spec.folder->path);
    // Removes the last line's newline together with any blanks that ended its value. The empty
    // test must come first, since back() on an empty string is undefined.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace orrin::ulvar::kit
