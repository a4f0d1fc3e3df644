/*
 * Converts between beats, seconds and sample frames over a piecewise tempo curve. Creating a map
 * validates the points and stores a start time and coefficient per segment; queries then find
 * their segment by binary search and apply the closed form for its curve. A clock ties one beat to
 * one frame and goes from frames to beats through seconds, while the opposite direction bisects
 * over that conversion. Before beat zero the first tempo holds, and after the last point the last
 * one does.
 */
#include "orrin/rhythm/clock/tempo.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::rhythm {

std::string message(RhythmError error) {
    switch (error) {
        case RhythmError::InvalidTempoPoints:
            return "tempo points must start at beat zero, be ordered, bounded and representable";
        case RhythmError::InvalidTempo: return "tempo must be positive and finite";
        case RhythmError::InvalidBeatDivision: return "beat division must be a representable positive rational";
        case RhythmError::UnrepresentablePosition: return "musical position cannot be represented";
        case RhythmError::InvalidSampleRate: return "musical frame clock sample rate must be 8..=384kHz";
    }
    return "unknown rhythm error";
}

namespace {

bool positive_finite(double v) noexcept { return std::isfinite(v) && v > 0.0; }

// Seconds spent over `span` beats of a segment starting at tempo `bpm`.
// The operation order is fixed so that results are bit-exact everywhere.
double segment_duration(double bpm, double k, TempoCurve curve, double span) noexcept {
    // This case comes first because both forms below divide by `k`.
    if (k == 0.0 || curve == TempoCurve::Step) return (60.0 / bpm) * span;
    // From 60 to 120 BPM over 4 beats, `k` is 15 and the result is 4 * ln 2, about 2.77 seconds.
    // `log1p` keeps its precision when the ramp is slight.
    if (curve == TempoCurve::Linear) return (60.0 / k) * math::log1p((span * k) / bpm);
    // The same 60 to 120 BPM over 4 beats has `k` = ln 2 / 4, about 0.173, which gives 0.5 /
    // 0.173, or about 2.89 seconds.
    return ((-60.0 / bpm) * math::expm1(span * (-k))) / k;
}

Result<double, RhythmError> finite_or_error(double v) noexcept {
    // Finite operands can still overflow, so the result is tested rather than the inputs.
    if (!std::isfinite(v)) return fail(RhythmError::UnrepresentablePosition);
    return v;
}

}  // namespace

Result<TempoMap, RhythmError> TempoMap::create(std::span<const TempoPoint> points) {
    constexpr auto refuse = RhythmError::InvalidTempoPoints;
    // The empty test has to precede the read of `points[0]`.
    if (points.empty() || points.size() > kMaxTempoPoints || points[0].beat != 0.0) return fail(refuse);
    for (std::size_t j = 0; j < points.size(); ++j) {
        if (!std::isfinite(points[j].beat) || !positive_finite(points[j].bpm)) return fail(refuse);
        // Equal beats are refused too, so the segment length divided by below is never zero.
        if (j > 0 && !(points[j].beat > points[j - 1].beat)) return fail(refuse);
    }

    // One segment per point, under the same index. The last keeps coefficient 0, as it has no next
    // point to lead to.
    std::vector<Segment> segments(points.size());
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        const TempoPoint& p = points[j];
        const double d = points[j + 1].beat - p.beat;
        double k = 0.0;
        if (p.curve == TempoCurve::Linear) {
            k = (points[j + 1].bpm - p.bpm) / d;
        } else if (p.curve == TempoCurve::Exponential) {
            // `log1p` of the relative change is the natural log of the tempo ratio: 60 to 120 BPM
            // gives log1p(1) = ln 2, spread over the beats.
            k = math::log1p((points[j + 1].bpm - p.bpm) / p.bpm) / d;
        }
        if (!std::isfinite(k)) return fail(refuse);
        segments[j].coefficient = k;
        const double next = segments[j].start_seconds + segment_duration(p.bpm, k, p.curve, d);
        // Start times must rise strictly, because `seconds_to_beats` searches them. This also
        // refuses a segment so short that its duration vanishes in rounding.
        if (!std::isfinite(next) || !(next > segments[j].start_seconds)) return fail(refuse);
        segments[j + 1].start_seconds = next;
    }
    return TempoMap(std::vector<TempoPoint>(points.begin(), points.end()), std::move(segments));
}

Result<std::size_t, RhythmError> TempoMap::segment_at(double beat) const noexcept {
    if (!std::isfinite(beat)) return fail(RhythmError::UnrepresentablePosition);
    // Finds the first point strictly after the beat; the one before it holds the beat. With points
    // at 0, 4 and 8, beat 4 gives index 1, and beat -1 gives a count of 0 and so index 0.
    const auto after = std::upper_bound(points_.begin(), points_.end(), beat,
                                        [](double b, const TempoPoint& p) { return b < p.beat; });
    const auto count = static_cast<std::size_t>(after - points_.begin());
    return count == 0 ? 0 : count - 1;
}

Result<double, RhythmError> TempoMap::tempo_at(double beat) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto segment, segment_at(beat));
    const std::size_t i = segment;
    const TempoPoint& p = points_[i];
    // A sloped first segment is not extended backwards, and the last point's curve has no effect.
    if (beat < 0.0 || i + 1 == points_.size()) return p.bpm;
    const double k = segments_[i].coefficient;
    double bpm = p.bpm;
    if (p.curve == TempoCurve::Linear) {
        bpm = p.bpm + (beat - p.beat) * k;
    } else if (p.curve == TempoCurve::Exponential) {
        bpm = p.bpm * math::exp((beat - p.beat) * k);
    }
    if (!positive_finite(bpm)) return fail(RhythmError::UnrepresentablePosition);
    return bpm;
}

