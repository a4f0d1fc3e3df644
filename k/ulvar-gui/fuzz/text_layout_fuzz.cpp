// Any text and layout settings give a galley with a finite rectangle and
// finite glyph rectangles: invalid UTF-8, control characters, NaN and
// negative widths and sizes, zero rows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace gui = orrin::ulvar::gui;

namespace {

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T v{};
    const std::size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One per scale: a change of scale starts a font set's atlas over, which
    // would cost far more than the layout under test.
    static gui::Fonts fonts_by_scale[2];
    const float wrap = take<float>(data, size);
    const float font_size = take<float>(data, size);
    const auto rows = take<std::uint8_t>(data, size);
    const auto flags = take<std::uint8_t>(data, size);
    const auto split = take<std::uint8_t>(data, size);
    gui::LayoutJob job;
    job.text.assign(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : split % (size + 1);
    const gui::FontFamily family = flags & 1 ? gui::FontFamily::monospace() : gui::FontFamily::proportional();
    job.sections.push_back({0, cut, {font_size, family}, {}});
    job.sections.push_back({cut, size, {std::fabs(font_size) * 0.5f, gui::FontFamily::named("absent")}, {}});
    job.wrap_width = wrap;
    job.max_rows = flags & 2 ? rows : 0xFFFFFFFFu;
    job.break_anywhere = (flags & 4) != 0;
    job.overflow_character = flags & 8 ? U'\u2026' : 0;
    gui::Fonts& fonts = fonts_by_scale[flags & 16 ? 1 : 0];
    fonts.begin_frame(flags & 16 ? 2.0f : 1.0f);
    const auto galley = fonts.layout(job);
    orrin::check(galley->rect.finite() && galley->width() >= 0.0f && galley->height() >= 0.0f,
                 "a galley's rectangle is not finite");
    for (const gui::Glyph& g : galley->glyphs) orrin::check(g.rect.finite(), "a glyph's rectangle is not finite");
    orrin::check(galley->rows <= job.max_rows, "more rows than allowed");
    // The atlas's change, as a frame takes it, on the inputs that ask: a whole
    // atlas copied after every start-over would cost more than the layout.
    if (flags & 32) (void)fonts.take_atlas_delta();
    return 0;
}
