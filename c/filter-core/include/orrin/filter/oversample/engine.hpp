// The oversamplers. `Oversampler` brings a stream rendered at 2 or 4 times
// the output rate back to the output rate, one output sample per frame,
// through a half-band stage (4x only) and an N-tap Kaiser low-pass.
// `QuadOversampler` raises one channel to 4 times its rate, runs a shaper
// there and brings the result back. Binary32 throughout; the rings are powers
// of two addressed by masking. Processing allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "orrin/filter/oversample/kaiser.hpp"
#include "orrin/filter/oversample/lanes.hpp"

namespace orrin::filter {

// One half-band stage; the decimator uses only the decimation ring.
struct HalfbandState {
    std::array<float, 64> decimation{};
    std::array<float, 32> interpolation{};
    std::uint8_t interpolation_position = 0;  // below 32
    std::uint8_t decimation_position = 0;     // below 64
};

using HalfbandTaps = std::array<float, kHalfbandTaps>;

// Two outputs per input sample, for min(input size, output size / 2) inputs:
// the half-band value midway between x[n - 12] and x[n - 11], then x[n - 11]
// itself (11.5 input samples of delay).
void halfband_interpolate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                          std::span<float> output) noexcept;
// The output for the pair written last: 0.5 × r[m − 23] + Σ taps[i] × r[m − 2i].
float halfband_decimate_one(const HalfbandState& state, const HalfbandTaps& taps) noexcept;
// One output per input pair, for min(output size, input size / 2) pairs.
void halfband_decimate(HalfbandState& state, const HalfbandTaps& taps, std::span<const float> input,
                       std::span<float> output) noexcept;

// A FIR decimator: the taps (at most 128) over a 128-sample ring.
struct FirStage {
    std::vector<float> taps;
    std::array<float, 128> ring{};
    std::uint8_t position = 0;  // below 128
};

// One output per input pair (newest sample meets tap 0); no taps give 0.
void fir_decimate(FirStage& stage, std::span<const float> input, std::span<float> output) noexcept;

class Oversampler {
public:
    // Mode 0 is factor 1, 1 factor 2, anything else factor 4. The low-pass
    // has `tap_count` taps (at most 128, else the process stops); the third
    // setting has no effect.
    Oversampler(std::uint8_t mode, std::size_t tap_count, float unused_setting = 0.0f);

    // The 1, 2 or 4 samples of one output frame, oldest first (a shorter
    // frame stops the process). Factor 1 returns the sample and keeps the state.
    float downsample(std::span<const float> frame) noexcept;

    // Zeroes the rings and positions; the taps stay.
    void clear_state() noexcept;

    std::uint8_t mode() const noexcept { return mode_; }
    std::size_t factor() const noexcept { return mode_ == 0 ? 1 : (mode_ == 1 ? 2 : 4); }
    const FirStage& final_stage() const noexcept { return final_; }
    const HalfbandState& halfband() const noexcept { return halfband_; }

private:
    friend bool oversampler_copy_state(Oversampler& target, const Oversampler& source) noexcept;

    FirStage final_;
    HalfbandTaps halfband_taps_{};
    HalfbandState halfband_;
    std::uint8_t mode_ = 0;
};

// False, copying nothing, when the modes differ; else the target takes the
// source's taps and filter state. Different tap counts stop the process.
bool oversampler_copy_state(Oversampler& target, const Oversampler& source) noexcept;

// One channel raised to 4x through two half-band interpolators, shaped there,
// brought back through the second stage's decimator and the 79-tap low-pass.
// The output is exactly 42 input samples late.
class QuadOversampler {
public:
    static constexpr std::size_t kLatency = 42;

    QuadOversampler();

