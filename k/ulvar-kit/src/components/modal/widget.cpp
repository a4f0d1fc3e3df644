/*
 * Shows a modal dialog for one frame: computes its size from the screen, runs the opening
 * animation, lays out header, scrolling body and optional footer, then decides whether it was
 * dismissed. The body gets the height left by the header, measured just before, and by the footer,
 * whose height is remembered from an earlier frame. Close button, Escape and a press outside the
 * card end in one closed flag, which is returned; it is up to the caller to stop showing the
 * dialog.
 */
#include "orrin/ulvar/kit/components/modal/widget.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/components/modal/chrome.hpp"
#include "orrin/ulvar/kit/components/modal/paint.hpp"
#include "orrin/ulvar/kit/dialogs/motion/timeline.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::modal {

namespace {

constexpr std::uint8_t kRadius = 12;

// min(limit, v) with a value that is not a number taken as the limit.
float at_most(float limit, float v) { return std::isnan(v) ? limit : std::min(limit, v); }

// Fast start, slow end: halfway through the duration it gives 1 - 0.125 = 0.875.
float ease_out_cubic(float e, float seconds) {
    const float u = 1.0f - std::clamp(e / seconds, 0.0f, 1.0f);
    return 1.0f - u * u * u;
}

}  // namespace

gui::Rect content_rect(gui::Context& ctx) { return content_rect(ctx.screen_rect()); }

// A NaN size or a missing max_height means the whole region. The floors of 180 and 120 shrink with
// the region, so the result does not exceed it: in a region 776 wide, 480 stays 480 and 100
// becomes 180, while a region 150 wide gives 150.
Geometry geometry(gui::Rect region, float width, std::optional<float> max_height) {
    const float W = region.width(), H = region.height();
    return {std::max(at_most(W, width), std::min(W, 180.0f)),
            std::max(max_height ? at_most(H, *max_height) : H, std::min(H, 120.0f))};
}

// The inset is a tenth of the side, at most 12 across and 8 down, so 800x600 gives 776x584. The
// rect keeps at least 32 a side even if that reaches past a tiny screen.
gui::Rect content_rect(gui::Rect s) {
    const float dx = std::clamp(0.1f * s.width(), 0.0f, 12.0f);
    const float dy = std::clamp(0.1f * s.height(), 0.0f, 8.0f);
    const gui::Pos2 min{s.min.x + dx, s.min.y + dy};
    return {min, {std::max(s.max.x - dx, min.x + 32.0f), std::max(s.max.y - dy, min.y + 32.0f)}};
}

ModalMotion enter_animation(gui::Context& ctx, gui::Id id, bool startup) {
    if (startup || theme_for_ctx(ctx).reduced_motion) return {};
    const double now = motion::motion_time(ctx);
    const double start = motion::opening_start(ctx, state_id(id, kModalEnterKey), now);
    const double elapsed = std::max(now - start, 0.0);
    // Keeps frames coming until the animation has run out; an idle window could otherwise stop
    // midway.
    if (elapsed < kEnterSeconds) ctx.request_repaint();
    const auto e = static_cast<float>(elapsed);
    ModalMotion m;
    m.backdrop = ease_out_cubic(e, 0.17f);
    m.outline = ease_out_cubic(e, 0.13f);
    const float u = 8.0f * std::clamp(e / static_cast<float>(kEnterSeconds), 0.0f, 1.0f);
    // Critically damped spring response. Dividing by its value at u = 8, which is 1 - 9 * exp(-8),
    // makes it end at 1, so offset falls from 12 to 0; halfway, at u = 4, spring is about 0.91 and
    // offset about 1.07.
    m.spring = std::clamp((1.0f - std::exp(-u) * (1.0f + u)) / 0.99698085f, 0.0f, 1.0f);
    m.offset = (1.0f - m.spring) * 12.0f;
    return m;
}

// A dismissal by press and release needs both outside the card, so a drag that starts in the card,
// such as a text selection, and ends outside does not close the dialog. The armed flag carries the
// press to a later frame's release.
bool scrim(gui::Context& ctx, gui::Id id, const gui::Response& backdrop, gui::Rect card) {
    struct Summary {
        bool press = false;
        bool release = false;
        std::optional<gui::Pos2> pos;
        gui::Rect screen;
    };
    const Summary s = ctx.input([](const gui::InputState& in) {
        const auto& p = in.pointer;
        return Summary{std::ranges::any_of(p.pressed, [](bool b) { return b; }),
                       std::ranges::any_of(p.released, [](bool b) { return b; }), p.latest_pos, in.screen_rect};
    });
    const bool outside = s.pos && s.screen.contains(*s.pos) && !card.contains(*s.pos);
    bool over_backdrop = true;
    if (s.pos) {
        const auto layer = ctx.layer_under(*s.pos);
        // A press on a layer of a higher order, such as a popup reaching past the card, does not
        // arm.
        over_backdrop = !layer || layer->order == gui::Order::Background || layer->order == gui::Order::Middle ||
                        *layer == backdrop.layer;
    }
    const gui::Id armed = state_id(id, kScrimArmedKey);
    // Arming comes before the release check, so a press and release within one frame still count.
    if (s.press) ctx_insert_temp<bool>(ctx, armed, outside && over_backdrop);
    if (backdrop.clicked() && (!s.pos || !card.contains(*s.pos))) {
        ctx_insert_temp<bool>(ctx, armed, false);
        return true;
    }
    if (s.release) {
        const bool was = ctx_get_temp<bool>(ctx, armed).value_or(false);
        ctx_insert_temp<bool>(ctx, armed, false);
        return outside && was;
    }
    return false;
}

