// The effect graphs an engine runs: at most one on the master bus and one
// insert graph per track. Scene and project documents embed a setup as compact
// JSON text.
//
// A bus's graph is an effect document. Until the effects graph codec reads it
// into its own records, a setup keeps each graph as the exact JSON text it was
// read from, after checking the document's top-level record (`schema_version`,
// `nodes`, `output`); writing puts that value back in the writer's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"

namespace orrin::json {
class Writer;
}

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

// Reads a setup record in place: an object with the optional key `buses` (or a
// zero- or one-element array); each bus an object {`bus`, `graph`} or a
// two-element array; a bus is "master", {"master": null} or {"track": 0..=255}.
// `out` is left alone on failure.
json::Status read_effects_setup(const json::Value& value, EffectsSetup& out);
// One setup as the whole text (only white space may follow it).
json::Result<EffectsSetup> effects_setup_from_json(std::string_view text);

// Writes the setup as a value of `writer`: `buses` always, each bus as `bus`
// then `graph`. Fails, writing nothing, when a graph text is not one JSON value.
json::Status write_effects_setup(json::Writer& writer, const EffectsSetup& setup);
// The compact text; longer than kMaxEffectsSetupBytes is refused.
json::Result<std::string> effects_setup_to_json(const EffectsSetup& setup);

}  // namespace orrin::synth
