#include "orrin/synth/modular/nodes/state/utility.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"

namespace orrin::synth {
namespace {

template <class T>
T sanitize_curve(T curve) noexcept {
    if (!std::isfinite(curve)) return T(0);
    return curve < T(0) ? T(0) : (curve > T(8) ? T(8) : curve);
}

template <class T>
bool curve_update(UtilityState& state, T curve) noexcept {
    const T k = sanitize_curve(curve);
    // The cache keeps the curvature in binary32; a binary64 curve is compared
    // by its binary64 value so that no change in it is missed.
    const bool same = [&] {
        if constexpr (sizeof(T) == sizeof(float)) {
            return orrin::bit_cast<std::uint32_t>(k) == orrin::bit_cast<std::uint32_t>(state.curve);
        } else {
            return orrin::bit_cast<std::uint64_t>(k) == orrin::bit_cast<std::uint64_t>(state.curve_wide);
        }
    }();
    if (same) return false;
    state.curve = static_cast<float>(k);
    state.curve_wide = static_cast<double>(k);
    state.curve_expm1 = k == T(0) ? 0.0 : math::expm1(static_cast<double>(k));
    return true;
}

// The utility kinds, each with the kind its state runs.
constexpr std::pair<NodeKindCode, UtilityKind> kUtilityKinds[] = {
    {NodeKindCode::Performance, UtilityKind::Performance},
    {NodeKindCode::Mixer, UtilityKind::Mixer},
    {NodeKindCode::Vca, UtilityKind::Vca},
    {NodeKindCode::Math, UtilityKind::Math},
    {NodeKindCode::Constant, UtilityKind::Constant},
    {NodeKindCode::Output, UtilityKind::Output},
};

template <class T>
UtilityState make(NodeKind kind, std::span<const T> parameters) noexcept {
    const auto* found = std::ranges::find(kUtilityKinds, kind.code(), &std::pair<NodeKindCode, UtilityKind>::first);
    if (found == std::end(kUtilityKinds)) stop("utility state for a utility kind");
    UtilityState state;
    state.kind = found->second;
    if (state.kind == UtilityKind::Vca) {
        check(parameters.size() >= 3, "compiled node control storage matches its catalog");
        curve_update(state, parameters[2]);
    } else if (state.kind == UtilityKind::Math) {
        state.operation = static_cast<std::uint8_t>(kind.operation().value_or(MathOperation::Add));
    }
    return state;
}

// The VCA response to control c + bias: 0 for non-finite or non-positive, 1
// from 1 up, else linear (the whole response without a curve, as selects)
// or expm1(c·k)/expm1(k) in binary64.
template <class T>
T linear_vca_response(T c) noexcept {
    return std::isfinite(c) && c > T(0) ? std::min(c, T(1)) : T(0);
}

template <class T>
T vca_response(const UtilityState& state, T c) noexcept {
    const T linear = linear_vca_response(c);
    if (state.curve_expm1 == 0.0 || linear == T(0) || linear == T(1)) return linear;
    const double k = sizeof(T) == sizeof(float) ? static_cast<double>(state.curve) : state.curve_wide;
    return static_cast<T>(math::expm1(static_cast<double>(c) * k) / state.curve_expm1);
}

template <class T>
T math(std::uint8_t operation, T a, T b) noexcept {
    switch (static_cast<MathOperation>(operation)) {
        case MathOperation::Add: return a + b;
        case MathOperation::Subtract: return a - b;
        case MathOperation::Multiply: return a * b;
        case MathOperation::Minimum: return (std::isnan(a) || b < a) ? b : a;
        case MathOperation::Maximum: return (std::isnan(a) || b > a) ? b : a;
        case MathOperation::Absolute: return std::fabs(a);
        case MathOperation::Clamp: {
            // A NaN bound gives no range: a passes unclamped (the output
            // clamp still applies), the same in both precisions.
            if (std::isnan(b)) return a;
            const T m = std::fabs(b);
            return a < -m ? -m : (a > m ? m : a);
        }
    }
    return a;
}

// The performance node's eight outputs: the note context's fields.
template <class T, class Note>
void performance_outputs(const Note& note, T* out) noexcept {
    out[0] = note.frequency;
    out[1] = note.note;
    out[2] = note.gate;
    out[3] = note.velocity;
    out[4] = note.pressure;
    out[5] = note.mod_wheel;
    out[6] = note.pitch_bend;
    out[7] = note.timbre;
}

template <class T, class Note>
void step(UtilityState& state, std::span<const T> in, std::span<const T> p, const Note& note,
          std::span<T> out) noexcept {
    constexpr const char* ports = "compiled node ports match their catalog";
    switch (state.kind) {
        case UtilityKind::Performance:
            check(out.size() >= 8, ports);
            performance_outputs(note, out.data());
            return;
        case UtilityKind::Mixer:
            check(in.size() >= 4 && p.size() >= 4 && !out.empty(), ports);
            out[0] = ((p[0] * in[0] + p[1] * in[1]) + p[2] * in[2]) + p[3] * in[3];
            return;
        case UtilityKind::Vca:
            check(in.size() >= 2 && p.size() >= 3 && !out.empty(), ports);
            curve_update(state, p[2]);
            out[0] = (in[0] * vca_response(state, in[1] + p[1])) * p[0];
            return;
        case UtilityKind::Math:
            check(in.size() >= 2 && p.size() >= 2 && !out.empty(), ports);
            out[0] = math(state.operation, in[0], in[1]) * p[0] + p[1];
            return;
        case UtilityKind::Constant:
            check(p.size() >= 1 && !out.empty(), ports);
            out[0] = p[0];
            return;
        case UtilityKind::Output:
            check(in.size() >= 2 && p.size() >= 2 && out.size() >= 2, ports);
            out[0] = (p[0] * in[0]) * std::sqrt(T(1) - p[1]);
            out[1] = (p[0] * in[1]) * std::sqrt(T(1) + p[1]);
            return;
    }
}

// Math over a run, the operation chosen once.
template <MathOperation Op>
void math_run(const node_runtime::NodeRun& run, float scale, float offset) noexcept {
    const float* in = run.inputs.data();
    float* out = run.signals.data() + run.output_base;
    for (std::size_t s = 0; s < run.notes.size(); ++s, in += run.input_count, out += run.stride) {
        out[0] = node_runtime::clamped_output(math(static_cast<std::uint8_t>(Op), in[0], in[1]) * scale + offset);
    }
}

// One output of a run from `value(inputs of sample s)`: the values of a
// chunk in an elementwise pass (it vectorises), then their clamps and the
// stores down the rows. `Count` is the inputs per sample, 0 when only known at run
// time.
template <std::size_t Count, class Value>
void store_run(const node_runtime::NodeRun& run, std::size_t output, Value value) noexcept {
    constexpr std::size_t kChunk = 64;
    std::array<float, kChunk> values;
    const std::size_t samples = run.notes.size();
    const std::size_t count = Count != 0 ? Count : run.input_count;
    const std::size_t stride = run.stride;
    const float* in = run.inputs.data();
    float* out = run.signals.data() + run.output_base + output;
    for (std::size_t from = 0; from < samples; from += kChunk) {
        const std::size_t n = std::min(kChunk, samples - from);
        for (std::size_t s = 0; s < n; ++s) values[s] = value(in + (from + s) * count);
        node_runtime::store_clamped_down(values.data(), n, out, stride);
        out += n * stride;
    }
}

// store_run with the inputs per sample a constant when they are `Count`.
template <std::size_t Count, class Value>
void store_run_of(const node_runtime::NodeRun& run, std::size_t output, Value value) noexcept {
    if (run.input_count == Count) return store_run<Count>(run, output, value);
    store_run<0>(run, output, value);
}

// The linear VCA over a run: (x0 · response(x1 + bias)) · level, four
// samples at a time with the response's cases as lane masks (a control in
// (0, 1] passes, one above 1 and finite gives 1, anything else 0: the
// scalar response's values bit for bit), then clamped down the rows.
void linear_vca_run(const node_runtime::NodeRun& run, float bias, float level) noexcept {
    constexpr std::size_t kChunk = 64;
    alignas(16) std::array<float, kChunk> values;
    const std::size_t samples = run.notes.size();
    const std::size_t count = run.input_count;
    const std::size_t stride = run.stride;
    const float* in = run.inputs.data();
    float* out = run.signals.data() + run.output_base;
    const __m128 b = _mm_set1_ps(bias), l = _mm_set1_ps(level), one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps(), infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    for (std::size_t from = 0; from < samples; from += kChunk) {
        const std::size_t n = std::min(kChunk, samples - from);
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const float* x = in + (from + i) * count;
            __m128 x0, x1;
            if (count == 2) {
                const __m128 a = _mm_loadu_ps(x), c = _mm_loadu_ps(x + 4);
                x0 = _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0));
                x1 = _mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
            } else {
                x0 = _mm_setr_ps(x[0], x[count], x[2 * count], x[3 * count]);
                x1 = _mm_setr_ps(x[1], x[count + 1], x[2 * count + 1], x[3 * count + 1]);
            }
            const __m128 c = _mm_add_ps(x1, b);
            const __m128 passes = _mm_and_ps(_mm_cmpgt_ps(c, zero), _mm_cmple_ps(c, one));
            const __m128 full = _mm_and_ps(_mm_cmpgt_ps(c, one), _mm_cmplt_ps(c, infinity));
            const __m128 response = _mm_or_ps(_mm_and_ps(passes, c), _mm_and_ps(full, one));
            _mm_store_ps(values.data() + i, _mm_mul_ps(_mm_mul_ps(x0, response), l));
        }
        for (; i < n; ++i) {
            const float* x = in + (from + i) * count;
            values[i] = (x[0] * linear_vca_response(x[1] + bias)) * level;
        }
        node_runtime::store_clamped_down(values.data(), n, out, stride);
        out += n * stride;
    }
}

