// The per-voice engine of the granular node: births short windowed grains
// around a scan position of a prepared sample, each with its own duration,
// pitch, direction, pan and gain from a seeded generator, and mixes the live
// grains. A fixed number of slots bounds the polyphony; refused births are
// counted.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orrin/synth/sample/grain/storage.hpp"
#include "orrin/synth/sample/grain/window.hpp"
#include "orrin/synth/sample/prepared/levels.hpp"

namespace orrin::synth {

struct GrainCloudFrame {
    std::uint64_t active = 0;
    double scan_position = 0.0;
    float left = 0.0f;
    float right = 0.0f;
    bool overflow = false;  // this sample's birth found no free slot
};

struct GrainCounters {
    std::uint64_t births = 0;
    std::uint64_t completed = 0;
    std::uint64_t cut = 0;      // ended by a restart
    std::uint64_t refused = 0;  // no free slot
};

class GrainCloud {
public:
    // The storage must hold exactly its layout's slots (the compiler reserved
    // it for this cloud); otherwise the process stops.
    GrainCloud(PreparedSampleHandle sample, GrainStorage storage, std::optional<GrainWindowTableHandle> table,
               std::uint32_t seed_base, double sample_rate);

    // `speed` in units of the source-to-output rate ratio.
    GrainCloudFrame step(const GrainWindowSettings& settings, bool gate, bool trigger, double speed) noexcept;
    // Frees every slot and returns the clock and scan to their start.
    void reset() noexcept;
    // Copies every field of a cloud of the same sizes (else the process stops).
    void copy_from(const GrainCloud& other) noexcept;

    // Whether the value cache of `capacity` grains covers one birth period of
    // every grain of a regular cloud, and the span it must cover.
    static std::pair<bool, double> cache_covers(std::uint64_t capacity, const GrainWindowSettings& settings,
                                                double sample_rate) noexcept;

    // Asked from outside: a note started while the gate input has no cable.
    void request_start() noexcept { start_request_ = true; }

    const GrainCounters& counters() const noexcept { return counters_; }
    std::uint64_t active_count() const noexcept { return active_; }
    std::span<const GrainSlot> slots() const noexcept { return slots_; }
    double rate() const noexcept { return rate_; }
    double scan_position() const noexcept { return scan_position_; }
    std::uint32_t random_state() const noexcept { return random_; }
    const GrainWindowSettings& settings() const noexcept { return settings_; }

private:
    double spawn() noexcept;
    std::pair<double, double> render(double step) noexcept;
    void derive_random() noexcept;
    void restart_clock() noexcept;
    std::uint32_t next_random() noexcept;

    GrainWindowMemo memo_;
    GrainWindowSettings settings_;
    PreparedSampleHandle sample_;
    std::vector<GrainSlot> slots_;
    double rate_;
    double base_ratio_;
    double accumulator_ = 0.0;
    double compensation_ = 0.0;
    double next_interval_ = 1.0;
    double scan_phase_ = 0.0;
    double scan_position_ = 0.0;
    GrainCounters counters_;
    std::uint64_t active_ = 0;
    std::uint32_t seed_base_;
    std::uint32_t seed_ = 0;
    std::uint32_t random_ = 1;
    bool position_held_ = false;
    bool start_request_ = false;
    bool last_gate_ = false;
    bool last_trigger_ = false;
    bool overflow_ = false;
};

}  // namespace orrin::synth
