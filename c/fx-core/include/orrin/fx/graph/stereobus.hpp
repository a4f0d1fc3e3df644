// Stereo width: a mid/side image processor with bass mono (a high-pass on the
// side signal, one or two sections), mid trim, a high shelf on the side, an
// image monitor (normal, mid, side) and an output trim. The integer controls
// fade over 8 ms linear ramps; coefficients are designed again only for the
// controls that changed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orrin::fx {

// One trapezoidal state-variable section with its damping k.
struct WidthSection {
    double s1 = 0.0;
    double s2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 0.0;
};

template <class V>
struct LinearRamp {
    V value{};
    V target{};
    std::uint32_t remaining = 0;
};

// Normal weight, side-solo weight, width, bass mono Hz, bass slope, mid trim
// dB, side shelf Hz, side shelf dB, output trim dB.
using StereoWidthSettings = std::array<double, 9>;

struct StereoWidth {
    StereoWidthSettings settings{};
    std::array<WidthSection, 3> bass{};
    WidthSection shelf{};
    LinearRamp<double> bass_enable;
    LinearRamp<double> slope;
    LinearRamp<std::array<double, 2>> monitor;
    double mid_gain = 1.0;
    double output_gain = 1.0;
    double shelf_amplitude = 1.0;
    float sample_rate = 48000.0f;
    std::uint32_t ramp_length = 0;
    float width = 1.0f;
};

// The resolved settings of the first `values.size()` controls (missing ones default).
StereoWidthSettings stereo_width_settings(std::span<const double> values, float sample_rate) noexcept;
StereoWidth stereo_width_new(float sample_rate, std::span<const double> values) noexcept;
void stereo_width_update(StereoWidth& width, std::span<const double> values) noexcept;
std::array<float, 2> stereo_width_process(StereoWidth& width, float left, float right) noexcept;
void stereo_width_reset(StereoWidth& width) noexcept;
bool stereo_width_at_rest(const StereoWidth& width) noexcept;

}  // namespace orrin::fx
