/*
 * Holds the colour arithmetic, shape changes, layer order and painter behind the shape list. A
 * Painter fades each shape, tags it with its layer and clip, and appends it to a ShapeBuffer.
 * LayerOrder::arrange later sorts such a list by layer and applies the layer transforms, so shapes
 * stay in layer coordinates until then. Hit tests use the rectangles noted in the pass before,
 * which end_pass hands over. The layer queries rebuild the shared list order_ even though they are
 * const, so concurrent calls on one LayerOrder need a lock outside.
 */
#include "orrin/ulvar/gui/paint.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace orrin::ulvar::gui {
namespace {

// Rounds halves up for these non-negative inputs, so 127.5 becomes 128, and clamps before the cast
// because an out-of-range float to integer cast is undefined.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Built once on first use, so that converting a channel costs a lookup instead of a std::pow.
const std::array<float, 256>& linear_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float v = static_cast<float>(i) / 255.0f;
            t[static_cast<std::size_t>(i)] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

}  // namespace

float srgb_byte_to_linear(std::uint8_t byte) { return linear_table()[byte]; }

std::uint8_t linear_to_srgb_byte(float linear) {
    // Written as a negation so that NaN also ends up as 0. Further down, 0.5 gives about 0.735 and
    // so the byte 188.
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    const float v = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return byte_of(v * 255.0f);
}

// Premultiplies in linear light: white with alpha 128 becomes 188, 188, 188, 128. Alpha 0 drops
// the colour altogether, and 255 skips the round trip.
Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return {};
    if (a == 255) return {r, g, b, 255};
    const float f = static_cast<float>(a) / 255.0f;
    return {linear_to_srgb_byte(srgb_byte_to_linear(r) * f), linear_to_srgb_byte(srgb_byte_to_linear(g) * f),
            linear_to_srgb_byte(srgb_byte_to_linear(b) * f), a};
}

// Scales colour in linear light but alpha directly, so white times 0.5 gives 188 for the colours
// and 128 for alpha. A factor that is not finite counts as 0.
Color32 linear_multiply(Color32 c, float f) {
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    if (f == 1.0f) return c;
    return {linear_to_srgb_byte(srgb_byte_to_linear(c.r) * f), linear_to_srgb_byte(srgb_byte_to_linear(c.g) * f),
            linear_to_srgb_byte(srgb_byte_to_linear(c.b) * f), byte_of(static_cast<float>(c.a) * f)};
}

// Scales the stored bytes directly, alpha included: white times 0.5 gives 128 in all four
// channels.
Color32 gamma_multiply(Color32 c, float f) {
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    if (f == 1.0f) return c;
    auto m = [f](std::uint8_t v) { return byte_of(static_cast<float>(v) * f); };
    return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// --- Shapes -----------------------------------------------------------------

void transform_shape(Shape& shape, LayerTransform t) {
    // The identity returns early, which spares a walk through nested lists.
    if (t == LayerTransform{}) return;
    // Corner radii are bytes, so they round and saturate: 100 at scale 3 becomes 255, and 1 at
    // scale 0.4 becomes 0.
    auto radius = [&t](std::uint8_t r) { return byte_of(static_cast<float>(r) * t.scale); };
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, RectShape>) {
                s.rect = t.apply(s.rect);
                s.corner_radius = {radius(s.corner_radius.nw), radius(s.corner_radius.ne), radius(s.corner_radius.sw),
                                   radius(s.corner_radius.se)};
                s.stroke.width *= t.scale;
                s.blur *= t.scale;
            } else if constexpr (std::is_same_v<S, CircleShape>) {
                s.center = t.apply(s.center);
                s.radius *= t.scale;
                s.stroke.width *= t.scale;
            } else if constexpr (std::is_same_v<S, LineSegmentShape>) {
                s.a = t.apply(s.a);
                s.b = t.apply(s.b);
                s.stroke.width *= t.scale;
            } else if constexpr (std::is_same_v<S, PathShape>) {
                for (auto& p : s.points) p = t.apply(p);
                s.stroke.width *= t.scale;
            } else if constexpr (std::is_same_v<S, Mesh>) {
                for (auto& v : s.vertices) v.pos = t.apply(v.pos);
            } else if constexpr (std::is_same_v<S, TextShape>) {
                // Glyphs keep their laid-out size; text is placed, not rescaled.
                s.pos = t.apply(s.pos);
            } else if constexpr (std::is_same_v<S, ShapeList>) {
                // A list has no position of its own, so each child is transformed exactly once.
                for (auto& child : s) transform_shape(child, t);
            }
        },
        shape.kind);
}

