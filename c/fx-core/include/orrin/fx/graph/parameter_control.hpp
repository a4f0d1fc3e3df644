// What the effect pages show for one parameter of one node, and the clamps
// that keep a crossover pair and a detection band in order and in range. The
// band-split processors tune their sections through the same clamps.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {

// A pair of frequencies in Hz, low first.
struct FrequencyPair {
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const FrequencyPair&, const FrequencyPair&) = default;
};

// The share of each band of a three-band crossover; they add up to 1.
struct BandWeights {
    double low = 0.0;
    double mid = 0.0;
    double high = 0.0;
};

// The control of `key` on node `node` at `sample_rate`, with the upper bound
// that a sibling sets on the multiband and drive low crossover, the
// resonance suppressor's low edge and the octave synth's low tracking limit.
// The document's own error comes first, then the rate's; none when the node
// or the key is not there. Allocates.
Result<std::optional<EffectParameterControl>, EffectGraphError> effect_parameter_control(const EffectDocument& document,
                                                                                         std::uint32_t node,
                                                                                         EffectParameter key,
                                                                                         float sample_rate);

// Crossover pair: high in 80..min(0.45 x rate, 20000) (2800 when not finite),
// low in 30..min(high / 2^(1/6), 18000) (180 when not finite).
FrequencyPair filter_frequency_clamp(float sample_rate, double low, double high) noexcept;
// Detection band: high in 300..min(0.42 x rate, 12500) (5800 when not finite),
// low in 90..min(high / 1.059463094359, 10000) (1400 when not finite).
FrequencyPair resonance_band_clamp(float sample_rate, double low, double high) noexcept;
// Each band's squared magnitude at `frequency_hz` for second-order
// Butterworth splits on the bilinear-warped axis. `crossover` is a pair
// already kept in range by filter_frequency_clamp.
BandWeights crossover_band_weights(float sample_rate, FrequencyPair crossover, double frequency_hz) noexcept;

}  // namespace orrin::fx
