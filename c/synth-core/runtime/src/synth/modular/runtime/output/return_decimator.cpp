/*
 * Reduces an oversampled stream to one output per period. With factor 2, four samples become two
 * in the 24-tap half-band stage and then one in the 79-tap final stage; with factor 1, two samples
 * go straight to the final stage; with another factor, one sample passes unfiltered. The
 * single-period path filters directly from the rings, while the run path lays ring history and new
 * input out linearly for the vector kernels. Both keep their history in the same ReturnDecimator
 * rings, so calls must follow the order of the stream.
 */
#include "orrin/synth/modular/runtime/output/return_decimator.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "return_kernels/lanes.hpp"

namespace orrin::synth {

using return_kernel_detail::kFinalTaps;
using return_kernel_detail::kHalfbandTaps;

// Takes two samples, older first, and gives one. The taps weigh every second sample back from the
// newest, offsets 0 to 46, and the centre at offset 23 is added apart from them. Positions are
// unsigned and masked, so a read behind index 0 wraps: newest 1 at offset 46 reads index 19.
double halfband_step(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                     std::array<double, 2> pair) noexcept {
    auto& ring = state.half_ring;
    const std::uint32_t newest = (state.half_position + 2) & 63;
    ring[(state.half_position + 1) & 63] = pair[0];
    ring[newest] = pair[1];
    state.half_position = newest;
    const double sum = return_kernel_detail::tap_sum<lanes::Scalar>(
        coefficients.data(), kHalfbandTaps, [&](std::size_t i) { return ring[(newest - 2 * i) & 63]; });
    return return_kernel_detail::halfband_output<lanes::Scalar>(sum, ring[(newest - 23) & 63]);
}

namespace {

// The same push and wrap as halfband_step on a 128-slot ring, but the taps weigh consecutive
// samples, offsets 0 to 78. Their coefficients start right after the half-band ones.
double final_stage(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients, double first,
                   double second) noexcept {
    auto& ring = state.final_ring;
    const std::uint32_t newest = (state.final_position + 2) & 127;
    ring[(state.final_position + 1) & 127] = first;
    ring[newest] = second;
    state.final_position = newest;
    return return_kernel_detail::tap_sum<lanes::Scalar>(coefficients.data() + kHalfbandTaps, kFinalTaps,
                                                        [&](std::size_t k) { return ring[(newest - k) & 127]; });
}

// Frames a run takes per pass: bounds the scratch on the stack.
constexpr std::size_t kPassFrames = 64;
// Lanes read past a stage's last pair (ReturnTapRun).
constexpr std::size_t kPad = 8;

// A stage's linear scratch: `History` pairs from its ring, then the pass's.
template <std::size_t History, std::size_t Pairs>
struct Scratch {
    // Splitting each pair into its newer and older sample lets a vector load take the same tap's
    // input for neighbouring outputs, which lie one pair apart.
    std::array<double, History + Pairs + kPad> seconds;
    std::array<double, History + Pairs + kPad> firsts;

