#include "orrin/ulvar/gui/text/shape.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::gui {

// --- Atlas ------------------------------------------------------------------

namespace {

// A coverage bitmap as white texels of that alpha. Out of line so that the
// fuzz build can leave its per-pixel loop untraced (cmake/fuzz-untraced.txt).
[[gnu::noinline]] void write_glyph_pixels(Color32* dst, std::size_t stride, const std::uint8_t* coverage,
                                          std::ptrdiff_t pitch, std::uint32_t w, std::uint32_t h) {
    for (std::uint32_t y = 0; y < h; ++y, dst += stride) {
        const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(y) * pitch;
        for (std::uint32_t x = 0; x < w; ++x) dst[x] = Color32{src[x], src[x], src[x], src[x]};
    }
}

}  // namespace

FontAtlas::FontAtlas(std::uint32_t width, std::uint32_t height) {
    image_.width = std::max<std::uint32_t>(width, 4);
    image_.height = std::max<std::uint32_t>(height, 4);
    clear();
}

void FontAtlas::clear() {
    // The pixels are cleared when first needed: fonts that never draw cost
    // nothing. Once drawn, only the rows glyphs took are cleared again.
    if (!image_.pixels.empty()) {
        const std::size_t rows = std::min<std::size_t>(std::size_t{cursor_y_} + row_height_, image_.height);
        std::memset(static_cast<void*>(image_.pixels.data()), 0, rows * image_.width * sizeof(Color32));
        image_.pixels[0] = Color32{255, 255, 255, 255};
    }
    // Glyphs start past the white texel with a gap of one texel.
    cursor_x_ = 2;
    cursor_y_ = 0;
    row_height_ = 1;
    whole_pending_ = true;
    dirty_.reset();
}

void FontAtlas::allocate() {
    if (!image_.pixels.empty()) return;
    image_.pixels.assign(std::size_t{image_.width} * image_.height, Color32{});
    image_.pixels[0] = Color32{255, 255, 255, 255};
}

bool FontAtlas::could_hold(std::uint32_t w, std::uint32_t h) const {
    return w + 3 <= image_.width && h + 2 <= image_.height;
}

std::optional<FontAtlas::Cell> FontAtlas::add(std::uint32_t w, std::uint32_t h, const std::uint8_t* coverage,
                                              std::ptrdiff_t pitch) {
    if (!could_hold(w, h)) return std::nullopt;
    allocate();
    if (cursor_x_ + w + 1 > image_.width) {
        cursor_x_ = 0;
        cursor_y_ += row_height_ + 1;
        row_height_ = 0;
    }
    if (cursor_y_ + h + 1 > image_.height) return std::nullopt;
    const Cell cell{cursor_x_, cursor_y_, w, h};
    cursor_x_ += w + 1;
    row_height_ = std::max(row_height_, h);
    write_glyph_pixels(image_.pixels.data() + std::size_t{cell.y} * image_.width + cell.x, image_.width, coverage,
                       pitch, w, h);
    if (!whole_pending_ && w > 0 && h > 0) {
        if (!dirty_) {
            dirty_ = cell;
        } else {
            const std::uint32_t x0 = std::min(dirty_->x, cell.x), y0 = std::min(dirty_->y, cell.y);
            const std::uint32_t x1 = std::max(dirty_->x + dirty_->width, cell.x + w);
            const std::uint32_t y1 = std::max(dirty_->y + dirty_->height, cell.y + h);
            dirty_ = Cell{x0, y0, x1 - x0, y1 - y0};
        }
    }
    return cell;
}

std::optional<ImageDelta> FontAtlas::take_delta() {
    if (whole_pending_) {
        allocate();
        whole_pending_ = false;
        dirty_.reset();
        return ImageDelta{kFontTexture, std::nullopt, image_, {}};
    }
    if (!dirty_) return std::nullopt;
    const Cell d = *std::exchange(dirty_, std::nullopt);
    ImageDelta delta{kFontTexture, std::array<std::uint32_t, 2>{d.x, d.y}, {}, {}};
    delta.image.width = d.width;
    delta.image.height = d.height;
    delta.image.pixels.resize(std::size_t{d.width} * d.height);
    for (std::uint32_t y = 0; y < d.height; ++y) {
        const Color32* src = image_.pixels.data() + std::size_t{d.y + y} * image_.width + d.x;
        std::copy(src, src + d.width, delta.image.pixels.data() + std::size_t{y} * d.width);
    }
    return delta;
}

Rect FontAtlas::uv(const Cell& c) const {
    const float w = static_cast<float>(image_.width), h = static_cast<float>(image_.height);
    return {{static_cast<float>(c.x) / w, static_cast<float>(c.y) / h},
            {static_cast<float>(c.x + c.width) / w, static_cast<float>(c.y + c.height) / h}};
}

// --- Faces ------------------------------------------------------------------

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One opened font: a FreeType face for rasterising and metrics, a HarfBuzz
// font over the same bytes for shaping.
struct Face {
    std::string name;
    FontData data;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    FT_F26Dot6 ft_size = -1;  // the character size last set on `ft`
    float hb_size = -1.0f;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (hb != nullptr) hb_font_destroy(hb);
        if (ft != nullptr) FT_Done_Face(ft);
    }

    bool has(char32_t c) const {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(hb, c, &glyph) != 0 && glyph != 0;
    }
    // Sets the size in pixels on both; false when FreeType refuses it.
    bool set_size(float px) {
        const auto size = static_cast<FT_F26Dot6>(std::lround(px * 64.0f));
        if (size != ft_size) {
            if (FT_Set_Char_Size(ft, 0, std::max<FT_F26Dot6>(size, 1), 72, 72) != 0) return false;
            ft_size = size;
        }
        if (px != hb_size) {
            const int scale = static_cast<int>(std::lround(px * 64.0f));
            hb_font_set_scale(hb, scale, scale);
            hb_size = px;
        }
        return true;
    }
    // Ascent and descent in pixels at the size last set (rounded by FreeType).
    float ascent() const { return static_cast<float>(ft->size->metrics.ascender) / 64.0f; }
    float descent() const { return static_cast<float>(-ft->size->metrics.descender) / 64.0f; }
};

FT_Int32 load_flags(Hinting hinting) { return hinting == Hinting::None ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_LIGHT; }

void apply_variations(FT_Library lib, Face& face) {
    if (face.data.coords.empty()) return;
    std::vector<hb_variation_t> hb_vars;
    for (const VariationCoord& c : face.data.coords) hb_vars.push_back({c.tag.value, c.value});
    hb_font_set_variations(face.hb, hb_vars.data(), static_cast<unsigned>(hb_vars.size()));
    FT_MM_Var* mm = nullptr;
    if (!FT_HAS_MULTIPLE_MASTERS(face.ft) || FT_Get_MM_Var(face.ft, &mm) != 0) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        coords[a] = mm->axis[a].def;
        for (const VariationCoord& c : face.data.coords) {
            if (mm->axis[a].tag == c.tag.value && std::isfinite(c.value)) {
                const double v = std::clamp(static_cast<double>(c.value), mm->axis[a].minimum / 65536.0,
                                            mm->axis[a].maximum / 65536.0);
                coords[a] = static_cast<FT_Fixed>(std::lround(v * 65536.0));
            }
        }
    }
    FT_Set_Var_Design_Coordinates(face.ft, mm->num_axis, coords.data());
    FT_Done_MM_Var(lib, mm);
}

