// Shaping, rasterising and the font atlas: the context's fonts turn layout
// jobs into galleys and keep the glyph texture they point into.
//
// HarfBuzz shapes each run of text with the first font of its family that has
// the run's characters; FreeType rasterises glyphs on demand into the atlas
// (texture (0, 0)), coverage stored as premultiplied white, texel (0, 0)
// opaque white. Glyphs sit on whole physical pixels, so a glyph quad maps
// texels 1:1. Galleys are cached by job and dropped after a frame unused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/gui/text/galley.hpp"

namespace orrin::ulvar::gui {

// A texture of glyph coverage packed in rows. The first delta sends the whole
// image; later ones at most one partial set covering what changed.
class FontAtlas {
public:
    explicit FontAtlas(std::uint32_t width = 1024, std::uint32_t height = 1024);

    struct Cell {
        std::uint32_t x = 0, y = 0, width = 0, height = 0;
    };
    // Whether a bitmap of this size fits an empty atlas.
    bool could_hold(std::uint32_t width, std::uint32_t height) const;
    // Copies a coverage bitmap in; none when the atlas is full.
    std::optional<Cell> add(std::uint32_t width, std::uint32_t height, const std::uint8_t* coverage,
                            std::ptrdiff_t pitch);
    // Forgets every glyph; the next delta sends the whole image again.
    void clear();
    std::optional<ImageDelta> take_delta();
    Rect uv(const Cell& cell) const;
    std::uint32_t width() const { return image_.width; }
    std::uint32_t height() const { return image_.height; }

private:
    void allocate();
    Image image_;
    std::uint32_t cursor_x_ = 0, cursor_y_ = 0, row_height_ = 0;
    bool whole_pending_ = true;
    std::optional<Cell> dirty_;
};

// "FreeType x.y.z, HarfBuzz x.y.z": the libraries that shape and draw text.
std::string text_library_versions();

class Fonts {
public:
    explicit Fonts(FontDefinitions definitions = FontDefinitions::defaults());
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    FontDefinitions definitions() const;
    // Replaces the fonts; glyphs and galleys start over.
    void set_definitions(FontDefinitions definitions);
    void add_font(std::string name, FontData data, std::span<const FontFamily> families, FontPriority priority);

    // Starts a frame: galleys unused in the frame before are dropped, and a
    // new scale starts the atlas over.
    void begin_frame(float pixels_per_point);
    float pixels_per_point() const;

    std::shared_ptr<const Galley> layout(const LayoutJob& job);
    // One section of text painted in the colour it is given; a cache hit
    // allocates nothing.
    std::shared_ptr<const Galley> layout_text(std::string_view text, const FontId& font,
                                              float wrap_width = std::numeric_limits<float>::infinity(),
                                              std::uint32_t max_rows = std::numeric_limits<std::uint32_t>::max());
    // One line, no wrapping.
    std::shared_ptr<const Galley> layout_no_wrap(std::string_view text, const FontId& font,
                                                 std::optional<Color32> color = std::nullopt);
    // The atlas texture's change since the last call.
    std::optional<ImageDelta> take_atlas_delta();

    // The name of the font of the family that draws the character, the first
    // that has it; none when no font of the family does.
    std::optional<std::string> font_for(const FontFamily& family, char32_t c);
    // Layouts run (cache misses) since the fonts were made.
    std::size_t layouts_run() const;
    // Of those, the edits of a long line laid out again only around the change.
    std::size_t partial_layouts() const;
    std::size_t cached_galleys() const;

    struct Impl;

private:
    std::shared_ptr<const Galley> layout_section(std::string_view text, const FontId& font,
                                                 std::optional<Color32> color, float wrap_width,
                                                 std::uint32_t max_rows);
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orrin::ulvar::gui
