#include "orrin/synth/modular/performance/performance_signals.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

void SmoothedValue::step() noexcept {
    if (coefficient == 1.0) {
        current = target;
        return;
    }
    const double distance = target - current;
    if (std::isfinite(distance))
        current += coefficient * distance;
    else
        current = target * coefficient + (1.0 - coefficient) * current;
}

float PerformanceSignals::smooth(std::size_t lane) noexcept {
    channel[lane].step();
    note[lane].step();
    double sum = channel[lane].current + note[lane].current;
    if (third_enabled) {
        third[lane].step();
        sum += third[lane].current;
    }
    return lane == 0 ? static_cast<float>(sum) : static_cast<float>(std::clamp(sum, 0.0, 1.0));
}

double PerformanceSignals::smooth_lanes(std::size_t lane) noexcept {
    channel[lane].step();
    dd::Pair sum{channel[lane].current, 0.0};
    if (note_enabled) {
        note[lane].step();
        sum = dd::add(sum, {note[lane].current, 0.0});
        if (third_enabled) {
            third[lane].step();
            sum = dd::add(sum, {third[lane].current, 0.0});
        }
    }
    const double total = sum.hi + sum.lo;
    return lane == 0 ? total : std::clamp(total, 0.0, 1.0);
}

}  // namespace orrin::synth
