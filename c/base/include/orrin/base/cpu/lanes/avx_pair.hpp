// Eight double lanes as two AVX vectors (lanes 0-3 and 4-7), for AVX tier
// units whose loops are chains of dependent operations: the two halves are
// independent chains the processor can interleave, which a single four-lane
// vector leaves idle. Every operation is lanes::Avx's on each half, so each
// lane rounds as its scalar counterpart does. Internal linkage, as lanes/avx.hpp.
#pragma once

#include "orrin/base/cpu/lanes/avx.hpp"

namespace orrin::lanes {
namespace {

struct AvxPair {
    struct type {
        __m256d lo, hi;
    };
    using mask = type;  // all-ones or all-zero lanes
    static constexpr std::size_t lanes = 8;

    static type set(double v) noexcept { return {Avx::set(v), Avx::set(v)}; }
    static type load(const double* p) noexcept { return {Avx::load(p), Avx::load(p + 4)}; }
    static void store(double* p, type v) noexcept {
        Avx::store(p, v.lo);
        Avx::store(p + 4, v.hi);
    }
    static type add(type a, type b) noexcept { return {Avx::add(a.lo, b.lo), Avx::add(a.hi, b.hi)}; }
    static type sub(type a, type b) noexcept { return {Avx::sub(a.lo, b.lo), Avx::sub(a.hi, b.hi)}; }
    static type mul(type a, type b) noexcept { return {Avx::mul(a.lo, b.lo), Avx::mul(a.hi, b.hi)}; }
    static type div(type a, type b) noexcept { return {Avx::div(a.lo, b.lo), Avx::div(a.hi, b.hi)}; }
    static type floor(type a) noexcept { return {Avx::floor(a.lo), Avx::floor(a.hi)}; }
    static type abs(type a) noexcept { return {Avx::abs(a.lo), Avx::abs(a.hi)}; }
    static type min(type a, type b) noexcept { return {Avx::min(a.lo, b.lo), Avx::min(a.hi, b.hi)}; }
    static type max(type a, type b) noexcept { return {Avx::max(a.lo, b.lo), Avx::max(a.hi, b.hi)}; }
    static type flip_sign(type a, type s) noexcept { return {Avx::flip_sign(a.lo, s.lo), Avx::flip_sign(a.hi, s.hi)}; }
    static type pow2(type k) noexcept { return {Avx::pow2(k.lo), Avx::pow2(k.hi)}; }
    // A square block transposed in place: element j of r[k] becomes element
    // k of r[j]. Four 4 x 4 quarters, each transposed, the off-diagonal two
    // trading places.
    static void transpose(type (&r)[8]) noexcept {
        __m256d q[4][4];  // q[0] rows 0-3 lo, q[1] rows 0-3 hi, q[2] rows 4-7 lo, q[3] rows 4-7 hi
        for (int i = 0; i < 4; ++i) {
            q[0][i] = r[i].lo;
            q[1][i] = r[i].hi;
            q[2][i] = r[i + 4].lo;
            q[3][i] = r[i + 4].hi;
        }
        for (auto& quarter : q) Avx::transpose(quarter);
        for (int i = 0; i < 4; ++i) {
            r[i] = {q[0][i], q[2][i]};
            r[i + 4] = {q[1][i], q[3][i]};
        }
    }

    static mask equal(type a, type b) noexcept { return {Avx::equal(a.lo, b.lo), Avx::equal(a.hi, b.hi)}; }
    static mask greater_equal(type a, type b) noexcept {
        return {Avx::greater_equal(a.lo, b.lo), Avx::greater_equal(a.hi, b.hi)};
    }
    static mask less(type a, type b) noexcept { return {Avx::less(a.lo, b.lo), Avx::less(a.hi, b.hi)}; }
    static mask both(mask a, mask b) noexcept { return {Avx::both(a.lo, b.lo), Avx::both(a.hi, b.hi)}; }
    static mask and_not(mask a, mask b) noexcept { return {Avx::and_not(a.lo, b.lo), Avx::and_not(a.hi, b.hi)}; }
    static bool any(mask m) noexcept { return Avx::any(_mm256_or_pd(m.lo, m.hi)); }
    // The mask with lane i set where bit i of `bits` is, and the bits of a mask.
    static mask from_bits(unsigned bits) noexcept { return {Avx::from_bits(bits & 0xFu), Avx::from_bits(bits >> 4)}; }
    static unsigned bits(mask m) noexcept { return Avx::bits(m.lo) | (Avx::bits(m.hi) << 4); }
    static mask finite(type a) noexcept { return {Avx::finite(a.lo), Avx::finite(a.hi)}; }
    static type select(mask m, type yes, type no) noexcept {
        return {Avx::select(m.lo, yes.lo, no.lo), Avx::select(m.hi, yes.hi, no.hi)};
    }
};

}  // namespace
}  // namespace orrin::lanes
