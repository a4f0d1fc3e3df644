// The 4 x 4 transpose of binary32 lanes in plain vector types, so that each
// unit compiles it for its own tier.
#pragma once

#include <array>

namespace orrin::fx::lanes4 {
namespace {

using Lanes4f = float __attribute__((vector_size(16)));

// A 4 x 4 block transposed in place: element k of r[m] becomes element m of r[k].
inline void transpose(std::array<Lanes4f, 4>& r) noexcept {
    const Lanes4f t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const Lanes4f t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const Lanes4f t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const Lanes4f t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace
}  // namespace orrin::fx::lanes4
