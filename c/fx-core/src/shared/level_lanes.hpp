// The level-driven effects' dB steps in four binary32 lanes, each lane the
// scalar's operations in its order: the tabled level logarithm and the static
// soft-knee curve. Plain vector types, so each unit compiles them for its own
// tier (baseline units split them into SSE2 halves).
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/log_table.hpp"

namespace orrin::fx::level_lanes {
namespace {

using Lanes4d = double __attribute__((vector_size(32)));
using Lanes4f = float __attribute__((vector_size(16)));
using Mask4f = std::int32_t __attribute__((vector_size(16)));
using Bits4f = std::uint32_t __attribute__((vector_size(16)));

inline Mask4f finite(Lanes4f x) noexcept { return (orrin::bit_cast<Bits4f>(x) & 0x7f800000u) != 0x7f800000u; }

// 20 log10f_by_table(max(x, 1e-6)) in each lane; a lane that is not finite or
// might round otherwise takes `Scalar` (the caller's own scalar form).
template <float (*Scalar)(float) noexcept>
[[gnu::always_inline]] inline Lanes4f level_db(Lanes4f x) noexcept {
    using namespace math::log_table_detail;
    using lanes::transcendental_detail::kInvLn10;
    using lanes::transcendental_detail::kLn2Full;
    const Lanes4f v = x < 1e-6f ? Lanes4f{} + 1e-6f : x;
    const auto bits = orrin::bit_cast<Bits4f>(v);
    const Bits4f t = bits - kOffset;
    const Bits4f row = (t >> (23 - kRowBits)) & ((1u << kRowBits) - 1);
    const Lanes4d k = __builtin_convertvector(orrin::bit_cast<Mask4f>(t) >> 23, Lanes4d);
    const Lanes4d z = __builtin_convertvector(orrin::bit_cast<Lanes4f>(bits - (t & 0xff800000u)), Lanes4d);
    const Lanes4d scale = {kRows[row[0]].scale, kRows[row[1]].scale, kRows[row[2]].scale, kRows[row[3]].scale};
    const Lanes4d log_down = {kRows[row[0]].log_down, kRows[row[1]].log_down, kRows[row[2]].log_down,
                              kRows[row[3]].log_down};
    const Lanes4d r = z * scale - 1.0;
    const Lanes4d r2 = r * r;
    const Lanes4d p = r + r2 * ((-0.5 + r * (1.0 / 3.0)) + r2 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0)));
    const Lanes4d y = (k * kLn2Full + (log_down + p)) * kInvLn10;
    // binary32_rounds_alike in each lane.
    const Lanes4d e = (y < 0.0 ? -y : y) * 0x1p-40;
    const Mask4f tabled =
        (__builtin_convertvector(y - e, Lanes4f) == __builtin_convertvector(y + e, Lanes4f)) & finite(x);
    Lanes4f db = 20.0f * __builtin_convertvector(y, Lanes4f);
    if (!(tabled[0] & tabled[1] & tabled[2] & tabled[3])) [[unlikely]] {
        for (int i = 0; i < 4; ++i) {
            if (!tabled[i]) db[i] = Scalar(x[i]);
        }
    }
    return db;
}

// soft_knee_curve of `o` in each lane, its knee's half, double and sign taken once.
[[gnu::always_inline]] inline Lanes4f soft_knee(Lanes4f o, Lanes4f slope, Lanes4f half_knee, Lanes4f twice_knee,
                                                Mask4f kneed) noexcept {
    const Lanes4f magnitude = o < 0.0f ? -o : o;
    const Lanes4f tk = o + half_knee;
    const Lanes4f curve = slope * (tk * tk) / twice_knee;
    const Lanes4f straight = o > 0.0f ? slope * o : Lanes4f{};
    return (kneed & (magnitude < half_knee)) != 0 ? curve : straight;
}

}  // namespace
}  // namespace orrin::fx::level_lanes
