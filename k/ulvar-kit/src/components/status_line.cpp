/*
 * Shows a one-row status: a marked message on the left and an optional readout on the right.
 * status_line allocates the row, measures both texts without wrapping and passes their widths to
 * status_line_geometry, which decides the horizontal layout before anything is painted. A kind
 * from 0 to 4 selects the mark and the colours; 0 is a plain dot and the others get a chip with an
 * icon. Hover text is added for a detail or a message that doesn't fit.
 */
#include "orrin/ulvar/kit/components/status_line.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit {

namespace {

constexpr float kRowHeight = 29.0f;
// The message in the default family at 11.5 points.
gui::FontId message_font() { return {11.5f, gui::FontFamily{}}; }

// Scales alpha along with the colour channels, which fades a premultiplied colour without changing
// its hue. The clamp comes before the cast, so factors above 1 can't overflow the byte.
gui::Color32 scale_channels(gui::Color32 c, float f) {
    const auto ch = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * f), 0.0f, 255.0f));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

KitIcon kind_icon(std::uint8_t kind) {
    switch (kind) {
        case 1: return KitIcon::Info;
        case 2: return KitIcon::CheckCircle;
        case 3: return KitIcon::Warning;
        // Reached for kind 4, since status_line draws a dot instead of an icon for kind 0.
        default: return KitIcon::AlertCircle;
    }
}

}  // namespace

// A ready-made readout wins over the parts, even if it is empty. Otherwise the nonempty parts are
// joined with a middle dot, so "a", "" and "b" give two parts and one separator. out is always
// cleared first.
void status_readout_text(const StatusLine& line, std::string& out) {
    out.clear();
    if (line.readout) {
        out.assign(*line.readout);
        return;
    }
    for (const std::string_view part : line.readout_parts) {
        if (part.empty()) continue;
        // Tests the text so far rather than the part's position, so empty leading parts leave no
        // separator at the front.
        if (!out.empty()) out += " \u00B7 ";
        out += part;
    }
}

// With a width of 400, a readout of 100 and a message of 200, the gap is 8 and 292 remains on the
// left. Kind 0 puts the message from 14 to 292. Other kinds put it from 26 to 284, with a chip of
// 200 + 34 = 234.
StatusLineGeometry status_line_geometry(float width, float readout_width, float message_width, std::uint8_t kind) {
    StatusLineGeometry g;
    const float w = std::max(width, 0.0f);
    // The readout gets at most half the row: one of 300 is held to 200 in a width of 400.
    g.readout = std::min(w * 0.5f, std::max(readout_width, 0.0f));
    g.gap = g.readout > 0.0f ? std::min(width - g.readout, 8.0f) : 0.0f;
    const float right = width - g.readout - g.gap;
    if (kind == 0) {
        g.message_start = 14.0f;
        g.message_end = right;
    } else {
        g.message_start = 26.0f;
        g.message_end = right - 8.0f;
        // The 34 is the 26 before the message plus the 8 after it. The chip shrinks with the
        // message but never reaches into the gap.
        g.chip = std::min(std::min(std::max(g.message_end - g.message_start, 0.0f), message_width) + 34.0f,
                          std::max(right, 0.0f));
    }
    g.available = std::max(g.message_end - g.message_start, 0.0f);
    // The half unit of tolerance keeps a tiny difference in width from counting as a message that
    // doesn't fit.
    g.hover_text = message_width > g.available + 0.5f;
    return g;
}

gui::Color32 status_kind_color(const Theme& theme, std::uint8_t kind) {
    switch (kind) {
        case 1: return theme.accent_strong;
        case 2: return theme.success;
        case 3: return theme.warning;
        case 4: return theme.danger;
        default: return theme.muted;
    }
}

// Tints the normal text colour towards the kind's colour instead of using that colour outright.
// Dark themes take a smaller share of it for kinds 1 to 4.
gui::Color32 status_message_color(const Theme& theme, std::uint8_t kind) {
    const bool d = theme.dark;
    switch (kind) {
        case 1: return mix_color(theme.text, theme.accent_strong, d ? 0.35f : 0.65f);
        case 2: return mix_color(theme.text, theme.success, d ? 0.32f : 0.62f);
        case 3: return mix_color(theme.text, theme.warning, d ? 0.38f : 0.68f);
        case 4: return mix_color(theme.text, theme.danger, d ? 0.36f : 0.72f);
        default: return mix_color(theme.text, theme.muted, 0.35f);
    }
}

