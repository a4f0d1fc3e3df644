// Pixel layouts of the parent's visual and the strip cut of a frame.
#include <gtest/gtest.h>

#include <bit>

#include "orrin/ulvar/kit/child/frame.hpp"

namespace child = orrin::ulvar::kit::child;

namespace {

// Checks the frame arithmetic without a server: which visuals give a pixel layout, how pixels are
// converted to it, and how a frame is cut into strips. format() describes a visual by depth, masks
// and byte order and leaves its other fields at their defaults, which some refusal cases then
// change by hand. Converted pixels are read back through the visual's own masks, so a wrong colour
// shift in the layout cannot hide behind itself.
child::VisualFormat format(std::uint8_t depth, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint8_t order = 0) {
    child::VisualFormat f;
    f.depth = depth;
    f.red_mask = r;
    f.green_mask = g;
    f.blue_mask = b;
    f.byte_order = order;
    return f;
}

// The channel bytes a server pixel holds, read through the visual's masks.
std::uint32_t server_to_argb(const child::VisualFormat& f, const child::PixelLayout& l, std::uint32_t stored) {
    // With byte order 1 the stored word is the server's value with its bytes reversed, so
    // 0x56341200 reads as 0x00123456 before the masks apply.
    const std::uint32_t v = f.byte_order == 1 ? std::byteswap(stored) : stored;
    const auto channel = [&](std::uint32_t mask) { return (v & mask) >> std::countr_zero(mask); };
    // The visual has no alpha mask, so alpha is the one channel taken from the layout.
    std::uint32_t a = l.has_alpha ? (v >> l.alpha_shift) & 0xFF : 0;
    return a << 24 | channel(f.red_mask) << 16 | channel(f.green_mask) << 8 | channel(f.blue_mask);
}

}  // namespace

TEST(PixelLayout, AcceptedVisualsConvertEveryChannelToItsMask) {
    struct Case {
        const char* name;
        child::VisualFormat format;
        bool alpha;
        bool native;
    };
    const Case cases[] = {
        {"depth 24 RGB", format(24, 0xFF0000, 0x00FF00, 0x0000FF), false, true},
        {"depth 24 BGR", format(24, 0x0000FF, 0x00FF00, 0xFF0000), false, false},
        {"depth 32 ARGB", format(32, 0xFF0000, 0x00FF00, 0x0000FF), true, true},
        {"depth 32 BGRA", format(32, 0x0000FF00, 0x00FF0000, 0xFF000000), true, false},
        {"depth 32 without an alpha run", format(32, 0x00FF0000, 0x0000FF00, 0x000000FF), true, true},
        {"depth 24 MSBFirst", format(24, 0xFF0000, 0x00FF00, 0x0000FF, 1), false, false},
        {"depth 32 MSBFirst", format(32, 0xFF0000, 0x00FF00, 0x0000FF, 1), true, false},
    };
    const std::uint32_t pixels[] = {0x00000000, 0xFFFFFFFF, 0x80123456, 0x01FE7F80, 0xFF0000FF, 0x7F00FF00};
    for (const auto& c : cases) {
        const auto l = child::derive_pixel_layout(c.format);
        ASSERT_TRUE(l.has_value()) << c.name;
        EXPECT_EQ(l->has_alpha, c.alpha) << c.name;
        EXPECT_EQ(child::is_native(*l), c.native) << c.name;
        for (const std::uint32_t p : pixels) {
            // Without alpha the top byte is expected to go: 0x80123456 comes back as 0x00123456.
            const std::uint32_t kept = c.alpha ? p : (p & 0xFFFFFF);
            EXPECT_EQ(server_to_argb(c.format, *l, child::convert_pixel(*l, p)), kept) << c.name << " " << p;
            if (c.native) {
                EXPECT_EQ(child::convert_pixel(*l, p), kept) << c.name;
            }
        }
    }
    // Depth 32 whose spare bits are not one 8-bit run carries no alpha.
    auto split = format(32, 0x00FF0000, 0x0000FF00, 0x000000FF);
    // Red, green and blue start at bits 20, 12 and 4, which leaves four spare bits at each end.
    split.red_mask = 0x0FF00000;
    split.green_mask = 0x000FF000;
    split.blue_mask = 0x00000FF0;
    const auto l = child::derive_pixel_layout(split);
    ASSERT_TRUE(l.has_value());
    EXPECT_FALSE(l->has_alpha);
    // 0x12 << 20, 0x34 << 12 and 0x56 << 4 add up to 0x01234560; the 0xFF alpha is dropped.
    EXPECT_EQ(child::convert_pixel(*l, 0xFF123456), 0x01234560u);
}

