// Piecewise tempo curve over quarter-note beats, and its placement on a sample
// clock. Both are immutable after construction; queries never allocate and
// may run on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"

namespace orrin::rhythm {

enum class RhythmError : std::uint8_t {
    InvalidTempoPoints = 0,
    InvalidTempo = 1,
    InvalidBeatDivision = 2,
    UnrepresentablePosition = 3,
    InvalidSampleRate = 4,
};

std::string message(RhythmError error);

// Shape of the segment from a point to the next one.
enum class TempoCurve : std::uint8_t { Step = 0, Linear = 1, Exponential = 2 };

struct TempoPoint {
    double beat = 0.0;
    double bpm = 120.0;
    TempoCurve curve = TempoCurve::Step;
    friend bool operator==(const TempoPoint&, const TempoPoint&) = default;
};

inline constexpr std::size_t kMaxTempoPoints = 4096;

class TempoMap {
public:
    struct Segment {
        double start_seconds = 0.0;
        // 0 for steps and the last point; BPM per beat for linear segments;
        // natural log of the tempo ratio per beat for exponential ones.
        double coefficient = 0.0;
    };

    static Result<TempoMap, RhythmError> create(std::span<const TempoPoint> points);

    // Index of the segment holding the beat; beats before 0 fall into the first.
    Result<std::size_t, RhythmError> segment_at(double beat) const noexcept;
    Result<double, RhythmError> tempo_at(double beat) const noexcept;
    Result<bool, RhythmError> is_constant_at(double beat) const noexcept;
    Result<double, RhythmError> beats_to_seconds(double beat) const noexcept;
    Result<double, RhythmError> seconds_to_beats(double seconds) const noexcept;

    std::span<const TempoPoint> points() const noexcept { return points_; }
    std::span<const Segment> segments() const noexcept { return segments_; }

private:
    TempoMap(std::vector<TempoPoint> points, std::vector<Segment> segments)
        : points_(std::move(points)), segments_(std::move(segments)) {}

    std::vector<TempoPoint> points_;
    std::vector<Segment> segments_;
};

inline constexpr std::uint32_t kMinClockSampleRate = 8000;
inline constexpr std::uint32_t kMaxClockSampleRate = 384000;

// A tempo map on a sample clock: `anchor_frame` is where `anchor_beat` falls.
class MusicalClock {
public:
    // The map must not be null (a broken invariant otherwise).
    static Result<MusicalClock, RhythmError> create(std::shared_ptr<const TempoMap> map, std::uint64_t anchor_frame,
                                                    double anchor_beat, std::uint32_t sample_rate);

    Result<double, RhythmError> beat_at_frame(std::uint64_t frame) const noexcept;

    // First frame in [first, last] whose beat is at or after `beat`; none when
    // even the last frame's beat is below it.
    Result<std::optional<std::uint64_t>, RhythmError> frame_at_beat(std::uint64_t first, std::uint64_t last,
                                                                    double beat) const noexcept;

    const TempoMap& tempo_map() const noexcept { return *map_; }
    std::uint64_t anchor_frame() const noexcept { return anchor_frame_; }
    double anchor_beat() const noexcept { return anchor_beat_; }
    double anchor_seconds() const noexcept { return anchor_seconds_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }

private:
    MusicalClock(std::shared_ptr<const TempoMap> map, std::uint64_t anchor_frame, double anchor_beat,
                 double anchor_seconds, std::uint32_t sample_rate)
        : map_(std::move(map)),
          anchor_frame_(anchor_frame),
          anchor_beat_(anchor_beat),
          anchor_seconds_(anchor_seconds),
          sample_rate_(sample_rate) {}

    std::shared_ptr<const TempoMap> map_;
    std::uint64_t anchor_frame_;
    double anchor_beat_;
    double anchor_seconds_;
    std::uint32_t sample_rate_;
};

}  // namespace orrin::rhythm
