/*
 * Lays out and paints one modal sheet per call and reports whether the user asked to close it. The
 * show function takes its size from geometry, draws header, scrolling body and footer inside an
 * overlay, then adds shadow, surface and, for a bare closable header, the floating close button.
 * The header, that button, Escape and the backdrop share one closed flag, which the caller has to
 * act on. Separately, latch_decision carries a choice made in a discarded pass over to a later
 * one.
 */
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/modal/chrome.hpp"
#include "orrin/ulvar/kit/components/modal/paint.hpp"
#include "orrin/ulvar/kit/dialogs/motion/effects.hpp"
#include "orrin/ulvar/kit/dialogs/motion/timeline.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

namespace {

constexpr std::uint8_t kRadius = 12;
// Must differ from the number of every DialogDecision, because a stored decision equal to it would
// read as nothing stored.
constexpr std::uint8_t kNothingStored = 6;

// A NaN request means the full limit; infinity ends there too through the min.
float at_most(float limit, float v) { return std::isnan(v) ? limit : std::min(limit, v); }
float margin(float v) { return std::clamp(v, -128.0f, 127.0f); }
// A fade that is NaN or infinite gives a fully visible card rather than an invisible or undefined
// one.
float opacity_of(float fade) { return std::isfinite(fade) ? std::clamp(fade, 0.0f, 1.0f) : 1.0f; }

}  // namespace

