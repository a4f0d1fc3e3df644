/*
 * Evaluates one to four harmonic sources over the same interval in a single Taylor call. That call
 * takes its batch width as a template argument, so the runtime count selects an instance; any
 * other count returns the value-initialized batch.
 */
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {
template <std::size_t N>
void fill(TaylorBatch& out, const std::array<const HarmonicSource*, 4>& sources, double lower, double upper) noexcept {
    std::array<dsp::TaylorSource, N> views;
    for (std::size_t k = 0; k < N; ++k) {
        // Only the first N pointers are checked and read, so those after them may be null.
        check(sources[k] != nullptr, "taylor batch source missing");
        views[k] = sources[k]->taylor_source();
    }
    const auto entries = dsp::taylor_entries<N>(views, lower, upper);
    for (std::size_t k = 0; k < N; ++k) out[k] = entries[k];
}
}  // namespace

TaylorBatch build_taylor_batch(const std::array<const HarmonicSource*, 4>& sources, std::uint64_t n, double lower,
                               double upper) noexcept {
    TaylorBatch out{};
    switch (n) {
        case 1: fill<1>(out, sources, lower, upper); break;
        case 2: fill<2>(out, sources, lower, upper); break;
        case 3: fill<3>(out, sources, lower, upper); break;
        case 4: fill<4>(out, sources, lower, upper); break;
        default: break;
    }
    return out;
}

}  // namespace orrin::synth
