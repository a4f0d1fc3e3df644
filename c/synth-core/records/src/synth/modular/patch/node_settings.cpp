/*
 * Computes the displayed magnitude of a comb response and the storage layout of a grain pool.
 * Display inputs are forced into range, whereas a grain count out of range gives no layout at all.
 */
#include "orrin/synth/modular/patch/node_settings.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrin::synth {

namespace {

// Applied before clamping, because a clamp lets NaN through. Infinity also becomes 1 and not the
// upper limit.
double finite_or_one(double x) noexcept { return std::isfinite(x) ? x : 1.0; }

constexpr std::uint32_t kMaxGrains = 64;
constexpr std::size_t kSlotBytesPerPosition = 40;
constexpr std::size_t kPositionsPerGrain = 64;
constexpr std::size_t kIndexEntryBytes = 32;
constexpr std::size_t kSlotBytes = 16;

}  // namespace

CombResponseDisplay CombResponseDisplay::sanitized(double level, double signed_gain, double mix) noexcept {
    return {std::clamp(finite_or_one(level), 0.0, 4.0), std::clamp(finite_or_one(signed_gain), -4.0, 4.0),
            std::clamp(finite_or_one(mix), 0.0, 1.0)};
}

double CombResponseDisplay::magnitude(std::complex<double> response) const noexcept {
    // Blends the response with an unchanged signal of 1 + 0i, so at mix 0 the response has no
    // effect and the result is |signed_gain| * level.
    const std::complex<double> mixed(response.real() * mix + (1.0 - mix), response.imag() * mix);
    return std::abs(mixed) * std::abs(signed_gain) * level;
}

std::optional<GrainCapacityLayout> GrainCapacityLayout::for_grains(std::uint32_t grains) noexcept {
    if (grains < 1 || grains > kMaxGrains) return std::nullopt;
    GrainCapacityLayout layout{};
    layout.grains = grains;
    layout.grain_states = grains;
    // Every valid count gets a slot block: without one, clouds of one to three
    // grains would have a capacity of 0 and no room for any grain.
    layout.slot_block_bytes = kSlotBytesPerPosition * std::bit_ceil(kPositionsPerGrain * grains);
    layout.index_entries = grains;
    layout.index_bytes = kIndexEntryBytes * grains;
    // One grain: 40 * 64 = 2560 bytes less 32 for the index leaves 2528, which is 158 slots of 16
    // bytes. The capacity rounds down to 128 and the mask is 127.
    layout.remainder_bytes = layout.slot_block_bytes - layout.index_bytes;
    layout.remainder_slots = layout.remainder_bytes / kSlotBytes;
    layout.slot_bytes = layout.remainder_slots * kSlotBytes;
    // Rounded down to a power of two so that capacity - 1 works as a bit mask for slot positions.
    layout.capacity = std::bit_floor(layout.remainder_slots);
    layout.mask = layout.capacity == 0 ? 0 : layout.capacity - 1;
    return layout;
}

}  // namespace orrin::synth
