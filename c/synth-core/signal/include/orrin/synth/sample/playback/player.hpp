// The per-voice engine of the sample-player node: plays a region of a
// prepared sample at a signed speed, one shot, forward looping with a seam
// crossfade, or ping-pong, started by gate and trigger edges. Region and mode
// changes while playing remap the position instead of restarting.
#pragma once

#include <cstdint>

#include "orrin/synth/sample/prepared/levels.hpp"

namespace orrin::synth {

enum class SampleLoopMode : std::uint8_t { OneShot = 0, Forward = 1, PingPong = 2 };

struct SamplePlayerSettings {
    float sample_start = 0.0f;  // region, fractions of the whole sample
    float sample_end = 1.0f;
    float sample_offset = 0.0f;    // launch point inside the region
    float crossfade = 0.0f;        // loop overlap in ms, forward mode only
    float crossfade_curve = 0.0f;  // 0 linear, 1 raised cosine
    std::uint8_t loop_mode = 0;    // a SampleLoopMode; other values play one shot
    bool retrigger = false;
    bool freeze = false;
};

struct SamplePlayerFrame {
    double position = 0.0;  // before this sample's advance
    float left = 0.0f;
    float right = 0.0f;
    bool finished = false;  // before this sample's advance
};

class SamplePlayer {
public:
    // `base_ratio`: source frames per output sample at speed 1.
    SamplePlayer(PreparedSampleHandle sample, double base_ratio) noexcept;

    // `speed` signed, in units of the base ratio; `displacement` a fraction of
    // the region length.
    SamplePlayerFrame step(const SamplePlayerSettings& settings, bool gate, bool trigger, double speed,
                           float displacement) noexcept;
    // Whole-sample region, silent, not launched; the base ratio and sample stay.
    void reset() noexcept;

    // Asked from outside: a note started while the gate input has no cable.
    void request_start() noexcept { start_request_ = true; }
    void set_base_ratio(double ratio) noexcept { base_ratio_ = ratio; }

    double position() const noexcept { return position_; }
    double phase() const noexcept { return phase_; }
    bool launched() const noexcept { return launched_; }
    bool finished() const noexcept { return finished_; }
    const PreparedSample& sample() const noexcept { return *sample_; }

private:
    std::uint64_t region_start_ = 0;
    std::uint64_t region_end_ = 0;
    double base_ratio_;
    double position_ = 0.0;
    double phase_ = 0.0;
    PreparedSampleHandle sample_;
    std::uint8_t loop_mode_ = 0;
    bool launched_ = false;
    bool finished_ = false;
    bool start_request_ = false;
    bool last_gate_ = false;
    bool last_trigger_ = false;
};

}  // namespace orrin::synth