// A decoded character of a job's text.
struct Char {
    char32_t c;
    std::uint32_t section;
    Face* face;     // draws it; null when its family has no usable face
    float advance;  // pixels
    float x;        // pen position within its paragraph, pixels
};

struct ShapedGlyph {
    Face* face;
    std::uint32_t glyph;
    std::uint32_t cluster;  // index of its first character in the paragraph
    float pen_x;            // pixels within the paragraph
    float x_offset, y_offset;
    float px;  // size in pixels
    // Changing the text on one side of this glyph's cluster may change the
    // shaping of the other side.
    bool unsafe_to_concat = false;
};

// The character at byte `i` and its length; a byte that starts no valid
// sequence is one U+FFFD.
std::pair<char32_t, std::size_t> decode_at(const unsigned char* bytes, std::size_t i, std::size_t size) {
    char32_t c = bytes[i];
    if (c < 0x80) return {c, 1};
    const std::size_t n = utf8_sequence(bytes + i, bytes + size);
    if (n == 0) return {kReplacement, 1};
    c = bytes[i] & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
    return {c, n};
}

// A tab draws as a space; other control characters and the line and
// paragraph separators are not drawn.
bool drawn(char32_t& c) {
    if (c == U'\t') c = U' ';
    return !(c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029);
}

bool is_space(char32_t c) { return c == U' ' || c == 0x3000 || c == 0xA0; }

