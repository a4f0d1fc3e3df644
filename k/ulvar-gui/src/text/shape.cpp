#include "orrin/ulvar/gui/text/shape.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::gui {

// --- Atlas ------------------------------------------------------------------

FontAtlas::FontAtlas(std::uint32_t width, std::uint32_t height) {
    image_.width = std::max<std::uint32_t>(width, 4);
    image_.height = std::max<std::uint32_t>(height, 4);
    clear();
}

void FontAtlas::clear() {
    // The pixels are cleared when first needed: fonts that never draw cost nothing.
    image_.pixels.clear();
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
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(y) * pitch;
        Color32* dst = image_.pixels.data() + std::size_t{cell.y + y} * image_.width + cell.x;
        for (std::uint32_t x = 0; x < w; ++x) dst[x] = Color32{src[x], src[x], src[x], src[x]};
    }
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
};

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

struct CachedGalley {
    std::shared_ptr<const Galley> galley;
    std::uint64_t last_frame = 0;
};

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
    std::unordered_map<std::string, CachedGalley> galleys;
    hb_buffer_t* buffer = nullptr;
    float ppp = 1.0f;
    std::uint64_t frame = 1;
    std::size_t layouts = 0;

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
        used = 0;
        glyphs.clear();
        families.clear();
        faces.clear();
        atlas.clear();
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
};

void Fonts::Impl::shape_paragraph(std::vector<Char>& chars, const std::vector<LayoutSection>& sections,
                                  std::vector<ShapedGlyph>& out) {
    std::vector<std::uint32_t> points(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) points[i] = chars[i].c;
    float pen = 0.0f;
    for (std::size_t start = 0; start < chars.size();) {
        std::size_t end = start + 1;
        while (end < chars.size() && chars[end].face == chars[start].face &&
               chars[end].section == chars[start].section) {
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
        hb_buffer_add_codepoints(buffer, points.data(), static_cast<int>(points.size()), static_cast<unsigned>(start),
                                 static_cast<int>(end - start));
        hb_buffer_guess_segment_properties(buffer);
        // Rows run left to right.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_shape(f->hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (std::size_t i = start; i < end; ++i) {
            chars[i].advance = 0.0f;
        }
        float run_pen = pen;
        for (unsigned g = 0; g < count; ++g) {
            const std::uint32_t cluster = std::clamp<std::uint32_t>(info[g].cluster, static_cast<std::uint32_t>(start),
                                                                    static_cast<std::uint32_t>(end - 1));
            const float advance = static_cast<float>(pos[g].x_advance) / 64.0f;
            out.push_back({f, info[g].codepoint, cluster, run_pen, static_cast<float>(pos[g].x_offset) / 64.0f,
                           static_cast<float>(pos[g].y_offset) / 64.0f, px});
            chars[cluster].advance += std::isfinite(advance) ? advance : 0.0f;
            run_pen += std::isfinite(advance) ? advance : 0.0f;
        }
        for (std::size_t i = start; i < end; ++i) {
            chars[i].x = pen;
            pen += chars[i].advance;
        }
        start = end;
    }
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
    std::string key = scratch_key;
    ++layouts;
    auto galley = try_layout(job);
    if (!galley) {
        // The atlas is full: start it over and lay out again.
        galleys.clear();
        used = 0;
        glyphs.clear();
        atlas.clear();
        galley = try_layout(job);
        if (!galley) galley = std::make_shared<Galley>();
    }
    (*galley)->pixels_per_point = ppp;
    std::shared_ptr<const Galley> shared = std::move(*galley);
    galleys.emplace(std::move(key), CachedGalley{shared, frame});
    ++used;
    return shared;
}

std::optional<std::shared_ptr<Galley>> Fonts::Impl::try_layout(const LayoutJob& job) {
    auto galley = std::make_shared<Galley>();
    if (job.sections.empty() || job.max_rows == 0) {
        galley->elided = !job.text.empty() && job.max_rows == 0;
        return galley;
    }
    const float wrap_px =
        std::isnan(job.wrap_width) ? std::numeric_limits<float>::infinity() : std::max(job.wrap_width, 0.0f) * ppp;

    // Characters by paragraph, each with its section and face.
    std::vector<std::vector<Char>> paragraphs(1);
    std::vector<std::uint32_t> paragraph_section(1, 0);  // for the height of an empty paragraph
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
        char32_t c = bytes[i];
        std::size_t n = 1;
        if (c >= 0x80) {
            n = utf8_sequence(bytes + i, bytes + job.text.size());
            if (n == 0) {
                c = kReplacement;
                n = 1;
            } else {
                c = bytes[i] & (0x7F >> n);
                for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
            }
        }
        while (section + 1 < job.sections.size() && job.sections[section].end <= i) ++section;
        const std::size_t at = i;
        i += n;
        if (at < job.sections[section].begin || at >= job.sections[section].end) continue;
        if (c == U'\n') {
            paragraphs.emplace_back();
            paragraph_section.push_back(static_cast<std::uint32_t>(section));
            continue;
        }
        if (c == U'\t') c = U' ';
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) continue;
        if (paragraphs.back().empty()) paragraph_section.back() = static_cast<std::uint32_t>(section);
        paragraphs.back().push_back({c, static_cast<std::uint32_t>(section), face_of(c, section), 0.0f, 0.0f});
    }

    struct Row {
        std::size_t paragraph, begin, end;  // characters [begin, end)
        float width;                        // pixels, trailing spaces left out
        std::uint32_t section;              // for an empty row
    };
    std::vector<std::vector<ShapedGlyph>> shaped(paragraphs.size());
    std::vector<Row> rows;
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
        Row& last = rows.back();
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
    float top = 0.0f, widest = 0.0f;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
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
            const RasterGlyph* raster_glyph = &slot->glyph;
            if (raster_glyph->cell.width == 0) return true;
            const FontTweak& t = g.face->data.tweak;
            const float shift = (std::isfinite(t.y_offset_factor) ? t.y_offset_factor * g.px : 0.0f) +
                                (std::isfinite(t.y_offset) ? t.y_offset * ppp : 0.0f);
            const float px_x = std::round(pen + g.x_offset) + static_cast<float>(raster_glyph->left);
            const float px_y = baseline + std::round(shift - g.y_offset) - static_cast<float>(raster_glyph->top);
            const float w = static_cast<float>(raster_glyph->cell.width),
                        h = static_cast<float>(raster_glyph->cell.height);
            galley->glyphs.push_back(
                {{{px_x / ppp, px_y / ppp}, {(px_x + w) / ppp, (px_y + h) / ppp}}, slot->uv, job.sections[sec].color});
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
    }
    const std::uint64_t previous = impl_->frame++;
    // A frame that used every galley leaves nothing to drop.
    if (impl_->used != impl_->galleys.size()) {
        std::erase_if(impl_->galleys, [&](const auto& entry) { return entry.second.last_frame < previous; });
    }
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
    LayoutJob job = LayoutJob::simple(std::string(text), font, color, wrap_width);
    job.max_rows = max_rows;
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

std::size_t Fonts::cached_galleys() const {
    std::lock_guard lock(mutex_);
    return impl_->galleys.size();
}

}  // namespace orrin::ulvar::gui