ModalResponse show(gui::Context& ctx, const ModalOptions& options, DialogContents body,
                   std::optional<DialogContents> footer) {
    const Theme theme = theme_for_ctx(ctx);
    const auto [w, h] = geometry(content_rect(ctx), options.width, options.max_height);
    const float iw = std::max(w - 40.0f, 40.0f);
    const gui::Id footer_key = state_id(options.id, "footer-height");
    const float fh = footer ? dialog_chrome::remembered_footer(ctx, footer_key, 54.0f) : 0.0f;
    const gui::Id layer = state_id(options.id, "dialog");
    const dialog_chrome::OverlayStart start = dialog_chrome::overlay_start(ctx, layer);
    const ModalMotion motion = enter_animation(ctx, options.id, options.startup);

    const gui::Color32 footer_fill = theme.dark ? mix_color(theme.background, theme.surface, 0.48f) : theme.surface;
    const gui::Color32 separator = theme.dark ? mix_color(theme.border, theme.raised, 0.3f) : theme.border;
    bool closed = false;
    gui::Vec2 spacing;  // the caller's, restored for the body and the footer row
    const auto card_contents = [&](gui::Ui& c) {
        c.set_width(w);
        // No vertical gap, so the heights subtracted below add up.
        c.set_item_spacing({spacing.x, 0.0f});
        const float hh = paint_sheet_frame(c, theme, options, closed, w);
        // 30 and 36 are the body frame's vertical margins, 16 + 14 and 16 + 20. With h 584, header
        // 64 and footer 54 this leaves 584 - 64 - 30 - 54 = 436, and the scroll area gets 433.
        const float b = h - hh - (footer ? 30.0f : 36.0f) - fh;
        dialog_chrome::divider(c, w, separator);
        const gui::Frame body_frame = dialog_chrome::plain_frame({20.0f, 20.0f, 16.0f, footer ? 14.0f : 20.0f});
        body_frame.show(c, [&](gui::Ui& inner) {
            inner.set_width(iw);
            inner.set_item_spacing(spacing);
            gui::ScrollArea::vertical()
                .id(state_id(options.id, "modal-body"))
                .max_height(std::max(b - 3.0f, 0.0f))
                .show(inner, [&](gui::Ui& content) {
                    content.set_min_width(content.available_width());
                    body(content);
                });
        });
        if (!footer) return;
        dialog_chrome::footer_band(c,
                                   {.height_key = footer_key,
                                    .margin = {20.0f, 20.0f, 12.0f, 12.0f},
                                    .fill = footer_fill,
                                    .divider = separator,
                                    .card_width = w,
                                    .row_width = iw,
                                    .min_height = 54.0f,
                                    .item_spacing = spacing},
                                   *footer);
    };
    auto shown = dialog_chrome::overlay(ctx, layer, {0.0f, motion.offset}).show(ctx, [&](gui::Ui& ui) {
        if (options.startup && ui.is_sizing_pass()) ctx.request_discard(std::string(kStartupDiscardReason));
        paint_window_background(ctx, ui, theme.dark, motion.backdrop);
        ui.set_max_height(h);
        // Holds a place beneath the card for the shadow, whose rect is known only after the card
        // is laid out.
        const gui::ShapeIdx shadow_slot = ui.painter().add_placeholder();
        // Must be set before card.show, which runs card_contents and so reads it by reference.
        spacing = ui.spacing().item_spacing;
        const gui::Frame card = dialog_chrome::plain_frame({}, theme.raised, gui::CornerRadius::same(kRadius));
        const gui::Rect rect = card.show(ui, card_contents).response.rect;
        ui.painter().set(shadow_slot, shadow(rect, kRadius, theme.dark, motion.spring));
        paint_surface(ui.painter(), rect, kRadius, theme, motion.outline);
        return rect;
    });
    const dialog_chrome::OverlayEnd end = dialog_chrome::overlay_end(
        ctx, start, shown.response.rect, shown.is_top_modal, options.close_on_escape, options.dismiss_on_scrim);
    if (end.escape) closed = true;
    if (end.backdrop_open && scrim(ctx, options.id, shown.backdrop_response, shown.inner)) closed = true;
    return {shown.inner, closed};
}

}  // namespace orrin::ulvar::kit::modal