// Characters between which a row may wrap without a space: ideographs, kana
// and hangul.
bool wraps_freely(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

struct GlyphKey {
    const Face* face;
    std::uint32_t glyph;
    std::int32_t size;  // 26.6
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept {
        return std::hash<const void*>()(k.face) ^ (std::size_t{k.glyph} * 0x9E3779B97F4A7C15ull) ^
               (static_cast<std::size_t>(k.size) << 40);
    }
};
struct RasterGlyph {
    FontAtlas::Cell cell;
    int left = 0, top = 0;  // bitmap offset from the pen, pixels (top: up)
};

// A glyph's rectangle in points from its pen position and raster, on whole
// pixels. Both the full and the partial layout place glyphs through it, so
// their galleys agree to the bit.
Glyph placed_glyph(const ShapedGlyph& g, const RasterGlyph& r, const Rect& uv, float pen, float baseline, float ppp,
                   const std::optional<Color32>& color) {
    const FontTweak& t = g.face->data.tweak;
    const float shift = (std::isfinite(t.y_offset_factor) ? t.y_offset_factor * g.px : 0.0f) +
                        (std::isfinite(t.y_offset) ? t.y_offset * ppp : 0.0f);
    const float px_x = std::round(pen + g.x_offset) + static_cast<float>(r.left);
    const float px_y = baseline + std::round(shift - g.y_offset) - static_cast<float>(r.top);
    const float w = static_cast<float>(r.cell.width), h = static_cast<float>(r.cell.height);
    return {{{px_x / ppp, px_y / ppp}, {(px_x + w) / ppp, (px_y + h) / ppp}}, uv, color};
}

// Moves a placed glyph to a new pen position; what `placed_glyph` gives there.
void move_glyph(Glyph& out, const ShapedGlyph& g, std::int32_t left, std::uint32_t width, float pen, float ppp) {
    const float px_x = std::round(pen + g.x_offset) + static_cast<float>(left);
    out.rect.min.x = px_x / ppp;
    out.rect.max.x = (px_x + static_cast<float>(width)) / ppp;
}

// Where a shaped glyph went in its galley.
struct Placement {
    std::int32_t left = 0;    // the raster's offset from the pen, pixels
    std::uint32_t width = 0;  // the raster's width in pixels; 0 when nothing is drawn
    std::uint32_t out = 0;    // its galley glyph, or the count of galley glyphs before it
};

// Lines shorter than this are laid out whole: it is fast enough.
constexpr std::size_t kMemoMinBytes = 512;
// Pen positions are sums of 1/64 pixel advances, exact in a float below this
// many pixels, so a sum taken in pieces equals one taken whole.
constexpr float kExactPixels = 131072.0f;

// The last long single-line galley laid out in full or in part, with what
// made it: an edit of its text lays out again only the characters around the
// change and moves the rest by the change of width.
struct LineMemo {
    bool valid = false;
    std::string text;
    FontId font;
    std::optional<Color32> color;
    std::vector<Char> chars;
    std::vector<std::uint32_t> bytes;  // each character's byte offset in `text`
    std::vector<ShapedGlyph> shaped;   // by cluster, never decreasing
    std::vector<Placement> placed;     // one per shaped glyph
    float baseline = 0.0f;             // pixels
    float end_x = 0.0f;                // the pen after the last character, pixels
    std::shared_ptr<const Galley> galley;
};

struct CachedGalley {
    std::shared_ptr<const Galley> galley;
    std::uint64_t last_frame = 0;
};

// One row of a layout: characters [begin, end) of a paragraph.
struct LayoutRow {
    std::size_t paragraph, begin, end;
    float width;            // pixels, trailing spaces left out
    std::uint32_t section;  // for an empty row
};

// Galleys and cache nodes dropped at a frame's start are kept this many at
// most and laid out into again: a text that changes every frame (a dragged
// value) then reuses their storage instead of allocating anew.
constexpr std::size_t kMaxSpareGalleys = 128;

template <class T>
void put_bytes(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The serialised job, the galley cache's key: its head, then each section.
void put_job_head(std::string& key, std::string_view text, const LayoutJob& params) {
    key.clear();
    put_bytes(key, text.size());
    key += text;
    put_bytes(key, params.wrap_width);
    put_bytes(key, params.max_rows);
    put_bytes(key, params.break_anywhere);
    put_bytes(key, params.overflow_character);
}

void put_section(std::string& key, std::size_t begin, std::size_t end, const FontId& font,
                 const std::optional<Color32>& color) {
    put_bytes(key, begin);
    put_bytes(key, end);
    put_bytes(key, font.size);
    put_bytes(key, font.family.kind);
    put_bytes(key, font.family.name.size());
    key += font.family.name;
    const std::uint32_t packed = color ? (std::uint32_t{color->r} | std::uint32_t{color->g} << 8 |
                                          std::uint32_t{color->b} << 16 | std::uint32_t{color->a} << 24)
                                       : 0;
    put_bytes(key, color.has_value());
    put_bytes(key, packed);
}

}  // namespace

struct Fonts::Impl {
    FT_Library lib = nullptr;
    FontDefinitions defs;
    std::map<std::string, std::unique_ptr<Face>> faces;  // opened on first use; null when unusable
    std::vector<std::pair<FontFamily, std::vector<Face*>>> families;
    FontAtlas atlas;
    std::unordered_map<GlyphKey, RasterGlyph, GlyphKeyHash> glyphs;
    using GalleyCache = std::unordered_map<std::string, CachedGalley>;
    GalleyCache galleys;
    // Dropped entries kept for reuse: nodes with their key's storage, and
    // galleys nothing else held, emptied when taken.
    std::vector<GalleyCache::node_type> spare_nodes;
    std::vector<std::shared_ptr<Galley>> spare_galleys;
    hb_buffer_t* buffer = nullptr;
    float ppp = 1.0f;
    std::uint64_t frame = 1;
    std::size_t layouts = 0;
    std::size_t partial = 0;

    explicit Impl(FontDefinitions d) : defs(std::move(d)) {
        check(FT_Init_FreeType(&lib) == 0, "FreeType failed to start");
        buffer = hb_buffer_create();
    }
    ~Impl() {
        galleys.clear();
        families.clear();
        faces.clear();
        hb_buffer_destroy(buffer);
        FT_Done_FreeType(lib);
    }

    void reset() {
        galleys.clear();
        spare_nodes.clear();
        spare_galleys.clear();
        used = 0;
        glyphs.clear();
        families.clear();
        faces.clear();
        atlas.clear();
        memo = {};
    }

    Face* face(const std::string& name) {
        auto [it, added] = faces.try_emplace(name);
        if (!added) return it->second.get();
        const auto data = defs.font_data.find(name);
        if (data == defs.font_data.end() || data->second.bytes.empty()) return nullptr;
        auto f = std::make_unique<Face>();
        f->name = name;
        f->data = data->second;
        const auto& bytes = f->data.bytes;
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()) || f->data.index > 0xFFFF ||
            FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                               static_cast<FT_Long>(f->data.index), &f->ft) != 0) {
            f->ft = nullptr;
            return nullptr;
        }
        hb_blob_t* blob =
            hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* hb_face = hb_face_create(blob, f->data.index);
        hb_blob_destroy(blob);
        f->hb = hb_font_create(hb_face);
        hb_face_destroy(hb_face);
        if (hb_face_get_glyph_count(hb_font_get_face(f->hb)) == 0 || f->ft->num_glyphs <= 0) return nullptr;
        apply_variations(lib, *f);
        it->second = std::move(f);
        return it->second.get();
    }

    const std::vector<Face*>& family(const FontFamily& fam) {
        for (const auto& [f, list] : families) {
            if (f == fam) return list;
        }
        std::vector<Face*> list;
        if (const auto* names = defs.find_family(fam)) {
            for (const std::string& n : *names) {
                if (Face* f = face(n)) list.push_back(f);
            }
        }
        families.emplace_back(fam, std::move(list));
        return families.back().second;
    }

    Face* face_for(const FontFamily& fam, char32_t c) {
        const auto& list = family(fam);
        for (Face* f : list) {
            if (f->has(c)) return f;
        }
        return list.empty() ? nullptr : list.front();
    }

    float px_of(const LayoutSection& s, const Face& f) const {
        const float size = std::isfinite(s.font.size) ? std::clamp(s.font.size, 0.0f, 2048.0f) : 0.0f;
        const float scale = std::isfinite(f.data.tweak.scale) ? std::clamp(f.data.tweak.scale, 0.0f, 16.0f) : 1.0f;
        return std::min(size * scale * ppp, 4096.0f);
    }

    // Rasterises a glyph into the atlas once; none when the atlas is full.
    std::optional<RasterGlyph> raster(Face& f, std::uint32_t glyph, float px) {
        const GlyphKey key{&f, glyph, static_cast<std::int32_t>(std::lround(px * 64.0f))};
        if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
        RasterGlyph out;
        // A glyph larger than the whole atlas is left out before it is drawn.
        auto fits = [&](const FT_Glyph_Metrics& m) {
            return atlas.could_hold(static_cast<std::uint32_t>(std::min<FT_Pos>(m.width / 64 + 2, 1 << 20)),
                                    static_cast<std::uint32_t>(std::min<FT_Pos>(m.height / 64 + 2, 1 << 20)));
        };
        if (f.set_size(px) && FT_Load_Glyph(f.ft, glyph, load_flags(f.data.hinting)) == 0 &&
            fits(f.ft->glyph->metrics) && FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = f.ft->glyph->bitmap;
            std::vector<std::uint8_t> mono;
            const std::uint8_t* src = bm.buffer;
            std::ptrdiff_t pitch = bm.pitch;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer != nullptr) {
                mono.resize(std::size_t{bm.width} * bm.rows);
                for (unsigned y = 0; y < bm.rows; ++y) {
                    for (unsigned x = 0; x < bm.width; ++x) {
                        const std::uint8_t byte = bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x / 8];
                        mono[std::size_t{y} * bm.width + x] = (byte >> (7 - x % 8)) & 1 ? 255 : 0;
                    }
                }
                src = mono.data();
                pitch = bm.width;
            } else if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.buffer == nullptr) {
                src = nullptr;
            }
            // A glyph larger than the whole atlas is left out.
            if (src != nullptr && bm.width > 0 && bm.rows > 0 && atlas.could_hold(bm.width, bm.rows)) {
                if (pitch < 0) src += static_cast<std::ptrdiff_t>(bm.rows - 1) * -pitch;  // bottom-up rows
                const auto cell = atlas.add(bm.width, bm.rows, src, pitch);
                if (!cell) return std::nullopt;
                out.cell = *cell;
                out.left = f.ft->glyph->bitmap_left;
                out.top = f.ft->glyph->bitmap_top;
            }
        }
        glyphs.emplace(key, out);
        return out;
    }

    std::shared_ptr<const Galley> layout(const LayoutJob& job);
    // The cached galley of the key in `scratch_key`, or a new layout of the job stored under it.
    std::shared_ptr<const Galley> cached_or_laid_out(const LayoutJob& job);
    std::shared_ptr<const Galley> cached(const std::string& key);
    std::string scratch_key;  // reused so that cache hits allocate nothing
    std::size_t used = 0;     // galleys used in this frame
    std::optional<std::shared_ptr<Galley>> try_layout(const LayoutJob& job);
    void shape_paragraph(std::vector<Char>& chars, const std::vector<LayoutSection>& sections,
                         std::vector<ShapedGlyph>& out);
    // Shapes chars[from, to) in runs of one face and section, the pen starting
    // at `pen` (pixels); each glyph's cluster is its character's index plus
    // `cluster_base`. Returns the pen after the range.
    // `script` gives the script of the run starting at a character (by its
    // index in `chars`) when the run is part of a longer one; none guesses it
    // from the run.
    float shape_range(std::vector<Char>& chars, std::size_t from, std::size_t to, float pen, std::uint32_t cluster_base,
                      const std::vector<LayoutSection>& sections, std::vector<ShapedGlyph>& out,
                      const std::function<hb_script_t(std::size_t)>& script = nullptr);
    void remember_line(const LayoutJob& job, std::vector<Char> chars, std::vector<ShapedGlyph> shaped_glyphs,
                       std::vector<Placement> placements, float baseline, std::shared_ptr<const Galley> galley);
    // The galley of an edit of the remembered line, laid out again only around
    // the change; null when the job is no such edit or the change reaches too far.
    std::shared_ptr<Galley> relayout(const LayoutJob& job);
    LineMemo memo;
    std::vector<Char> window;
    std::vector<ShapedGlyph> reshaped;
    std::vector<Placement> replaced;
    std::vector<std::uint32_t> points;         // the code points being shaped
    std::vector<std::uint32_t> scratch_bytes;  // the byte offset of each character of a memo candidate
    // Drops the galleys last used before frame `before`, keeping their
    // storage for the next layouts.
    void drop_unused(std::uint64_t before);
    // An empty galley, the storage of a dropped one when there is one.
    std::shared_ptr<Galley> fresh_galley();
    // `try_layout`'s lists, kept so that a new layout reuses their capacity.
    LayoutJob section_job;  // `Fonts::layout_section`'s job
    std::vector<Placement> scratch_placements;
    std::vector<std::vector<Char>> paragraphs;
    std::vector<std::uint32_t> paragraph_section;
    std::vector<std::vector<ShapedGlyph>> shaped;
    std::vector<LayoutRow> rows;
};