namespace sheet {

void floating_close(gui::Ui& ui, gui::Rect card, std::string_view close_label, bool& closed, float fade) {
    // A 30 by 30 square set 10 in from the top right corner: with card.max.x 500 and card.min.y
    // 100 it spans x 460 to 490 and y 110 to 140.
    const gui::Rect square{{card.max.x - 40.0f, card.min.y + 10.0f}, {card.max.x - 10.0f, card.min.y + 40.0f}};
    ui.scope(gui::UiBuilder{.max_rect = square}, [&](gui::Ui& corner) {
        corner.set_opacity(corner.opacity() * opacity_of(fade));
        const gui::Response close = button(corner, {.tooltip = close_label,
                                                    .icon = KitIcon::Close,
                                                    .variant = ControlVariant::Quiet,
                                                    .size = IconButtonSize::Medium});
        if (close.clicked()) closed = true;
    });
}

Geometry geometry(gui::Rect s, float width, std::optional<float> max_height) {
    // Margins are 4% of the screen, capped at 24 from 600 upward. A 1000 by 500 screen gives mx 24
    // and my 20, leaving 952 by 460.
    const float mx = std::min(0.04f * s.width(), 24.0f), my = std::min(0.04f * s.height(), 24.0f);
    const float aw = (s.max.x - mx) - (s.min.x + mx), ah = (s.max.y - my) - (s.min.y + my);
    // The floors of 200 and 140 are themselves cut to the available space, so a tiny request grows
    // but the card does not outgrow a small screen.
    return {mx, my, std::max(at_most(aw, width), std::min(aw, 200.0f)),
            std::max(max_height ? at_most(ah, *max_height) : ah, std::min(ah, 140.0f))};
}

// With limit 460, header 60, top 10 and a footer of 58 the body gets 460 - 60 - 10 - 16 - 58 - 4 =
// 312. The 16 and 20 have to match the bottom margin chosen in show. The floor of 40 wins even
// when the parts no longer fit the limit.
float body_budget(float height_limit, float header_height, float top, bool footer, float footer_height) {
    return std::max(height_limit - header_height - top - (footer ? 16.0f : 20.0f) - footer_height - 4.0f, 40.0f);
}

SheetResponse show(const SheetOptions& options, gui::Context& ctx, SheetBody body,
                   std::optional<DialogContents> footer) {
    const Theme theme = theme_for_ctx(ctx);
    const Geometry g = geometry(ctx.screen_rect(), options.width, options.max_height);
    const float w = g.width, h = g.height_limit;
    const Entrance entrance = motion::entrance(ctx, options.id, options.instant);
    const float sx = options.shake_id ? motion::shake(ctx, *options.shake_id) : 0.0f;
    const gui::Id layer = state_id(options.id, "dialog");
    const dialog_chrome::OverlayStart start = dialog_chrome::overlay_start(ctx, layer);
    const gui::Id footer_key = state_id(options.id, kFooterHeightKey);
    // The body is sized before the footer is drawn, so the footer height has to come from what is
    // kept under footer_key, the key also handed to dialog_frame::show.
    const float fh = footer ? dialog_chrome::remembered_footer(ctx, footer_key, 58.0f) : 0.0f;
    const auto* titled = options.header ? std::get_if<SheetTitled>(&*options.header) : nullptr;
    const auto* bare = options.header ? std::get_if<SheetBare>(&*options.header) : nullptr;

    bool closed = false;
    gui::Vec2 spacing;  // the caller's, restored for the body and the footer row
    SheetFlags flags;
    const auto card_contents = [&](gui::Ui& c) {
        c.set_width(w);
        // Zero vertical spacing keeps the stacked parts free of gaps that body_budget does not
        // count.
        c.set_item_spacing({spacing.x, 0.0f});
        const auto [hh, top] =
            titled ? dialog_frame::header(c, *titled, theme, options.close_label, closed, w) : std::pair{0.0f, 22.0f};
        // 44 is the 22 margin on both sides, so a card of 480 leaves 436.
        const float bw = std::max(w - 44.0f, 60.0f);
        const float bp = footer ? 16.0f : 20.0f;
        const float bb = body_budget(h, hh, top, footer.has_value(), fh);
        const gui::Frame body_frame =
            dialog_chrome::plain_frame({margin(22.0f), margin(22.0f), margin(top), margin(bp)});
        body_frame.show(c, [&](gui::Ui& inner) {
            inner.set_item_spacing(spacing);
            inner.set_width(bw);
            flags = gui::ScrollArea::vertical()
                        .id(state_id(options.id, "dk-body-scroll"))
                        .max_height(bb)
                        .min_scrolled_height(0.0f)
                        .show(inner,
                              [&](gui::Ui& content) {
                                  content.set_min_width(content.available_width());
                                  return body(content);
                              })
                        .inner;
        });
        if (footer) dialog_frame::show(ctx, c, footer_key, theme, *footer, w, bw, spacing);
    };
    auto shown = dialog_chrome::overlay(ctx, layer, {sx, entrance.offset_y}).show(ctx, [&](gui::Ui& ui) {
        if (options.instant && ui.is_sizing_pass()) ctx.request_discard(std::string(kInstantDiscardReason));
        paint_sheet_backdrop(ctx, ui, theme, entrance.backdrop);
        ui.set_max_height(h);
        // The shadow belongs beneath the card, but its rectangle is known only after layout, so a
        // slot is reserved here and filled afterwards.
        const gui::ShapeIdx shadow_slot = ui.painter().add_placeholder();
        // Has to be read before the frame runs card_contents, which uses it.
        spacing = ui.spacing().item_spacing;
        const gui::Rect card = ui.scope(gui::UiBuilder{}, [&](gui::Ui& faded) {
            faded.set_opacity(faded.opacity() * opacity_of(entrance.fade));
            const gui::Frame frame = dialog_chrome::plain_frame({}, theme.raised, gui::CornerRadius::same(kRadius));
            return frame.show(faded, card_contents).response.rect;
        });
        ui.painter().set(shadow_slot, modal::shadow(card, kRadius, theme.dark, entrance.spring));
        modal::paint_surface(ui.painter(), card, kRadius, theme, entrance.fade);
        if (bare && bare->closable) sheet::floating_close(ui, card, options.close_label, closed, entrance.fade);
        return card;
    });
    const gui::Rect card = shown.inner;
    const dialog_chrome::OverlayEnd end = dialog_chrome::overlay_end(
        ctx, start, shown.response.rect, shown.is_top_modal, options.close_on_escape, options.close_on_backdrop);
    if (end.escape) closed = true;
    if (end.backdrop_open && shown.backdrop_response.clicked()) {
        std::optional<gui::Pos2> at = shown.backdrop_response.interact_pos;
        if (!at) at = ctx.input([](const gui::InputState& in) { return in.pointer.latest_pos; });
        // A click inside the card does not close the sheet even if the backdrop reported it; a
        // click with no known position does.
        if (!at || !card.contains(*at)) closed = true;
    }
    return {card, flags.first, flags.second, closed};
}

}  // namespace sheet

// Call it once per pass with that pass's decision. A click in a pass about to be discarded is
// stored and None returned; the next kept pass returns the stored value, so the click is neither
// lost nor acted on twice.
DialogDecision latch_decision(gui::Context& ctx, gui::Id id, DialogDecision decision) {
    if (ctx.will_discard()) {
        // None is not written, so a second discarded pass leaves an earlier choice in place.
        if (decision != DialogDecision::None) {
            ctx_insert_temp<std::uint8_t>(ctx, id, static_cast<std::uint8_t>(decision));
        }
        return DialogDecision::None;
    }
    const std::uint8_t stored = ctx_get_temp<std::uint8_t>(ctx, id).value_or(kNothingStored);
    // Removed even when a fresh decision wins below, so an old choice cannot surface later.
    if (stored != kNothingStored) ctx_remove<std::uint8_t>(ctx, id);
    if (decision != DialogDecision::None) return decision;
    // Nothing stored reads as no decision, not as the marker.
    return stored == kNothingStored ? DialogDecision::None : static_cast<DialogDecision>(stored);
}

}  // namespace orrin::ulvar::kit