    // One input sample through `shape` (float -> float, run four times).
    template <class Shape>
    float process(float x, Shape&& shape) noexcept {
        std::array<float, 2> twice{};
        halfband_interpolate(stage_one_, halfband_taps_, std::span<const float>(&x, 1), twice);
        std::array<float, 4> quad{};
        halfband_interpolate(stage_two_, halfband_taps_, twice, quad);
        // Each pair's decimator output is taken while its first sample is the
        // newest, which keeps the whole path an integer 42 samples late.
        HalfbandState& s = stage_two_;
        for (std::size_t p = 0; p < 2; ++p) {
            push(s, shape(quad[2 * p]));
            twice[p] = halfband_decimate_one(s, halfband_taps_);
            push(s, shape(quad[2 * p + 1]));
        }
        float out = 0.0f;
        fir_decimate(final_, twice, std::span<float>(&out, 1));
        return out;
    }

    // Several oversamplers at once, one sample each: lane i takes x[i]
    // through `shape(i, v)`. Each lane gets exactly the bits `process` would
    // give it; the lanes' strictly ordered filter sums run side by side so
    // their dependency chains overlap.
    template <std::size_t N, class Shape>
    static std::array<float, N> process_lanes(const std::array<QuadOversampler*, N>& lanes,
                                              const std::array<float, N>& x, Shape&& shape) noexcept {
        std::array<std::array<float, 2>, N> twice{};
        std::array<const HalfbandTaps*, N> taps{};
        std::array<HalfbandState*, N> one{};
        std::array<HalfbandState*, N> two{};
        for (std::size_t i = 0; i < N; ++i) {
            taps[i] = &lanes[i]->halfband_taps_;
            one[i] = &lanes[i]->stage_one_;
            two[i] = &lanes[i]->stage_two_;
        }
        interpolate_lanes<N>(one, taps, x, twice);
        std::array<std::array<float, 4>, N> quad{};
        for (std::size_t n = 0; n < 2; ++n) {
            std::array<float, N> in{};
            std::array<std::array<float, 2>, N> out{};
            for (std::size_t i = 0; i < N; ++i) in[i] = twice[i][n];
            interpolate_lanes<N>(two, taps, in, out);
            for (std::size_t i = 0; i < N; ++i) {
                quad[i][2 * n] = out[i][0];
                quad[i][2 * n + 1] = out[i][1];
            }
        }
        for (std::size_t p = 0; p < 2; ++p) {
            for (std::size_t i = 0; i < N; ++i) push(*two[i], shape(i, quad[i][2 * p]));
            std::array<float, N> y{};
            for (std::size_t i = 0; i < N; ++i)
                y[i] = 0.5f * two[i]->decimation[(two[i]->decimation_position - 23u) & 63];
            for (std::size_t k = 0; k < kHalfbandTaps; ++k) {
                for (std::size_t i = 0; i < N; ++i) {
                    y[i] += (*taps[i])[k] * two[i]->decimation[(two[i]->decimation_position - 2 * k) & 63];
                }
            }
            for (std::size_t i = 0; i < N; ++i) {
                twice[i][p] = y[i];
                push(*two[i], shape(i, quad[i][2 * p + 1]));
            }
        }
        std::array<float, N> out{};
        std::array<std::size_t, N> newest{};
        std::size_t count = lanes[0]->final_.taps.size();
        for (std::size_t i = 0; i < N; ++i) {
            FirStage& f = lanes[i]->final_;
            count = std::min(count, f.taps.size());
            f.ring[(f.position + 1u) & 127] = twice[i][0];
            newest[i] = (f.position + 2u) & 127;
            f.ring[newest[i]] = twice[i][1];
            f.position = static_cast<std::uint8_t>(newest[i]);
        }
        // Every lane is built with the 79-tap list.
        for (std::size_t j = 0; j < count; ++j) {
            for (std::size_t i = 0; i < N; ++i) {
                const FirStage& f = lanes[i]->final_;
                out[i] += f.ring[(newest[i] - j) & 127] * f.taps[j];
            }
        }
        return out;
    }

    // Zeroes the final-stage ring and both stages; the taps stay.
    void clear_state() noexcept;
    // Whether every ring that processing writes holds only exact zeros (a
    // NaN is not zero).
    bool silent() const noexcept;

