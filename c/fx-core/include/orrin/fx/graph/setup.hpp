// Effects setups against an engine: the checks a setup must pass for a track
// count, each bus's latency with the alignment of the tracks, and the buffer
// bytes a setup needs at a rate. A setup keeps each graph as its JSON text;
// these read the text into documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/effect/setup.hpp"

namespace orrin::fx {

using synth::EffectBus;
using synth::EffectBusSpec;
using synth::EffectsSetup;

inline constexpr std::size_t kMaxSetupBuses = 257;
inline constexpr std::uint64_t kMaxSetupNodes = 1024;
inline constexpr std::uint64_t kMaxAlignmentFrames = 16'777'216;
inline constexpr std::uint64_t kMaxSetupBufferBytes = 134'217'728;

// One bus with its graph read into a document.
struct EffectBusDocument {
    EffectBus bus = EffectBus::master();
    EffectDocument graph;
};

struct SetupLatency {
    std::vector<std::uint64_t> track_latencies;  // the first min(track count, 256) tracks
    std::size_t track_count = 0;
    std::uint64_t maximum_track_latency = 0;
    std::uint64_t master_latency = 0;
    friend bool operator==(const SetupLatency&, const SetupLatency&) = default;
};

// Bus by bus in list order: its address not seen before, a track below
// `tracks`, its graph read and valid, the node total at most 1024. More than
// 257 buses are refused before any bus is read.
Result<std::vector<EffectBusDocument>, EffectGraphError> read_effects_setup_graphs(const EffectsSetup& setup,
                                                                                   std::size_t tracks);
Status<EffectGraphError> validate_effects_setup(const EffectsSetup& setup, std::size_t tracks);

// The latencies of validated buses; a graph without latency-bearing nodes is
// not compiled.
Result<SetupLatency, EffectGraphError> effects_setup_latency(std::span<const EffectBusDocument> buses,
                                                             std::size_t tracks);
Result<SetupLatency, EffectGraphError> validated_setup_latency(const EffectsSetup& setup, std::size_t tracks);

// The bytes of the track alignment lines and of every bus graph's lines and
// histories at `sample_rate`; LimitExceeded beyond 16,777,216 alignment
// frames or 134,217,728 bytes.
Result<std::uint64_t, EffectGraphError> prepare_effects_setup(const EffectsSetup& setup, std::size_t tracks,
                                                              float sample_rate);

// No bus for the pass-through document, else one master bus carrying its
// text. `document` must be valid (its text is written through the validating writer).
std::vector<EffectBusSpec> single_bus_setup(const EffectDocument& document);

}  // namespace orrin::fx
