#include "spatial/modulation_shared.hpp"

#include <cmath>
#include <numbers>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx::spatial {
namespace {

const LinesShape* two_lines(const StorageShape& shape, StudioKind kind) noexcept {
    const auto* lines = std::get_if<LinesShape>(&shape);
    if (lines == nullptr || lines->studio != kind || lines->layout.count != 2 || lines->copies != 1) return nullptr;
    return lines;
}

}  // namespace

HistoryPair HistoryPair::planned(const StorageShape& shape, StudioKind kind) {
    const LinesShape* lines = two_lines(shape, kind);
    check(lines != nullptr, kPlannedLayoutMessage);
    return {HistoryBuffer(lines->layout.lines[0].samples), HistoryBuffer(lines->layout.lines[1].samples)};
}

bool HistoryPair::matches(const StorageShape& shape, StudioKind kind, double sample_rate) const noexcept {
    const LinesShape* lines = two_lines(shape, kind);
    return lines != nullptr && lines->sample_rate == sample_rate && lines->layout.lines[0].samples == left.capacity() &&
           lines->layout.lines[1].samples == right.capacity();
}

StorageSize HistoryPair::allocation(std::uint64_t record_bytes) const noexcept {
    return {record_bytes + 4 * (left.capacity() + right.capacity()), 3};
}

float one_pole_damping(double hz, double sample_rate) noexcept {
    const double s = std::sin(std::numbers::pi * hz / sample_rate);
    const double b = 2.0 * s * s;
    return static_cast<float>(std::sqrt((2.0 + b) * b) - b);
}

float time_constant_coefficient(double ms, double sample_rate) noexcept {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (ms * sample_rate)));
}

float planned_rate(const StorageShape& shape, StudioKind kind) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    check(rate != nullptr && rate->studio == kind, kPlannedLayoutMessage);
    return rate->sample_rate;
}

bool rate_shape_matches(const StorageShape& shape, StudioKind kind, std::uint8_t mode, float sample_rate) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    return rate != nullptr && *rate == RateShape{kind, mode, sample_rate};
}

double planned_line_rate(const StorageShape& shape) noexcept {
    const auto* lines = std::get_if<LinesShape>(&shape);
    check(lines != nullptr, kPlannedLayoutMessage);
    return lines->sample_rate;
}

}  // namespace orrin::fx::spatial
