// A golden drawn with the channel swap and sent to a 24-bit TrueColor window
// of a real X server as a Z pixmap of 32 bits per pixel reads back as the
// golden's red, green and blue through the visual's masks.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "orrin/raster/testing/frames.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;

// Searches the visuals of each depth the screen allows. depth is written only on a match, and the
// returned pointer refers to the connection's setup data, so it is valid until the disconnect.
const xcb_visualtype_t* find_visual(const xcb_screen_t* screen, xcb_visualid_t id, std::uint8_t& depth) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem != 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

// With mask 0x00FF0000 the pixel 0x00123456 gives 0x12. The mask must not be 0, as countr_zero
// would then return 32, too large a shift for 32 bits.
std::uint32_t through_mask(std::uint32_t pixel, std::uint32_t mask) { return (pixel & mask) >> std::countr_zero(mask); }

TEST(RendererX11, SwappedGoldenReadsBackThroughTheVisualMasks) {
    // A golden without text (no font-version tolerance) that fits the screen.
    const std::vector<ref::Drawing> drawings = ref::gui_drawings();
    const ref::Drawing* drawing = nullptr;
    for (const ref::Drawing& d : drawings) {
        std::uint64_t w = 0, h = 0;
        for (const ref::DrawingCell& c : d.cells) {
            w += c.width;
            h = std::max(h, c.height);
        }
        if (d.versions.empty() && w >= 32 && w <= 640 && h >= 32 && h <= 480) {
            drawing = &d;
            break;
        }
    }
    ASSERT_NE(drawing, nullptr);
    const auto golden = ref::read_png(drawing->golden_dir / (drawing->name + ".png"));
    ASSERT_TRUE(golden.has_value()) << drawing->name;
    // The renderer's own bytes, B, G, R, A in memory: not exchanged back.
    const ref::Surface swapped = ref::join_cells(*drawing, [&](const ref::DrawingCell& cell) {
        Renderer renderer(true);
        std::vector<std::uint32_t> px(cell.width * cell.height, 0u);
        renderer.render(PixelBuffer(px, cell.width, cell.height), cell.primitives, cell.textures,
                        drawing->pixels_per_point);
        return testing::to_surface(px, cell.width, cell.height);
    });
    std::vector<std::uint32_t> pixels = testing::to_pixels(swapped);
    const auto width = static_cast<std::uint16_t>(swapped.width), height = static_cast<std::uint16_t>(swapped.height);

    // Declared before the connection, so destruction in reverse order disconnects before the
    // server goes.
    orrin::testing::Xvfb server("640x480x24");
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    int screen_number = 0;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(nullptr, &screen_number),
                                                                           xcb_disconnect);
    // xcb_connect returns an object even on failure, so the error has to be asked for; that object
    // needs the disconnect too.
    ASSERT_EQ(xcb_connection_has_error(c.get()), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    std::uint8_t depth = 0;
    const xcb_visualtype_t* visual = find_visual(screen, screen->root_visual, depth);
    ASSERT_NE(visual, nullptr);
    ASSERT_EQ(visual->_class, XCB_VISUAL_CLASS_TRUE_COLOR);
    ASSERT_EQ(depth, 24);

    const xcb_window_t window = xcb_generate_id(c.get());
    // The values follow the bit order of the mask, back pixel before event mask. Exposure is
    // selected at creation, before the window is mapped, so its first event can't be missed.
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c.get(), window);
    // xcb queues requests; without the flush the map request might not reach the server, and the
    // loop below could wait forever.
    xcb_flush(c.get());
    // Drawn once the server exposes the mapped window.
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, void (*)(void*)> e(xcb_wait_for_event(c.get()), std::free);
        ASSERT_NE(e, nullptr);
        // The top bit marks events that a client sent through SendEvent, so it is masked off
        // before the comparison.
        if ((e->response_type & 0x7F) == XCB_EXPOSE) break;
    }
    const xcb_gcontext_t gc = xcb_generate_id(c.get());
    xcb_create_gc(c.get(), gc, window, 0, nullptr);
    // Strips of whole rows within the request limit (4-byte units).
    const std::uint64_t limit = xcb_get_maximum_request_length(c.get()) * 4u - 64u;
    // With a maximum of 65535 units, 262140 - 64 bytes remain, and at 640 × 4 bytes a row that
    // makes 102 rows a strip. The 64 bytes leave room for the request's header, and the minimum of
    // 1 keeps the loop advancing.
    const std::uint64_t rows = std::max<std::uint64_t>(1, limit / (std::uint64_t{width} * 4));
    for (std::uint64_t y = 0; y < height; y += rows) {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(rows, height - y));
        xcb_put_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, n, 0, static_cast<std::int16_t>(y), 0,
                      depth, static_cast<std::uint32_t>(std::uint64_t{width} * n * 4),
                      reinterpret_cast<const std::uint8_t*>(pixels.data() + y * width));
    }
    xcb_generic_error_t* error = nullptr;
    // The server handles a connection's requests in order, so the image is taken after all strips
    // were drawn. Waiting for the reply also sends what is still queued.
    const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> image(
        xcb_get_image_reply(
            c.get(), xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), &error),
        std::free);
    // The message is evaluated only when the assertion fails, so error is not dereferenced while
    // it is null.
    ASSERT_EQ(error, nullptr) << static_cast<int>(error->error_code);
    ASSERT_NE(image, nullptr);
    // Exactly 4 bytes a pixel without row padding; the indexing by 4 × i below depends on it.
    ASSERT_EQ(xcb_get_image_data_length(image.get()), static_cast<int>(std::uint64_t{width} * height * 4));
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::uint64_t differing = 0;
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
        std::uint32_t word = 0;
        // The reply is a byte array, and memcpy reads a word from it without alignment or aliasing
        // trouble. Bits outside the three masks are not compared.
        std::memcpy(&word, data + 4 * i, 4);
        const gui::Color32 g = golden->pixels[i];
        // Adds 1 for a pixel with any channel wrong, so a failure reports one count instead of a
        // message per pixel.
        differing += through_mask(word, visual->red_mask) != g.r || through_mask(word, visual->green_mask) != g.g ||
                     through_mask(word, visual->blue_mask) != g.b;
    }
    EXPECT_EQ(differing, 0u) << drawing->name << ", " << width << " × " << height;
}

}  // namespace
}  // namespace orrin::raster
