/*
 * Designs the oversampling filters' taps as sinc functions shaped by a Kaiser window, whose Bessel
 * function is summed as a power series.
 */
#include "orrin/filter/oversample/kaiser.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::filter {

namespace {

float lowpass_tap(std::size_t i, float norm) noexcept {
    const float t = static_cast<float>(i) - 39.0f;
    // The quotient is 0 / 0 at the centre, so its limit is used: 1.3665929 / 3.1415927 = 0.435.
    const float sinc = t == 0.0f ? 0.435f : math::sinf(1.3665929f * t) / (3.1415927f * t);
    const float u = t / 39.0f;
    // The max keeps the root real when |t| exceeds 39, as for indices above 78.
    const float s = std::sqrt(std::max(0.0f, 1.0f - u * u));
    const float window = static_cast<float>(bessel_i0(7.0 * static_cast<double>(s))) / norm;
    return sinc * window;
}

}  // namespace

double bessel_i0(double x) noexcept {
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k <= 23; ++k) {
        // Each term follows from the last, avoiding factorials: x = 2 gives 1 + 1 + 0.25 + ... At
        // x = 0 the first term is 0 and the loop stops with 1.
        const double ratio = half / k;
        term *= ratio * ratio;
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

std::vector<float> kaiser_lowpass_taps(std::size_t count) {
    const float norm = static_cast<float>(bessel_i0(7.0));
    std::vector<float> taps(count);
    for (std::size_t i = 0; i < count; ++i) taps[i] = lowpass_tap(i, norm);
    return taps;
}

std::array<float, kKaiserLowpassTaps> kaiser_fir_beta7() noexcept {
    const float norm = static_cast<float>(bessel_i0(7.0));
    std::array<float, kKaiserLowpassTaps> taps{};
    for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = lowpass_tap(i, norm);
    return taps;
}

std::array<float, kHalfbandTaps> kaiser_fir_beta8() noexcept {
    const float norm = static_cast<float>(bessel_i0(8.0));
    std::array<float, kHalfbandTaps> taps{};
    for (std::size_t j = 0; j < taps.size(); ++j) {
        // Offsets are odd, from -23 upwards, so e is never 0 and the division needs no centre
        // case. The cast to int comes first because an unsigned subtraction would wrap for j below
        // 12. The filters supply the centre tap themselves.
        const float e = static_cast<float>(2 * static_cast<int>(j) - 23);
        const float h = math::sinf(1.5707964f * e) / (3.1415927f * e);
        const float u = e / 23.0f;
        const float s = std::sqrt(std::max(0.0f, 1.0f - u * u));
        const float window = static_cast<float>(bessel_i0(8.0 * static_cast<double>(s))) / norm;
        taps[j] = h * window;
    }
    return taps;
}

}  // namespace orrin::filter