TEST(PixelLayout, RefusesWhatCannotHoldThreeByteChannels) {
    auto ten_bit = format(32, 0x3FF00000, 0x000FFC00, 0x000003FF);
    auto pseudo = format(24, 0xFF0000, 0x00FF00, 0x0000FF);
    pseudo.visual_class = 3;
    auto depth16 = format(16, 0xF800, 0x07E0, 0x001F);
    depth16.bits_per_pixel = 16;
    auto depth30 = format(30, 0x3FF00000, 0x000FFC00, 0x000003FF);
    auto bpp24 = format(24, 0xFF0000, 0x00FF00, 0x0000FF);
    bpp24.bits_per_pixel = 24;
    auto pad64 = format(24, 0xFF0000, 0x00FF00, 0x0000FF);
    pad64.scanline_pad = 64;
    auto order2 = format(24, 0xFF0000, 0x00FF00, 0x0000FF, 2);
    // Three faults of the masks alone: red and green on the same bits, red above bit 23 of a depth
    // 24 pixel, and red with no bits.
    const auto overlap = format(24, 0xFF0000, 0xFF0000, 0x0000FF);
    const auto gap24 = format(24, 0xFF000000, 0x00FF00, 0x0000FF);
    const auto zero = format(24, 0, 0x00FF00, 0x0000FF);
    const child::VisualFormat refused[] = {ten_bit, pseudo, depth16, depth30, bpp24,
                                           pad64,   order2, overlap, gap24,   zero};
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_FALSE(child::derive_pixel_layout(refused[i]).has_value()) << "case " << i;
}

TEST(StripPlan, CutsFramesToTheRequestBudget) {
    struct Case {
        std::uint32_t width, height;
        std::size_t max_request;
        std::size_t budget;
        std::uint32_t strip_width, strip_rows;
        std::size_t strips;
    };
    // The budget is the request limit less 28 bytes, and at most 1,048,576. A row of 1440 pixels
    // takes 5760 bytes: 262,116 / 5760 gives 45 rows, and 900 / 45 gives 20 strips. When a row
    // does not fit, the strip is one row high and as wide as the budget allows: 32 / 4 = 8 pixels,
    // 180 strips to a row.
    const Case cases[] = {
        {1440, 900, 4194304, 1048576, 1440, 182, 5},
        {1440, 900, 262144, 262116, 1440, 45, 20},
        {1440, 900, 60, 32, 8, 1, 180 * 900},
        {8192, 2048, 4194304, 1048576, 8192, 32, 64},
        {8192, 2048, 262144, 262116, 8192, 7, 293},
        {8192, 2048, 60, 32, 8, 1, 1024 * 2048},
        {3, 2, 60, 32, 3, 2, 1},
    };
    for (const auto& c : cases) {
        const auto plan = child::plan_strips(c.max_request, c.width, c.height);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(*plan, (child::StripPlan{c.budget, c.strip_width, c.strip_rows})) << c.width << "x" << c.height;
        std::size_t strips = 0;
        std::uint64_t covered = 0;
        child::Strip last;
        child::for_each_strip(*plan, c.width, c.height, [&](const child::Strip& s) {
            EXPECT_LE(std::size_t{s.width} * s.height * 4, c.budget);
            ++strips;
            covered += std::uint64_t{s.width} * s.height;
            last = s;
        });
        EXPECT_EQ(strips, c.strips);
        // The areas must add up to the whole frame, and the last strip must end in its bottom
        // right corner, cut short where the frame ends.
        EXPECT_EQ(covered, std::uint64_t{c.width} * c.height);
        EXPECT_EQ(last.x + last.width, c.width);
        EXPECT_EQ(last.y + last.height, c.height);
    }
    // 31 - 28 leaves 3 bytes, less than one pixel; 32 leaves exactly one.
    EXPECT_EQ(child::plan_strips(31, 10, 10).error().kind(), child::ChildWindowError::Kind::UnsupportedVisual);
    EXPECT_TRUE(child::plan_strips(32, 10, 10).has_value());
}

TEST(ChildWindowError, TextsAndSizeLimits) {
    using E = child::ChildWindowError;
    EXPECT_EQ(E::pixel_count_mismatch(6, 5).message(), "Native child expected 6 pixels, received 5");
    EXPECT_EQ(E::protocol("X error").message(), "Native child protocol error: X error");
    EXPECT_EQ(E::of(E::Kind::NotUiThread).message(), "Native child operation requires its UI thread");
    EXPECT_EQ(E::of(E::Kind::UnsupportedVisual).message(), "Native child requires a supported 24/32-bit visual");
    // 8192 x 2048 and 4096 x 4096 both make 16,777,216 pixels. A side past 8192 fails even when
    // the other is 1, and 8192 x 4097 has both sides in range but too many pixels.
    EXPECT_TRUE(child::dimensions_fit(8192, 2048));
    EXPECT_TRUE(child::dimensions_fit(4096, 4096));
    EXPECT_FALSE(child::dimensions_fit(8193, 1));
    EXPECT_FALSE(child::dimensions_fit(1, 8193));
    EXPECT_FALSE(child::dimensions_fit(8192, 2049 + 2048));
}