gui::Response status_line(gui::Ui& ui, const StatusLine& line, const Theme& theme) {
    const gui::Vec2 avail = ui.available_size();
    gui::Response response = ui.allocate_exact_size(
        {std::max(avail.x, 0.0f), std::max(std::min(avail.y, kRowHeight), 0.0f)}, gui::Sense::hover());
    gui::Context& ctx = ui.ctx();
    // Reported before the visibility test, so a line scrolled out of view still reaches
    // accessibility tools.
    ctx.report_access(response.id, gui::Role::Label, line.message, ui.enabled(), false, std::nullopt);
    // Kinds above 4 are treated as 4, so an unknown kind shows as danger and not as the muted
    // default.
    const std::uint8_t kind = line.kind > 4 ? 4 : line.kind;
    const gui::Rect rect = response.rect;
    if (!ui.is_rect_visible(rect)) return response;

    // Kept per thread so its memory is reused from call to call; status_readout_text replaces the
    // old content.
    thread_local std::string readout;
    status_readout_text(line, readout);
    gui::Fonts& fonts = *ui.painter().fonts();
    const gui::FontId mono{11.0f, gui::FontFamily::monospace()};
    const auto readout_galley = readout.empty() ? nullptr : fonts.layout_no_wrap(readout, mono);
    const auto whole = fonts.layout_no_wrap(line.message, message_font());
    const StatusLineGeometry g =
        status_line_geometry(rect.width(), readout_galley ? readout_galley->width() : 0.0f, whole->width(), kind);
    const float x0 = rect.min.x;
    const float cy = rect.center().y;

    if (readout_galley && g.readout > 0.0f) {
        const gui::Rect area{{rect.max.x - g.readout, rect.min.y}, rect.max};
        gui::Ui region(ui, gui::UiBuilder{.max_rect = area, .id_salt = hash_str(line.id_salt, "performance").value()});
        // A readout held to half the row is painted from the left edge of its area, so the clip
        // cuts off its end and keeps it within the row.
        region.set_clip_rect(area);
        paint_galley(region.painter(), readout_galley, theme.muted, {area.min.x, cy - readout_galley->height() * 0.5f});
    }

    gui::Painter& painter = ui.painter();
    const gui::Color32 kind_color = status_kind_color(theme, kind);
    if (kind == 0) {
        // The chip is left out at 20 or less, because the icon alone reaches to 19.5.
        painter.circle({x0 + 3.5f, cy}, 3.2f, theme.muted, {});
    } else if (g.chip > 20.0f) {
        const gui::Rect chip{{x0, cy - 10.5f}, {x0 + g.chip, cy + 10.5f}};
        painter.rect(gui::RectShape{chip,
                                    gui::CornerRadius::same(6),
                                    scale_channels(kind_color, theme.dark ? 0.14f : 0.11f),
                                    {1.0f, scale_channels(kind_color, theme.dark ? 0.36f : 0.32f)},
                                    gui::StrokeKind::Inside});
        paint_icon(kind_icon(kind), painter, {{x0 + 6.5f, cy - 6.5f}, {x0 + 19.5f, cy + 6.5f}}, kind_color);
    }

    if (g.available > 4.0f) {
        // The unwrapped galley used for measuring is painted as it is when it fits. Only a message
        // that is too wide is laid out again for the available width.
        const auto galley = g.hover_text ? fonts.layout_text(line.message, message_font(), g.available, 1) : whole;
        gui::Painter clipped = painter.with_clip(gui::rect_intersect(
            painter.clip(), {{x0 + g.message_start, rect.min.y}, {x0 + g.message_start + g.available, rect.max.y}}));
        paint_galley(clipped, galley, status_message_color(theme, kind),
                     {x0 + g.message_start, cy - galley->height() * 0.5f});
    }

    // A detail always gives hover text, with the full message on the line above it. Without one,
    // the message appears on hover only if the row couldn't show all of it.
    if (line.detail) {
        thread_local std::string hover;
        hover.assign(line.message);
        hover += '\n';
        hover += *line.detail;
        gui::on_hover_text(ui, response, hover);
    } else if (g.hover_text) {
        gui::on_hover_text(ui, response, line.message);
    }
    return response;
}

}  // namespace orrin::ulvar::kit
