// The recorded layers of a sampled piano and the 128 × 128 table that names
// the layer for every key and velocity. Built once, off the audio thread,
// where piano specifications are read; shared read-only by every voice, so a
// note on is one table lookup.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {

struct PianoBankLayer {
    SampleDataHandle sample;
    float cents = 0.0f;  // -100..=100 after normalising, 0 when not finite
    float gain = 1.0f;   // 0..=4 after normalising, 1 when not finite
    std::uint8_t root_key = 60;
    std::uint8_t key_low = 0;
    std::uint8_t key_high = 127;
    std::uint8_t velocity_low = 0;
    std::uint8_t velocity_high = 127;
};

class PianoBankError {
public:
    enum class Kind : std::uint8_t { Empty, TooManyLayers };

    static PianoBankError empty() { return PianoBankError(Kind::Empty, 0); }
    static PianoBankError too_many_layers(std::size_t count) { return PianoBankError(Kind::TooManyLayers, count); }

    Kind kind() const noexcept { return kind_; }
    std::size_t count() const noexcept { return count_; }
    std::string message() const;

    friend bool operator==(const PianoBankError&, const PianoBankError&) = default;

private:
    PianoBankError(Kind kind, std::size_t count) : kind_(kind), count_(count) {}
    Kind kind_;
    std::size_t count_;
};

struct PianoBank;
using PianoBankHandle = dsp::SharedHandle<PianoBank>;

struct PianoBank {
    // The map stores 16-bit layer indices.
    static constexpr std::size_t kMaxLayers = 65536;

    // Normalised layers, sorted by key low, key high, velocity low, velocity
    // high, root key.
    std::vector<PianoBankLayer> layers;
    // Entry key × 128 + velocity: the index of the layer played.
    std::vector<std::uint16_t> velocity_map;

    // Refuses an empty list and more than 65536 layers; normalises, sorts
    // and builds the map. Out-of-range layer values are never refused.
    static Result<PianoBankHandle, PianoBankError> create(std::vector<PianoBankLayer> layers);

    const PianoBankLayer& layer_for(std::uint8_t key, std::uint8_t velocity) const noexcept {
        return layers[velocity_map[std::size_t(key & 127) * 128 + (velocity & 127)]];
    }
};

}  // namespace orrin::synth