    const FirStage& final_stage() const noexcept { return final_; }
    const HalfbandState& stage_one() const noexcept { return stage_one_; }
    const HalfbandState& stage_two() const noexcept { return stage_two_; }
    std::uint8_t mode() const noexcept { return factor_; }

private:
    static void push(HalfbandState& s, float v) noexcept {
        s.decimation_position = static_cast<std::uint8_t>((s.decimation_position + 1) & 63);
        s.decimation[s.decimation_position] = v;
    }
    // One interpolation step of each lane's stage.
    template <std::size_t N>
    static void interpolate_lanes(const std::array<HalfbandState*, N>& stages,
                                  const std::array<const HalfbandTaps*, N>& taps, const std::array<float, N>& x,
                                  std::array<std::array<float, 2>, N>& out) noexcept {
        std::array<std::size_t, N> p{};
        for (std::size_t i = 0; i < N; ++i) {
            p[i] = (stages[i]->interpolation_position + 1u) & 31;
            stages[i]->interpolation_position = static_cast<std::uint8_t>(p[i]);
            stages[i]->interpolation[p[i]] = x[i];
        }
        std::array<float, N> sum{};
        for (std::size_t k = 0; k < kHalfbandTaps; ++k) {
            for (std::size_t i = 0; i < N; ++i) sum[i] += (*taps[i])[k] * stages[i]->interpolation[(p[i] - k) & 31];
        }
        for (std::size_t i = 0; i < N; ++i) {
            out[i][0] = 2.0f * sum[i];
            out[i][1] = stages[i]->interpolation[(p[i] - 11) & 31];
        }
    }

    FirStage final_;
    HalfbandTaps halfband_taps_{};
    HalfbandState stage_one_;
    HalfbandState stage_two_;
    std::uint8_t factor_ = 2;  // the mode byte of a 4x oversampler
};

// N quad oversamplers stored lane by lane: sample k of every lane's rings sits
// side by side, so each tap is one product and one sum over a group of lanes
// (`Quad`, four by default, or Lanes8) at a time. Each lane gets exactly the
// bits `QuadOversampler::process` gives it: the same products added in the
// same order, lane by lane (contraction is off), and the same shaper calls.
// Processing allocates nothing.
template <std::size_t N, class Quad = Lanes4>
class QuadOversamplerLanes {
    static constexpr std::size_t kWidth = sizeof(Quad) / sizeof(float);
    static_assert(kWidth == 4 || kWidth == 8);
    using Mask = std::conditional_t<kWidth == 8, LaneMask8, LaneMask4>;

public:
    static constexpr std::size_t kLatency = QuadOversampler::kLatency;
    static constexpr std::size_t kGroups = (N + kWidth - 1) / kWidth;
    // One sample of every lane, a group at a time: lane i is g[i / kWidth][i % kWidth].
    struct Row {
        Quad g[kGroups];
    };

    QuadOversamplerLanes() noexcept : halfband_taps_(kaiser_fir_beta8()), final_taps_(kaiser_fir_beta7()) {}

    // One input sample per lane through `shape(lane, v)`, run four times per lane.
    template <class Shape>
    std::array<float, N> process(const std::array<float, N>& x, Shape&& shape) noexcept {
        return process_frames<1>(std::array<std::array<float, N>, 1>{x},
                                 [&shape](std::size_t, std::size_t lane, float v) { return shape(lane, v); })[0];
    }

    // F (1 to 4) consecutive input samples per lane, oldest first, through
    // `shape(frame, lane, v)`: the bits and shaper calls, in order, of F
    // `process` calls. Every window a frame reads is still in its ring after
    // the later frames' writes, so the frames' sums run side by side.
    template <std::size_t F, class Shape>
    std::array<std::array<float, N>, F> process_frames(const std::array<std::array<float, N>, F>& x,
                                                       Shape&& shape) noexcept {
        return process_frame_rows<F>(x, [&shape](std::array<Row, 4 * F>& rows) {
            for (std::size_t q = 0; q < 4 * F; ++q) {
                for (std::size_t i = 0; i < N; ++i)
                    rows[q].g[i / kWidth][i % kWidth] = shape(q / 4, i, rows[q].g[i / kWidth][i % kWidth]);
            }
        });
    }

