/*
 * Creates the harmonic drive and multiband states for a planned storage shape and tells whether an
 * existing state still suits one. Building takes the sample rate from the shape, while matching
 * passes on the rate the state itself holds.
 */
#include "multiband/multiband_ops.hpp"

#include "shared/studio_helpers.hpp"

namespace orrin::fx::detail {

HarmonicDrive* StudioOps<StudioKind::HarmonicDrive>::construct(const StorageShape& shape,
                                                               std::span<const double> values) {
    // The state is returned as a raw heap pointer, so the caller has to delete it.
    return new HarmonicDrive(harmonic_drive_new(values, studio::planned_rate(shape, StudioKind::HarmonicDrive)));
}

bool StudioOps<StudioKind::HarmonicDrive>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::HarmonicDrive, 0, state.sample_rate);
}

Multiband* StudioOps<StudioKind::Multiband>::construct(const StorageShape& shape, std::span<const double> values) {
    return new Multiband(multiband_new(values, studio::planned_rate(shape, StudioKind::Multiband)));
}

bool StudioOps<StudioKind::Multiband>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::Multiband, 0, state.sample_rate);
}

}  // namespace orrin::fx::detail
