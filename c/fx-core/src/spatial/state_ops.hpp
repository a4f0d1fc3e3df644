// The studio operations of a sub-kind whose state is `S`, declared once; each
// sub-kind defines them for its state and derives its StudioOps from them.
#pragma once

#include <span>

#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx::detail {

template <StudioKind K>
struct StudioOps;

template <class S>
struct StateOps {
    using State = S;

    static State* construct(const StorageShape& shape, std::span<const double> values);
    static void update(State& state, std::span<const double> values) noexcept;
    static StereoFrame process(State& state, StereoFrame in, double tempo_bpm) noexcept;
    static void reset(State& state) noexcept;
    static bool at_rest(const State& state, std::span<const ControlSlot> slots) noexcept;
    static bool matches(const State& state, const StorageShape& shape) noexcept;
    static dsp::StorageSize allocation(const State& state) noexcept;
};

}  // namespace orrin::fx::detail
