// Storage shapes: what each effect processor needs allocated at a rate, and
// the buffer bytes a graph's lines and histories take. Only sizes are decided
// here; the runtime allocates exactly them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

using dsp::StorageSize;

// Delay-line and history bytes one graph may hold.
inline constexpr std::uint64_t kMaxGraphBufferBytes = 67'108'864;

struct PlateLayout {
    struct Buffer {
        std::uint64_t samples = 0;
        std::uint64_t bytes = 0;
        friend bool operator==(const Buffer&, const Buffer&) = default;
    };
    Buffer predelay;
    std::array<Buffer, 4> input_allpasses;
    std::array<std::uint64_t, 4> tank_bases{};
    std::uint64_t excursion = 0;
    std::array<Buffer, 4> tank_allpasses;
    std::array<Buffer, 4> lines;
    std::array<Buffer, 2> output_first;   // left, right
    std::array<Buffer, 2> output_second;  // left, right
    std::array<float, 4> phase_increments{};
    StorageSize storage;  // the 17 buffers
    float sample_rate = 0.0f;
    friend bool operator==(const PlateLayout&, const PlateLayout&) = default;
};

// The plate at `sample_rate` clamped to 8000..=384000 (48000 when not finite).
Result<PlateLayout, StorageLayoutError> plate_reverb_layout(float sample_rate);
// Its bytes; a layout failure stops the process (it cannot occur at a clamped rate).
std::uint64_t plate_reverb_bytes(float sample_rate) noexcept;

// Predelay pair, early pair, six diffusers, eight late lines.
struct RoomLayout {
    std::array<HistoryLayout, 4> layouts;
    double sample_rate = 0.0;
    friend bool operator==(const RoomLayout&, const RoomLayout&) = default;
};
Result<RoomLayout, StorageLayoutError> room_storage_layout(double sample_rate);

struct NoShape {
    friend bool operator==(const NoShape&, const NoShape&) = default;
};
// A processor state record without sized buffers.
struct StateShape {
    friend bool operator==(const StateShape&, const StateShape&) = default;
};
struct EchoShape {
    std::uint64_t capacity = 0;  // frames: c + 4
    std::uint64_t channel_bytes = 0;
    std::uint64_t bytes = 0;
    std::uint32_t channels = 2;
    float history_rate = 0.0f;  // max(rate, 1000)
    friend bool operator==(const EchoShape&, const EchoShape&) = default;
};
struct PlateShape {
    std::unique_ptr<const PlateLayout> layout;  // kept apart so node plans stay small
    friend bool operator==(const PlateShape& a, const PlateShape& b) noexcept {
        return a.layout && b.layout ? *a.layout == *b.layout : a.layout == b.layout;
    }
};
struct ChorusShape {
    std::uint64_t frames = 0;  // per channel
    std::uint64_t channel_bytes = 0;
    float sample_rate = 0.0f;
    friend bool operator==(const ChorusShape&, const ChorusShape&) = default;
};
struct PhaserShape {
    std::uint32_t stages = 0;
    std::uint64_t bytes = 0;
    float sample_rate = 0.0f;
    friend bool operator==(const PhaserShape&, const PhaserShape&) = default;
};
// A studio kind sized by its rate alone.
struct RateShape {
    StudioKind studio = StudioKind::DeEsser;
    std::uint8_t mode = 0;
    float sample_rate = 0.0f;
    friend bool operator==(const RateShape&, const RateShape&) = default;
};
// A studio kind with one history layout.
struct LinesShape {
    StudioKind studio = StudioKind::StereoDelay;
    HistoryLayout layout;
    std::uint8_t copies = 1;   // the rotary speaker allocates its layout twice
    double sample_rate = 0.0;  // the stereo chorus keeps its clamped rate
    friend bool operator==(const LinesShape&, const LinesShape&) = default;
};
// The layout record is freed once the room is built; the rate, which alone
// determines it, stays.
struct RoomShape {
    StudioKind studio = StudioKind::Room;
    std::unique_ptr<const RoomLayout> layout;
    double sample_rate = 0.0;
    friend bool operator==(const RoomShape& a, const RoomShape& b) noexcept {
        if (a.studio != b.studio || a.sample_rate != b.sample_rate) return false;
        return a.layout && b.layout ? *a.layout == *b.layout : true;
    }
};
struct ResonanceShape {
    double analysis_rate = 0.0;
    std::uint64_t decimation = 1;
    std::uint64_t fft_size = 1;
    float sample_rate = 0.0f;
    friend bool operator==(const ResonanceShape&, const ResonanceShape&) = default;
};
struct LookaheadShape {
    ExpanderLookahead lookahead = ExpanderLookahead::Off;
    std::uint64_t frames = 0;
    float sample_rate = 0.0f;
    friend bool operator==(const LookaheadShape&, const LookaheadShape&) = default;
};

using StorageShape = std::variant<NoShape, StateShape, EchoShape, PlateShape, ChorusShape, PhaserShape, RateShape,
                                  LinesShape, RoomShape, ResonanceShape, LookaheadShape>;

// The shape of a studio kind at `sample_rate`; any other kind is InvalidShape.
Result<StorageShape, StorageLayoutError> effect_storage_layout(const EffectKind& kind, float sample_rate);
// The shape of any kind (the inline kinds' own, the studio kinds' above).
Result<StorageShape, StorageLayoutError> node_storage_shape(const EffectKind& kind, float sample_rate);
// The state record and buffers of a processor of `kind` with `shape`.
Result<StorageSize, StorageLayoutError> processor_storage(const EffectKind& kind, const StorageShape& shape);

// The delay-line and history bytes of one node's processor.
Result<std::uint64_t, EffectGraphError> node_buffer_bytes(const EffectKind& kind, float sample_rate);

// `start` plus every node's buffer bytes at a checked rate; LimitExceeded
// above kMaxGraphBufferBytes.
Result<std::uint64_t, EffectGraphError> graph_buffer_bytes(const EffectDocument& document, std::uint64_t start,
                                                           float sample_rate);

}  // namespace orrin::fx
