// Measures magnitude responses for the tests: feed an impulse, keep the
// response, evaluate its discrete-time Fourier transform at a frequency.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <numbers>
#include <vector>

namespace orrin::filter::probe {

inline std::vector<double> impulse_response(std::size_t length, const std::function<double(double)>& step) {
    std::vector<double> h(length);
    for (std::size_t n = 0; n < length; ++n) h[n] = step(n == 0 ? 1.0 : 0.0);
    return h;
}

inline double magnitude_db(const std::vector<double>& h, double frequency_hz, double sample_rate) {
    const double omega = 2.0 * std::numbers::pi * frequency_hz / sample_rate;
    std::complex<double> sum{};
    for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -omega * double(n));
    return 20.0 * std::log10(std::abs(sum));
}

}  // namespace orrin::filter::probe
