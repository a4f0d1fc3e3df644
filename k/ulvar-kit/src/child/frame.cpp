/*
 * Sends a frame of ARGB pixels to the child window as a series of put-image requests. A visual is
 * first reduced to a PixelLayout of channel shifts and byte order, and anything but a 32-bit
 * true-colour format with byte-wide channels is refused. present() then splits the frame into
 * strips that fit the server's request limit. Strips already in the window's format go straight
 * from the caller's buffer, while others pass through a staging buffer kept in the window state.
 */
#include "orrin/ulvar/kit/child/frame.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "state.hpp"

namespace orrin::ulvar::kit::child {

namespace {

// One run of exactly eight set bits.
bool one_byte_run(std::uint32_t mask) noexcept {
    // countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined, so zero must leave
    // first. A mask of 0x00FF0000 shifts down to 0xFF and passes; a ten-bit 0x3FF00000 gives 0x3FF
    // and fails.
    if (mask == 0) return false;
    const std::uint32_t run = mask >> std::countr_zero(mask);
    return run == 0xFF;
}

}  // namespace

std::optional<PixelLayout> derive_pixel_layout(const VisualFormat& f) noexcept {
    if (f.depth != 24 && f.depth != 32) return std::nullopt;
    if (f.visual_class != kTrueColor || f.bits_per_pixel != 32) return std::nullopt;
    if (f.scanline_pad != 8 && f.scanline_pad != 16 && f.scanline_pad != 32) return std::nullopt;
    if (f.byte_order > 1) return std::nullopt;
    if (!one_byte_run(f.red_mask) || !one_byte_run(f.green_mask) || !one_byte_run(f.blue_mask)) return std::nullopt;
    if ((f.red_mask & f.green_mask) != 0 || (f.red_mask & f.blue_mask) != 0 || (f.green_mask & f.blue_mask) != 0)
        return std::nullopt;
    const std::uint32_t rgb = f.red_mask | f.green_mask | f.blue_mask;
    // At depth 24 the three channels must fill the low 24 bits exactly, in whatever order.
    if (f.depth == 24 && rgb != 0xFFFFFF) return std::nullopt;
    PixelLayout l;
    l.depth = f.depth;
    l.byte_order = f.byte_order;
    l.red_shift = static_cast<std::uint32_t>(std::countr_zero(f.red_mask));
    l.green_shift = static_cast<std::uint32_t>(std::countr_zero(f.green_mask));
    l.blue_shift = static_cast<std::uint32_t>(std::countr_zero(f.blue_mask));
    // The bits no colour uses count as alpha only if they form one byte. Masks FF0000, FF00 and FF
    // leave 0xFF000000, so alpha_shift is 24.
    if (f.depth == 32 && one_byte_run(~rgb)) {
        l.has_alpha = true;
        l.alpha_shift = static_cast<std::uint32_t>(std::countr_zero(~rgb));
    }
    return l;
}

// With red at 0, green at 8, blue at 16 and alpha at 24, 0x80112233 becomes 0x80332211. Byte order
// 1 (most significant byte first) swaps that to 0x11223380.
std::uint32_t convert_pixel(const PixelLayout& l, std::uint32_t argb) noexcept {
    const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    std::uint32_t v = (r << l.red_shift) | (g << l.green_shift) | (b << l.blue_shift);
    if (l.has_alpha) v |= a << l.alpha_shift;
    if (l.byte_order == 1) v = std::byteswap(v);
    return v;
}

// True when convert_pixel would change no bit that matters. At depth 24 the top byte is padding,
// so alpha left there by the caller does no harm.
bool is_native(const PixelLayout& l) noexcept {
    return l.byte_order == 0 && l.blue_shift == 0 && l.green_shift == 8 && l.red_shift == 16 &&
           (l.depth == 24 || (l.has_alpha && l.alpha_shift == 24));
}

Result<StripPlan, ChildWindowError> plan_strips(std::size_t max_request_bytes, std::uint32_t width,
                                                std::uint32_t height) {
    std::size_t budget = max_request_bytes > kPutImageHeaderBytes ? max_request_bytes - kPutImageHeaderBytes : 0;
    if (budget < 4) return fail(E::of(E::Kind::UnsupportedVisual));
    budget = std::min(budget, kMaxStripBytes);
    StripPlan p;
    p.budget = budget;
    // With a budget of 10000 bytes, a 1000-pixel row fits whole and strips hold two rows; a
    // 4000-pixel row is cut into strips of 2500 pixels, one row high. The lower limit of 1 keeps
    // the next division from dividing by zero at zero width.
    p.strip_width = static_cast<std::uint32_t>(std::max<std::size_t>(std::min<std::size_t>(budget / 4, width), 1));
    p.strip_rows = static_cast<std::uint32_t>(
        std::max<std::size_t>(std::min<std::size_t>(budget / (std::size_t{p.strip_width} * 4), height), 1));
    return p;
}

Status<ChildWindowError> ChildWindow::present(std::span<const std::uint32_t> pixels) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    s.stats = {};
    if (!dimensions_fit(s.width, s.height)) return fail(E::of(E::Kind::DimensionsTooLarge));
    const std::size_t expected = std::size_t{s.width} * s.height;
    if (pixels.size() != expected) return fail(E::pixel_count_mismatch(expected, pixels.size()));
    if (expected == 0) return {};
    ORRIN_ASSIGN_OR_RETURN(const StripPlan plan, plan_strips(s.max_request_bytes, s.width, s.height));
    const bool native = is_native(s.layout);
    // Staging is needed only to convert pixels or to pack strips narrower than a row. The buffer
    // grows to one strip and is reused by later strips and frames.
    if (!native || plan.strip_width < s.width) {
        const std::size_t words = std::size_t{plan.strip_width} * plan.strip_rows;
        try {
            if (s.staging.size() < words) s.staging.resize(words);
        } catch (const std::bad_alloc&) {
            return fail(E::of(E::Kind::AllocationFailed));
        }
    }
    Status<E> sent;
    for_each_strip(plan, s.width, s.height, [&](const Strip& strip) {
        // The callback cannot stop the iteration, so after a failure it skips the remaining strips
        // and keeps the first error.
        if (!sent) return;
        std::span<const std::uint8_t> data;
        const std::size_t count = std::size_t{strip.width} * strip.height;
        // Rows of a full-width strip are contiguous in the source, so the strip can be sent
        // without copying.
        if (native && strip.width == s.width) {
            data = std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(pixels.data() + std::size_t{strip.y} * s.width), count * 4);
        } else {
            std::uint32_t* out = s.staging.data();
            std::fill_n(out, count, 0u);
            for (std::uint32_t row = 0; row < strip.height; ++row) {
                const std::uint32_t* in = pixels.data() + std::size_t{strip.y + row} * s.width + strip.x;
                std::uint32_t* dst = out + std::size_t{row} * strip.width;
                if (native) {
                    std::memcpy(dst, in, std::size_t{strip.width} * 4);
                } else {
                    for (std::uint32_t i = 0; i < strip.width; ++i) dst[i] = convert_pixel(s.layout, in[i]);
                }
            }
            s.stats.bytes_copied += count * 4;
            data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out), count * 4);
        }
        sent = s.connection->put_image(s.window, s.gc, strip, s.layout.depth, data);
        ++s.stats.requests;
    });
    ORRIN_TRY(sent);
    ORRIN_TRY(s.connection->flush());
    // Cleared only once the whole frame has been sent and flushed, so a failed present leaves the
    // repaint pending.
    s.repaint_needed = false;
    return {};
}

}  // namespace orrin::ulvar::kit::child
