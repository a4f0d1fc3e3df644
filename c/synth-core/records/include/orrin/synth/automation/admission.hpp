// The test an automation lane's points must pass before the lane is accepted:
// each point's precision, range and, for whole-number targets, its value and
// curve, against the value law its target resolves to.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth {

struct ParameterDescriptor;

// Curve byte of the step curve.
inline constexpr std::uint8_t kStepCurve = 0;

// What the test reads of one point: its value (with its precision) and curve.
struct LanePoint {
    MappingValue value = MappingValue::binary32(0.0f);
    std::uint8_t curve = kStepCurve;
};

// The value law of an automation target.
class AutomationValueLaw {
public:
    enum class Kind : std::uint8_t { Unit, Catalog, Control };

    // Fixed range 0..=1, never stepped.
    static constexpr AutomationValueLaw unit() noexcept {
        return AutomationValueLaw(Kind::Unit, nullptr, 0.0, 1.0, false);
    }
    // A catalog parameter; the law keeps the descriptor's address, so it must
    // outlive the law (catalog descriptors are static).
    static AutomationValueLaw catalog(const ParameterDescriptor& descriptor) noexcept;
    // A binary64 control law.
    static constexpr AutomationValueLaw control(double minimum, double maximum, bool whole_numbers) noexcept {
        return AutomationValueLaw(Kind::Control, nullptr, minimum, maximum, whole_numbers);
    }

    Kind kind() const noexcept { return kind_; }
    double minimum() const noexcept { return minimum_; }
    // The upper bound at a document rate (Hz parameters are capped by the rate).
    double maximum_at_rate(std::uint32_t sample_rate) const noexcept;
    bool whole_numbers() const noexcept { return whole_; }

private:
    constexpr AutomationValueLaw(Kind kind, const ParameterDescriptor* descriptor, double minimum, double maximum,
                                 bool whole) noexcept
        : kind_(kind), descriptor_(descriptor), minimum_(minimum), maximum_(maximum), whole_(whole) {}

    Kind kind_;
    const ParameterDescriptor* descriptor_;
    double minimum_;
    double maximum_;
    bool whole_;
};

// True when every point is admitted: same precision as the lane, a value
// within the law's range at the rate (NaN is never admitted), and for a
// whole-number law a whole value on the step curve. False at the first point
// that is not.
bool automation_points_admitted(std::span<const LanePoint> points, MapPrecision lane_precision,
                                const AutomationValueLaw& law, std::uint32_t sample_rate) noexcept;

}  // namespace orrin::synth
