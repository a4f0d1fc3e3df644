// What the GUI paints: colour arithmetic, shapes, layers and the painter.
//
// Shapes are in points. A shape goes on a layer and is cut to a clip
// rectangle; the tessellator turns the frame's shapes into triangle meshes in
// paint order (tessellate.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/text/galley.hpp"

namespace orrin::ulvar::gui {

// --- Colour -----------------------------------------------------------------

// The premultiplied colour of unmultiplied bytes: each colour channel goes to
// linear light, is scaled by alpha / 255 and comes back to the nearest sRGB
// byte. Alpha 0 gives all 0; alpha 255 keeps the bytes.
Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// The colour with its colour channels scaled by f in linear light and alpha by
// f (f clamped to 0..1).
Color32 linear_multiply(Color32 c, float f);
// Every byte times f, rounded (f clamped to 0..1): uniformly more transparent.
Color32 gamma_multiply(Color32 c, float f);

float srgb_byte_to_linear(std::uint8_t byte);
std::uint8_t linear_to_srgb_byte(float linear);

// --- Textures and meshes ----------------------------------------------------

enum class TextureKind : std::uint8_t { Managed = 0, User = 1 };

struct TextureId {
    TextureKind kind = TextureKind::Managed;
    std::uint64_t number = 0;
    friend constexpr bool operator==(TextureId, TextureId) = default;
};
// The font atlas; its texel (0, 0) is opaque white, so solid fills sample it
// at texture coordinate (0, 0).
inline constexpr TextureId kFontTexture{TextureKind::Managed, 0};

// 20 bytes: position in points, texture coordinate 0..1, premultiplied colour.
struct Vertex {
    Pos2 pos;
    Pos2 uv;
    Color32 color;
    friend constexpr bool operator==(Vertex, Vertex) = default;
};
static_assert(sizeof(Vertex) == 20);

struct Mesh {
    TextureId texture = kFontTexture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
    friend bool operator==(const Mesh&, const Mesh&) = default;
    void clear() {
        indices.clear();
        vertices.clear();
    }
};

// Options the renderer keeps with an image, one byte each.
struct TextureOptions {
    std::uint8_t magnification = 0;  // 0 nearest, 1 linear
    std::uint8_t minification = 0;
    std::uint8_t wrap = 0;  // 0 clamp to edge, 1 repeat, 2 mirrored repeat
    std::uint8_t mipmap = 0;
    friend constexpr bool operator==(TextureOptions, TextureOptions) = default;
};

// A premultiplied RGBA image, rows top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Color32> pixels;
    friend bool operator==(const Image&, const Image&) = default;
};

struct ImageDelta {
    TextureId id;
    std::optional<std::array<std::uint32_t, 2>> pos;  // a partial update's top-left texel
    Image image;
    TextureOptions options;
    friend bool operator==(const ImageDelta&, const ImageDelta&) = default;
};

// Texture changes of a frame: the sets apply before drawing, the frees after.
struct TexturesDelta {
    std::vector<ImageDelta> set;
    std::vector<TextureId> free;
    friend bool operator==(const TexturesDelta&, const TexturesDelta&) = default;
};

// --- Shapes -----------------------------------------------------------------

// Where a rectangle's stroke lies against its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