void Fonts::Impl::drop_unused(std::uint64_t before) {
    for (auto it = galleys.begin(); it != galleys.end();) {
        if (it->second.last_frame >= before) {
            ++it;
            continue;
        }
        auto node = galleys.extract(it++);
        std::shared_ptr<const Galley> galley = std::move(node.mapped().galley);
        // Reused only when the cache is its one owner: nobody sees it change.
        if (galley.use_count() == 1 && spare_galleys.size() < kMaxSpareGalleys) {
#if !defined(__SANITIZE_THREAD__)
            // The count is read relaxed: order the rewrite after the reads of
            // an owner that let go on another thread. GCC refuses fences
            // under ThreadSanitizer, which does not model them.
            std::atomic_thread_fence(std::memory_order_acquire);
#endif
            spare_galleys.push_back(std::const_pointer_cast<Galley>(std::move(galley)));
        }
        if (spare_nodes.size() < kMaxSpareGalleys) spare_nodes.push_back(std::move(node));
    }
}

std::shared_ptr<Galley> Fonts::Impl::fresh_galley() {
    if (spare_galleys.empty()) return std::make_shared<Galley>();
    std::shared_ptr<Galley> galley = std::move(spare_galleys.back());
    spare_galleys.pop_back();
    Galley& g = *galley;
    g.glyphs.clear();
    g.rect = Rect{};
    g.rows = 0;
    g.elided = false;
    g.pixels_per_point = 1.0f;
    g.caret_x.clear();
    g.text.clear();
    return galley;
}

void Fonts::Impl::shape_paragraph(std::vector<Char>& chars, const std::vector<LayoutSection>& sections,
                                  std::vector<ShapedGlyph>& out) {
    shape_range(chars, 0, chars.size(), 0.0f, 0, sections, out);
}

float Fonts::Impl::shape_range(std::vector<Char>& chars, std::size_t from, std::size_t to, float pen,
                               std::uint32_t cluster_base, const std::vector<LayoutSection>& sections,
                               std::vector<ShapedGlyph>& out, const std::function<hb_script_t(std::size_t)>& script) {
    // The shaper reads a few characters either side of each run as context.
    points.resize(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) points[i] = chars[i].c;
    for (std::size_t start = from; start < to;) {
        std::size_t end = start + 1;
        while (end < to && chars[end].face == chars[start].face && chars[end].section == chars[start].section) {
            ++end;
        }
        Face* f = chars[start].face;
        if (f == nullptr) {
            for (std::size_t i = start; i < end; ++i) chars[i].x = pen;
            start = end;
            continue;
        }
        const float px = px_of(sections[chars[start].section], *f);
        f->set_size(px);
        hb_buffer_clear_contents(buffer);
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT);
        hb_buffer_add_codepoints(buffer, points.data(), static_cast<int>(points.size()), static_cast<unsigned>(start),
                                 static_cast<int>(end - start));
        if (script) hb_buffer_set_script(buffer, script(start));
        hb_buffer_guess_segment_properties(buffer);
        // Rows run left to right.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_shape(f->hb, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (std::size_t i = start; i < end; ++i) {
            chars[i].advance = 0.0f;
        }
        float run_pen = pen;
        for (unsigned g = 0; g < count; ++g) {
            const std::uint32_t cluster = std::clamp<std::uint32_t>(info[g].cluster, static_cast<std::uint32_t>(start),
                                                                    static_cast<std::uint32_t>(end - 1));
            const float advance = static_cast<float>(pos[g].x_advance) / 64.0f;
            const bool unsafe = (hb_glyph_info_get_glyph_flags(&info[g]) & HB_GLYPH_FLAG_UNSAFE_TO_CONCAT) != 0;
            out.push_back({f, info[g].codepoint, cluster + cluster_base, run_pen,
                           static_cast<float>(pos[g].x_offset) / 64.0f, static_cast<float>(pos[g].y_offset) / 64.0f, px,
                           unsafe});
            chars[cluster].advance += std::isfinite(advance) ? advance : 0.0f;
            run_pen += std::isfinite(advance) ? advance : 0.0f;
        }
        for (std::size_t i = start; i < end; ++i) {
            chars[i].x = pen;
            pen += chars[i].advance;
        }
        start = end;
    }
    return pen;
}

std::shared_ptr<const Galley> Fonts::Impl::cached(const std::string& key) {
    const auto it = galleys.find(key);
    if (it == galleys.end()) return nullptr;
    if (it->second.last_frame != frame) ++used;
    it->second.last_frame = frame;
    return it->second.galley;
}

std::shared_ptr<const Galley> Fonts::Impl::layout(const LayoutJob& job) {
    put_job_head(scratch_key, job.text, job);
    for (const LayoutSection& s : job.sections) put_section(scratch_key, s.begin, s.end, s.font, s.color);
    if (auto hit = cached(scratch_key)) return hit;
    return cached_or_laid_out(job);
}

std::shared_ptr<const Galley> Fonts::Impl::cached_or_laid_out(const LayoutJob& job) {
    ++layouts;
    std::optional<std::shared_ptr<Galley>> galley;
    if (auto edited = relayout(job)) {
        galley = std::move(edited);
        ++partial;
    }
    if (!galley) galley = try_layout(job);
    if (!galley) {
        // The atlas is full: start it over and lay out again.
        galleys.clear();
        used = 0;
        glyphs.clear();
        atlas.clear();
        memo.valid = false;
        galley = try_layout(job);
        if (!galley) galley = std::make_shared<Galley>();
    }
    (*galley)->pixels_per_point = ppp;
    (*galley)->text = job.text;
    std::shared_ptr<const Galley> shared = std::move(*galley);
    if (spare_nodes.empty()) {
        galleys.emplace(scratch_key, CachedGalley{shared, frame});
    } else {
        auto node = std::move(spare_nodes.back());
        spare_nodes.pop_back();
        node.key().assign(scratch_key);
        node.mapped() = CachedGalley{shared, frame};
        galleys.insert(std::move(node));
    }
    ++used;
    return shared;
}