void multiply_opacity(Shape& shape, float f) {
    // A factor above 1 does nothing, so opacity can fade a shape but not strengthen it.
    if (f >= 1.0f) return;
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, RectShape> || std::is_same_v<S, CircleShape> ||
                          std::is_same_v<S, PathShape>) {
                s.fill = gamma_multiply(s.fill, f);
                s.stroke.color = gamma_multiply(s.stroke.color, f);
            } else if constexpr (std::is_same_v<S, LineSegmentShape>) {
                s.stroke.color = gamma_multiply(s.stroke.color, f);
            } else if constexpr (std::is_same_v<S, Mesh>) {
                for (auto& v : s.vertices) v.color = gamma_multiply(v.color, f);
            } else if constexpr (std::is_same_v<S, TextShape>) {
                s.color = gamma_multiply(s.color, f);
                s.opacity *= f;
            } else if constexpr (std::is_same_v<S, ShapeList>) {
                for (auto& child : s) multiply_opacity(child, f);
            }
        },
        shape.kind);
}

// --- Layers -----------------------------------------------------------------

LayerOrder::Entry& LayerOrder::entry(LayerId layer) {
    for (auto& e : entries_) {
        if (e.layer == layer) return e;
    }
    // A new layer goes to the end and so starts on top of its band. Appending may move the
    // entries, so a reference from an earlier call must not be kept across this one.
    entries_.push_back(Entry{layer, {}, {}, {}});
    return entries_.back();
}

const LayerOrder::Entry* LayerOrder::find(LayerId layer) const {
    for (const auto& e : entries_) {
        if (e.layer == layer) return &e;
    }
    return nullptr;
}

// Shifts this pass's rectangle into last_rect and clears it for the next. A layer not noted during
// a pass thus loses last_rect and takes no more hits, but keeps its place and transform.
void LayerOrder::end_pass() {
    for (auto& e : entries_) e.last_rect = std::exchange(e.rect, std::nullopt);
}

void LayerOrder::note(LayerId layer, Rect rect) {
    Entry& e = entry(layer);
    // Grows the rectangle to enclose both: 0..10 and 5..20 on an axis become 0..20. It stays
    // untransformed, as layer_under applies the transform.
    e.rect = e.rect ? Rect{{std::min(e.rect->min.x, rect.min.x), std::min(e.rect->min.y, rect.min.y)},
                           {std::max(e.rect->max.x, rect.max.x), std::max(e.rect->max.y, rect.max.y)}}
                    : rect;
}

void LayerOrder::move_to_top(LayerId layer) {
    // Adds a missing layer, so the search below cannot reach the end and it + 1 is valid.
    entry(layer);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.layer == layer; });
    // Keeps the others in order: raising A in A, B, C gives B, C, A. build_order groups by band
    // first, so the layer rises just within its own band.
    std::rotate(it, it + 1, entries_.end());
}

void LayerOrder::set_transform(LayerId layer, LayerTransform transform) {
    // A bad transform is ignored and the earlier one stays in force; the scale must be above zero.
    if (!transform.translation.finite() || !std::isfinite(transform.scale) || !(transform.scale > 0.0f)) return;
    entry(layer).transform = transform;
}

LayerTransform LayerOrder::transform(LayerId layer) const {
    const Entry* e = find(layer);
    return e ? e->transform : LayerTransform{};
}

// Lists the layers from bottom to top. Within a band they follow entries_, which is what
// move_to_top rearranges.
void LayerOrder::build_order() const {
    order_.clear();
    for (Order band : {Order::Background, Order::Middle, Order::Foreground, Order::Tooltip}) {
        for (const Entry& e : entries_) {
            if (e.layer.order == band) order_.push_back(e.layer);
        }
    }
}

bool LayerOrder::above(LayerId a, LayerId b) const {
    build_order();
    const auto ia = std::find(order_.begin(), order_.end(), a);
    const auto ib = std::find(order_.begin(), order_.end(), b);
    // An unknown a is above nothing, while a known a is above an unknown b.
    return ia != order_.end() && (ib == order_.end() || ia > ib);
}

