/*
 * Computes the amplitude window of a grain and brings grain settings into their allowed ranges. An
 * index becomes a phase from 0 to 1, is warped by the skew and then passed to the chosen shape.
 * Single values, GrainWindow and the prebuilt table share that one path, so a reader can switch
 * between them inside a window without a jump.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/sample/grain/window.hpp"

namespace orrin::synth {

namespace {

// Infinities take the fallback and not the nearer limit: an infinite grain rate becomes 40, not
// 1000.
float sanitized(float value, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// The height of the bell at either end of the window, e^-2 or about 0.135 for width 0.5.
double edge_of(double width) noexcept { return math::exp(-0.5 / (width * width)); }

double shaped(double e, double width, double edge, std::uint8_t shape) noexcept {
    const double f = 2.0 * e - 1.0;
    switch (static_cast<GrainWindowShape>(shape)) {
        case GrainWindowShape::Triangle: return 1.0 - std::fabs(f);
        case GrainWindowShape::Gaussian: {
            const double z = f / width;
            // Removing the edge height and rescaling brings the ends to 0 while the peak stays at
            // 1.
            return (math::exp(-0.5 * (z * z)) - edge) / (1.0 - edge);
        }
        case GrainWindowShape::Tukey: {
            // The width is the share of the window taken by both tapers together. At width 0.5 and
            // h 0.125 the rise is half done and returns 0.5.
            const double h = std::min(e, 1.0 - e);
            if (h >= 0.5 * width) return 1.0;
            return 0.5 - 0.5 * math::cos(2.0 * std::numbers::pi * h / width);
        }
        // Shape values without a case also get this raised cosine.
        default: {
            const double s = math::sin(std::numbers::pi * e);
            return s * s;
        }
    }
}

double value_at(std::uint64_t n, double width, double skew, double edge, std::uint8_t shape, std::uint64_t i) noexcept {
    // Returning here also keeps a window of one sample from dividing by zero below.
    if (i == 0 || i >= n - 1) return 0.0;
    const double d = static_cast<double>(i) / static_cast<double>(n - 1);
    // Warp the phase so the peak sits at `skew` of the length.
    const double e = d <= skew ? d * 0.5 / skew : 0.5 + (d - skew) * 0.5 / (1.0 - skew);
    return shaped(e, width, edge, shape);
}

}  // namespace

GrainWindowSettings GrainWindowSettings::sanitize(const GrainWindowSettings& s) noexcept {
    // Starting from a copy lets the fields not handled below, such as shape, boundary mode and
    // seed, pass through unchanged.
    GrainWindowSettings o = s;
    o.sample_start = sanitized(s.sample_start, 0.0f, 0.0f, 1.0f);
    o.sample_end = sanitized(s.sample_end, 1.0f, 0.0f, 1.0f);
    o.position = sanitized(s.position, 0.5f, 0.0f, 1.0f);
    o.scan_rate = sanitized(s.scan_rate, 0.0f, -4.0f, 4.0f);
    o.rate = sanitized(s.rate, 40.0f, 0.0f, 1000.0f);
    o.grain_timing_spread = sanitized(s.grain_timing_spread, 0.0f, 0.0f, 1.0f);
    o.grain_size = sanitized(s.grain_size, 100.0f, 1.0f, 2000.0f);
    o.grain_size_spread = sanitized(s.grain_size_spread, 0.0f, 0.0f, 1.0f);
    o.grain_position_spread = sanitized(s.grain_position_spread, 0.0f, 0.0f, 1.0f);
    o.grain_pitch_spread = sanitized(s.grain_pitch_spread, 0.0f, 0.0f, 2400.0f);
    o.grain_reverse_chance = sanitized(s.grain_reverse_chance, 0.0f, 0.0f, 1.0f);
    o.pan = sanitized(s.pan, 0.0f, -1.0f, 1.0f);
    o.grain_pan_spread = sanitized(s.grain_pan_spread, 0.0f, 0.0f, 1.0f);
    o.grain_gain_spread = sanitized(s.grain_gain_spread, 0.0f, 0.0f, 24.0f);
    // The lower limits of width and skew, and the upper limit of skew, keep the window formulas
    // from dividing by zero.
    o.grain_window_width = sanitized(s.grain_window_width, 0.5f, 0.05f, 1.0f);
    o.grain_window_skew = sanitized(s.grain_window_skew, 0.5f, 0.05f, 0.95f);
    return o;
}

double grain_window_value(std::uint64_t length, double width, double skew, std::uint8_t shape,
                          std::uint64_t index) noexcept {
    return value_at(length, width, skew, edge_of(width), shape, index);
}

GrainWindow GrainWindow::create(std::uint64_t length, float width, float skew, std::uint8_t shape) noexcept {
    GrainWindow w;
    w.length = length;
    w.width = width;
    w.skew = skew;
    // Stored once so that value needs no second exponential per sample for a Gaussian.
    w.gaussian_edge = edge_of(width);
    w.shape = shape;
    return w;
}

double GrainWindow::value(std::uint64_t index) const noexcept {
    return value_at(length, width, skew, gaussian_edge, shape, index);
}

GrainWindowTable GrainWindowTable::build(std::uint64_t length, float width, float skew, std::uint8_t shape,
                                         std::uint64_t count) {
    const GrainWindow w = GrainWindow::create(length, width, skew, shape);
    GrainWindowTable t{length, width, skew, shape, std::vector<double>(std::min(count, length)), std::nullopt};
    for (std::uint64_t i = 0; i < t.values.size(); ++i) t.values[i] = w.value(i);
    return t;
}

// The number of stored values is not compared, so a table cut short by count still matches and its
// reader must check the index.
bool GrainWindowTable::matches(const GrainWindow& w) const noexcept {
    return w.length == length && orrin::bit_cast<std::uint32_t>(w.width) == orrin::bit_cast<std::uint32_t>(width) &&
           orrin::bit_cast<std::uint32_t>(w.skew) == orrin::bit_cast<std::uint32_t>(skew) && w.shape == shape;
}

}  // namespace orrin::synth
