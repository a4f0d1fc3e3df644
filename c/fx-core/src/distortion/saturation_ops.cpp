#include "distortion/saturation_ops.hpp"

#include <variant>

#include "orrin/base/assert.hpp"

namespace orrin::fx::detail {

float planned_rate(const StorageShape& shape) {
    const auto* rate = std::get_if<RateShape>(&shape);
    check(rate != nullptr, kPlannedLayoutMessage);
    return rate->sample_rate;
}

bool rate_shape_is(const StorageShape& shape, StudioKind kind, float sample_rate) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    return rate != nullptr && *rate == RateShape{kind, 0, sample_rate};
}

Saturation* StudioOps<StudioKind::Saturation>::construct(const StorageShape& shape, std::span<const double> values) {
    return new Saturation(saturation_new(values, planned_rate(shape)));
}

bool StudioOps<StudioKind::Saturation>::matches(const State& state, const StorageShape& shape) noexcept {
    return rate_shape_is(shape, StudioKind::Saturation, state.sample_rate);
}

}  // namespace orrin::fx::detail
