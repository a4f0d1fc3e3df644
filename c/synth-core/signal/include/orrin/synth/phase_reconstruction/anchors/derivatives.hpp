// Per-source Taylor coefficients kept at the block's anchor phase and
// re-expanded about each piece's phase, instead of a new harmonic sum per
// piece: an interval Horner shift of orders 0..23 and a rigorous order-24
// remainder from the source's a priori bound. Four slots, fixed storage.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"

namespace orrin::synth {

struct DerivativeAnchor {
    const HarmonicSource* identity = nullptr;  // empty when the slot is free
    double location = 0.0;                     // lower end of the phase interval of the coefficients
    dsp::TaylorCoefficients coefficients{};
};

struct DerivativeAnchors {
    std::array<DerivativeAnchor, 4> slots{};
    std::uint64_t cursor = 0;  // the slot a new source replaces next

    // Keeps the coefficients of `source` at [lower, upper]: its own slot when it
    // has one, else the slot under the cursor. Refused (nothing changes) for a
    // non-finite phase or coefficient, or a source bound that is not finite and
    // non-negative.
    bool store(const HarmonicSource& source, double lower, double upper,
               const dsp::TaylorCoefficients& coefficients) noexcept;

    // The source's coefficients re-expanded about [lower, upper]; absent without
    // a slot, for a non-finite phase or result.
    TaylorEntry shift(const HarmonicSource& source, double lower, double upper) const noexcept;

    // Frees every slot and restarts the cursor.
    void reset() noexcept;
};

}  // namespace orrin::synth
