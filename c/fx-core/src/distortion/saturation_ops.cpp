/*
 * Creates saturation states at a storage shape's planned rate and tells whether an existing
 * state's rate still fits a shape.
 */
#include "distortion/saturation_ops.hpp"

#include "shared/studio_helpers.hpp"

namespace orrin::fx::detail {

Saturation* StudioOps<StudioKind::Saturation>::construct(const StorageShape& shape, std::span<const double> values) {
    // The caller owns this heap object, whose coefficients are already computed from values.
    return new Saturation(saturation_new(values, studio::planned_rate(shape, StudioKind::Saturation)));
}

bool StudioOps<StudioKind::Saturation>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::Saturation, 0, state.sample_rate);
}

}  // namespace orrin::fx::detail
