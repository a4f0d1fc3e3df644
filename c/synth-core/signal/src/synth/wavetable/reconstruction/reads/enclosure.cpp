/*
 * Computes intervals that enclose the waveform over ranges of phase, position and frequency.
 * read_template_enclosure cuts the frequency range into the stretches served by the successive
 * levels, and read_level_enclosure cuts the position range into frame segments. Both blend
 * neighbouring enclosures over a weight range and join the pieces into one hull.
 * attach_template_frames must have filled the frames and their fallback bounds first, because the
 * reads check for them.
 */
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"

#include "orrin/base/assert.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {

// The hull must hold a value; both callers return before this when it is empty.
RoundedInterval hull_of(const std::optional<dsp::ValueRange>& hull) noexcept { return {hull->lower, hull->upper}; }

// a + w (b - a): the linear blend of two enclosures over a weight range.
RoundedInterval blend(RoundedInterval a, RoundedInterval b, RoundedInterval w) noexcept {
    // The result can be wider than the true blend, because a appears twice. With a, b and w all
    // [0, 1], b - a is [-1, 1] and the sum is [-1, 2]. It still encloses the blend.
    return dsp::interval_add(a, dsp::interval_mul(w, dsp::interval_sub(b, a)));
}

// The level must exist in the harmonics, the stored tables and the fallback bounds alike. Without
// attached frames stored is 0, so the check fails before the handle is dereferenced.
const ReconstructionLevel& level_frames(const MixtureTemplate& t, std::size_t level) noexcept {
    const std::size_t stored = t.frames ? (*t.frames)->levels().size() : 0;
    check(level < t.highest_harmonics.size() && level < stored && level < t.frame_bounds.size(),
          "enclosure read level within the template");
    return (*t.frames)->levels()[level];
}

// The frame's enclosure over the phase range, or its stored bounds when the
// table cannot do better for that range.
RoundedInterval frame_enclosure(const MixtureTemplate& t, const ReconstructionLevel& frames, std::size_t level,
                                std::size_t frame, RoundedInterval phase) noexcept {
    const auto& bounds = t.frame_bounds[level];
    check(frame < frames.tables.size() && frame < bounds.size(), "enclosure read frame within the level");
    const dsp::ValueRange r = frames.tables[frame].range_over_phase(phase.lower, phase.upper).value_or(bounds[frame]);
    return {r.lower, r.upper};
}

}  // namespace

// Reads the cycle ranges before the handle is moved into the template. Bounds and frames are set
// together so that they describe the same tables.
void attach_template_frames(MixtureTemplate& mixture_template, ReconstructionStorageHandle storage) {
    // The whole-cycle range encloses the interpolant between the samples too,
    // so the fallback stays a bound where the samples' extremes would not.
    std::vector<std::vector<dsp::ValueRange>> bounds;
    bounds.reserve(storage->levels().size());
    for (const ReconstructionLevel& level : storage->levels()) {
        auto& row = bounds.emplace_back();
        row.reserve(level.tables.size());
        for (const dsp::PeriodicTable& table : level.tables) row.push_back(table.cycle_range());
    }
    mixture_template.frame_bounds = std::move(bounds);
    mixture_template.frames = std::move(storage);
}

// Encloses one level over the phase and position ranges, with position 0 to 1 spanning the first
// to the last frame. An empty level gives nullopt, while a level or frame index out of range trips
// a check.
std::optional<RoundedInterval> read_level_enclosure(const MixtureGeometry& geometry, std::size_t level,
                                                    RoundedInterval phase, RoundedInterval position) noexcept {
    const MixtureTemplate& t = geometry.mixture_template();
    const ReconstructionLevel& frames = level_frames(t, level);
    const std::size_t r = frames.tables.size();
    if (r == 0) return std::nullopt;
    const double last = static_cast<double>(r - 1);
    // A NaN passes through unchanged, since both comparisons are false, and is dealt with in the
    // next step.
    const auto unit = [](double p) { return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p); };
    // Outward by one ulp (NaN: the whole line), then back into the frame range.
    const RoundedInterval t_range = dsp::interval_clamp(
        dsp::detail::outward_hull2(unit(position.lower) * last, unit(position.upper) * last), 0.0, last);

    std::optional<dsp::ValueRange> hull;
    for (std::size_t i = 0; i < r; ++i) {
        const double index = static_cast<double>(i);
        // The part of the range between frames i and i + 1. With 5 frames and position [0.3, 0.6]
        // the range is about [1.2, 2.4]: segment 1 gets [1.2, 2] with weights 0.2 to 1, and
        // segment 2 gets [2, 2.4] with weights 0 to 0.4. The other segments come out empty.
        const RoundedInterval share{std::max(t_range.lower, index), std::min({t_range.upper, index + 1.0, last})};
        if (share.lower > share.upper || !std::isfinite(share.upper)) continue;
        const RoundedInterval own = frame_enclosure(t, frames, level, i, phase);
        // The last frame has no successor to blend with and counts only when the range reaches it.
        if (i + 1 == r) {
            dsp::include_in_hull(hull, own);
            continue;
        }
        const RoundedInterval next = frame_enclosure(t, frames, level, i + 1, phase);
        const RoundedInterval w =
            dsp::interval_clamp(dsp::interval_sub(share, RoundedInterval::point(index)), 0.0, 1.0);
        dsp::include_in_hull(hull, blend(own, next, w));
    }
    if (!hull) return std::nullopt;
    return hull_of(hull);
}

