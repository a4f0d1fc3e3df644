/*
 * Runs 32 input intervals through four halving stages (16, 8, 4, 2 outputs) and one 129-value
 * symmetric sum, giving a single interval. It uses the same ring addressing as the point cascade,
 * so both forms read the same history positions. Each stage's outputs are checked for finite ends
 * before the next stage takes them in, and a failure names the stage and the lane.
 */
#include "orrin/synth/phase_reconstruction/decimator/bounds/target.hpp"

#include "orrin/dsp/enclosure/packed.hpp"
#include "synth/phase_reconstruction/decimator/rings.hpp"

#include <span>

namespace orrin::synth {

using dsp::RoundedInterval;
using namespace decimator_detail;

namespace {

std::size_t first_unbounded(const RoundedInterval* v, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        if (!v[i].has_finite_ends()) {
            return i;
        }
    }
    return n;
}

// One halfband stage on 2n checked inputs; zero taps and exact [0, 0] operands
// are skipped so absent terms never widen the bound.
void run_stage(HalfbandStage<RoundedInterval>& s, const DecimatorLaw& law, const RoundedInterval* in, std::size_t n,
               RoundedInterval* out) noexcept {
    // Window and centre addresses count from the position before the pushes. With before = 63 the
    // first pair lands in slots 0 and 64, and output 0 reads even[33..64].
    const std::uint32_t before = s.position;
    for (std::size_t t = 0; t < n; ++t) {
        push_pair(s, in[2 * t], in[2 * t + 1]);
    }
    std::span<RoundedInterval> acc(out, n);
    std::fill(acc.begin(), acc.end(), RoundedInterval::zero());
    const RoundedInterval* even = s.even.data() + first_window(before);
    for (std::size_t k = 0; k < 16; ++k) {
        if (law.halfband[k] != 0.0) {
            dsp::accumulate_symmetric(law.wide_intervals, std::span(even + k, n), std::span(even + 31 - k, n), acc,
                                      law.halfband[k]);
        }
    }
    // With 16 pushes the oldest centre is 31 pairs behind the newest, so it is still in the
    // 32-slot odd ring.
    for (std::size_t j = 0; j < n; ++j) {
        const RoundedInterval half = dsp::interval_scale(s.odd[centre_slot(before, j)], 0.5);
        acc[j] = dsp::interval_add_exact_zero(acc[j], half);
    }
}

}  // namespace

// An input failure leaves the state untouched, but later failures return after values were pushed;
// a caller that wants the old state must restore it, as decimator_step does.
std::expected<RoundedInterval, PhaseReturnFailure> Decimator::advance(
    DecimatorState<RoundedInterval>& state, const DecimatorLaw& law,
    const std::array<RoundedInterval, 32>& enclosures) noexcept {
    if (const std::size_t i = first_unbounded(enclosures.data(), 32); i < 32) {
        return std::unexpected(PhaseReturnFailure{PhaseReturnStage::Input, i});
    }
    RoundedInterval a[16];
    RoundedInterval b[16];
    const RoundedInterval* in = enclosures.data();
    RoundedInterval* out = a;
    for (std::size_t stage = 0; stage < 4; ++stage) {
        const std::size_t n = kStageOutputs[stage];
        run_stage(state.stages[stage], law, in, n, out);
        if (const std::size_t i = first_unbounded(out, n); i < n) {
            // The cast needs Halfband1 to Halfband4 to have the values 1 to 4.
            return std::unexpected(PhaseReturnFailure{static_cast<PhaseReturnStage>(stage + 1), i});
        }
        in = out;
        out = out == a ? b : a;
    }
    FinalReturnRing<RoundedInterval>& ring = state.final_ring;
    // Order matters: in[1] is the newer value and ends up at w[128].
    push_final(ring, in[0]);
    push_final(ring, in[1]);
    const RoundedInterval* w = final_window(ring);
    RoundedInterval acc = RoundedInterval::zero();
    for (std::size_t k = 0; k < 64; ++k) {
        if (law.final_return[k] != 0.0) {
            dsp::accumulate_symmetric(law.wide_intervals, std::span(w + k, 1), std::span(w + 128 - k, 1),
                                      std::span(&acc, 1), law.final_return[k]);
        }
    }
    // The centre tap has no mirror partner, so it is added once, outside the paired loop.
    acc = dsp::interval_add_exact_zero(acc, dsp::interval_scale(w[64], law.final_return[64]));
    if (!acc.has_finite_ends()) {
        return std::unexpected(PhaseReturnFailure{PhaseReturnStage::FinalReturn, 0});
    }
    return acc;
}

}  // namespace orrin::synth
