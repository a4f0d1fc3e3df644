// The processor-side values of the 16 sustain pedals. A pedal is down at 0.5
// and above.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/synth_host/channel/identities/error.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::synth_host {

class Damper {
public:
    // Every pedal at 0 (up).
    Damper() noexcept = default;
    // The values as a saved document holds them, unchecked.
    static Damper from_values(const std::array<double, kChannelCount>& values) noexcept {
        Damper damper;
        damper.values_ = values;
        return damper;
    }
    const std::array<double, kChannelCount>& values() const noexcept { return values_; }

    bool is_default() const noexcept;
    double value(std::uint8_t channel) const noexcept;
    bool is_down(std::uint8_t channel) const noexcept;
    // Stores a finite v within 0..=1; otherwise refuses and keeps the old value.
    Status<HostControlError> set(std::uint8_t channel, double normalized) noexcept;

    friend bool operator==(const Damper&, const Damper&) = default;

private:
    std::array<double, kChannelCount> values_{};
};

}  // namespace orrin::synth_host
