/*
 * Builds a piano sample bank whose layer lookup is worked out in advance for all 128 by 128 pairs
 * of key and velocity. Creation rejects an empty or oversized list, then clamps the layers, sorts
 * them, scores them and stores the winner of each pair. The map holds indices into the sorted
 * layers, so the two must stay together and in that order.
 */
#include "orrin/synth/instruments/piano/bank.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace orrin::synth {

std::string PianoBankError::message() const {
    switch (kind_) {
        case Kind::Empty: return "piano sample bank must contain at least one layer";
        case Kind::TooManyLayers:
            return fmt::format("piano sample bank has {} layers; maximum is {}", count_, PianoBank::kMaxLayers);
    }
    return {};
}

namespace {

// Brings a layer into range instead of rejecting it: keys and velocities cap at 127 and reversed
// bounds are swapped, so 72 to 60 becomes 60 to 72. The scoring relies on low not exceeding high.
void normalise(PianoBankLayer& l) noexcept {
    const auto key = [](std::uint8_t v) { return std::min<std::uint8_t>(v, 127); };
    l.root_key = key(l.root_key);
    l.key_low = key(l.key_low);
    l.key_high = key(l.key_high);
    l.velocity_low = key(l.velocity_low);
    l.velocity_high = key(l.velocity_high);
    if (l.key_low > l.key_high) std::swap(l.key_low, l.key_high);
    if (l.velocity_low > l.velocity_high) std::swap(l.velocity_low, l.velocity_high);
    // Clamp would pass NaN through, so non-finite values take the neutral setting first.
    l.cents = std::isfinite(l.cents) ? std::clamp(l.cents, -100.0f, 100.0f) : 0.0f;
    l.gain = std::isfinite(l.gain) ? std::clamp(l.gain, 0.0f, 4.0f) : 1.0f;
}

int range_distance(int v, int low, int high) noexcept { return v < low ? low - v : v > high ? v - high : 0; }

}  // namespace

Result<PianoBankHandle, PianoBankError> PianoBank::create(std::vector<PianoBankLayer> layers) {
    if (layers.empty()) return std::unexpected(PianoBankError::empty());
    if (layers.size() > kMaxLayers) return std::unexpected(PianoBankError::too_many_layers(layers.size()));
    for (PianoBankLayer& l : layers) normalise(l);
    // Layers that tie on all five fields keep the caller's order, which settles equal scores
    // below.
    std::stable_sort(layers.begin(), layers.end(), [](const PianoBankLayer& a, const PianoBankLayer& b) {
        return std::tie(a.key_low, a.key_high, a.velocity_low, a.velocity_high, a.root_key) <
               std::tie(b.key_low, b.key_high, b.velocity_low, b.velocity_high, b.root_key);
    });

    // score = key distance × 10^6 + velocity distance × 10^4 + |root - key| × 100
    // + |velocity - mid|; the key part and the velocity part are separable,
    // so each is computed once per layer and key (velocity).
    const std::size_t n = layers.size();
    // Each key (velocity) has its n layer scores side by side, so the inner loop reads contiguous
    // memory. The sum of both parts cannot exceed 128,282,827, well within 32 bits.
    std::vector<std::int32_t> key_part(n * 128);
    std::vector<std::int32_t> velocity_part(n * 128);
    for (std::size_t i = 0; i < n; ++i) {
        const PianoBankLayer& l = layers[i];
        const int mid = (l.velocity_low + l.velocity_high) / 2;
        for (int k = 0; k < 128; ++k) {
            key_part[std::size_t(k) * n + i] =
                range_distance(k, l.key_low, l.key_high) * 1000000 + std::abs(l.root_key - k) * 100;
            velocity_part[std::size_t(k) * n + i] =
                range_distance(k, l.velocity_low, l.velocity_high) * 10000 + std::abs(k - mid);
        }
    }
    std::vector<std::uint16_t> map(128 * 128);
    for (std::size_t k = 0; k < 128; ++k) {
        const std::int32_t* kp = key_part.data() + k * n;
        for (std::size_t v = 0; v < 128; ++v) {
            const std::int32_t* vp = velocity_part.data() + v * n;
            std::size_t best = 0;
            std::int32_t best_score = kp[0] + vp[0];
            for (std::size_t i = 1; i < n; ++i) {
                const std::int32_t s = kp[i] + vp[i];
                // Strict comparison leaves a tie with the earlier sorted layer.
                if (s < best_score) {
                    best_score = s;
                    best = i;
                }
            }
            map[k * 128 + v] = static_cast<std::uint16_t>(best);
        }
    }
    return PianoBankHandle(std::nullopt, PianoBank{std::move(layers), std::move(map)});
}

}  // namespace orrin::synth
