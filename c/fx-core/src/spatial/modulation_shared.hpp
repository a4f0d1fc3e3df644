// What the modulation sub-kinds share: the left and right history lines of
// the modulated-delay effects, built from their planned layout and checked
// against it.
#pragma once

#include <cmath>

#include "orrin/fx/graph/storage.hpp"
#include "orrin/fx/history/history.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx::spatial {

struct HistoryPair {
    HistoryBuffer left;
    HistoryBuffer right;

    // The two lines of `shape`, which must be a two-line layout planned for `kind`. Allocates.
    static HistoryPair planned(const StorageShape& shape, StudioKind kind);

    void clear() noexcept {
        left.clear();
        right.clear();
    }
    bool silent() const noexcept { return left.is_silent() && right.is_silent(); }
    // Whether `shape` is `kind`'s two-line layout at `sample_rate` with these lines' lengths.
    bool matches(const StorageShape& shape, StudioKind kind, double sample_rate) const noexcept;
    // A state record of `record_bytes` and the two lines.
    StorageSize allocation(std::uint64_t record_bytes) const noexcept;
};

// The planned rate of a line-sized studio shape (the stereo chorus's is clamped).
double planned_line_rate(const StorageShape& shape) noexcept;

}  // namespace orrin::fx::spatial
