// Delay lines of the delay-based effects: fixed circular arrays of binary32
// samples with an exact count of non-zero entries (a constant-time silence
// test), the interpolated reads, the line sizing a plan reserves, and the
// crossfades that hide jumps of a read delay.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"

namespace orrin::fx {

using dsp::StorageLayoutError;

class HistoryBuffer {
public:
    HistoryBuffer() = default;
    // `capacity` zeros, write position 0. Allocates; never on the render thread.
    explicit HistoryBuffer(std::uint64_t capacity);

    // Stores `value` unchanged at the write position and advances it.
    void push(float value) noexcept;
    void clear() noexcept;
    bool is_silent() const noexcept { return nonzero_count_ == 0; }

    // The sample `delay` whole frames back; delay 0 is the slot about to be
    // overwritten. A delay beyond the capacity stops the process.
    float at(std::uint64_t delay) const noexcept;

    std::uint64_t capacity() const noexcept { return samples_.size(); }
    std::uint64_t nonzero_count() const noexcept { return nonzero_count_; }
    std::uint64_t write_position() const noexcept { return write_position_; }
    std::span<const float> samples() const noexcept { return samples_; }

private:
    std::vector<float> samples_;
    std::uint64_t nonzero_count_ = 0;
    std::uint64_t write_position_ = 0;
};

// Four-point Catmull-Rom read; callers keep 2 <= delay and delay + 2 below the capacity.
float history_read_interpolated(const HistoryBuffer& buffer, double delay) noexcept;
// Two-point read; callers keep 1 <= delay and delay + 1 below the capacity.
float history_read_linear(const HistoryBuffer& buffer, double delay) noexcept;
// A linear read in which delays below one frame lean toward the not yet stored `input`.
float history_read_with_input(const HistoryBuffer& buffer, float input, double delay) noexcept;
// (cubic, linear) at `base` plus `offset` clamped so the delay stays in
// [2, 2 base - 2]; a base below 2 stops the process.
std::pair<float, float> history_read_modulated(const HistoryBuffer& buffer, double base, double offset) noexcept;

// +0 for a subnormal, anything else unchanged.
float flush_subnormal(float value) noexcept;

// The planned sizing of a group of 2, 4, 6 or 8 lines.
struct HistoryLine {
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const HistoryLine&, const HistoryLine&) = default;
};

struct HistoryLayout {
    std::array<HistoryLine, 8> lines{};
    std::uint8_t count = 0;
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    std::span<const HistoryLine> view() const noexcept { return std::span(lines).first(count); }
    friend bool operator==(const HistoryLayout&, const HistoryLayout&) = default;
};

// Per line ceil(ms x rate x 0.001) + 3 samples of 4 bytes; a line of 2^61
// samples or more, or an overflowing total, is CapacityOverflow, and a line
// count other than 2, 4, 6 or 8 InvalidShape.
Result<HistoryLayout, StorageLayoutError> history_layout(std::span<const double> durations_ms, double sample_rate);

// The lines of `layout`, zero-filled, in line order.
std::vector<HistoryBuffer> allocate_history_lines(const HistoryLayout& layout);

// A crossfade step: the two values being blended and the weight of `to`.
template <class V>
struct FadePoint {
    V from{};
    V to{};
    float weight = 1.0f;
};

// A fade between two values of a read position over `length` frames along
// the smoothstep curve. Seed it idle (`seeded`) so no fade from 0 occurs; a
// new target while running is taken only after the fade ends.
template <class V>
struct BasicCrossfade {
    V from{};
    V to{};
    std::uint64_t progress = 0;  // equal to `length` when idle
    std::uint64_t length = 0;

    static BasicCrossfade seeded(V value, std::uint64_t frames) noexcept { return {value, value, frames, frames}; }

    FadePoint<V> step(V target) noexcept {
        std::uint64_t c = progress;
        if (progress >= length) {
            if (target == to) return {target, target, 1.0f};
            if (length == 0) {
                from = to = target;  // no fade to run: jump
                return {target, target, 1.0f};
            }
            from = to;
            to = target;
            progress = 0;
            c = 0;
        }
        ++progress;
        const float u = static_cast<float>(c) / static_cast<float>(length);
        return {from, to, (3.0f - 2.0f * u) * u * u};
    }
};

using DelayCrossfade = BasicCrossfade<double>;
using DelayPairCrossfade = BasicCrossfade<std::array<double, 2>>;
using TapCrossfade = BasicCrossfade<std::uint64_t>;
using CrossfadePoint = FadePoint<double>;

// 24 ms at `sample_rate`, rounded half away from zero; 0 for a negative or NaN rate.
std::uint64_t crossfade_frames(double sample_rate) noexcept;

// The cubic read blending the two delays of `point`.
float read_crossfaded(const CrossfadePoint& point, const HistoryBuffer& buffer) noexcept;

void clear_histories(std::initializer_list<std::span<HistoryBuffer>> groups) noexcept;
bool histories_silent(std::initializer_list<std::span<const HistoryBuffer>> groups) noexcept;
// Every value equals 0; a NaN is not silent.
bool states_silent(std::initializer_list<std::span<const float>> states) noexcept;

}  // namespace orrin::fx
