// AVX butterfly passes: 32-byte vectors.
#include "prepared/tiers/stages.hpp"

#include <utility>

namespace orrin::fft::detail {
namespace {
constexpr std::size_t kBytes = 32;
#include "prepared/tiers/kernels.inc"
}  // namespace

// At 32 bytes a vector holds 8 floats or 4 doubles, so fitting_stages can pick this table from 16
// floats or 8 doubles up.
const FftStages kAvxStages{
    {forward_stages<float>, inverse_stages<float>, forward_blocked_stages<float>},
    {forward_stages<double>, inverse_stages<double>, forward_blocked_stages<double>},
    kBytes,
};

}  // namespace orrin::fft::detail