std::optional<std::shared_ptr<Galley>> Fonts::Impl::try_layout(const LayoutJob& job) {
    auto galley = fresh_galley();
    if (job.sections.empty() || job.max_rows == 0) {
        galley->elided = !job.text.empty() && job.max_rows == 0;
        return galley;
    }
    const float wrap_px =
        std::isnan(job.wrap_width) ? std::numeric_limits<float>::infinity() : std::max(job.wrap_width, 0.0f) * ppp;

    // A long single line in one section is kept for a partial layout of its next edit.
    const bool memo_candidate = job.text.size() >= kMemoMinBytes && job.sections.size() == 1 &&
                                job.sections[0].begin == 0 && job.sections[0].end >= job.text.size() &&
                                std::isinf(wrap_px);
    scratch_bytes.clear();
    std::vector<Placement>& placements = scratch_placements;
    placements.clear();

    // Characters by paragraph, each with its section and face.
    for (auto& p : paragraphs) p.clear();
    paragraphs.resize(1);
    paragraph_section.assign(1, 0);  // for the height of an empty paragraph
    std::size_t section = 0;
    // The face of each ASCII character of the current section, found once:
    // a long line repeats a few dozen characters.
    std::array<Face*, 128> ascii_faces{};
    std::array<bool, 128> ascii_known{};
    std::size_t ascii_section = job.sections.size();
    const auto face_of = [&](char32_t c, std::size_t sec) {
        const FontFamily& fam = job.sections[sec].font.family;
        if (c >= 128) return face_for(fam, c);
        if (ascii_section != sec) {
            if (ascii_section == job.sections.size() || job.sections[ascii_section].font.family != fam) {
                ascii_known.fill(false);
            }
            ascii_section = sec;
        }
        if (!ascii_known[c]) {
            ascii_faces[c] = face_for(fam, c);
            ascii_known[c] = true;
        }
        return ascii_faces[c];
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(job.text.data());
    for (std::size_t i = 0; i < job.text.size();) {
        auto [c, n] = decode_at(bytes, i, job.text.size());
        while (section + 1 < job.sections.size() && job.sections[section].end <= i) ++section;
        const std::size_t at = i;
        i += n;
        if (at < job.sections[section].begin || at >= job.sections[section].end) continue;
        if (c == U'\n') {
            paragraphs.emplace_back();
            paragraph_section.push_back(static_cast<std::uint32_t>(section));
            continue;
        }
        if (!drawn(c)) continue;
        if (paragraphs.back().empty()) paragraph_section.back() = static_cast<std::uint32_t>(section);
        if (memo_candidate) scratch_bytes.push_back(static_cast<std::uint32_t>(at));
        paragraphs.back().push_back({c, static_cast<std::uint32_t>(section), face_of(c, section), 0.0f, 0.0f});
    }

    for (auto& s : shaped) s.clear();
    shaped.resize(paragraphs.size());
    rows.clear();
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        auto& chars = paragraphs[p];
        shape_paragraph(chars, job.sections, shaped[p]);
        auto row_width = [&](std::size_t b, std::size_t e) {
            while (e > b && is_space(chars[e - 1].c)) --e;
            return e > b ? chars[e - 1].x + chars[e - 1].advance - chars[b].x : 0.0f;
        };
        std::size_t begin = 0;
        for (std::size_t k = 0; k < chars.size(); ++k) {
            if (k == begin || is_space(chars[k].c)) continue;
            if (chars[k].x + chars[k].advance - chars[begin].x <= wrap_px) continue;
            std::size_t cut = k;
            if (!job.break_anywhere) {
                for (std::size_t b = k; b > begin; --b) {
                    if (is_space(chars[b - 1].c) || wraps_freely(chars[b - 1].c) || wraps_freely(chars[b].c)) {
                        cut = b;
                        break;
                    }
                }
            }
            rows.push_back({p, begin, cut, row_width(begin, cut), chars[begin].section});
            begin = cut;
            while (begin < k && is_space(chars[begin].c)) ++begin;
            k = begin;  // the new row is measured again from its start
        }
        rows.push_back({p, begin, chars.size(), row_width(begin, chars.size()),
                        chars.empty() ? paragraph_section[p] : chars[begin < chars.size() ? begin : 0].section});
    }

    // Rows beyond the limit go; the last kept row ends in the overflow character.
    std::optional<ShapedGlyph> overflow;
    float overflow_x = 0.0f;
    if (rows.size() > job.max_rows) {
        rows.resize(job.max_rows);
        galley->elided = true;
        LayoutRow& last = rows.back();
        auto& chars = paragraphs[last.paragraph];
        const std::uint32_t sec = last.end > last.begin ? chars[last.end - 1].section : last.section;
        Face* f =
            job.overflow_character != 0 ? face_for(job.sections[sec].font.family, job.overflow_character) : nullptr;
        float width = 0.0f;
        hb_codepoint_t glyph = 0;
        if (f != nullptr) {
            const float px = px_of(job.sections[sec], *f);
            f->set_size(px);
            hb_font_get_nominal_glyph(f->hb, job.overflow_character, &glyph);
            width = static_cast<float>(hb_font_get_glyph_h_advance(f->hb, glyph)) / 64.0f;
            overflow = ShapedGlyph{f, glyph, 0, 0.0f, 0.0f, 0.0f, px};
        }
        std::size_t end = chars.size() > 0 ? std::max(last.begin, std::min(last.end, chars.size())) : 0;
        // Keep the characters of the row that fit beside the overflow character.
        while (end > last.begin && chars[end - 1].x + chars[end - 1].advance - chars[last.begin].x + width > wrap_px) {
            --end;
        }
        while (end > last.begin && is_space(chars[end - 1].c)) --end;
        last.end = end;
        last.width = end > last.begin ? chars[end - 1].x + chars[end - 1].advance - chars[last.begin].x : 0.0f;
        overflow_x = last.width;
        last.width += width;
    }

    // Places the glyphs row by row on whole pixels. The last raster of each
    // glyph number's slot is kept at hand: a long text repeats few glyphs.
    struct RasterSlot {
        GlyphKey key{nullptr, 0, 0};
        RasterGlyph glyph;
        Rect uv;
    };
    std::array<RasterSlot, 256> recent{};
    const auto raster_memo = [&](Face& f, std::uint32_t glyph, float px) -> const RasterSlot* {
        const GlyphKey key{&f, glyph, static_cast<std::int32_t>(std::lround(px * 64.0f))};
        RasterSlot& slot = recent[glyph & 255];
        if (slot.key == key) return &slot;
        const auto r = raster(f, glyph, px);
        if (!r) return nullptr;
        slot = {key, *r, atlas.uv(r->cell)};
        return &slot;
    };
    // Every shaped glyph is placed unless rows were dropped.
    if (!galley->elided) {
        std::size_t glyph_count = 0;
        for (const auto& list : shaped) glyph_count += list.size();
        galley->glyphs.reserve(glyph_count);
    }
    float top = 0.0f, widest = 0.0f, first_baseline = 0.0f;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const LayoutRow& row = rows[r];
        const auto& chars = paragraphs[row.paragraph];
        float ascent = 0.0f, descent = 0.0f;
        auto grow = [&](std::uint32_t sec) {
            const auto& list = family(job.sections[sec].font.family);
            if (list.empty()) return;
            Face* f = list.front();
            if (!f->set_size(px_of(job.sections[sec], *f))) return;
            ascent = std::max(ascent, f->ascent());
            descent = std::max(descent, f->descent());
        };
        grow(row.section);
        for (std::size_t k = row.begin; k < row.end; ++k) {
            if (k == row.begin || chars[k].section != chars[k - 1].section) grow(chars[k].section);
        }
        const float baseline = top + std::round(ascent);
        if (r == 0) first_baseline = baseline;
        const float x0 = row.begin < chars.size() ? chars[row.begin].x : 0.0f;
        if (r == 0) {
            galley->caret_x.reserve(row.end - row.begin + 1);
            for (std::size_t k = row.begin; k < row.end; ++k) galley->caret_x.push_back((chars[k].x - x0) / ppp);
            const float end_x = row.end > row.begin ? chars[row.end - 1].x + chars[row.end - 1].advance - x0 : 0.0f;
            galley->caret_x.push_back(end_x / ppp);
        }
        auto place = [&](const ShapedGlyph& g, float pen, std::uint32_t sec) -> bool {
            const RasterSlot* slot = raster_memo(*g.face, g.glyph, g.px);
            if (slot == nullptr) return false;
            const RasterGlyph& raster_glyph = slot->glyph;
            if (memo_candidate) {
                placements.push_back(
                    {raster_glyph.left, raster_glyph.cell.width, static_cast<std::uint32_t>(galley->glyphs.size())});
            }
            if (raster_glyph.cell.width == 0) return true;
            galley->glyphs.push_back(
                placed_glyph(g, raster_glyph, slot->uv, pen, baseline, ppp, job.sections[sec].color));
            return true;
        };
        for (const ShapedGlyph& g : shaped[row.paragraph]) {
            if (g.cluster < row.begin || g.cluster >= row.end) continue;
            if (!place(g, g.pen_x - x0, chars[g.cluster].section)) return std::nullopt;
        }
        if (overflow && r + 1 == rows.size()) {
            const std::uint32_t sec = row.end > row.begin ? chars[row.end - 1].section : row.section;
            if (!place(*overflow, overflow_x, sec)) return std::nullopt;
        }
        widest = std::max(widest, row.width);
        top = baseline + std::round(descent);
    }
    galley->rows = static_cast<std::uint32_t>(rows.size());
    galley->rect = {{0.0f, 0.0f}, {widest / ppp, top / ppp}};
    if (memo_candidate && paragraphs.size() == 1 && rows.size() == 1 && !galley->elided) {
        remember_line(job, std::move(paragraphs[0]), std::move(shaped[0]), std::move(placements), first_baseline,
                      galley);
    }
    return galley;
}