struct RectShape {
    Rect rect;
    CornerRadius corner_radius;
    Color32 fill;
    Stroke stroke;
    StrokeKind stroke_kind = StrokeKind::Inside;
    // Width of the soft edge, centred on the outline (a box blur).
    float blur = 0.0f;
    friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct CircleShape {
    Pos2 center;
    float radius = 0.0f;
    Color32 fill;
    Stroke stroke;  // centred on the outline
    friend bool operator==(const CircleShape&, const CircleShape&) = default;
};

struct LineSegmentShape {
    Pos2 a;
    Pos2 b;
    Stroke stroke;
    friend bool operator==(const LineSegmentShape&, const LineSegmentShape&) = default;
};

// A polyline. A closed path's fill assumes a convex outline.
struct PathShape {
    std::vector<Pos2> points;
    bool closed = false;
    Color32 fill;
    Stroke stroke;
    friend bool operator==(const PathShape&, const PathShape&) = default;
};

// Laid-out text at a position, snapped to whole physical pixels when drawn.
// `color` paints the glyphs without a colour of their own; `opacity` fades
// those that have one.
struct TextShape {
    Pos2 pos;
    std::shared_ptr<const Galley> galley;
    Color32 color;
    float opacity = 1.0f;
    friend bool operator==(const TextShape& a, const TextShape& b) {
        return a.pos == b.pos && a.color == b.color && a.opacity == b.opacity &&
               (a.galley == b.galley || (a.galley && b.galley && *a.galley == *b.galley));
    }
};

// A slot reserved now and filled later (a shadow beneath a card laid out after it).
struct NoShape {
    friend constexpr bool operator==(NoShape, NoShape) = default;
};

struct Shape;
using ShapeList = std::vector<Shape>;

struct Shape {
    std::variant<NoShape, RectShape, CircleShape, LineSegmentShape, PathShape, Mesh, TextShape, ShapeList> kind;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// --- Layers -----------------------------------------------------------------

// The bands layers are painted in, bottom to top.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip };

struct LayerId {
    Order order = Order::Background;
    Id id = Id::from_raw(1);
    friend constexpr bool operator==(LayerId, LayerId) = default;
    static LayerId background() { return {Order::Background, id_of("background")}; }
};

// Scale then translation, from a layer's coordinates to the screen.
struct LayerTransform {
    float scale = 1.0f;
    Vec2 translation;
    friend constexpr bool operator==(LayerTransform, LayerTransform) = default;
    constexpr Pos2 apply(Pos2 p) const { return {p.x * scale + translation.x, p.y * scale + translation.y}; }
    constexpr Rect apply(Rect r) const { return {apply(r.min), apply(r.max)}; }
    constexpr Pos2 invert(Pos2 p) const { return {(p.x - translation.x) / scale, (p.y - translation.y) / scale}; }
};

struct ClippedShape {
    LayerId layer;
    Rect clip;
    Shape shape;
    friend bool operator==(const ClippedShape&, const ClippedShape&) = default;
};

// The paint order of layers across passes. Within a band, a layer shown for
// the first time goes on top; `move_to_top` lifts one. `layer_under` answers
// from the rectangles
// the previous pass noted, through each layer's transform.
class LayerOrder {
public:
    // The rectangles noted in the pass now ending become the ones
    // `layer_under` answers from.
    void end_pass();
    // A layer is shown in this pass with this rectangle (in its own coordinates).
    void note(LayerId layer, Rect rect);
    void move_to_top(LayerId layer);
    void set_transform(LayerId layer, LayerTransform transform);
    LayerTransform transform(LayerId layer) const;
    std::optional<LayerId> layer_under(Pos2 pos) const;
    // Layers bottom to top: bands in order, each band in its order.
    std::vector<LayerId> ordered() const;
    // Whether `a` is painted above `b` (a layer not yet known is below all).
    bool above(LayerId a, LayerId b) const;
    // Sorts the shapes into paint order (stable within a layer) and moves
    // each by its layer's transform.
    void arrange(std::vector<ClippedShape>& shapes);

private:
    struct Entry {
        LayerId layer;
        std::optional<Rect> rect;       // of this pass
        std::optional<Rect> last_rect;  // of the previous pass
        LayerTransform transform;
    };
    Entry& entry(LayerId layer);
    const Entry* find(LayerId layer) const;
    void build_order() const;
    std::vector<Entry> entries_;  // in order within each band
    // Scratch kept between frames so that arranging a steady frame allocates nothing.
    mutable std::vector<LayerId> order_;
    std::vector<std::pair<std::size_t, std::size_t>> keys_;
    std::vector<ClippedShape> sorted_;
};

// Moves a shape by a transform (scale about the origin, then translation).
void transform_shape(Shape& shape, LayerTransform transform);
// Every colour of the shape times f (gamma_multiply).
void multiply_opacity(Shape& shape, float f);

// Index of a shape in a list, to fill a reserved slot later.
struct ShapeIdx {
    std::size_t value = 0;
};

// Where painters put their shapes: a frame's list in the context, or a plain
// buffer.
class ShapeSink {
public:
    virtual ShapeIdx add_shape(ClippedShape shape) = 0;
    // Replaces the shape in a slot; an index past the list changes nothing.
    virtual void set_shape(ShapeIdx idx, Shape shape) = 0;
    // An empty point list for a new path with room for `capacity` points,
    // with the storage of a path of an earlier frame when the sink keeps them.
    virtual std::vector<Pos2> spare_points(std::size_t capacity) {
        std::vector<Pos2> points;
        points.reserve(capacity);
        return points;
    }
    // The same for a list of shapes.
    virtual ShapeList spare_shape_list() { return {}; }
    // The same for a mesh: empty, on the font texture.
    virtual Mesh spare_mesh() { return {}; }

protected:
    ~ShapeSink() = default;
};

class ShapeBuffer final : public ShapeSink {
public:
    ShapeIdx add_shape(ClippedShape shape) override;
    void set_shape(ShapeIdx idx, Shape shape) override;
    std::vector<ClippedShape> shapes;
};

// Adds shapes to a sink on one layer, cut to a clip rectangle, with an
// opacity factor applied to every colour.
class Fonts;

class Painter {
public:
    Painter(ShapeSink& out, LayerId layer, Rect clip, Fonts* fonts = nullptr)
        : out_(&out), layer_(layer), clip_(clip), fonts_(fonts) {}