// sum[i] = (sum[i] if `add`, else nothing) + weight · x at sample from + i,
// for i < n: one port's terms of a weighted sum, four at a time where the
// port's kind allows.
void weighted_column(const node_runtime::ColumnReader& x, float weight, std::size_t from, std::size_t n, bool add,
                     float* sum) noexcept {
    std::size_t i = 0;
    if (x.held()) {
        const float term = weight * x.one(0);
        if (add) {
            for (; i < n; ++i) sum[i] += term;
        } else {
            std::fill_n(sum, n, term);
        }
        return;
    }
    const __m128 w = _mm_set1_ps(weight);
    for (; i + 4 <= n; i += 4) {
        const __m128 term = _mm_mul_ps(w, x.four(from + i));
        _mm_storeu_ps(sum + i, add ? _mm_add_ps(_mm_loadu_ps(sum + i), term) : term);
    }
    for (; i < n; ++i) sum[i] = add ? sum[i] + weight * x.one(from + i) : weight * x.one(from + i);
}

}  // namespace

void utility_run(UtilityState& state, const node_runtime::NodeRun& run, std::span<const float> p) noexcept {
    constexpr const char* ports = "compiled node ports match their catalog";
    const std::size_t samples = run.notes.size();
    const std::size_t count = run.input_count;
    // The stride in a register: a store through `out` may not alias it, but
    // the out-of-line clamp between the stores would make it reload.
    const std::size_t stride = run.stride;
    const float* in = run.inputs.data();
    float* out = run.signals.data() + run.output_base;
    // Only the outputs past those a kind writes are zeroed.
    const std::size_t written = state.kind == UtilityKind::Performance ? 8 : state.kind == UtilityKind::Output ? 2 : 1;
    if (run.output_count > written) {
        for (std::size_t s = 0; s < samples; ++s) {
            std::fill(out + s * stride + written, out + s * stride + run.output_count, 0.0f);
        }
    }
    switch (state.kind) {
        case UtilityKind::Performance:
            check(run.output_count >= 8, ports);
            for (std::size_t s = 0; s < samples; ++s, out += stride) {
                performance_outputs(run.notes[s], out);
                node_runtime::clamp_outputs(std::span(out, 8));
            }
            return;
        case UtilityKind::Mixer: {
            check(count >= 4 && p.size() >= 4 && run.output_count >= 1, ports);
            const float a = p[0], b = p[1], c = p[2], d = p[3];
            if (run.held_inputs == 0 && run.direct.ports == 0) {
                store_run_of<4>(run, 0, [=](const float* x) { return ((a * x[0] + b * x[1]) + c * x[2]) + d * x[3]; });
                return;
            }
            // Ports holding over the run are in its first row only, direct
            // ones in their slots: the weighted sum of a chunk built port
            // after port in the sum's order, each port's pass a loop of its
            // own kind, a held port's term worked out once.
            constexpr std::size_t kChunk = 64;
            const std::array<float, 4> weights{a, b, c, d};
            std::array<node_runtime::ColumnReader, 4> x;
            for (std::size_t k = 0; k < 4; ++k) x[k] = node_runtime::column_reader(run, k, 0);
            alignas(16) std::array<float, kChunk> sum;
            for (std::size_t from = 0; from < samples; from += kChunk) {
                const std::size_t n = std::min(kChunk, samples - from);
                for (std::size_t k = 0; k < 4; ++k) weighted_column(x[k], weights[k], from, n, k != 0, sum.data());
                node_runtime::store_clamped_down(sum.data(), n, out + from * stride, stride);
            }
            return;
        }
        case UtilityKind::Vca: {
            check(count >= 2 && p.size() >= 3 && run.output_count >= 1, ports);
            curve_update(state, p[2]);
            const float level = p[0], bias = p[1];
            // The curve held in registers: the stores to the rows would
            // otherwise reload it from the state every sample.
            const UtilityState curve = state;
            if (curve.curve_expm1 == 0.0) return linear_vca_run(run, bias, level);
            for (std::size_t s = 0; s < samples; ++s, in += count, out += stride) {
                out[0] = node_runtime::clamped_output((in[0] * vca_response(curve, in[1] + bias)) * level);
            }
            return;
        }
        case UtilityKind::Math: {
            check(count >= 2 && p.size() >= 2 && run.output_count >= 1, ports);
            const float scale = p[0], offset = p[1];
            switch (static_cast<MathOperation>(state.operation)) {
                case MathOperation::Add: return math_run<MathOperation::Add>(run, scale, offset);
                case MathOperation::Subtract: return math_run<MathOperation::Subtract>(run, scale, offset);
                case MathOperation::Multiply: return math_run<MathOperation::Multiply>(run, scale, offset);
                case MathOperation::Minimum: return math_run<MathOperation::Minimum>(run, scale, offset);
                case MathOperation::Maximum: return math_run<MathOperation::Maximum>(run, scale, offset);
                case MathOperation::Absolute: return math_run<MathOperation::Absolute>(run, scale, offset);
                case MathOperation::Clamp: return math_run<MathOperation::Clamp>(run, scale, offset);
            }
            // An operation outside the list passes its first input, as the step does.
            for (std::size_t s = 0; s < samples; ++s, in += count, out += stride)
                out[0] = node_runtime::clamped_output(in[0] * scale + offset);
            return;
        }
        case UtilityKind::Constant: {
            check(p.size() >= 1 && run.output_count >= 1, ports);
            const float value = p[0];
            for (std::size_t s = 0; s < samples; ++s, out += stride) out[0] = node_runtime::clamped_output(value);
            return;
        }
        case UtilityKind::Output: {
            check(count >= 2 && p.size() >= 2 && run.output_count >= 2, ports);
            const float level = p[0];
            const float left = std::sqrt(1.0f - p[1]);
            const float right = std::sqrt(1.0f + p[1]);
            if (run.direct.ports == 0) {
                store_run_of<2>(run, 0, [=](const float* x) { return (level * x[0]) * left; });
                store_run_of<2>(run, 1, [=](const float* x) { return (level * x[1]) * right; });
                return;
            }
            // Each side's values four samples at a time in a register, both
            // sides of a row stored as a pair; a right side read from the
            // left's slot takes the left's values.
            const node_runtime::ColumnReader left_in = node_runtime::column_reader(run, 0, 0);
            const node_runtime::ColumnReader right_in = node_runtime::column_reader(run, 1, 0);
            const bool same = left_in.direct && right_in.direct && left_in.at == right_in.at;
            const __m128 level_left = _mm_set1_ps(level), side_left = _mm_set1_ps(left);
            const __m128 side_right = _mm_set1_ps(right);
            const auto pairs = [&](auto same_sides) noexcept {
                std::size_t s = 0;
                for (; s + 4 <= samples; s += 4) {
                    const __m128 x = left_in.four(s);
                    const __m128 l = _mm_mul_ps(_mm_mul_ps(level_left, x), side_left);
                    const __m128 r = _mm_mul_ps(_mm_mul_ps(level_left, same_sides ? x : right_in.four(s)), side_right);
                    float* const row = out + s * stride;
                    if (node_runtime::lanes_in_range(l) && node_runtime::lanes_in_range(r)) {
                        const __m128 low = _mm_unpacklo_ps(l, r);
                        const __m128 high = _mm_unpackhi_ps(l, r);
                        _mm_storel_pi(reinterpret_cast<__m64*>(row), low);
                        _mm_storeh_pi(reinterpret_cast<__m64*>(row + stride), low);
                        _mm_storel_pi(reinterpret_cast<__m64*>(row + 2 * stride), high);
                        _mm_storeh_pi(reinterpret_cast<__m64*>(row + 3 * stride), high);
                    } else {
                        node_runtime::store_group_down(l, row, stride);
                        node_runtime::store_group_down(r, row + 1, stride);
                    }
                }
                return s;
            };
            std::size_t s = same ? pairs(std::true_type{}) : pairs(std::false_type{});
            for (; s < samples; ++s) {
                out[s * stride] = node_runtime::clamped_output((level * left_in.one(s)) * left);
                out[s * stride + 1] = node_runtime::clamped_output((level * right_in.one(s)) * right);
            }
            return;
        }
    }
}

UtilityState utility_new(NodeKind kind, std::span<const float> parameters) noexcept { return make(kind, parameters); }
UtilityState utility_new(NodeKind kind, std::span<const double> parameters) noexcept { return make(kind, parameters); }

bool vca_curve_update(UtilityState& state, float curve) noexcept { return curve_update(state, curve); }
bool vca_curve_update(UtilityState& state, double curve) noexcept { return curve_update(state, curve); }

void utility_step(UtilityState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out) noexcept {
    step(state, in, p, note, out);
}

void utility_step(UtilityState& state, WideInputs in, WideParameters p, const WideNoteContext& note,
                  WideOutputs out) noexcept {
    step(state, in, p, note, out);
}

}  // namespace orrin::synth