void Fonts::Impl::remember_line(const LayoutJob& job, std::vector<Char> chars, std::vector<ShapedGlyph> shaped_glyphs,
                                std::vector<Placement> placements, float baseline,
                                std::shared_ptr<const Galley> galley) {
    memo.valid = false;
    const float end_x = chars.empty() ? 0.0f : chars.back().x + chars.back().advance;
    if (chars.empty() || end_x >= kExactPixels || placements.size() != shaped_glyphs.size()) return;
    for (const Char& c : chars) {
        if (c.face == nullptr) return;
    }
    for (std::size_t i = 1; i < shaped_glyphs.size(); ++i) {
        if (shaped_glyphs[i].cluster < shaped_glyphs[i - 1].cluster) return;
    }
    memo.text = job.text;
    memo.font = job.sections[0].font;
    memo.color = job.sections[0].color;
    memo.chars = std::move(chars);
    memo.bytes.swap(scratch_bytes);
    memo.shaped = std::move(shaped_glyphs);
    memo.placed = std::move(placements);
    memo.baseline = baseline;
    memo.end_x = end_x;
    memo.galley = std::move(galley);
    memo.valid = true;
}

std::shared_ptr<Galley> Fonts::Impl::relayout(const LayoutJob& job) {
    LineMemo& m = memo;
    if (!m.valid || job.text.size() < kMemoMinBytes || job.sections.size() != 1 || job.max_rows == 0) return nullptr;
    const LayoutSection& section = job.sections[0];
    if (section.begin != 0 || section.end < job.text.size() || section.font != m.font || section.color != m.color ||
        !(std::isnan(job.wrap_width) || job.wrap_width == std::numeric_limits<float>::infinity())) {
        return nullptr;
    }
    const std::string_view o = m.text, t = job.text;
    const auto cont = [](std::string_view s, std::size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    // The changed bytes: o[p, so) became t[p, sn), both ends on character starts.
    std::size_t p = static_cast<std::size_t>(std::mismatch(o.begin(), o.end(), t.begin(), t.end()).first - o.begin());
    if (p == o.size() && p == t.size()) return nullptr;
    const std::size_t common = std::min(o.size(), t.size()) - p;
    const std::size_t s = static_cast<std::size_t>(
        std::mismatch(o.rbegin(), o.rbegin() + static_cast<std::ptrdiff_t>(common), t.rbegin()).first - o.rbegin());
    while (p > 0 && (cont(o, p) || cont(t, p))) --p;
    std::size_t so = o.size() - s, sn = t.size() - s;
    while (cont(o, so)) ++so, ++sn;
    if (std::memchr(t.data() + p, '\n', sn - p) != nullptr) return nullptr;

    const std::size_t n_old = m.chars.size();
    const auto first_glyph = [&](std::size_t c) {
        return static_cast<std::size_t>(
            std::lower_bound(m.shaped.begin(), m.shaped.end(), c,
                             [](const ShapedGlyph& g, std::size_t v) { return g.cluster < v; }) -
            m.shaped.begin());
    };
    const auto joins = [&](std::size_t c) {
        const std::size_t g = first_glyph(c);
        return g < m.shaped.size() && m.shaped[g].cluster == c && !m.shaped[g].unsafe_to_concat;
    };
    const auto char_at = [&](std::size_t byte) {
        return static_cast<std::size_t>(std::lower_bound(m.bytes.begin(), m.bytes.end(), byte) - m.bytes.begin());
    };
    const std::size_t prefix = char_at(p), suffix = char_at(so);  // unchanged: [0, prefix) and [suffix, n_old)

    // The characters laid out again: the change, widened until both ends
    // start clusters the shaper marked safe to join to text changed on the
    // other side.
    // At least one unchanged character before the change, so that a deletion
    // still has characters to lay out.
    std::size_t b = prefix > 0 ? prefix - 1 : 0;
    while (b > 0 && !joins(b)) --b;
    std::size_t e = suffix;
    while (e < n_old && !joins(e)) ++e;

    // The new characters [b, b + count) are shaped with a few unchanged ones
    // either side, and a few more beyond as the shaper's context: the ends
    // must come out safe to join in the new text too, else the side that is
    // not widens to the next such cluster of the old text and it goes again.
    const std::size_t margin = 4, context = 5;
    const std::ptrdiff_t grown = static_cast<std::ptrdiff_t>(t.size()) - static_cast<std::ptrdiff_t>(o.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::size_t count = 0, before = 0, k0 = 0, k1 = 0;
    std::ptrdiff_t shift = 0;
    float pen_end = 0.0f;
    bool ends_join = false;
    for (int attempt = 0; attempt < 4 && !ends_join; ++attempt) {
        const std::size_t lead = std::min(b, margin), trail = std::min(n_old - e, margin);
        before = std::min(b - lead, context) + lead;
        const std::size_t byte0 = b == 0 ? 0 : m.bytes[b];
        const std::size_t byte1 =
            e < n_old ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m.bytes[e]) + grown) : t.size();
        window.assign(m.chars.begin() + static_cast<std::ptrdiff_t>(b - before),
                      m.chars.begin() + static_cast<std::ptrdiff_t>(b));
        scratch_bytes.clear();
        for (std::size_t i = byte0; i < byte1;) {
            auto [c, n] = decode_at(bytes, i, t.size());
            const std::size_t at = i;
            i += n;
            if (!drawn(c)) continue;
            scratch_bytes.push_back(static_cast<std::uint32_t>(at));
            window.push_back({c, 0, face_for(section.font.family, c), 0.0f, 0.0f});
            if (window.back().face == nullptr) return nullptr;
        }
        count = window.size() - before;
        if (count == 0) return nullptr;
        const std::size_t after = std::min(n_old - e, trail + context);
        window.insert(window.end(), m.chars.begin() + static_cast<std::ptrdiff_t>(e),
                      m.chars.begin() + static_cast<std::ptrdiff_t>(e + after));
        const std::size_t base = b - before;  // the window's first character in the line
        shift = static_cast<std::ptrdiff_t>(b + count) - static_cast<std::ptrdiff_t>(e);
        // A run shaped in part takes the script the whole run would: that of
        // the first character of the run with a script of its own.
        const auto line_char = [&](std::size_t i) -> const Char& {
            if (i >= base && i < base + window.size()) return window[i - base];
            return i < b ? m.chars[i] : m.chars[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) - shift)];
        };
        const std::size_t n_new = n_old + count - (e - b);
        const auto run_script = [&](std::size_t local) {
            const Face* f = window[local].face;
            std::size_t i = base + local;
            while (i > base && window[i - base - 1].face == f) --i;
            if (i == base) {
                while (i > 0 && m.chars[i - 1].face == f) --i;
            }
            for (; i < n_new && line_char(i).face == f; ++i) {
                const hb_script_t sc = hb_unicode_script(unicode, line_char(i).c);
                if (sc != HB_SCRIPT_COMMON && sc != HB_SCRIPT_INHERITED && sc != HB_SCRIPT_UNKNOWN) return sc;
            }
            return HB_SCRIPT_INVALID;
        };
        reshaped.clear();
        pen_end = shape_range(window, before - lead, before + count + trail, m.chars[b - lead].x,
                              static_cast<std::uint32_t>(base), job.sections, reshaped, run_script);
        for (std::size_t i = 1; i < reshaped.size(); ++i) {
            if (reshaped[i].cluster < reshaped[i - 1].cluster) return nullptr;
        }
        const auto first_reshaped = [&](std::size_t c) {
            return static_cast<std::size_t>(
                std::lower_bound(reshaped.begin(), reshaped.end(), c,
                                 [](const ShapedGlyph& g, std::size_t v) { return g.cluster < v; }) -
                reshaped.begin());
        };
        k0 = first_reshaped(b);
        k1 = first_reshaped(b + count);
        const auto joined = [&](std::size_t k, std::size_t c) {
            return k < reshaped.size() && reshaped[k].cluster == c && !reshaped[k].unsafe_to_concat;
        };
        const bool start_joins = lead == 0 || joined(k0, b);
        const bool end_joins = trail == 0 || joined(k1, b + count);
        ends_join = start_joins && end_joins;
        if (!start_joins) {
            do --b;
            while (b > 0 && !joins(b));
        }
        if (!end_joins) {
            do ++e;
            while (e < n_old && !joins(e));
        }
    }
    if (!ends_join) return nullptr;
    if (k0 == k1 || reshaped[k0].cluster != b || window[before].x != m.chars[b].x) return nullptr;
    const float pen1 = e < n_old ? window[before + count].x : pen_end;
    const float old_x_e = e < n_old ? m.chars[e].x : m.end_x;
    const float delta = pen1 - old_x_e;
    if (m.end_x + delta >= kExactPixels) return nullptr;
    reshaped.erase(reshaped.begin() + static_cast<std::ptrdiff_t>(k1), reshaped.end());
    reshaped.erase(reshaped.begin(), reshaped.begin() + static_cast<std::ptrdiff_t>(k0));
    const std::size_t g0 = first_glyph(b), g3 = first_glyph(e);

    // The galley: the glyphs before the change as they were, the new ones
    // placed, those after moved by the change of width.
    const Galley& old = *m.galley;
    const std::size_t out0 = g0 < m.placed.size() ? m.placed[g0].out : old.glyphs.size();
    const std::size_t out3 = g3 < m.placed.size() ? m.placed[g3].out : old.glyphs.size();
    auto galley = std::make_shared<Galley>();
    // Sized first: copying into constructed glyphs is one block move, into
    // raw storage a loop.
    auto& out = galley->glyphs;
    out.reserve(out0 + reshaped.size() + (old.glyphs.size() - out3));
    out.resize(out0);
    std::copy(old.glyphs.begin(), old.glyphs.begin() + static_cast<std::ptrdiff_t>(out0), out.begin());
    replaced.clear();
    for (const ShapedGlyph& g : reshaped) {
        const auto r = raster(*g.face, g.glyph, g.px);
        if (!r) return nullptr;
        replaced.push_back({r->left, r->cell.width, static_cast<std::uint32_t>(galley->glyphs.size())});
        if (r->cell.width == 0) continue;
        galley->glyphs.push_back(placed_glyph(g, *r, atlas.uv(r->cell), g.pen_x, m.baseline, ppp, section.color));
    }
    // The glyphs after the change keep their order: copied whole, then moved.
    std::size_t k = out.size();
    out.resize(k + (old.glyphs.size() - out3));
    std::copy(old.glyphs.begin() + static_cast<std::ptrdiff_t>(out3), old.glyphs.end(),
              out.begin() + static_cast<std::ptrdiff_t>(k));
    for (std::size_t i = g3; i < m.shaped.size(); ++i) {
        ShapedGlyph& g = m.shaped[i];
        Placement& pl = m.placed[i];
        g.pen_x += delta;
        g.cluster = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(g.cluster) + shift);
        pl.out = static_cast<std::uint32_t>(k);
        if (pl.width != 0) move_glyph(galley->glyphs[k++], g, pl.left, pl.width, g.pen_x, ppp);
    }

    // The remembered line becomes the new one.
    // Replaces v[from, to) with [first, last), moving the tail once.
    const auto splice = [](auto& v, std::size_t from, std::size_t to, auto first, auto last) {
        const auto n = static_cast<std::size_t>(last - first);
        const auto at = v.begin() + static_cast<std::ptrdiff_t>(from);
        if (n > to - from) {
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(to - from), last);
        } else {
            v.erase(at + static_cast<std::ptrdiff_t>(n), v.begin() + static_cast<std::ptrdiff_t>(to));
        }
        std::copy(first, first + static_cast<std::ptrdiff_t>(std::min(n, to - from)),
                  v.begin() + static_cast<std::ptrdiff_t>(from));
    };
    for (std::size_t i = e; i < n_old; ++i) {
        m.chars[i].x += delta;
        m.bytes[i] = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(m.bytes[i]) + grown);
    }
    splice(m.chars, b, e, window.begin() + static_cast<std::ptrdiff_t>(before),
           window.begin() + static_cast<std::ptrdiff_t>(before + count));
    splice(m.bytes, b, e, scratch_bytes.begin(), scratch_bytes.end());
    splice(m.shaped, g0, g3, reshaped.begin(), reshaped.end());
    splice(m.placed, g0, g3, replaced.begin(), replaced.end());
    m.end_x += delta;
    m.text.assign(t);

    auto& caret = galley->caret_x;
    caret.resize(m.chars.size() + 1);
    std::copy(old.caret_x.begin(), old.caret_x.begin() + static_cast<std::ptrdiff_t>(b), caret.begin());
    for (std::size_t i = b; i < m.chars.size(); ++i) caret[i] = m.chars[i].x / ppp;
    caret.back() = m.end_x / ppp;
    std::size_t last = m.chars.size();
    while (last > 0 && is_space(m.chars[last - 1].c)) --last;
    const float width = last > 0 ? m.chars[last - 1].x + m.chars[last - 1].advance - m.chars[0].x : 0.0f;
    galley->rows = 1;
    galley->rect = {{0.0f, 0.0f}, {std::max(width, 0.0f) / ppp, old.rect.max.y}};
    m.galley = galley;
    return galley;
}

