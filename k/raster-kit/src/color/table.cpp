#include "color/kernels.hpp"

namespace orrin::raster {

const BlendKernels& blend_kernels(SimdLevel level) noexcept {
    static constexpr const BlendKernels* kSets[kSimdLevelCount] = {
        &color_detail::kScalarKernels, &color_detail::kSse41Kernels, &color_detail::kAvx2Kernels};
    return *kSets[static_cast<std::size_t>(level)];
}

}  // namespace orrin::raster
