// Grain windows: the settings a granular node hands its cloud each sample,
// the window shapes, and the memo that lets grains sharing one window share
// its values instead of evaluating trigonometry per grain and sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/shared.hpp"

namespace orrin::synth {

enum class GrainWindowShape : std::uint8_t { Hann = 0, Triangle = 1, Gaussian = 2, Tukey = 3 };
enum class GrainBoundary : std::uint8_t { Clamp = 0, Wrap = 1, Reflect = 2 };

// One record per output sample; field names are the node parameter names.
struct GrainWindowSettings {
    float sample_start = 0.0f;
    float sample_end = 1.0f;
    float position = 0.5f;
    float scan_rate = 0.0f;  // regions per second
    float rate = 40.0f;      // births per second
    float grain_timing_spread = 0.0f;
    float grain_size = 100.0f;  // ms
    float grain_size_spread = 0.0f;
    float grain_position_spread = 0.0f;
    float grain_pitch_spread = 0.0f;  // cents
    float grain_reverse_chance = 0.0f;
    float pan = 0.0f;
    float grain_pan_spread = 0.0f;
    float grain_gain_spread = 0.0f;  // dB
    float grain_window_width = 0.5f;
    float grain_window_skew = 0.5f;
    std::uint32_t random_seed = 0;
    std::uint8_t grain_window_shape = 0;   // a GrainWindowShape
    std::uint8_t grain_boundary_mode = 0;  // a GrainBoundary
    bool retrigger = true;
    bool freeze = false;

    // Every floating field takes its default when not finite, then is
    // clamped to its range; the rest is copied.
    static GrainWindowSettings sanitize(const GrainWindowSettings& raw) noexcept;
    // Floating fields compared numerically.
    friend bool operator==(const GrainWindowSettings&, const GrainWindowSettings&) = default;
};

// The value at index i of a window of `length` samples: 0 at both ends, the
// peak moved to `skew` of the length. Shapes other than 1..3 are Hann.
double grain_window_value(std::uint64_t length, double width, double skew, std::uint8_t shape,
                          std::uint64_t index) noexcept;

struct GrainWindow {
    std::uint64_t length = 2;
    float width = 0.5f;
    float skew = 0.5f;
    double gaussian_edge = 0.0;  // exp(-0.5 / width²)
    std::uint8_t shape = 0;
    std::uint32_t memo_id = 0;  // 0: not memoised
    bool cache_by_mask = false;
    bool from_table = false;

    static GrainWindow create(std::uint64_t length, float width, float skew, std::uint8_t shape) noexcept;
    double value(std::uint64_t index) const noexcept;
};

// The values of one planned window, built with the compiled program.
struct GrainWindowTable {
    std::uint64_t length = 0;
    float width = 0.5f;
    float skew = 0.5f;
    std::uint8_t shape = 0;
    std::vector<double> values;  // may stop short of the length
    // The budget share that paid for `values`, returned with them.
    std::optional<dsp::SynthesisReservation> values_share;

    // The first `count` values of the window (all of them when count is larger).
    static GrainWindowTable build(std::uint64_t length, float width, float skew, std::uint8_t shape,
                                  std::uint64_t count);
    bool matches(const GrainWindow& w) const noexcept;
};
using GrainWindowTableHandle = dsp::SharedHandle<GrainWindowTable>;

struct GrainMemoEntry {
    std::uint64_t length = 0;
    std::uint32_t width_bits = 0;
    std::uint32_t skew_bits = 0;
    std::uint8_t shape = 0;
    std::uint32_t id = 0;
};

struct GrainCacheEntry {
    std::uint64_t key = 0;  // index | id << 32; ids start at 1, so 0 never matches
    double value = 0.0;
};

class GrainWindowMemo {
public:
    // `cache_mask` + 1 is a power of two not above the cache's entry count,
    // or 0 without a cache.
    GrainWindowMemo(std::optional<GrainWindowTableHandle> table, std::vector<GrainMemoEntry> entries,
                    std::vector<GrainCacheEntry> cache, std::uint64_t cache_mask) noexcept;

    // Gives `window` its memo id and its cache and table flags; `interval` is
    // the birth interval in samples.
    void lookup(GrainWindow& window, double interval) noexcept;
    // The value at `index`: from the table when the window matched it, from
    // the cache when `use_cache`, else computed.
    double value(const GrainWindow& window, std::uint64_t index, bool use_cache) noexcept;
    // Same sizes, else the process stops.
    void copy_from(const GrainWindowMemo& other) noexcept;

    std::size_t entry_count() const noexcept { return entries_.size(); }
    std::size_t cache_count() const noexcept { return cache_.size(); }
    bool has_table() const noexcept { return table_.has_value(); }

private:
    std::optional<GrainWindowTableHandle> table_;
    std::vector<GrainMemoEntry> entries_;
    std::vector<GrainCacheEntry> cache_;
    std::uint64_t mask_;
    std::size_t ring_ = 0;
    std::uint32_t next_id_ = 1;
};

}  // namespace orrin::synth