    // As `process_frames`, with the shaper handed every raised-rate sample
    // of the F frames at once: `shape_rows(rows)` replaces rows[4 f + k],
    // frame f's k-th sample of every lane, by its shaped value, so a shaper
    // can run over whole lane groups. Lanes from N up leave it as 0 whatever
    // it writes there.
    template <std::size_t F, class ShapeRows>
    std::array<std::array<float, N>, F> process_frame_rows(const std::array<std::array<float, N>, F>& x,
                                                           ShapeRows&& shape_rows) noexcept {
        static_assert(F >= 1 && F <= 4, "the rings hold the windows of at most four frames");
        // Stage one: one sample per frame in, two out.
        std::array<Row, 2 * F> twice{};
        {
            std::array<const Row*, F> r{};
            for (std::size_t f = 0; f < F; ++f) {
                Row in{};
                for (std::size_t i = 0; i < N; ++i) in.g[i / kWidth][i % kWidth] = x[f][i];
                const std::size_t p = advance(one_.position, 31);
                one_.ring.put(p, in);
                r[f] = one_.ring.window(p, kHalfbandTaps);
            }
            halfband_sums(r, twice);
        }
        // Stage two: each of those in turn, two out each.
        std::array<Row, 4 * F> quad{};
        {
            std::array<const Row*, 2 * F> r{};
            for (std::size_t n = 0; n < 2 * F; ++n) {
                const std::size_t p = advance(two_.position, 31);
                two_.ring.put(p, twice[n]);
                r[n] = two_.ring.window(p, kHalfbandTaps);
            }
            halfband_sums(r, quad);
        }
        // The shaper at the raised rate, in order; each pair's decimator
        // output is taken while its first sample is the newest.
        std::array<Row, 2 * F> half{};
        {
            constexpr std::size_t kSpan = 2 * kHalfbandTaps - 1;
            std::array<const Row*, 2 * F> r{};
            shape_rows(quad);
            for (std::size_t q = 0; q < 4 * F; ++q) {
                if constexpr (N % kWidth != 0) {
                    Mask lane{};
                    for (std::size_t i = 0; i < kWidth; ++i)
                        lane[i] = static_cast<std::int32_t>(kWidth * (kGroups - 1) + i);
                    Quad& last = quad[q].g[kGroups - 1];
                    last = lane < static_cast<std::int32_t>(N) ? last : Quad{};
                }
                const std::size_t m = advance(decimation_position_, 63);
                decimation_.put(m, quad[q]);
                if (q % 2 == 0) r[q / 2] = decimation_.window(m, kSpan);
            }
            std::array<Row, 2 * F> y{};
            for (std::size_t n = 0; n < 2 * F; ++n) {
                for (std::size_t g = 0; g < kGroups; ++g) y[n].g[g] = 0.5f * r[n][kSpan - 1 - 23].g[g];
            }
            for (std::size_t k = 0; k < kHalfbandTaps; ++k) {
                const float t = halfband_taps_[k];
#pragma GCC unroll 8
                for (std::size_t n = 0; n < 2 * F; ++n) {
#pragma GCC unroll 2
                    for (std::size_t g = 0; g < kGroups; ++g) y[n].g[g] += t * r[n][kSpan - 1 - 2 * k].g[g];
                }
            }
            half = y;
        }
        // The final low-pass, one output per frame.
        std::array<const Row*, F> r{};
        for (std::size_t f = 0; f < F; ++f) {
            final_.put(advance(final_position_, 127), half[2 * f]);
            const std::size_t p = advance(final_position_, 127);
            final_.put(p, half[2 * f + 1]);
            r[f] = final_.window(p, kKaiserLowpassTaps);
        }
        std::array<Row, F> y{};
        for (std::size_t j = 0; j < kKaiserLowpassTaps; ++j) {
            const float t = final_taps_[j];
#pragma GCC unroll 4
            for (std::size_t f = 0; f < F; ++f) {
#pragma GCC unroll 2
                for (std::size_t g = 0; g < kGroups; ++g) y[f].g[g] += r[f][kKaiserLowpassTaps - 1 - j].g[g] * t;
            }
        }
        std::array<std::array<float, N>, F> out{};
        for (std::size_t f = 0; f < F; ++f) {
            for (std::size_t i = 0; i < N; ++i) out[f][i] = y[f].g[i / kWidth][i % kWidth];
        }
        return out;
    }

