// A noise shaper turns white noise into coloured noise whose magnitude follows
// a straight line in dB per octave over a frequency range and is exactly 1 at
// the unity frequency. Its kind (bilinear shelves or physical-Hz sections) is
// fixed when it is built. Nothing here allocates.
#pragma once

#include <cstdint>
#include <variant>

#include "orrin/synth/noise/shelves/tilt.hpp"
#include "orrin/synth/noise/spectrum/geometry.hpp"
#include "orrin/synth/noise/spectrum/physical.hpp"

namespace orrin::synth {

namespace noise {

// Clamps every value to its range (frequencies to [1, min(0.45 rate, 20000)],
// slope to [-6, 6]), gives non-finite values their defaults and orders the
// range.
NoiseSpectrum resolve_spectrum(const NoiseSpectrum& settings, double rate) noexcept;

// Construction rate: 48000 when not finite, else clamped to 8000..=1536000.
double shaper_rate(float rate) noexcept;
// Stage count: 0 gives 1, at most 32.
std::uint8_t shaper_stages(std::uint8_t requested) noexcept;

}  // namespace noise

class NoiseShaper {
public:
    NoiseShaper(std::uint8_t stage_count, const NoiseSpectrum& settings, bool physical, float rate) noexcept;
    explicit NoiseShaper(const PhysicalSections& sections) noexcept : law_(sections) {}

    // Follows changed settings; cheap when nothing changed (called per sample).
    void retune(const NoiseSpectrum& settings) noexcept;
    // Clears every filter state, keeping coefficients.
    void reset() noexcept;
    float process(float x) noexcept;
    // Copies the whole state of a shaper of the same kind (a checkpoint
    // restore); the other kind stops the process.
    void restore(const NoiseShaper& source) noexcept;

    bool physical() const noexcept { return std::holds_alternative<PhysicalSections>(law_); }
    const TiltShelves* tilt() const noexcept { return std::get_if<TiltShelves>(&law_); }
    const PhysicalSections* sections() const noexcept { return std::get_if<PhysicalSections>(&law_); }

private:
    std::variant<TiltShelves, PhysicalSections> law_;
};

}  // namespace orrin::synth