std::vector<LayerId> LayerOrder::ordered() const {
    build_order();
    return order_;
}

std::optional<LayerId> LayerOrder::layer_under(Pos2 pos) const {
    build_order();
    // Walks from the top down, so the first hit is the layer the user sees. It tests last_rect
    // because the current pass may not have noted all its layers yet.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const Entry* e = find(*it);
        if (e->last_rect && e->transform.apply(*e->last_rect).contains(pos)) return e->layer;
    }
    return std::nullopt;
}

// Must run once per list: a second run would apply the transforms again. It may reorder the
// shapes, so a ShapeIdx handed out earlier no longer holds.
void LayerOrder::arrange(std::vector<ClippedShape>& shapes) {
    const LayerId* last = nullptr;
    for (const auto& s : shapes) {
        // Registers layers before ranks are taken. Neighbouring shapes often share a layer, so the
        // search runs once per run of equal layers.
        if (last == nullptr || !(*last == s.layer)) entry(s.layer);
        last = &s.layer;
    }
    build_order();
    auto rank = [this](LayerId layer) {
        return static_cast<std::size_t>(std::find(order_.begin(), order_.end(), layer) - order_.begin());
    };
    keys_.clear();
    std::size_t last_rank = 0;
    last = nullptr;
    bool moved = false;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (last == nullptr || !(*last == shapes[i].layer)) {
            last_rank = rank(shapes[i].layer);
            moved = moved || !(transform(shapes[i].layer) == LayerTransform{});
        }
        last = &shapes[i].layer;
        keys_.emplace_back(last_rank, i);
    }
    // A list already in order is still rebuilt if a layer has a transform, because the transforms
    // are applied in the loop below.
    if (!moved && std::is_sorted(keys_.begin(), keys_.end())) return;
    // The index breaks ties and keeps the drawing order within a layer: ranks 1, 0, 1 give shapes
    // 1, 0, 2.
    std::sort(keys_.begin(), keys_.end());
    sorted_.clear();
    sorted_.reserve(shapes.size());
    for (auto [r, i] : keys_) {
        ClippedShape s = std::move(shapes[i]);
        const LayerTransform t = transform(s.layer);
        if (!(t == LayerTransform{})) {
            // The clip is in layer coordinates too and must move with the shape, or it would cut
            // off the wrong part.
            s.clip = t.apply(s.clip);
            transform_shape(s.shape, t);
        }
        sorted_.push_back(std::move(s));
    }
    std::swap(shapes, sorted_);
}

// --- Painter ----------------------------------------------------------------

Painter Painter::with_clip(Rect clip) const {
    Painter p = *this;
    // Intersects with the current clip, so a derived painter cannot draw outside its parent.
    // Disjoint clips leave min above max: 0..10 with 20..30 gives 20..10.
    p.clip_ = {{std::max(clip_.min.x, clip.min.x), std::max(clip_.min.y, clip.min.y)},
               {std::min(clip_.max.x, clip.max.x), std::min(clip_.max.y, clip.max.y)}};
    return p;
}

Painter Painter::with_layer(LayerId layer) const {
    Painter p = *this;
    p.layer_ = layer;
    return p;
}

// Opacity is worked into the shape's colours here, so a later change to the painter does not
// affect shapes already added.
ShapeIdx Painter::add(Shape shape) {
    gui::multiply_opacity(shape, opacity_);
    return out_->add_shape(ClippedShape{layer_, clip_, std::move(shape)});
}

// Replaces just the shape; the layer and clip from add stay. A caller can add a placeholder behind
// its content and fill it in once the size is known.
void Painter::set(ShapeIdx idx, Shape shape) {
    gui::multiply_opacity(shape, opacity_);
    out_->set_shape(idx, std::move(shape));
}

ShapeIdx ShapeBuffer::add_shape(ClippedShape shape) {
    shapes.push_back(std::move(shape));
    return {shapes.size() - 1};
}

void ShapeBuffer::set_shape(ShapeIdx idx, Shape shape) {
    // An index past the end is ignored and the shape is dropped.
    if (idx.value < shapes.size()) shapes[idx.value].shape = std::move(shape);
}

}  // namespace orrin::ulvar::gui
