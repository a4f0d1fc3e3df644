#include "multiband/multiband_ops.hpp"

namespace orrin::fx::detail {

HarmonicDrive* StudioOps<StudioKind::HarmonicDrive>::construct(const StorageShape& shape,
                                                               std::span<const double> values) {
    return new HarmonicDrive(harmonic_drive_new(values, planned_rate(shape)));
}

bool StudioOps<StudioKind::HarmonicDrive>::matches(const State& state, const StorageShape& shape) noexcept {
    return rate_shape_is(shape, StudioKind::HarmonicDrive, state.sample_rate);
}

Multiband* StudioOps<StudioKind::Multiband>::construct(const StorageShape& shape, std::span<const double> values) {
    return new Multiband(multiband_new(values, planned_rate(shape)));
}

bool StudioOps<StudioKind::Multiband>::matches(const State& state, const StorageShape& shape) noexcept {
    return rate_shape_is(shape, StudioKind::Multiband, state.sample_rate);
}

}  // namespace orrin::fx::detail