    LayerId layer() const { return layer_; }
    Rect clip() const { return clip_; }
    // The fonts text is laid out with (the context's); null for a bare buffer.
    Fonts* fonts() const { return fonts_; }
    float opacity() const { return opacity_; }
    void set_opacity(float f) { opacity_ = std::clamp(f, 0.0f, 1.0f); }
    void multiply_opacity(float f) { set_opacity(opacity_ * f); }
    Painter with_clip(Rect clip) const;
    Painter with_layer(LayerId layer) const;

    ShapeIdx add(Shape shape);
    ShapeIdx add_placeholder() { return add(Shape{NoShape{}}); }
    // An empty point list to fill and hand to `path`: steady frames that
    // draw the same paths then allocate nothing for them. A path that knows
    // its length asks for that room, so that it takes a list large enough.
    std::vector<Pos2> spare_points(std::size_t capacity = 0) { return out_->spare_points(capacity); }
    ShapeList spare_shape_list() { return out_->spare_shape_list(); }
    Mesh spare_mesh() { return out_->spare_mesh(); }
    void set(ShapeIdx idx, Shape shape);

    void rect(const RectShape& r) { add(Shape{r}); }
    void rect_filled(Rect r, CornerRadius radius, Color32 fill) { add(Shape{RectShape{r, radius, fill, {}}}); }
    void rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind) {
        add(Shape{RectShape{r, radius, {}, stroke, kind}});
    }
    void circle(Pos2 center, float radius, Color32 fill, Stroke stroke) {
        add(Shape{CircleShape{center, radius, fill, stroke}});
    }
    void line_segment(Pos2 a, Pos2 b, Stroke stroke) { add(Shape{LineSegmentShape{a, b, stroke}}); }
    void path(std::vector<Pos2> points, bool closed, Color32 fill, Stroke stroke) {
        add(Shape{PathShape{std::move(points), closed, fill, stroke}});
    }
    void mesh(Mesh m) { add(Shape{std::move(m)}); }
    void text(Pos2 pos, std::shared_ptr<const Galley> galley, Color32 color) {
        add(Shape{TextShape{pos, std::move(galley), color}});
    }

private:
    ShapeSink* out_;
    LayerId layer_;
    Rect clip_;
    Fonts* fonts_ = nullptr;
    float opacity_ = 1.0f;
};

}  // namespace orrin::ulvar::gui
