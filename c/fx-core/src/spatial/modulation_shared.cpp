/*
 * Builds a pair of history lines from a planned storage shape and later tells whether a shape
 * still fits them. Building goes through a check that the plan is right, while matching answers
 * false for a wrong one.
 */
#include "spatial/modulation_shared.hpp"

#include <cmath>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx::spatial {
namespace {

// Null unless the shape holds lines planned for this kind, exactly two of them and in a single
// copy.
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

// Four bytes a sample: two lines of 1000 samples add 8000 bytes to the record.
StorageSize HistoryPair::allocation(std::uint64_t record_bytes) const noexcept {
    return {record_bytes + 4 * (left.capacity() + right.capacity()), 3};
}

double planned_line_rate(const StorageShape& shape) noexcept {
    const auto* lines = std::get_if<LinesShape>(&shape);
    check(lines != nullptr, kPlannedLayoutMessage);
    return lines->sample_rate;
}

}  // namespace orrin::fx::spatial
