// Four targets per step; the remaining one to three take the scalar rule.
#include "four.hpp"

namespace orrin::synth::modulation_kernels {

void run_avx2(float* parameters, float* saved, const ModulationRange* ranges, const double* scratch,
              const std::uint64_t* expressions, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) tier::four(parameters + i, saved + i, ranges + i, scratch, expressions + i);
    tier::rest(parameters + i, saved + i, ranges + i, scratch, expressions + i, count - i);
}

}  // namespace orrin::synth::modulation_kernels