    // The ring's newest `History` pairs, oldest first, then `values`' pairs,
    // then zeros in the lanes read past them.
    template <std::size_t Ring>
    Scratch(const std::array<double, Ring>& ring, std::uint32_t newest, std::span<const double> values) noexcept {
        constexpr std::uint32_t mask = Ring - 1;
        // With History 23 and newest 45, q = 0 has back 44 and takes ring[1] and ring[0], and q =
        // 22 ends on ring[45] and ring[44].
        for (std::uint32_t q = 0; q < History; ++q) {
            const std::uint32_t back = 2 * (History - 1 - q);
            seconds[q] = ring[(newest - back) & mask];
            firsts[q] = ring[(newest - back - 1) & mask];
        }
        const std::size_t pairs = values.size() / 2;
        for (std::size_t p = 0; p < pairs; ++p) {
            firsts[History + p] = values[2 * p];
            seconds[History + p] = values[2 * p + 1];
        }
        // A kernel loads whole vectors even when fewer outputs are left, so a short pass would
        // otherwise read elements that were never written. The results of these lanes are not
        // stored.
        std::fill_n(seconds.begin() + History + pairs, kPad, 0.0);
        std::fill_n(firsts.begin() + History + pairs, kPad, 0.0);
    }
};

// Pushes `values` as that many single pushes would: only the last ring's
// worth survives.
template <std::size_t Ring>
void push(std::array<double, Ring>& ring, std::uint32_t& position, std::span<const double> values) noexcept {
    constexpr std::uint32_t mask = Ring - 1;
    const auto count = static_cast<std::uint32_t>(values.size());
    // With 256 values and a 64-slot ring, j starts at 192, while the position still moves by all
    // 256, so slots and position end as after single pushes.
    for (std::uint32_t j = count - std::min<std::uint32_t>(count, Ring); j < count; ++j) {
        ring[(position + 1 + j) & mask] = values[j];
    }
    position = (position + count) & mask;
}

// Half-band outputs for `samples`' pairs, one per pair.
void halfband_run(ReturnDecimator& state, const double* taps, const ReturnKernels& kernels,
                  std::span<const double> samples, std::span<double> out) noexcept {
    // The scratch has to be built before the push: its history is the ring as it stood before
    // these samples, and the push would overwrite it.
    const Scratch<23, 2 * kPassFrames> scratch(state.half_ring, state.half_position, samples);
    kernels.halfband({taps, scratch.seconds.data(), scratch.firsts.data(), out.data(), out.size()});
    push(state.half_ring, state.half_position, samples);
}

// Final outputs for `values`' pairs, one per pair.
void final_run(ReturnDecimator& state, const double* taps, const ReturnKernels& kernels, std::span<const double> values,
               std::span<double> out) noexcept {
    const Scratch<39, kPassFrames> scratch(state.final_ring, state.final_position, values);
    kernels.final_stage({taps + kHalfbandTaps, scratch.seconds.data(), scratch.firsts.data(), out.data(), out.size()});
    push(state.final_ring, state.final_position, values);
}

std::size_t samples_per_call(std::uint8_t factor) noexcept { return factor == 1 ? 2 : (factor == 2 ? 4 : 1); }

}  // namespace

double ReturnDecimator::process(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                                std::uint8_t factor, std::span<const double> samples) noexcept {
    check(samples.size() >= samples_per_call(factor), "graph return receives one oversampled period per call");
    if (factor == 1) {
        return final_stage(state, coefficients, samples[0], samples[1]);
    }
    if (factor == 2) {
        // The older pair goes first because each step advances the half-band ring that the next
        // one reads.
        const double y1 = halfband_step(state, coefficients, {samples[0], samples[1]});
        const double y2 = halfband_step(state, coefficients, {samples[2], samples[3]});
        return final_stage(state, coefficients, y1, y2);
    }
    return samples[0];
}

void ReturnDecimator::process_run(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                                  std::uint8_t factor, std::span<const double> samples, std::span<double> outputs,
                                  const ReturnKernels& kernels) noexcept {
    const std::size_t per_call = samples_per_call(factor);
    // Dividing keeps a huge output count from overflowing a product. Samples beyond those the
    // outputs need are ignored.
    check(samples.size() / per_call >= outputs.size(), "graph return receives one oversampled period per call");
    if (factor != 1 && factor != 2) {
        std::copy_n(samples.begin(), outputs.size(), outputs.begin());
        return;
    }
    // For 150 outputs at factor 2 the passes take 64, 64 and 22 frames; the last one starts at
    // sample 512 and reads 88. The rings carry the history from pass to pass.
    for (std::size_t done = 0; done < outputs.size(); done += kPassFrames) {
        const std::span<double> out = outputs.subspan(done, std::min(kPassFrames, outputs.size() - done));
        const std::span<const double> in = samples.subspan(done * per_call, out.size() * per_call);
        if (factor == 1) {
            final_run(state, coefficients.data(), kernels, in, out);
        } else {
            // Left unset, since halfband_run writes all of y before final_run reads it.
            std::array<double, 2 * kPassFrames> half;
            const std::span<double> y = std::span(half).first(2 * out.size());
            halfband_run(state, coefficients.data(), kernels, in, y);
            final_run(state, coefficients.data(), kernels, y, out);
        }
    }
}

}  // namespace orrin::synth
