/*
 * Paints a node's title, icon and border, and returns where they went. The entry point rejects
 * unusable geometry, narrows the clip to the visible node and picks one of two forms by zoom. From
 * zoom 1 up, a header strip holds icon, title and subtitle at offsets that scale with the zoom.
 * Below that, the title is fitted to the node, and the icon joins it only when there is enough
 * space.
 */
#include "orrin/vale/workbench/graph/paint/node_body.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Color32;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
namespace gui = ulvar::gui;
namespace node_graph = ulvar::data_kit::node_graph;

namespace {

Rect body_intersection(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

Rect body_centred(Pos2 c, float half_w, float half_h) {
    return {{c.x - half_w, c.y - half_h}, {c.x + half_w, c.y + half_h}};
}

// Draws the texture over the rectangle as two triangles that share the diagonal from top left to
// bottom right. An empty or non-finite rectangle is skipped.
void paint_body_icon(gui::Painter& painter, gui::TextureId texture, Rect r, Color32 tint) {
    if (!r.finite() || !(r.width() > 0.0f) || !(r.height() > 0.0f)) return;
    gui::Mesh mesh = painter.spare_mesh();
    mesh.texture = texture;
    // Vertices and indices are assigned, not appended, so nothing left in the spare mesh can leak
    // into this one. The order runs clockwise from the top left corner, and the indices depend on
    // it.
    mesh.vertices = {{r.min, {0.0f, 0.0f}, tint},
                     {{r.max.x, r.min.y}, {1.0f, 0.0f}, tint},
                     {r.max, {1.0f, 1.0f}, tint},
                     {{r.min.x, r.max.y}, {0.0f, 1.0f}, tint}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(std::move(mesh));
}

gui::FontId node_body_font(float size) { return {size, gui::FontFamily::proportional()}; }

// Lengths are given for zoom 1 and multiplied by the zoom. Text and icon are centred vertically on
// the header band.
NodeBodyLayout body_header_form(gui::Context& ctx, gui::Painter& painter, const NodeBodyInput& in) {
    const float z = in.zoom;
    const Rect node = in.node;
    NodeBodyLayout out;
    out.band = {node.min, {node.max.x, node.min.y + in.header_height * z}};
    const float c = out.band.center().y;
    // At zoom 1 the icon covers 9 to 39 points from the left edge, which leaves 7 before the title
    // at 46. The slot is reported even when there is no icon to paint.
    out.icon = body_centred({node.min.x + 24.0f * z, c}, 15.0f * z, 8.0f * z);
    if (in.icon) paint_body_icon(painter, *in.icon, *out.icon, in.colours.icon);
    out.title_size = 13.0f * z;
    if (!in.texts.title.empty()) {
        out.title = ctx.fonts().layout_no_wrap(in.texts.title, node_body_font(out.title_size), in.colours.title);
        // The title is cut 40 points before the right edge, where the subtitle is aligned. A node
        // 200 wide at zoom 1 shows its title between 46 and 160.
        const Rect title_clip{{node.min.x + 46.0f * z, out.band.min.y}, {node.max.x - 40.0f * z, out.band.max.y}};
        // Intersected with the current clip, so that a title in a partly hidden node stays inside
        // the visible area.
        painter.with_clip(body_intersection(painter.clip(), title_clip))
            .text({node.min.x + 46.0f * z, c - 0.5f * out.title->height()}, out.title, in.colours.title);
    }
    if (!in.texts.subtitle.empty()) {
        const auto sub = ctx.fonts().layout_no_wrap(in.texts.subtitle, node_body_font(10.5f * z), in.colours.subtitle);
        painter.text({node.max.x - 10.0f * z - sub->width(), c - 0.5f * sub->height()}, sub, in.colours.subtitle);
    }
    painter.rect_stroke(out.band, {}, {1.0f, in.colours.border}, gui::StrokeKind::Inside);
    return out;
}

NodeBodyLayout body_fitted_form(gui::Context& ctx, gui::Painter& painter, const NodeBodyInput& in) {
    const Rect node = in.node;
    NodeBodyLayout out;
    out.band = node;
    out.title = node_graph::fit_label(ctx, in.texts.title, in.texts.alternative, node, in.colours.title);
    // When no label fits, the band remains the whole node and no icon is drawn either.
    if (!out.title) return out;
    const float f = out.title->height() + 2.0f;
    // With a title 14 high, f is 16, so the icon needs a node at least 180 wide and 48 high.
    const bool with_icon = node.width() >= 180.0f && node.height() >= 2.0f * f + 16.0f;
    if (with_icon) out.band = {node.min, {node.max.x, node.min.y + f}};
    const Pos2 c = out.band.center();
    painter.text({c.x - 0.5f * out.title->width(), c.y - 0.5f * out.title->height()}, out.title, in.colours.title);
    if (with_icon) {
        painter.rect_stroke(out.band, {}, {1.0f, in.colours.border}, gui::StrokeKind::Inside);
        const float half_w = std::min(0.76f * node.width(), 180.0f) / 2.0f;
        // The strip's height is reserved at the bottom as well, because the icon is centred in the
        // node. A node 60 high with f at 16 gives 60 - 32 - 12 = 16, leaving 6 points clear under
        // the strip.
        const float half_h = std::clamp(node.height() - 2.0f * f - 12.0f, 0.0f, 80.0f) / 2.0f;
        out.icon = body_centred(node.center(), half_w, half_h);
        if (in.icon) paint_body_icon(painter, *in.icon, *out.icon, in.colours.icon);
    }
    return out;
}

}  // namespace

NodeBodyLayout paint_node_body(gui::Context& ctx, gui::Painter& painter, const NodeBodyInput& in) {
    // The returned layout is then empty and nothing has been painted.
    if (!in.node.finite() || !std::isfinite(in.zoom) || !(in.zoom > 0.0f)) return {};
    gui::Painter clipped = painter.with_clip(body_intersection(painter.clip(), body_intersection(in.node, in.clip)));
    return in.zoom >= 1.0f ? body_header_form(ctx, clipped, in) : body_fitted_form(ctx, clipped, in);
}

}  // namespace orrin::vale::workbench
