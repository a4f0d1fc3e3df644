/*
 * Checks text layout with a font of known widths and, where real shaping or fallback matters, with
 * the default fonts. A Fonts object carries state between calls: a cache of galleys that
 * begin_frame ages, an atlas whose changes take_atlas_delta hands out once, and counters of the
 * layouts run. The order of these calls is therefore part of what a test checks. The last tests
 * hold the shortcuts, partial layout of an edited line and reuse of dropped galleys, against plain
 * layouts of the same text.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace orrin::ulvar::gui {
namespace {

// Reads the raw bytes without skipping white space. A file that cannot be opened gives an empty
// vector, not an exception.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every character 0.6 em wide, the ellipsis 1.0 em.
FontDefinitions fixed_advance_fonts() {
    FontDefinitions defs;
    FontData data =
        FontData::from_owned(read_file(orrin::testing::build_path(ORRIN_GUI_TEST_FONTS "/fixed_advance.ttf")));
    // Hinting may fit advances to whole pixels; the widths expected below need the plain fractions
    // of the font size.
    data.hinting = Hinting::None;
    defs.font_data.emplace("fixed", std::move(data));
    // The name must match the key above. With a single font in the family there is nothing to fall
    // back to.
    defs.families.push_back({FontFamily::proportional(), {"fixed"}});
    return defs;
}

// At 10 points a character is 6 points wide and the ellipsis 10, the numbers behind the widths in
// the tests below.
const FontId kTen{10.0f, FontFamily::proportional()};

TEST(Text, WidthsAreTheSumOfAdvances) {
    Fonts fonts(fixed_advance_fonts());
    const auto g = fonts.layout_no_wrap("abcdefghij", kTen);
    EXPECT_FLOAT_EQ(g->width(), 60.0f);
    EXPECT_EQ(g->rows, 1u);
    EXPECT_FLOAT_EQ(fonts.layout_no_wrap("\u2026", kTen)->width(), 10.0f);
    // Two characters of 6 points; the six bytes they take do not count.
    EXPECT_FLOAT_EQ(fonts.layout_no_wrap("设置", kTen)->width(), 12.0f);
    EXPECT_EQ(fonts.layout_no_wrap("", kTen)->width(), 0.0f);
}

// At a wrap of 40, "aaa bbb" needs 42 points, so breaking at spaces gives three rows of 18.
// Breaking anywhere fits six characters, 36 points, in the first row. An elided row has to hold
// the ellipsis as well: "aaa b…" is 30 + 10 and just fits.
TEST(Text, WrapRowsAndOverflow) {
    Fonts fonts(fixed_advance_fonts());
    struct Case {
        const char* name;
        float wrap;
        // Zero is allowed: it gives an empty galley that still counts as elided.
        std::uint32_t max_rows;
        bool anywhere;
        std::uint32_t rows;
        // The widest row. A space at the break is left out: "aaa" measures 18, not 24.
        float width;
        bool elided;
        // Spaces have no glyph, so the full text gives 9, while an ellipsis counts as one.
        std::size_t glyphs;
    };
    // "aaa bbb ccc": 6 points a character at 10 points.
    // clang-format off
    const Case cases[] = {
        {"one row",              1000, 99, false, 1, 66, false, 9},
        {"at spaces",              40, 99, false, 3, 18, false, 9},
        {"anywhere",               40, 99, true,  2, 36, false, 9},
        {"one row, elided",        40,  1, false, 1, 28, true,  4},   // "aaa…"
        {"anywhere, elided",       40,  1, true,  1, 40, true,  5},   // "aaa b…"
        {"two rows, elided",       40,  2, false, 2, 28, true,  7},   // "aaa" / "bbb…"
        {"no rows",                40,  0, false, 0,  0, true,  0},
        {"narrower than a letter",  1, 99, false, 9,  6, false, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        LayoutJob job = LayoutJob::simple("aaa bbb ccc", kTen, std::nullopt, c.wrap);
        // The limits are set on the job after simple() has filled in the text, font and wrap
        // width.
        job.max_rows = c.max_rows;
        job.break_anywhere = c.anywhere;
        const auto g = fonts.layout(job);
        EXPECT_EQ(g->rows, c.rows) << c.name;
        EXPECT_FLOAT_EQ(g->width(), c.width) << c.name;
        EXPECT_EQ(g->elided, c.elided) << c.name;
        EXPECT_EQ(g->glyphs.size(), c.glyphs) << c.name;
    }
}

TEST(Text, SectionsKeepTheirColourAndNewlinesStartRows) {
    Fonts fonts(fixed_advance_fonts());
    LayoutJob job;
    job.text = "ab\ncd";
    // The sections are half-open and meet at 3, so the newline belongs to the first. The second
    // names no colour, and its glyphs must then carry none.
    job.sections = {{0, 3, kTen, Color32{255, 0, 0, 255}}, {3, 5, {20.0f, FontFamily::proportional()}, {}}};
    const auto g = fonts.layout(job);
    // The newline itself gives no glyph.
    ASSERT_EQ(g->glyphs.size(), 4u);
    EXPECT_EQ(g->rows, 2u);
    EXPECT_EQ(g->glyphs[0].color, (Color32{255, 0, 0, 255}));
    EXPECT_FALSE(g->glyphs[3].color.has_value());
    // Two characters of 12 points; the first row has just 12 in all.
    EXPECT_FLOAT_EQ(g->width(), 24.0f);  // the second row at 20 points
    EXPECT_GT(g->glyphs[2].rect.min.y, g->glyphs[0].rect.max.y);
}

// Follows one galley through four frames: it is used in the first two, kept when the third begins,
// and gone when the fourth begins because the third never asked for it.
TEST(Text, GalleysAreCachedAndDroppedAfterAFrameUnused) {
    Fonts fonts(fixed_advance_fonts());
    fonts.begin_frame(1.0f);
    const auto first = fonts.layout_no_wrap("cached", kTen);
    const std::size_t runs = fonts.layouts_run();
    // Compares pointers: the cache must hand out the same galley, not an equal one.
    EXPECT_EQ(fonts.layout_no_wrap("cached", kTen), first);
    EXPECT_EQ(fonts.layouts_run(), runs);
    // The font size is part of the cache key.
    EXPECT_NE(fonts.layout_no_wrap("cached", {11.0f, FontFamily::proportional()}), first);
    fonts.begin_frame(1.0f);  // used in the frame before: kept
    EXPECT_EQ(fonts.layout_no_wrap("cached", kTen), first);
    fonts.begin_frame(1.0f);
    fonts.begin_frame(1.0f);  // a whole frame unused: dropped
    // The test's own pointer still keeps the first galley alive; this counts what the cache holds.
    EXPECT_EQ(fonts.cached_galleys(), 0u);
}

// Laying out text draws new glyphs into the atlas, and taking the delta marks them as sent. An
// image without a position replaces the whole texture; one with a position updates a part of it.
TEST(Text, AtlasSendsTheWholeImageOnceThenOnePartialSetAFrame) {
    Fonts fonts(fixed_advance_fonts());
    fonts.begin_frame(1.0f);
    fonts.layout_no_wrap("abc", kTen);
    const auto whole = fonts.take_atlas_delta();
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(whole->pos.has_value());
    EXPECT_EQ(whole->id, kFontTexture);
    EXPECT_EQ(whole->image.pixels[0], (Color32{255, 255, 255, 255}));
    EXPECT_FALSE(fonts.take_atlas_delta().has_value());  // nothing new
    fonts.begin_frame(1.0f);
    fonts.layout_no_wrap("xyz", kTen);
    // A second layout before the take: the glyphs of both must come in one update.
    fonts.layout_no_wrap("XYZ", kTen);
    const auto partial = fonts.take_atlas_delta();
    ASSERT_TRUE(partial.has_value());
    ASSERT_TRUE(partial->pos.has_value());
    EXPECT_GT(partial->image.width * partial->image.height, 0u);
    EXPECT_FALSE(fonts.take_atlas_delta().has_value());
    for (const Color32 c : partial->image.pixels) {
        EXPECT_TRUE(c.r == c.a && c.g == c.a && c.b == c.a);  // premultiplied white
    }
}

// The same rule seen through a Context: each frame's output takes the pending atlas changes along
// with the shapes that need them.
TEST(Text, EachFrameCarriesTheAtlasChangesOfItsText) {
    Context ctx;
    std::string text = "ab";
    // Captures the text by reference, so changing it between calls changes what the next frame
    // draws.
    auto frame = [&] {
        RawInput raw;
        raw.pixels_per_point = 2.0f;
        return testing::run_frame(ctx, std::move(raw), [&](Context& c) {
            c.painter(LayerId::background(), {{0, 0}, {100, 100}})
                .text({0, 0}, c.fonts().layout_no_wrap(text, {13.0f, FontFamily::proportional()}),
                      {255, 255, 255, 255});
        });
    };
    const FullOutput first = frame();
    ASSERT_EQ(first.textures_delta.set.size(), 1u);
    EXPECT_FALSE(first.textures_delta.set[0].pos.has_value());
    EXPECT_EQ(ctx.fonts().pixels_per_point(), 2.0f);
    text = "cd";
    const FullOutput second = frame();
    ASSERT_EQ(second.textures_delta.set.size(), 1u);
    EXPECT_TRUE(second.textures_delta.set[0].pos.has_value());
    // The same "cd" again adds no glyph, so nothing is sent.
    EXPECT_TRUE(frame().textures_delta.set.empty());
}

// Text is sharp only if one texel of the atlas covers one pixel, so glyph edges must lie on whole
// pixels and the texture area must be exactly as large as the quad.
TEST(Text, GlyphQuadsMapTexelsOneToOne) {
    for (const float ppp : {1.0f, 2.0f}) {
        Fonts fonts;
        fonts.begin_frame(ppp);
        const auto g = fonts.layout_no_wrap("Menu settings 0123 Звук", {13.0f, FontFamily::proportional()});
        // Taken after the layout, which draws the glyphs. As the first delta it is the whole
        // atlas, so its size can turn the uv fractions into texels.
        const auto atlas = fonts.take_atlas_delta();
        ASSERT_TRUE(atlas.has_value());
        ASSERT_FALSE(g->glyphs.empty());
        for (const Glyph& glyph : g->glyphs) {
            // The size in pixels, since glyph rectangles are in points: 5 points at 2 pixels per
            // point are 10.
            const float w = glyph.rect.width() * ppp, h = glyph.rect.height() * ppp;
            EXPECT_EQ(glyph.rect.min.x * ppp, std::round(glyph.rect.min.x * ppp)) << ppp;
            EXPECT_EQ(glyph.rect.min.y * ppp, std::round(glyph.rect.min.y * ppp)) << ppp;
            EXPECT_FLOAT_EQ(glyph.uv.width() * static_cast<float>(atlas->image.width), w) << ppp;
            EXPECT_FLOAT_EQ(glyph.uv.height() * static_cast<float>(atlas->image.height), h) << ppp;
            // A galley of one glyph, so that the mesh holds a single quad to judge.
            auto single = std::make_shared<Galley>();
            single->glyphs = {glyph};
            Mesh m;
            // The origin (10.3, 20.6) is off the pixel grid at both scales, so the quad fits the
            // grid only if tessellation rounds the position.
            gui::testing::append_tessellated(m, Shape{TextShape{{10.3f, 20.6f}, single, {255, 255, 255, 255}}}, ppp);
            EXPECT_TRUE(gui::testing::renderer_takes_as_rectangle(m, ppp)) << ppp;
        }
    }
}

// The search goes character by character through the fonts of the family, so one string can mix
// fonts.
TEST(Text, FallbackTakesTheFirstFontOfTheFamilyWithTheCharacter) {
    Fonts fonts;
    EXPECT_EQ(fonts.font_for(FontFamily::proportional(), U'a'), "dejavu-sans");
    EXPECT_EQ(fonts.font_for(FontFamily::monospace(), U'a'), "dejavu-sans-mono");
    // The submenu mark is in neither DejaVu face.
    EXPECT_EQ(fonts.font_for(FontFamily::proportional(), U'\u23F5'), "noto-symbols-2");
    EXPECT_EQ(fonts.font_for(FontFamily::monospace(), U'\u23F5'), "noto-symbols-2");
    // An unknown family gives no font at all; it does not borrow from another family.
    EXPECT_EQ(fonts.font_for(FontFamily::named("none"), U'a'), std::nullopt);
    const auto g = fonts.layout_no_wrap("a\u23F5", {14.0f, FontFamily::proportional()});
    // Each character gets its glyph though the two come from different fonts.
    EXPECT_EQ(g->glyphs.size(), 2u);

    FontDefinitions defs = FontDefinitions::defaults();
    const FontFamily front[] = {FontFamily::proportional()};
    // Puts the test font ahead of the others in the proportional family alone; characters it
    // lacks, such as é below, must still reach the next font.
    defs.add("fixed", fixed_advance_fonts().font_data.at("fixed"), front, FontPriority::Highest);
    fonts.set_definitions(defs);
    EXPECT_EQ(fonts.font_for(FontFamily::proportional(), U'a'), "fixed");
    EXPECT_EQ(fonts.font_for(FontFamily::proportional(), U'\u00E9'), "dejavu-sans");
}

// Neither broken text nor a wrap width or font size that is NaN, negative, infinite or huge may
// put a value that is not finite into a galley, since everything drawn is placed from it.
TEST(Text, BadInputGivesAFiniteGalley) {
    Fonts fonts(fixed_advance_fonts());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string text;
        float wrap;
        float size;
    };
    // The second text is given with its length, so the zero byte inside it does not cut it short.
    const Case cases[] = {
        {"ab\xff\xfe\xc0\x80 cd", 30, 10},
        {std::string("a\0b\x01\x7f\t\r\n", 9), 30, 10},
        {"abc def", nan, 10},
        {"abc def", -5, 10},
        {"abc def", 30, nan},
        {"abc def", 30, -3},
        {"abc def", 30, inf},
        {"abc def", 0, 1e30f},
    };
    for (const Case& c : cases) {
        const auto g = fonts.layout(LayoutJob::simple(c.text, {c.size, FontFamily::proportional()}, {}, c.wrap));
        EXPECT_TRUE(g->rect.finite()) << c.text;
        // Also rejects NaN, for which the comparison is false.
        EXPECT_GE(g->width(), 0.0f);
        for (const Glyph& glyph : g->glyphs) EXPECT_TRUE(glyph.rect.finite());
    }
    // A glyph larger than the whole atlas is left out; the atlas keeps its glyphs.
    fonts.take_atlas_delta();
    const auto huge = fonts.layout_no_wrap("a", {2000.0f, FontFamily::proportional()});
    EXPECT_TRUE(huge->glyphs.empty());
    // The advance still counts, 0.6 of 2000, so the text around a glyph that was left out keeps
    // its place.
    EXPECT_FLOAT_EQ(huge->width(), 1200.0f);
    // The delta was drained just before, so anything here would mean that the huge glyph had
    // changed the atlas.
    EXPECT_FALSE(fonts.take_atlas_delta().has_value());

    LayoutJob job = LayoutJob::simple("abc", kTen);
    job.sections[0].end = 1000;  // past the text
    // This section starts past the text and ends before it starts.
    job.sections.push_back({7, 2, kTen, {}});
    EXPECT_TRUE(fonts.layout(job)->rect.finite());
}

// A long line with kerning pairs, ligatures, a combining mark, joining
// Arabic, a character from a fallback font, a tab and a stray byte.
std::string long_line() {
    // Each round adds 47 bytes, so the loop ends after 43 rounds with 2021.
    std::string s;
    while (s.size() < 2000)
        s += "AVAWAY office fifty Te\xCC\x81 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x9C\x81 To\tLY \xFF ";
    return s;
}

// The galley a whole layout gives: the same job under another cache key.
std::shared_ptr<const Galley> whole(Fonts& fonts, const std::string& text, const FontId& font) {
    LayoutJob job = LayoutJob::simple(text, font);
    // The line needs one row, so a limit of 1000 changes the cache key and not the result.
    job.max_rows = 1000;
    return fonts.layout(job);
}

// An edited long line is laid out from the galley of the line before the edit, and the result must
// equal a whole layout. The cases edit where shaping reaches across the cut: ligatures, kerning,
// joining letters, marks and a change of font.
TEST(Text, AnEditedLongLineLaysOutAsAWholeLayoutWould) {
    const FontId body{14.0f, FontFamily::proportional()};
    struct Case {
        const char* name;
        // Both count bytes. "split a ligature" replaces byte 8, the first "f" of "office", with a
        // space.
        std::size_t at, erase;
        std::string insert;
    };
    // clang-format off
    const Case cases[] = {
        {"type a letter",         1000, 0, "x"},
        {"erase a letter",        1000, 1, ""},
        {"join a ligature",       1003, 0, "f"},
        {"split a ligature",      8, 1, " "},
        {"kerning pair",          1001, 0, "V"},
        {"arabic joins across",   30, 0, "\xD9\x84"},
        {"fallback font",         700, 0, "\xF0\x9F\x9C\x82"},
        {"combining mark",        1111, 0, "\xCC\x88"},
        {"at the start",          0, 0, "Wa"},
        {"at the end",            std::string::npos, 0, "AV"},
        {"erase the start",       0, 10, ""},
        {"replace a span",        500, 300, "fi fl \xCF\x80"},
        {"tab and stray byte",    900, 0, "\t\xFE"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that the layout before the edit is the one to start from.
        Fonts fonts;
        fonts.begin_frame(1.0f);
        std::string text = long_line();
        fonts.layout_no_wrap(text, body);
        // Brings npos down to the end of the text; the erase length is cut to what is left in the
        // same way.
        const std::size_t at = std::min(c.at, text.size());
        text.replace(at, std::min(c.erase, text.size() - at), c.insert);
        const auto edited = fonts.layout_no_wrap(text, body);
        // Compares the contents of the galleys, not the pointers.
        EXPECT_EQ(*edited, *whole(fonts, text, body));
    }
    // The usual keystroke takes the partial way.
    Fonts fonts;
    fonts.begin_frame(2.0f);
    std::string text = long_line();
    fonts.layout_no_wrap(text, body);
    text.insert(1000, "x");
    fonts.layout_no_wrap(text, body);
    // Counts one: the first layout of the line had nothing to start from.
    EXPECT_EQ(fonts.partial_layouts(), 1u);
}

// A small error in a partial layout could grow as the next one builds on it, so this runs chains
// of edits and compares at the end of each chain.
TEST(Text, ChainsOfEditsStayEqualToWholeLayouts) {
    const FontId body{13.0f, FontFamily::proportional()};
    const std::string pieces[] = {"a", "V", "fi", " ", "\xD8\xB3", "\xCC\x81", "\xF0\x9F\x9C\x81", "\t", "AW"};
    Fonts fonts;
    fonts.begin_frame(1.5f);
    std::string text = long_line();
    // A fixed seed gives the same edits in each run, so a failure can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        // The unsigned arithmetic wraps by design. The lowest bits of such a generator repeat
        // quickly, so they are shifted out. n must not be zero.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 8; ++round) {
        // Twenty edits in a row, each laid out from the one before.
        for (int k = 0; k < 20; ++k) {
            // The text cannot run empty: an edit erases at most 9 bytes, and 160 edits at most
            // 1440 of 2021. The pick may land inside a character, so the loop below steps back
            // over continuation bytes, for example from the third byte of F0 9F 9C 81 to the F0.
            std::size_t at = next(static_cast<std::uint32_t>(text.size()));
            while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
            if (next(2) == 0) {
                text.insert(at, pieces[next(std::size(pieces))]);
            } else {
                // One to six bytes, then on to the end of the character that was cut, so no half
                // character is left behind. The end can pass the end of the text and is limited in
                // the erase.
                std::size_t end = at + 1 + next(6);
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
                text.erase(at, std::min(end, text.size()) - at);
            }
            // The result is not needed here; the call makes this text the starting point for the
            // next edit.
            fonts.layout_no_wrap(text, body);
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(*fonts.layout_no_wrap(text, body), *whole(fonts, text, body));
    }
    // Guards against a test that passes because the edits quietly took the whole layout: more than
    // 100 of the 160 must have been partial.
    EXPECT_GT(fonts.partial_layouts(), 100u);
}

// Texts that change every frame (a dragged value) are laid out into the
// galleys and cache entries dropped before: each galley equals what fonts
// that never drop a galley give for the same calls, and once the reused
// storage is large enough a frame allocates nothing.
TEST(Text, ChangingTextsReuseDroppedGalleysAsFreshLayoutsWould) {
    const FontId body{13.0f, FontFamily::proportional()};
    const FontId mono{11.0f, FontFamily::monospace()};
    Fonts fonts, kept;  // `kept` never starts a frame, so it drops nothing
    // Runs the same layout on both objects and compares the contents, so a leftover from a reused
    // galley shows up as a difference.
    const auto both = [&](auto lay) {
        const auto reused = lay(fonts);
        EXPECT_EQ(*reused, *lay(kept));
        return reused;
    };
    // The first galleys to be dropped have every shape: wrapped, elided,
    // several paragraphs, empty, a long line remembered for its edits.
    fonts.begin_frame(1.0f);
    both([&](Fonts& f) { return f.layout_text("wrapped over several rows of text", body, 40.0f); });
    both([&](Fonts& f) { return f.layout_text("elided after its first row of text", body, 40.0f, 1); });
    both([&](Fonts& f) { return f.layout_text("two\nparagraphs", mono); });
    both([&](Fonts& f) { return f.layout_text("", body); });
    both([&](Fonts& f) { return f.layout_no_wrap(long_line(), body); });
    char value[32], time[32];
    const auto texts = [&](int i) {
        // For i = 40 the texts are "0.7500" and "140.0 ms". Neither repeats in the 50 rounds, so
        // each layout misses the cache.
        std::snprintf(value, sizeof value, "%.4f", 0.25 + 0.0125 * i);
        std::snprintf(time, sizeof time, "%d.%d ms", 100 + i % 900, i % 10);
    };
    // These rounds check the results and also let the reused storage grow to the size it needs
    // before allocations are counted.
    for (int i = 0; i < 40; ++i) {
        fonts.begin_frame(1.0f);
        texts(i);
        both([&](Fonts& f) { return f.layout_text(value, body); });
        both([&](Fonts& f) { return f.layout_no_wrap(time, mono, Color32{200, 90, 40, 255}); });
        both([&](Fonts& f) { return f.layout_text(time, body, 30.0f, 1); });
    }
    // At most the three galleys of this frame and the three of the frame before.
    EXPECT_LE(fonts.cached_galleys(), 6u);

    std::uint64_t allocations = 0;
    // Runs on fonts alone, since kept drops nothing and has to allocate for each new text.
    for (int i = 40; i < 50; ++i) {
        texts(i);
        // Read after the texts are written, so the count covers just the new frame and its three
        // layouts.
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        fonts.begin_frame(1.0f);
        fonts.layout_text(value, body);
        fonts.layout_no_wrap(time, mono, Color32{200, 90, 40, 255});
        fonts.layout_text(time, body, 30.0f, 1);
        allocations += orrin::testing::thread_heap_counts().allocations - before;
    }
    EXPECT_EQ(allocations, 0u);
    // The five layouts at the start and three in each of 50 frames, 155 in all: no call was
    // answered from the cache, so the zero above was measured on real layouts.
    EXPECT_EQ(fonts.layouts_run(), 5u + 3u * 50u);
}

}  // namespace
}  // namespace orrin::ulvar::gui
