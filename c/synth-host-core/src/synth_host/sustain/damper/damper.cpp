/*
 * Keeps one pedal position per channel within 0 to 1, where 0.5 and above counts as down.
 */
#include "orrin/synth_host/sustain/damper/damper.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth_host {

bool Damper::is_default() const noexcept {
    for (const double v : values_) {
        // set accepts -0.0, which compares equal to 0.0, so the sign bit is needed to tell them
        // apart.
        if (v != 0.0 || std::signbit(v)) return false;
    }
    return true;
}

double Damper::value(std::uint8_t channel) const noexcept {
    check(channel < kChannelCount, "sustain channel out of bounds");
    return values_[channel];
}

bool Damper::is_down(std::uint8_t channel) const noexcept { return value(channel) >= 0.5; }

Status<HostControlError> Damper::set(std::uint8_t channel, double normalized) noexcept {
    check(channel < kChannelCount, "sustain channel out of bounds");
    // NaN is refused too, and the old value stays.
    if (!(std::isfinite(normalized) && normalized >= 0.0 && normalized <= 1.0)) {
        return fail(HostControlError::InvalidSustainState);
    }
    values_[channel] = normalized;
    return {};
}

}  // namespace orrin::synth_host
