// What the control side reads of a running engine. The render publishes at
// each block end; single fields are relaxed atomics, and the records that
// span several words (the clock, the current work) go through a sequence
// lock so that a reader never sees one half old and one half new. The MIDI
// input table is written only while the engine holds the only reference; the
// per-track records change when a replacement commits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "orrin/synth/engine/work.hpp"

namespace orrin::synth {

// One writer, any readers: a reader retries while a publish overlaps its copy.
// The words are stored with release and read with acquire instead of fences:
// a reader that sees any new word also sees the odd sequence and retries, and
// ThreadSanitizer can follow it (it does not model fences).
template <class T>
class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T>, "published by word copy");
    static constexpr std::size_t kWords = (sizeof(T) + 7) / 8;

public:
    SeqLocked() noexcept { store(T{}); }

    void store(const T& value) noexcept {
        std::array<std::uint64_t, kWords> words{};
        std::memcpy(words.data(), &value, sizeof(T));
        const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    T load() const noexcept {
        std::array<std::uint64_t, kWords> words{};
        for (;;) {
            const std::uint64_t before = sequence_.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
        }
        T value;
        std::memcpy(static_cast<void*>(&value), words.data(), sizeof(T));
        return value;
    }

private:
    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

// The musical time of the last block, read together.
struct TelemetryClock {
    double beat = 0.0;
    double tempo = 120.0;
    bool playing = false;
    std::uint64_t musical_position = 0;
    bool clock_running = false;
    friend bool operator==(const TelemetryClock&, const TelemetryClock&) = default;
};

// One configured (or empty) place of the engine's MPE input table.
struct MidiInputStatus {
    std::uint64_t present = 0;
    std::array<std::uint64_t, 2> status_words{};  // dropped notes, unmatched releases
    std::uint8_t lower_members = 0;
    std::uint8_t upper_members = 0;
    std::uint16_t member_bend_ranges = 0;   // lower in the low byte, upper above
    std::uint16_t manager_bend_ranges = 0;  // lower in the low byte, upper above
    std::uint16_t active_notes = 0;
    std::uint32_t entry_low = 0;  // the entry's first four bytes, little-endian
    std::uint8_t entry_high = 0;  // its fifth byte
    std::uint8_t flags = 0;       // 1 when note identities are exhausted
    friend bool operator==(const MidiInputStatus&, const MidiInputStatus&) = default;
};

struct TrackCapabilities {
    bool independent_notes = false;
    bool global_expression = false;
    friend bool operator==(const TrackCapabilities&, const TrackCapabilities&) = default;
};

// What a track's current instrument answers, with the track's generation.
struct TrackTelemetry {
    TrackCapabilities capabilities;
    std::optional<WorkCounts> work_model;
    std::uint64_t generation = 0;
    friend bool operator==(const TrackTelemetry&, const TrackTelemetry&) = default;
};

class EngineTelemetry {
public:
    // Cold: written only while the engine holds the only reference.
    float compensated_latency = 0.0f;

    // Written by the render and the replacement commit.
    std::unique_ptr<SeqLocked<TrackTelemetry>[]> tracks;
    std::size_t track_count = 0;
    // One place per MPE input number up to the highest configured.
    std::unique_ptr<SeqLocked<MidiInputStatus>[]> midi_inputs;
    std::size_t midi_input_count = 0;
    SeqLocked<TelemetryClock> clock;
    SeqLocked<std::optional<WorkCounts>> current_work;
    std::atomic<std::uint64_t> block_count{0};
    std::atomic<std::uint64_t> early_stops{0};
    std::atomic<std::uint32_t> refused_notes{0};
    std::atomic<std::uint32_t> budget_refused_notes{0};
    std::atomic<std::uint32_t> active_voices{0};
    // History storage of the installed effects stage.
    std::atomic<std::uint64_t> effects_history_bytes{0};

    TrackTelemetry track(std::size_t track) const noexcept { return tracks[track].load(); }
    MidiInputStatus midi_input(std::size_t input) const noexcept { return midi_inputs[input].load(); }
    std::uint64_t generation(std::size_t track) const noexcept { return tracks[track].load().generation; }
};

}  // namespace orrin::synth
