/*
 * Turns grain settings and a sample rate into a window request, and fills a table of window values
 * from such a request.
 */
#include "orrin/synth/modular/nodes/resources/grain_window.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

GrainWindowRequest grain_window_request(const GrainWindowSettings& raw, float sample_rate) noexcept {
    const GrainWindowSettings s = GrainWindowSettings::sanitize(raw);
    GrainWindowRequest request;
    // A triangle shape or any size spread returns the default request, before a length is worked
    // out.
    if (s.grain_window_shape == static_cast<std::uint8_t>(GrainWindowShape::Triangle) || s.grain_size_spread != 0.0f) {
        return request;
    }
    const double rate =
        std::isfinite(sample_rate) ? std::clamp(static_cast<double>(sample_rate), 8000.0, 1536000.0) : 48000.0;
    // The size is in milliseconds and rounds up: 0.5 at 44100 is 22.05 samples, so 23.
    const double samples = std::ceil(rate * static_cast<double>(s.grain_size) / 1000.0);
    // Saturating conversion; the ranges above keep it far below the limit.
    const std::uint64_t length = samples >= 1.8e19 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(samples);
    request.length = std::max<std::uint64_t>(2, length);
    request.width = s.grain_window_width;
    request.peak = s.grain_window_skew;
    request.shape = s.grain_window_shape;
    return request;
}

std::vector<double> grain_window_values(std::uint64_t count, const GrainWindowRequest& request) {
    // Entries past the request's length stay zero, and a smaller count cuts the window short.
    std::vector<double> values(count, 0.0);
    for (std::uint64_t i = 0; i < count && i < request.length; ++i) {
        values[i] = grain_window_value(request.length, request.width, request.peak, request.shape, i);
    }
    return values;
}

}  // namespace orrin::synth
