// The storage of one grain cloud, planned and reserved when the program is
// compiled so that births never allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/sample/grain/window.hpp"

namespace orrin::synth {

struct GrainStorageLayout {
    static constexpr std::uint64_t kMaxCapacity = 64;

    std::uint64_t capacity = 0;  // grain slots
    std::uint64_t memo_entries = 0;
    std::uint64_t cache_bytes = 0;
    std::uint64_t cache_entries = 0;
    std::uint64_t cache_size = 0;  // a power of two, or 0
    std::uint64_t cache_mask = 0;

    // Capacity 1..=64, else InvalidShape. Above 3 grains a memo entry per
    // grain and a value cache; below, windows are always computed.
    static Result<GrainStorageLayout, dsp::StorageLayoutError> create(std::uint64_t capacity) noexcept;
};

struct GrainSlot {
    std::uint64_t boundary_mode = 0;
    double region_start = 0.0;
    double limit = 0.0;
    double reflect_period = 0.0;
    double position = 0.0;
    double offset = 0.0;
    GrainWindow window;
    std::uint64_t age = 0;
    double ratio = 1.0;
    double gain = 1.0;
    double pan_left = 1.0;
    double pan_right = 1.0;
    bool active = false;
};

// What the compiler sets aside for one cloud.
struct GrainStorage {
    GrainStorageLayout layout;
    std::vector<GrainSlot> slots;
    std::vector<GrainMemoEntry> memo;
    std::vector<GrainCacheEntry> cache;

    static GrainStorage allocate(const GrainStorageLayout& layout);
};

}  // namespace orrin::synth
