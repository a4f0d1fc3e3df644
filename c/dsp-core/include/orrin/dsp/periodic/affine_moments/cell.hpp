// Affine cell moments: for one cell of a waveform that the phase crosses
// affinely during one output sample (entering at cell coordinate u0 at sample
// time t0, leaving at u1 at t1), the eight moments
//   m_k = integral from t0 to t1 of P(u(t)) B_k(t) dt
// against the degree-7 Bernstein basis of the sample interval. A crossing of
// the whole sample composes P with the affine map exactly; a partial crossing
// uses the 8-point Gauss-Legendre rule, which is exact for this degree. Either
// way the result encloses the true moments.
//
// Absent means the cell has no certified moments (non-finite data, inputs
// outside [0, 1] or t0 after t1); no allocation, safe on the audio thread.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/affine_moments/gauss/rule.hpp"
#include "orrin/dsp/periodic/moment_tree/transform/bernstein.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orrin::dsp {

// Built once by its owner, then only read.
struct AffineMomentTable {
    MomentMatrix moment_matrix;
    GaussRule8 rule;  // read in place by every partial crossing

    static AffineMomentTable build() noexcept;
};

// The quadrature frames of the last few partial crossings, keyed by the bits
// of u0, du, t0 and dt: cells of several tables read over one sample interval
// often cross alike. For calls with one AffineMomentTable; lives on the
// caller's stack, and nothing here is initialised until a slot is filled.
class AffineFrameCache {
public:
    static constexpr std::size_t kSlots = 8;

    // The frame of `key`, or nullptr.
    const GaussFrame* find(const std::array<std::uint64_t, 8>& key) const noexcept;
    // A slot for `key`, replacing the oldest when all are taken; the caller fills it.
    GaussFrame& claim(const std::array<std::uint64_t, 8>& key) noexcept;
    // Forgets the slot last claimed (its frame could not be built).
    void release_last() noexcept;

private:
    std::array<std::array<std::uint64_t, 8>, kSlots> keys_;
    std::array<GaussFrame, kSlots> frames_;
    std::size_t filled_ = 0;
    std::size_t next_ = 0;
};

// `packed` selects the AVX2 forms (set only from packed_level() on processors
// with AVX2); both paths give the same intervals. `frames`, when given, keeps
// the frames of partial crossings for the next calls.
std::optional<BernsteinMoments> cell_affine_moments(const AffineMomentTable& table, const CellCoefficients& cell,
                                                    bool packed, RoundedInterval u0, RoundedInterval u1,
                                                    RoundedInterval t0, RoundedInterval t1,
                                                    AffineFrameCache* frames = nullptr) noexcept;

}  // namespace orrin::dsp