Result<bool, RhythmError> TempoMap::is_constant_at(double beat) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto segment, segment_at(beat));
    const std::size_t i = segment;
    if (beat < 0.0 || i + 1 == points_.size() || points_[i].curve == TempoCurve::Step) return true;
    // A linear or exponential segment between equal tempos has coefficient 0 and counts as
    // constant.
    return segments_[i].coefficient == 0.0;
}

Result<double, RhythmError> TempoMap::beats_to_seconds(double beat) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto segment, segment_at(beat));
    // Gives negative seconds: beat -2 at 120 BPM is -1 second.
    if (beat < 0.0) return finite_or_error(beat * (60.0 / points_[0].bpm));
    const std::size_t i = segment;
    const TempoPoint& p = points_[i];
    return finite_or_error(segments_[i].start_seconds +
                           segment_duration(p.bpm, segments_[i].coefficient, p.curve, beat - p.beat));
}

Result<double, RhythmError> TempoMap::seconds_to_beats(double seconds) const noexcept {
    if (!std::isfinite(seconds)) return fail(RhythmError::UnrepresentablePosition);
    // The same search as in `segment_at`, on start times instead of beats.
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                                        [](double t, const Segment& s) { return t < s.start_seconds; });
    const auto count = static_cast<std::size_t>(after - segments_.begin());
    const std::size_t i = count == 0 ? 0 : count - 1;
    const TempoPoint& p = points_[i];
    const double b = p.bpm;
    if (seconds < 0.0) return finite_or_error(seconds * (b / 60.0));
    const double delta = seconds - segments_[i].start_seconds;
    const double k = segments_[i].coefficient;
    if (k == 0.0 || p.curve == TempoCurve::Step) return finite_or_error(p.beat + (b / 60.0) * delta);
    // Inverts the linear form of `segment_duration`: 2.77 seconds into the ramp from 60 BPM with
    // `k` = 15, `expm1` yields 1 and the offset is 60 / 15 = 4 beats.
    if (p.curve == TempoCurve::Linear) return finite_or_error(p.beat + (b / k) * math::expm1((delta * k) / 60.0));
    // Inverts the exponential form: after 2.89 seconds at `k` = 0.173 from 60 BPM, the argument is
    // -0.5, and ln 2 / 0.173 is again 4 beats.
    return finite_or_error(p.beat + (-math::log1p((b * (delta * k)) / -60.0)) / k);
}

Result<MusicalClock, RhythmError> MusicalClock::create(std::shared_ptr<const TempoMap> map, std::uint64_t anchor_frame,
                                                       double anchor_beat, std::uint32_t sample_rate) {
    check(map != nullptr, "musical clock needs a tempo map");
    if (sample_rate < kMinClockSampleRate || sample_rate > kMaxClockSampleRate) {
        return fail(RhythmError::InvalidSampleRate);
    }
    // Has to run before the map is moved from below. It also refuses a non-finite anchor beat, and
    // storing the result spares each query this conversion.
    ORRIN_ASSIGN_OR_RETURN(const auto anchor_seconds, map->beats_to_seconds(anchor_beat));
    return MusicalClock(std::move(map), anchor_frame, anchor_beat, anchor_seconds, sample_rate);
}

Result<double, RhythmError> MusicalClock::beat_at_frame(std::uint64_t frame) const noexcept {
    // Returns the anchor exactly, without rounding from a trip through seconds.
    if (frame == anchor_frame_) return anchor_beat_;
    // The smaller frame is subtracted from the larger and the sign applied afterwards, since an
    // unsigned difference would wrap for frames before the anchor.
    const double distance = frame > anchor_frame_ ? static_cast<double>(frame - anchor_frame_)
                                                  : -static_cast<double>(anchor_frame_ - frame);
    return map_->seconds_to_beats(distance / static_cast<double>(sample_rate_) + anchor_seconds_);
}

Result<std::optional<std::uint64_t>, RhythmError> MusicalClock::frame_at_beat(std::uint64_t first, std::uint64_t last,
                                                                              double beat) const noexcept {
    if (!std::isfinite(beat) || last < first) return fail(RhythmError::UnrepresentablePosition);
    // Testing the last frame first tells "not in this range" apart and guarantees that the search
    // below has an answer.
    ORRIN_ASSIGN_OR_RETURN(const auto at_last, beat_at_frame(last));
    if (beat > at_last) return std::optional<std::uint64_t>{};
    std::uint64_t lo = first;
    std::uint64_t hi = last;
    // Relies on beats not falling as frames rise. The beat at `hi` is at or after the target, and
    // frames from `first` up to `lo` are below it. At 120 BPM and 48 kHz from frame 0, beat 1 in
    // [0, 48000] closes in on frame 24000. A target already passed at `first` gives `first`.
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        ORRIN_ASSIGN_OR_RETURN(const auto at_mid, beat_at_frame(mid));
        if (beat > at_mid) {
            // `mid` itself is too early, and stepping past it ensures progress when `mid` equals
            // `lo`.
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::optional<std::uint64_t>{lo};
}

}  // namespace orrin::rhythm
