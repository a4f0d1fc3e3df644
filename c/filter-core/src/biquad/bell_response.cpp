/*
 * Works out in closed form the dB magnitude of a peaking filter at one frequency, from the
 * pre-warped tangents of centre and probe, without running a filter.
 */
#include "orrin/filter/biquad/bell_response.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::filter {

double bell_magnitude_db(float sample_rate, double centre_hz, double q, double gain_db, double frequency_hz) noexcept {
    double rate = std::isfinite(sample_rate) ? static_cast<double>(sample_rate) : 48000.0;
    rate = std::max(rate, 8000.0);
    // The negated comparisons also catch a NaN probe.
    if (!(frequency_hz > 0.0) || !(frequency_hz < 0.5 * rate)) return 0.0;
    const double centre = std::isfinite(centre_hz) ? std::clamp(centre_hz, 20.0, 0.45 * rate) : 1000.0;
    const double width = std::isfinite(q) ? std::clamp(q, 0.25, 32.0) : 1.0;
    const double gain = std::isfinite(gain_db) ? std::clamp(gain_db, -48.0, 48.0) : 0.0;
    const double a = math::pow(10.0, gain / 40.0);
    const double w0 = math::tan(std::numbers::pi * centre / rate);
    const double w = math::tan(std::numbers::pi * frequency_hz / rate);
    const double b = w0 * w0 - w * w;
    const double c = w0 * w / width;
    // At the centre b is 0 and the ratio is a * a: a gain of 12 dB gives a = 1.995 and a * a =
    // 3.98, which is 12 dB again.
    return 20.0 * math::log10(math::hypot(b, a * c) / math::hypot(b, c / a));
}

}  // namespace orrin::filter