// --- Fonts ------------------------------------------------------------------

std::string text_library_versions() {
    FT_Library lib = nullptr;
    FT_Int major = 0, minor = 0, patch = 0;
    if (FT_Init_FreeType(&lib) == 0) {
        FT_Library_Version(lib, &major, &minor, &patch);
        FT_Done_FreeType(lib);
    }
    return "FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
           ", HarfBuzz " + hb_version_string();
}

std::vector<std::string> face_family_names(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> names;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) return names;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return names;
    FT_Long count = 1;
    for (FT_Long i = 0; i < count && i < 0x10000; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &face) != 0) break;
        count = face->num_faces;
        names.emplace_back(face->family_name != nullptr ? face->family_name : "");
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return names;
}

Fonts::Fonts(FontDefinitions definitions) : impl_(std::make_unique<Impl>(std::move(definitions))) {}

Fonts::~Fonts() = default;

FontDefinitions Fonts::definitions() const {
    std::lock_guard lock(mutex_);
    return impl_->defs;
}

void Fonts::set_definitions(FontDefinitions definitions) {
    std::lock_guard lock(mutex_);
    impl_->defs = std::move(definitions);
    impl_->reset();
}

void Fonts::add_font(std::string name, FontData data, std::span<const FontFamily> families, FontPriority priority) {
    std::lock_guard lock(mutex_);
    impl_->defs.add(std::move(name), std::move(data), families, priority);
    impl_->reset();
}

