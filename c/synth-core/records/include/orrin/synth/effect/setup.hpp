// The effect graphs an engine runs: at most one on the master bus and one
// insert graph per track. Scene and project documents embed a setup as compact
// JSON text.
//
// A bus's graph is an effect document, kept as JSON text (setup_json.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orrin::synth {

// Longest setup text a scene or project document stores.
inline constexpr std::size_t kMaxEffectsSetupBytes = 8'388'608;

class EffectBus {
public:
    enum class Code : std::uint8_t { Master = 0, Track = 1 };

    static constexpr EffectBus master() noexcept { return EffectBus(Code::Master, 0); }
    static constexpr EffectBus track(std::uint8_t index) noexcept { return EffectBus(Code::Track, index); }

    constexpr Code code() const noexcept { return code_; }
    constexpr bool is_master() const noexcept { return code_ == Code::Master; }
    // The track index of a track bus; 0 for the master bus.
    constexpr std::uint8_t track_index() const noexcept { return track_; }

    friend constexpr bool operator==(const EffectBus&, const EffectBus&) = default;

private:
    constexpr EffectBus(Code code, std::uint8_t track) noexcept : code_(code), track_(track) {}
    Code code_;
    std::uint8_t track_;
};

struct EffectBusSpec {
    EffectBus bus = EffectBus::master();
    // The bus's effect document as JSON text.
    std::string graph;
    friend bool operator==(const EffectBusSpec&, const EffectBusSpec&) = default;
};

struct EffectsSetup {
    std::vector<EffectBusSpec> buses;
    friend bool operator==(const EffectsSetup&, const EffectsSetup&) = default;
};

}  // namespace orrin::synth
