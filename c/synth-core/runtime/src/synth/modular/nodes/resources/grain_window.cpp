#include "orrin/synth/modular/nodes/resources/grain_window.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::synth {

namespace {

float field(float value, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

GrainWindowSettings GrainWindowSettings::sanitize(const GrainWindowSettings& raw) noexcept {
    GrainWindowSettings s = raw;
    s.region_start = field(raw.region_start, 0.0f, 0.0f, 1.0f);
    s.region_end = field(raw.region_end, 1.0f, 0.0f, 1.0f);
    s.scan_position = field(raw.scan_position, 0.5f, 0.0f, 1.0f);
    s.scan_rate = field(raw.scan_rate, 0.0f, -4.0f, 4.0f);
    s.density = field(raw.density, 40.0f, 0.0f, 1000.0f);
    s.launch_spread = field(raw.launch_spread, 0.0f, 0.0f, 1.0f);
    s.duration_ms = field(raw.duration_ms, 100.0f, 1.0f, 2000.0f);
    s.duration_spread = field(raw.duration_spread, 0.0f, 0.0f, 1.0f);
    s.position_spread = field(raw.position_spread, 0.0f, 0.0f, 1.0f);
    s.pitch_spread_cents = field(raw.pitch_spread_cents, 0.0f, 0.0f, 2400.0f);
    s.reverse_probability = field(raw.reverse_probability, 0.0f, 0.0f, 1.0f);
    s.balance = field(raw.balance, 0.0f, -1.0f, 1.0f);
    s.pan_spread = field(raw.pan_spread, 0.0f, 0.0f, 1.0f);
    s.gain_spread_db = field(raw.gain_spread_db, 0.0f, 0.0f, 24.0f);
    s.window_width = field(raw.window_width, 0.5f, 0.05f, 1.0f);
    s.window_peak = field(raw.window_peak, 0.5f, 0.05f, 0.95f);
    return s;
}

GrainWindowRequest grain_window_request(const GrainWindowSettings& raw, float sample_rate) noexcept {
    const GrainWindowSettings s = GrainWindowSettings::sanitize(raw);
    GrainWindowRequest request;
    if (s.shape == static_cast<std::uint8_t>(GrainWindowShape::Triangle) || s.duration_spread != 0.0f) {
        return request;
    }
    const double rate = std::isfinite(sample_rate) ? std::clamp(static_cast<double>(sample_rate), 8000.0, 1536000.0)
                                                   : 48000.0;
    const double samples = std::ceil(rate * static_cast<double>(s.duration_ms) / 1000.0);
    // Saturating conversion; the ranges above keep it far below the limit.
    const std::uint64_t length = samples >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(samples);
    request.length = std::max<std::uint64_t>(2, length);
    request.width = s.window_width;
    request.peak = s.window_peak;
    request.shape = s.shape;
    return request;
}

std::vector<double> grain_window_values(std::uint64_t count, const GrainWindowRequest& request) {
    std::vector<double> values(count, 0.0);
    const std::uint64_t length = request.length;
    const double w = static_cast<double>(request.width);
    const double p = static_cast<double>(request.peak);
    for (std::uint64_t i = 1; i < count && length >= 2 && i < length - 1; ++i) {
        const double g = static_cast<double>(i) / static_cast<double>(length - 1);
        const double h = g <= p ? 0.5 * g / p : 0.5 + 0.5 * (g - p) / (1.0 - p);
        const double u = 2.0 * h - 1.0;
        double v;
        switch (request.shape) {
            case 1:
                v = 1.0 - std::fabs(u);
                break;
            case 2: {
                const double edge = std::exp(-0.5 / (w * w));
                v = (std::exp(-0.5 * (u / w) * (u / w)) - edge) / (1.0 - edge);
                break;
            }
            case 3: {
                const double m = std::min(h, 1.0 - h);
                v = m >= 0.5 * w ? 1.0 : 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * m / w);
                break;
            }
            default: {
                const double s = std::sin(std::numbers::pi * h);
                v = s * s;
                break;
            }
        }
        values[i] = v;
    }
    return values;
}

}  // namespace orrin::synth