    // Zeroes every ring and position; the taps stay.
    void clear_state() noexcept {
        one_ = Stage{};
        two_ = Stage{};
        decimation_ = Ring<64>{};
        decimation_position_ = 0;
        final_ = Ring<128>{};
        final_position_ = 0;
    }
    // Whether every ring holds only exact zeros (a NaN is not zero).
    bool silent() const noexcept {
        return one_.ring.silent() && two_.ring.silent() && decimation_.silent() && final_.silent();
    }

private:
    // A ring of L rows kept twice over (row i also at i + L), so any window
    // of up to L rows ending at the newest is one unwrapped stretch.
    template <std::size_t L>
    struct Ring {
        std::array<Row, 2 * L> rows{};

        void put(std::size_t i, const Row& v) noexcept {
            rows[i] = v;
            rows[i + L] = v;
        }
        // The `count` rows ending at row `newest`, oldest first.
        const Row* window(std::size_t newest, std::size_t count) const noexcept {
            return rows.data() + (newest + L + 1 - count);
        }
        bool silent() const noexcept {
            for (std::size_t n = 0; n < L; ++n) {
                for (std::size_t g = 0; g < kGroups; ++g) {
                    for (std::size_t i = 0; i < kWidth; ++i) {
                        if (rows[n].g[g][i] != 0.0f) return false;
                    }
                }
            }
            return true;
        }
    };
    struct Stage {
        Ring<32> ring;
        std::uint8_t position = 0;  // below 32
    };

    // For each window (oldest first, newest last) the doubled half-band sum
    // and the sample 11 back, into out[2 w] and out[2 w + 1].
    template <std::size_t W, std::size_t M>
    void halfband_sums(const std::array<const Row*, W>& r, std::array<Row, M>& out) const noexcept {
        std::array<Row, W> sum{};
        for (std::size_t k = 0; k < kHalfbandTaps; ++k) {
            const float t = halfband_taps_[k];
            // Unrolled, so the sums stay in registers at -O2 too.
#pragma GCC unroll 8
            for (std::size_t w = 0; w < W; ++w) {
#pragma GCC unroll 2
                for (std::size_t g = 0; g < kGroups; ++g) sum[w].g[g] += t * r[w][kHalfbandTaps - 1 - k].g[g];
            }
        }
        for (std::size_t w = 0; w < W; ++w) {
            for (std::size_t g = 0; g < kGroups; ++g) out[2 * w].g[g] = 2.0f * sum[w].g[g];
            out[2 * w + 1] = r[w][kHalfbandTaps - 1 - 11];
        }
    }
    static std::size_t advance(std::uint8_t& position, unsigned mask) noexcept {
        position = static_cast<std::uint8_t>((position + 1u) & mask);
        return position;
    }

    HalfbandTaps halfband_taps_{};
    std::array<float, kKaiserLowpassTaps> final_taps_{};
    Stage one_;
    Stage two_;
    Ring<64> decimation_;
    Ring<128> final_;
    std::uint8_t decimation_position_ = 0;  // below 64
    std::uint8_t final_position_ = 0;       // below 128
};

}  // namespace orrin::filter
