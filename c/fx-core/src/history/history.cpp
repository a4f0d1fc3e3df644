#include "orrin/fx/history/history.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::fx {
namespace {

// Lines of 2^61 samples or more are refused, so byte counts stay far from wrapping.
constexpr std::uint64_t kMaxHistorySamples = std::uint64_t{1} << 61;

}  // namespace

HistoryBuffer::HistoryBuffer(std::uint64_t capacity) : samples_(capacity, 0.0f) {}

void HistoryBuffer::clear() noexcept {
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    nonzero_count_ = 0;
    write_position_ = 0;
}

float history_read_with_input(const HistoryBuffer& buffer, float input, double delay) noexcept {
    if (delay < 1.0) return history_detail::linear_of(input, buffer.at(1), static_cast<float>(delay));
    return history_detail::linear(buffer, history_detail::split_delay(delay));
}

std::pair<float, float> history_read_modulated(const HistoryBuffer& buffer, double base, double offset) noexcept {
    check(base >= 2.0, "modulated history reads need a base delay of at least 2 samples");
    // fmax/fmin take a NaN offset to the lower bound instead of passing it on.
    const double d = base + std::fmin(std::fmax(offset, 2.0 - base), base - 2.0);
    const history_detail::Split s = history_detail::split_delay(d);
    return {history_detail::cubic(buffer, s), history_detail::linear(buffer, s)};
}

Result<HistoryLayout, StorageLayoutError> history_layout(std::span<const double> durations_ms, double sample_rate) {
    const std::size_t count = durations_ms.size();
    if (count == 0 || count > 8 || count % 2 != 0) return fail(StorageLayoutError::InvalidShape);
    HistoryLayout layout;
    layout.count = static_cast<std::uint8_t>(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double scaled = std::ceil((durations_ms[k] * sample_rate) * 0.001);
        // A negative or NaN product counts as 0.
        const double frames = scaled > 0.0 ? scaled : 0.0;
        if (!(frames < static_cast<double>(kMaxHistorySamples - 3))) return fail(StorageLayoutError::CapacityOverflow);
        const std::uint64_t samples = static_cast<std::uint64_t>(frames) + 3;
        const HistoryLine line{samples, samples * 4};
        if (line.bytes > ~std::uint64_t{0} - layout.bytes) return fail(StorageLayoutError::CapacityOverflow);
        layout.lines[k] = line;
        layout.bytes += line.bytes;
        layout.allocations += 1;
    }
    return layout;
}

std::vector<HistoryBuffer> allocate_history_lines(const HistoryLayout& layout) {
    std::vector<HistoryBuffer> lines;
    lines.reserve(layout.count);
    for (const HistoryLine& line : layout.view()) lines.emplace_back(line.samples);
    return lines;
}

std::uint64_t crossfade_frames(double sample_rate) noexcept {
    const double frames = std::round(0.024 * sample_rate);
    if (!(frames > 0.0)) return 0;
    if (frames >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(frames);
}

void clear_histories(std::initializer_list<std::span<HistoryBuffer>> groups) noexcept {
    for (const std::span<HistoryBuffer> group : groups) {
        for (HistoryBuffer& b : group) b.clear();
    }
}

bool histories_silent(std::initializer_list<std::span<const HistoryBuffer>> groups) noexcept {
    for (const std::span<const HistoryBuffer> group : groups) {
        for (const HistoryBuffer& b : group) {
            if (!b.is_silent()) return false;
        }
    }
    return true;
}

bool states_silent(std::initializer_list<std::span<const float>> states) noexcept {
    for (const std::span<const float> state : states) {
        for (const float v : state) {
            if (v != 0.0f) return false;
        }
    }
    return true;
}

}  // namespace orrin::fx
