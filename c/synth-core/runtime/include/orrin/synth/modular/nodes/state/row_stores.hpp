// Values moved down one slot of a run's rows (a column with a stride),
// four at a time in one register: a run's rows hold one row of every slot
// per sub-sample, so a node's values for one slot are strided there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include <emmintrin.h>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"

namespace orrin::synth::node_runtime {

// Whether all four lanes are within ±1e6; a NaN compares false.
inline bool lanes_in_range(__m128 v) noexcept {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fff'ffff)));
    return _mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(1'000'000.0f))) == 0xf;
}

inline void store_lanes_down(__m128 v, float* out, std::size_t stride) noexcept {
    _mm_store_ss(out, v);
    _mm_store_ss(out + stride, _mm_shuffle_ps(v, v, 1));
    _mm_store_ss(out + 2 * stride, _mm_shuffle_ps(v, v, 2));
    _mm_store_ss(out + 3 * stride, _mm_shuffle_ps(v, v, 3));
}

// out[k · stride] = clamped_output(lane k) for the four lanes, the clamp
// worked out only when a lane is out of range.
inline void store_group_down(__m128 v, float* out, std::size_t stride) noexcept {
    if (!lanes_in_range(v)) {
        alignas(16) float values[4];
        _mm_store_ps(values, v);
        for (std::size_t k = 0; k < 4; ++k) out[k * stride] = clamped_output(values[k]);
    } else if (stride == 1) {
        _mm_storeu_ps(out, v);
    } else {
        store_lanes_down(v, out, stride);
    }
}

// out[i · stride] = clamped_output(values[i]) for i < n, four at a time.
inline void store_clamped_down(const float* values, std::size_t n, float* out, std::size_t stride) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * stride) store_group_down(_mm_loadu_ps(values + i), out, stride);
    for (; i < n; ++i, out += stride) *out = clamped_output(values[i]);
}

// to[s · to_stride] = clamped_output(from[s · from_stride] + 0) for s < n:
// the sum turns −0 into +0 and keeps every other value.
inline void copy_down(const float* from, std::size_t from_stride, float* to, std::size_t to_stride,
                      std::size_t n) noexcept {
    std::size_t s = 0;
    for (; s + 4 <= n; s += 4, from += 4 * from_stride, to += 4 * to_stride) {
        const __m128 v = _mm_set_ps(from[3 * from_stride], from[2 * from_stride], from[from_stride], from[0]);
        store_group_down(_mm_add_ps(v, _mm_setzero_ps()), to, to_stride);
    }
    for (; s < n; ++s, from += from_stride, to += to_stride) *to = clamped_output(*from + 0.0f);
}

// a[i] = from[i · stride], b[i] = from[i · stride + 1] for i < n: a pair of
// neighbouring slots taken out of the rows, four rows at a time.
inline void split_pairs(const float* from, std::size_t stride, float* a, float* b, std::size_t n) noexcept {
    // Two floats in one 8-byte load (a row's slots are only float-aligned).
    const auto pair = [](const float* at) {
        double both;
        std::memcpy(&both, at, sizeof both);
        return _mm_castpd_ps(_mm_set_sd(both));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, from += 4 * stride) {
        const __m128 low = _mm_movelh_ps(pair(from), pair(from + stride));
        const __m128 high = _mm_movelh_ps(pair(from + 2 * stride), pair(from + 3 * stride));
        _mm_storeu_ps(a + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(b + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i, from += stride) {
        a[i] = from[0];
        b[i] = from[1];
    }
}

// The node's output slots in every row of the run, after its steps, each
// value as clamp_outputs leaves it: a row's slots are looked at one by one
// only in a group of four with a value out of range (the steps' stores are
// long done, so the group's load does not wait on them).
inline void clamp_run_outputs(const NodeRun& run) noexcept {
    float* out = run.signals.data() + run.output_base;
    const std::size_t count = run.output_count;
    for (std::size_t s = 0; s < run.notes.size(); ++s, out += run.stride) {
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            if (!lanes_in_range(_mm_loadu_ps(out + i))) clamp_outputs(std::span<float>(out + i, 4));
        }
        if (i < count) clamp_outputs(std::span<float>(out + i, count - i));
    }
}

// Whether port k of the run is read from its source slot.
inline bool direct_input(const NodeRun& run, std::size_t k) noexcept {
    return k < kDirectPorts && (run.direct.ports >> k & 1) != 0;
}

// Port k's value at sample s: from its source slot, held in the first row or
// gathered in row s.
inline float input_at(const NodeRun& run, std::size_t k, std::size_t s) noexcept {
    if (direct_input(run, k)) return clamped_output(run.signals[s * run.stride + run.direct.slots[k]] + 0.0f);
    if (k < 32 && (run.held_inputs >> k & 1) != 0) return run.inputs[k];
    return run.inputs[s * run.input_count + k];
}

// Port k over samples [from, from + n) into `to`, one after another.
inline void input_column(const NodeRun& run, std::size_t k, std::size_t from, std::size_t n, float* to) noexcept {
    check((from + n) * run.stride <= run.signals.size() && (from + n) * run.input_count <= run.inputs.size() &&
              k < run.input_count,
          "index out of bounds");
    if (direct_input(run, k)) {
        copy_down(run.signals.data() + from * run.stride + run.direct.slots[k], run.stride, to, 1, n);
    } else if (k < 32 && (run.held_inputs >> k & 1) != 0) {
        std::fill_n(to, n, run.inputs[k]);
    } else {
        const float* in = run.inputs.data() + from * run.input_count + k;
        for (std::size_t s = 0; s < n; ++s, in += run.input_count) to[s] = *in;
    }
}

// Port k's values from sample `from` on, as input_column gives them, four
// at a time in one register: `at[s · step]`, with a step of 0 for a held
// port, and clamped_output(that + 0) for a direct one.
struct ColumnReader {
    const float* at = nullptr;
    std::size_t step = 0;
    bool direct = false;

    bool held() const noexcept { return step == 0; }
    float one(std::size_t s) const noexcept { return direct ? clamped_output(at[s * step] + 0.0f) : at[s * step]; }
    __m128 four(std::size_t s) const noexcept {
        const float* const x = at + s * step;
        __m128 v = _mm_set_ps(x[3 * step], x[2 * step], x[step], x[0]);
        if (!direct) return v;
        v = _mm_add_ps(v, _mm_setzero_ps());
        if (lanes_in_range(v)) return v;
        alignas(16) float values[4];
        _mm_store_ps(values, v);
        for (float& value : values) value = clamped_output(value);
        return _mm_load_ps(values);
    }
};

inline ColumnReader column_reader(const NodeRun& run, std::size_t k, std::size_t from) noexcept {
    check(from <= run.notes.size() && k < run.input_count, "index out of bounds");
    if (direct_input(run, k)) return {run.signals.data() + from * run.stride + run.direct.slots[k], run.stride, true};
    if (k < 32 && (run.held_inputs >> k & 1) != 0) return {run.inputs.data() + k, 0, false};
    return {run.inputs.data() + from * run.input_count + k, run.input_count, false};
}

}  // namespace orrin::synth::node_runtime
