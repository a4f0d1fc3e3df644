// Text layout: a cached galley, a 40-character miss beside raw shaping of the
// same text, and 2,000 new CJK glyphs in one frame beside raw FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/base/utf8.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace {

using namespace orrin::ulvar::gui;

const char kForty[] = "Menu settings 0123 for the output chain!";  // 40 characters
// The raw benchmarks below repeat this size as 14 × 64; change them together or they no longer
// compare.
const FontId kBody{14.0f, FontFamily::proportional()};

void BM_LayoutCacheHit(benchmark::State& state) {
    Fonts fonts;
    const LayoutJob job = LayoutJob::simple(kForty, kBody);
    // Fills the cache, so the loop times the lookup alone.
    fonts.layout(job);
    for (auto _ : state) benchmark::DoNotOptimize(fonts.layout(job));
}
BENCHMARK(BM_LayoutCacheHit);

// Each layout a cache miss (a new wrap width) over glyphs already in the atlas.
void BM_LayoutMiss40Characters(benchmark::State& state) {
    Fonts fonts;
    LayoutJob job = LayoutJob::simple(kForty, kBody);
    // Puts the glyphs in the atlas first, so the loop does not pay for drawing them.
    fonts.layout(job);
    std::size_t i = 0;
    for (auto _ : state) {
        // Far wider than the text, so the line never wraps. At this size a float still tells whole
        // numbers apart, so adding 1 gives a new width: 1,000,000, then 1,000,001.
        job.wrap_width = 1e6f + static_cast<float>(i);
        benchmark::DoNotOptimize(fonts.layout(job));
        // After every 4,096 layouts two frames begin with no layout between them, so none of the
        // earlier galleys was used in the latest frame. The cost is part of the timing, spread
        // over those layouts.
        if (++i % 4096 == 0) {
            fonts.begin_frame(1.0f);
            fonts.begin_frame(1.0f);
        }
    }
}
BENCHMARK(BM_LayoutMiss40Characters);

void BM_RawHbShape40Characters(benchmark::State& state) {
    const auto bytes = embedded_dejavu_sans();
    // HarfBuzz reads the font bytes in place and gets no callback to free them, so they must
    // outlive the blob.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // HarfBuzz positions come out in the units set here: 1/64 of a pixel at size 14.
    hb_font_set_scale(font, 14 * 64, 14 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        // Shaping leaves glyphs in the buffer, so it must be emptied before text can be added.
        // That also clears the script and direction, which is why they are guessed again each
        // time.
        hb_buffer_clear_contents(buffer);
        // The two −1 values mean up to the terminating zero and the whole text.
        hb_buffer_add_utf8(buffer, kForty, -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_RawHbShape40Characters);

std::vector<std::uint8_t> cjk_collection() {
    std::ifstream in("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2,000 ideographs from U+4E00, 50 to a row.
std::vector<std::string> cjk_rows() {
    std::vector<std::string> rows;
    // 40 rows with no character repeated, so each one needs a new glyph.
    for (char32_t c = 0x4E00; c < 0x4E00 + 2000; c += 50) {
        std::string row;
        for (char32_t k = c; k < c + 50; ++k) orrin::append_utf8(row, k);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_NewCjkGlyphs2000(benchmark::State& state) {
    FontDefinitions defs;
    FontData cjk = FontData::from_owned(cjk_collection());
    // The same face of the collection that the raw FreeType benchmark opens, also without hinting,
    // so both draw the same outlines.
    cjk.index = 2;
    cjk.hinting = Hinting::None;
    defs.font_data.emplace("cjk", std::move(cjk));
    defs.families.push_back({FontFamily::proportional(), {"cjk"}});
    Fonts fonts(defs);
    const auto rows = cjk_rows();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the second iteration would find all its glyphs already drawn. It runs with
        // the clock paused.
        fonts.set_definitions(defs);  // an empty atlas
        state.ResumeTiming();
        for (const auto& row : rows) benchmark::DoNotOptimize(fonts.layout_no_wrap(row, kBody));
        // Inside the timing, so collecting the atlas changes counts towards the frame.
        benchmark::DoNotOptimize(fonts.take_atlas_delta());
    }
}
BENCHMARK(BM_NewCjkGlyphs2000)->Unit(benchmark::kMillisecond);

void BM_RawFreeTypeRender2000(benchmark::State& state) {
    const auto bytes = cjk_collection();
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    // FreeType does not copy the bytes, so `bytes` has to live until the face is closed.
    FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 2, &face);
    // A width of 0 means the same as the height, and at 72 dpi a point is a pixel, so this is 14
    // pixels.
    FT_Set_Char_Size(face, 0, 14 * 64, 72, 72);
    for (auto _ : state) {
        for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
            // Each load overwrites the face's single glyph slot; no drawn glyph is kept.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    // The face goes before the library, which would otherwise close it and leave the pointer
    // dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_RawFreeTypeRender2000)->Unit(benchmark::kMillisecond);

}  // namespace
