/*
 * Reads a prepared sample at a fractional source position and a given speed. choose picks the
 * level whose reduction suits the speed and a weight for the next coarser one, read_level
 * translates position and rate into that level, and the kernel does the interpolation. Level 0 is
 * the source itself, and level k is levels_[k - 1]. The batched reads make the same choices lane
 * by lane, but hand the kernel four or eight reads at once.
 */
#include "orrin/synth/sample/prepared/read/levels/level.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

// A NaN or infinite rate counts as 0 and so reads the source level.
double magnitude(double rate) noexcept { return std::isfinite(rate) ? std::fabs(rate) : 0.0; }

}  // namespace

LevelRead PreparedSample::read_level(std::size_t k, double position, double rate) const noexcept {
    const bool source = k == 0;
    std::span<const float> left = source ? std::span<const float>(sample_->left) : levels_[k - 1].left;
    std::span<const float> right = source ? std::span<const float>(sample_->right) : levels_[k - 1].right;
    const double ratio_k = ratio(k);
    const double frames = static_cast<double>(left.size());
    // Positions arrive in source frames: 100 becomes 25 on a level with ratio 4.
    double p = std::isfinite(position) ? position / ratio_k : 0.0;
    if (edge_ == SampleEdge::Periodic) {
        // A periodic sample of 8 frames reads position -1 at 7, while the other edge mode holds
        // the first or last frame.
        if (p < 0.0 || p >= frames) {
            p = std::fmod(p, frames);
            if (p < 0.0) p += frames;
        }
    } else {
        p = std::clamp(p, 0.0, frames - 1.0);
    }
    // The rate is counted in frames of this level and capped at 2, which takes effect when even
    // the coarsest level is too fine for the speed.
    return LevelRead{left, right, left.size(), p, std::min(rate / ratio_k, 2.0)};
}

dsp::SincFrame PreparedSample::read_level_sample(std::size_t k, double position, double rate) const noexcept {
    const LevelRead r = read_level(k, position, rate);
    return kernel_->read(r.left, r.right, edge_ == SampleEdge::Periodic, r.position, r.rate);
}

PreparedSample::LevelChoice PreparedSample::choose(double rate) const noexcept {
    const double r = magnitude(rate);
    const std::size_t count = levels_.size();
    // floor(log2 r) from the exponent; rates below 1 read the source.
    std::size_t e = 0;
    if (r >= 1.0) {
        int exponent = 0;
        // frexp returns a mantissa from 0.5 up to 1, so the exponent is one above the floor: 5
        // gives 3, hence e 2.
        std::frexp(r, &exponent);
        e = static_cast<std::size_t>(exponent - 1);
    }
    std::size_t f = std::min(e, count);
    // Rounding lengths up leaves some ratios below a power of two. Five frames have a first ratio
    // of 5 / 3, so rate 1.8 already belongs to level 1 although e is 0.
    if (e < count && r >= ratio(f + 1)) ++f;
    // The coarsest level has no neighbour to blend with.
    if (f == count) return {f, 0.0, r};
    const double ratio_f = ratio(f);
    // Rate 3 between ratios 2 and 4 gives 0.5. The clamp brings rates below 1 to weight 0.
    const double t = std::clamp((r - ratio_f) / (ratio(f + 1) - ratio_f), 0.0, 1.0);
    return {f, t, r};
}

namespace {

dsp::SincFrame blend(dsp::SincFrame g, dsp::SincFrame u, double t) noexcept {
    return {static_cast<float>(double(u.left) * t + double(g.left) * (1.0 - t)),
            static_cast<float>(double(u.right) * t + double(g.right) * (1.0 - t))};
}

}  // namespace

dsp::SincFrame PreparedSample::read(double position, double rate) const noexcept {
    const LevelChoice c = choose(rate);
    const dsp::SincFrame g = read_level_sample(c.level, position, c.rate);
    // Weight 0 has to return here, because at the coarsest level there is no level + 1 to read.
    if (c.weight == 0.0) return g;
    return blend(g, read_level_sample(c.level + 1, position, c.rate), c.weight);
}

template <std::size_t N>
LevelRead LevelRequest<N>::lane_read(std::size_t lane) const noexcept {
    // A lane without a blend repeats its first read, which keeps the batch full without touching a
    // level that may not exist. read_lanes ignores the result.
    if (weights[lane] == 0.0) return first_reads[lane];
    return sample->read_level(static_cast<std::size_t>(levels[lane]) + 1, positions[lane], steps[lane]);
}

// The member template is defined in this source file, so the two sizes are instantiated here for
// other translation units to link.
template struct LevelRequest<4>;
template struct LevelRequest<8>;

namespace {

template <std::size_t N>
std::array<dsp::SincFrame, N> batch(const dsp::SincKernel& kernel, const std::array<dsp::SincRead, N>& reads,
                                    bool periodic) noexcept {
    // Any N other than 8 goes to read4, so N must be 4 or 8.
    if constexpr (N == 8) {
        return kernel.read8(reads, periodic);
    } else {
        return kernel.read4(reads, periodic);
    }
}

dsp::SincRead as_sinc_read(const LevelRead& r) noexcept { return {r.left, r.right, r.position, r.rate}; }

}  // namespace

template <std::size_t N>
std::array<dsp::SincFrame, N> PreparedSample::read_lanes(std::span<const double, N> positions,
                                                         std::span<const double, N> rates) const noexcept {
    const bool periodic = edge_ == SampleEdge::Periodic;
    LevelRequest<N> request;
    request.sample = this;
    std::array<dsp::SincRead, N> reads;
    bool second = false;
    for (std::size_t i = 0; i < N; ++i) {
        const LevelChoice c = choose(rates[i]);
        request.weights[i] = c.weight;
        request.levels[i] = c.level;
        request.steps[i] = c.rate;
        request.positions[i] = positions[i];
        request.first_reads[i] = read_level(c.level, positions[i], c.rate);
        reads[i] = as_sinc_read(request.first_reads[i]);
        second = second || c.weight != 0.0;
    }
    std::array<dsp::SincFrame, N> out = batch<N>(*kernel_, reads, periodic);
    // The second kernel pass is skipped when no lane needs blending.
    if (!second) return out;
    for (std::size_t i = 0; i < N; ++i) reads[i] = as_sinc_read(request.lane_read(i));
    const std::array<dsp::SincFrame, N> coarser = batch<N>(*kernel_, reads, periodic);
    for (std::size_t i = 0; i < N; ++i) {
        // Lanes of weight 0 keep their first result, since their second read was only filler.
        if (request.weights[i] != 0.0) out[i] = blend(out[i], coarser[i], request.weights[i]);
    }
    return out;
}

std::array<dsp::SincFrame, 4> PreparedSample::read4(std::span<const double, 4> positions,
                                                    std::span<const double, 4> rates) const noexcept {
    return read_lanes<4>(positions, rates);
}

std::array<dsp::SincFrame, 8> PreparedSample::read8(std::span<const double, 8> positions,
                                                    std::span<const double, 8> rates) const noexcept {
    return read_lanes<8>(positions, rates);
}

}  // namespace orrin::synth