// Works from the rate passed in, not from the rate bound to the geometry, so the level limits are
// worked out again here. Ranges that are not finite, a rate that is not positive and a template
// without levels give nullopt.
std::optional<RoundedInterval> read_template_enclosure(const MixtureGeometry& geometry, RoundedInterval phase,
                                                       RoundedInterval position, RoundedInterval frequency,
                                                       double rate) noexcept {
    if (!phase.has_finite_ends() || !position.has_finite_ends() || !frequency.has_finite_ends() ||
        !std::isfinite(rate) || !(rate > 0.0)) {
        return std::nullopt;
    }
    // A negative frequency reads the same waveform as its mirror.
    RoundedInterval magnitude;
    if (frequency.lower >= 0.0) {
        magnitude = frequency;
    } else if (frequency.upper <= 0.0) {
        magnitude = {-frequency.upper, -frequency.lower};
    } else {
        magnitude = {0.0, std::max(-frequency.lower, frequency.upper)};
    }
    const auto& harmonics = geometry.mixture_template().highest_harmonics;
    const std::size_t count = harmonics.size();
    if (count == 0) return std::nullopt;
    const double limit = 0.45 * rate;
    const RoundedInterval limit_point = RoundedInterval::point(limit);

    std::optional<dsp::ValueRange> hull;
    for (std::size_t j = 0; j < count; ++j) {
        const bool is_last = j + 1 == count;
        const double h = static_cast<double>(harmonics[j]);
        // Even the lowest magnitude is too high for this level, so a poorer one serves the range.
        // The last level is exempt because it takes whatever is left.
        if (!is_last && !(h * magnitude.lower <= limit)) continue;
        double lower = magnitude.lower;
        double previous = 0.0;
        if (j > 0) {
            previous = static_cast<double>(harmonics[j - 1]);
            // The richer level already serves the whole range.
            if (magnitude.upper * previous <= limit) continue;
            // This level starts where the richer one reaches the limit. With limit 21600,
            // harmonics 400 and 200 and range [50, 60], level 0 covers about [50, 54] and level 1
            // about [54, 60]. Taking the outer end of each quotient lets the stretches overlap
            // slightly instead of leaving a gap.
            lower = std::max(lower, dsp::interval_div(limit_point, RoundedInterval::point(previous)).lower);
        }
        double upper = magnitude.upper;
        if (!is_last) {
            upper = std::min(upper, dsp::interval_div(dsp::interval_add(limit_point, RoundedInterval::zero()),
                                                      RoundedInterval::point(h))
                                        .upper);
        }
        if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper) continue;

        const auto value = read_level_enclosure(geometry, j, phase, position);
        // One unreadable level fails the whole read, because a hull without its stretch would not
        // enclose the result.
        if (!value) return std::nullopt;
        RoundedInterval level_value = *value;
        if (!is_last) {
            const double top = limit / h;
            // The same fade ends as in level_geometry: half of its own top for level 0, otherwise
            // the point where the richer level stops.
            const double bottom = j == 0 ? top * 0.5 : limit / previous;
            RoundedInterval w = RoundedInterval::zero();
            // A fade of zero width leaves w at zero, which avoids the division and keeps this
            // level's own value.
            if (top - bottom > 0.0) {
                w = dsp::interval_clamp(
                    dsp::interval_div(dsp::interval_sub({lower, upper}, RoundedInterval::point(bottom)),
                                      RoundedInterval::point(top - bottom)),
                    0.0, 1.0);
            }
            // Level j + 1 exists here because the last level does not enter this branch.
            const auto poorer = read_level_enclosure(geometry, j + 1, phase, position);
            if (!poorer) return std::nullopt;
            level_value = blend(level_value, *poorer, w);
        }
        dsp::include_in_hull(hull, level_value);
    }
    if (!hull || !std::isfinite(hull->upper) || std::isinf(hull->lower)) return std::nullopt;
    return hull_of(hull);
}

}  // namespace orrin::synth