void Fonts::begin_frame(float pixels_per_point) {
    std::lock_guard lock(mutex_);
    const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f
                          ? std::clamp(pixels_per_point, 0.125f, 16.0f)
                          : impl_->ppp;
    if (ppp != impl_->ppp) {
        impl_->ppp = ppp;
        impl_->galleys.clear();
        impl_->used = 0;
        impl_->glyphs.clear();
        impl_->atlas.clear();
        impl_->memo = {};
    }
    const std::uint64_t previous = impl_->frame++;
    // A frame that used every galley leaves nothing to drop.
    if (impl_->used != impl_->galleys.size()) impl_->drop_unused(previous);
    impl_->used = 0;
}

float Fonts::pixels_per_point() const {
    std::lock_guard lock(mutex_);
    return impl_->ppp;
}

std::shared_ptr<const Galley> Fonts::layout(const LayoutJob& job) {
    std::lock_guard lock(mutex_);
    return impl_->layout(job);
}

std::shared_ptr<const Galley> Fonts::layout_text(std::string_view text, const FontId& font, float wrap_width,
                                                 std::uint32_t max_rows) {
    return layout_section(text, font, std::nullopt, wrap_width, max_rows);
}

std::shared_ptr<const Galley> Fonts::layout_no_wrap(std::string_view text, const FontId& font,
                                                    std::optional<Color32> color) {
    return layout_section(text, font, color, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<std::uint32_t>::max());
}

// The job is built only on a miss: a hit looks the key up in the reused buffer.
std::shared_ptr<const Galley> Fonts::layout_section(std::string_view text, const FontId& font,
                                                    std::optional<Color32> color, float wrap_width,
                                                    std::uint32_t max_rows) {
    std::lock_guard lock(mutex_);
    LayoutJob params;
    params.wrap_width = wrap_width;
    params.max_rows = max_rows;
    put_job_head(impl_->scratch_key, text, params);
    put_section(impl_->scratch_key, 0, text.size(), font, color);
    if (auto hit = impl_->cached(impl_->scratch_key)) return hit;
    // The kept job, set as `LayoutJob::simple` would make it.
    LayoutJob& job = impl_->section_job;
    job.text.assign(text);
    job.sections.resize(1);
    LayoutSection& section = job.sections[0];
    section.begin = 0;
    section.end = text.size();
    section.font = font;
    section.color = color;
    job.wrap_width = wrap_width;
    job.max_rows = max_rows;
    job.break_anywhere = false;
    job.overflow_character = LayoutJob{}.overflow_character;
    return impl_->cached_or_laid_out(job);
}

std::optional<ImageDelta> Fonts::take_atlas_delta() {
    std::lock_guard lock(mutex_);
    return impl_->atlas.take_delta();
}

std::optional<std::string> Fonts::font_for(const FontFamily& family, char32_t c) {
    std::lock_guard lock(mutex_);
    for (Face* f : impl_->family(family)) {
        if (f->has(c)) return f->name;
    }
    return std::nullopt;
}

std::size_t Fonts::layouts_run() const {
    std::lock_guard lock(mutex_);
    return impl_->layouts;
}

std::size_t Fonts::partial_layouts() const {
    std::lock_guard lock(mutex_);
    return impl_->partial;
}

std::size_t Fonts::cached_galleys() const {
    std::lock_guard lock(mutex_);
    return impl_->galleys.size();
}

}  // namespace orrin::ulvar::gui
