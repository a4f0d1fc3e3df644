/*
 * Turns a mixture template and a rate into crossfade ranges per level, then decides which levels
 * and frames a read blends and how large its error can be. bind_template_rate makes the
 * RateBinding that bind_rate_geometry turns into a MixtureGeometry. classify_mixture crosses a
 * frame blend with a level blend into at most four terms, and mixture_error_bound takes that
 * result with the same geometry object. Levels are expected richest first, because level_for
 * returns the first that fits under 0.45 of the rate.
 */
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/error_bounds.hpp"
#include "orrin/synth/phase_reconstruction/enclosure.hpp"

#include <xmmintrin.h>
#include <algorithm>
#include <cmath>

namespace orrin::synth {

using dsp::RoundedInterval;

std::string message(ReconstructionPreparationError error) {
    switch (error) {
        case ReconstructionPreparationError::InvalidRate: return "InvalidRate";
        case ReconstructionPreparationError::UnsupportedArithmetic: return "UnsupportedArithmetic";
        case ReconstructionPreparationError::HarmonicPreparation: return "HarmonicPreparation";
        case ReconstructionPreparationError::TaylorPreparation: return "TaylorPreparation";
        case ReconstructionPreparationError::ReaderPreparation: return "ReaderPreparation";
        case ReconstructionPreparationError::Nonfinite: return "Nonfinite";
        case ReconstructionPreparationError::Bounds: return "Bounds";
    }
    return "Bounds";
}

// MXCSR without its six exception flags must be 0x1F80.
bool standard_float_control() noexcept { return (_mm_getcsr() & ~0x3Fu) == 0x1F80u; }

Result<RateBinding, ReconstructionPreparationError> bind_template_rate(const MixtureTemplateHandle& mixture_template,
                                                                       double rate) {
    if (!(std::isfinite(rate) && rate > 0.0)) {
        return std::unexpected(ReconstructionPreparationError::InvalidRate);
    }
    if (!standard_float_control()) {
        return std::unexpected(ReconstructionPreparationError::UnsupportedArithmetic);
    }
    // Expects 32 bytes per level, so 10 levels give 320, and bind_rate_geometry holds a lease to
    // exactly this size. A product past 64 bits trips the check instead of returning an error.
    const std::uint64_t levels = mixture_template->highest_harmonics.size();
    std::uint64_t bytes = 0;
    check(!__builtin_mul_overflow(levels, std::uint64_t{32}, &bytes),
          "validated template has addressable mip geometry");
    return RateBinding{mixture_template.share(), rate, levels, bytes};
}

std::vector<MixtureLevelItem> level_geometry(std::uint64_t level_count, const MixtureTemplate& t, double limit) {
    check(level_count <= t.highest_harmonics.size() && level_count <= t.crossfade_error_factors.size(),
          "mip geometry level within the template");
    std::vector<MixtureLevelItem> items;
    items.reserve(level_count);
    // With limit 21600 and highest harmonics 400 and 200, level 0 starts at 27 with width 27, and
    // level 1 starts at 54 with width 54, so one fade ends where the next begins. Equal neighbours
    // give width 0; a harmonic higher than the one before gives a negative width, which
    // bind_rate_geometry rejects.
    for (std::size_t i = 0; i < level_count; ++i) {
        const double h = static_cast<double>(t.highest_harmonics[i]);
        MixtureLevelItem item;
        item.highest_harmonic = t.highest_harmonics[i];
        // Level 0 fades in from half its own limit; every poorer level takes
        // over where the richer one reaches the selection limit.
        item.crossfade_start = i == 0 ? (limit / h) * 0.5 : limit / static_cast<double>(t.highest_harmonics[i - 1]);
        item.crossfade_width = limit / h - item.crossfade_start;
        item.crossfade_error_factor = t.crossfade_error_factors[i];
        items.push_back(item);
    }
    return items;
}

// The float controls are tested again because they are thread state that may have changed since
// the first step. The lease is optional; it is released on failure and moves into the geometry on
// success.
Result<MixtureGeometry, ReconstructionPreparationError> bind_rate_geometry(
    RateBinding binding, std::optional<dsp::SynthesisReservation> lease) {
    if (!standard_float_control()) {
        lease.reset();
        return std::unexpected(ReconstructionPreparationError::UnsupportedArithmetic);
    }
    if (lease && lease->size() != dsp::StorageSize::of_buffer(binding.expected_bytes)) {
        lease.reset();
        stop("rate binding geometry lease mismatch");
    }
    const MixtureTemplate& t = *binding.mixture_template;
    const double limit = 0.45 * binding.rate;
    // A highest harmonic of zero is caught by this test: limit / 0 is infinite, so the width comes
    // out infinite or NaN.
    const auto valid = [](double x) { return std::isfinite(x) && x >= 0.0; };
    bool ok = valid(limit);
    std::vector<MixtureLevelItem> items = level_geometry(binding.level_count, t, limit);
    for (const MixtureLevelItem& item : items) {
        ok = ok && valid(item.crossfade_start) && valid(item.crossfade_width) && valid(item.crossfade_error_factor);
    }
    if (!ok) {
        lease.reset();
        return std::unexpected(ReconstructionPreparationError::Nonfinite);
    }
    MixtureGeometry geometry(binding.mixture_template.share());
    geometry.levels_ = std::move(items);
    geometry.rate_ = binding.rate;
    geometry.limit_ = limit;
    geometry.lease_ = std::move(lease);
    return geometry;
}

// With harmonics 400 and 200 and limit 21600, magnitude 50 gives 20000 and picks level 0, while 60
// gives 24000 and moves on to level 1. If none fits, the last level serves. An empty list gives 0,
// which is then not a usable index.
std::size_t MixtureGeometry::level_for(double magnitude) const noexcept {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (static_cast<double>(levels_[i].highest_harmonic) * magnitude <= limit_) {
            return i;
        }
    }
    return levels_.empty() ? 0 : levels_.size() - 1;
}

namespace {

constexpr RoundedInterval kOne{1.0, 1.0};

bool contains(RoundedInterval e, double x) noexcept { return e.lower <= x && x <= e.upper; }

// Smallest and largest |x| over an ordered interval.
std::pair<double, double> magnitude_range(RoundedInterval e) noexcept {
    if (e.lower <= 0.0 && e.upper >= 0.0) return {0.0, std::max(-e.lower, e.upper)};
    const double a = std::abs(e.lower);
    const double b = std::abs(e.upper);
    return {std::min(a, b), std::max(a, b)};
}

WeightedFrame single(std::uint64_t index, std::uint8_t tag) noexcept {
    return {index, {RoundedInterval::zero(), kOne, tag}};
}

// Picks the frames, out of u, that a position blends. u must be at least 1 or v wraps;
// classify_mixture rejects zero beforehand. In the interval case nullopt means that one pair of
// linear weights cannot describe the whole range.
std::optional<FrameMixture> frame_axis(std::uint64_t u, bool point, RoundedInterval position, double p) noexcept {
    const std::uint64_t v = u - 1;
    if (point) {
        if (!std::isfinite(p) || !contains(position, p)) return std::nullopt;
        // Five frames and p = 0.6 give w = 2.4, so frames 2 and 3 are blended with 0.4 on frame 3.
        // At p = 1 both indices are 4 and a single entry results.
        const double w = static_cast<double>(v) * std::clamp(p, 0.0, 1.0);
        const auto d = static_cast<std::uint8_t>(std::clamp(w, 0.0, 255.0));
        const auto next = static_cast<std::uint8_t>(std::min<std::uint64_t>(d + 1u, v));
        return FrameMixture::between(d, next, 0, w - static_cast<double>(d));
    }
    const double c = position.lower;
    const double d = position.upper;
    // Positions wholly at or beyond an end read that end frame alone. A range crossing 0 or 1 is
    // refused below, because the clamped position has a corner there.
    if (d <= 0.0 || u == 1) return FrameMixture{single(0, 0), std::nullopt};
    if (c >= 1.0) return FrameMixture{single(v, 0), std::nullopt};
    if (c < 0.0 || d > 1.0) return std::nullopt;
    const double vd = static_cast<double>(v);
    const RoundedInterval scaled = dsp::interval_scale(position, vd);
    // Truncation finds the lower frame, and the cap keeps e + 1 a real frame when the range starts
    // close to the last one. u is at least 2 here, so u - 2 cannot wrap.
    const auto e = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::clamp(scaled.lower, 0.0, vd)), u - 2);
    const double ed = static_cast<double>(e);
    if (std::min(vd, std::max(scaled.upper, 0.0)) > ed + 1.0) return std::nullopt;
    // The weights are e + 1 - vd * p and vd * p - e, stored as slope and constant. Five frames and
    // position [0.55, 0.7] give e = 2; at p = 0.6 the weights are 3 - 2.4 = 0.6 and 2.4 - 2 = 0.4.
    return FrameMixture{{e, {{-vd, -vd}, {ed + 1.0, ed + 1.0}, 0}}, WeightedFrame{e + 1, {{vd, vd}, {-ed, -ed}, 0}}};
}

// Picks one level or two neighbours and writes the index found by level_for to selected. g needs
// at least one level, or last wraps. For intervals, fb takes part only in the choice of level,
// while the weights come from fa.
std::optional<FrameMixture> level_axis(const MixtureGeometry& g, bool point, RoundedInterval fa, RoundedInterval fb,
                                       double f, std::size_t& selected) noexcept {
    const auto& levels = g.levels();
    const std::size_t last = levels.size() - 1;
    if (point) {
        if (!std::isfinite(f) || !contains(fa, f) || !contains(fb, f)) return std::nullopt;
        const double m = std::abs(f);
        const std::size_t i = g.level_for(m);
        selected = i;
        double k = 0.0;
        // The last level has no poorer neighbour, and a zero width cannot be a divisor, so k stays
        // 0 and level i stands alone.
        if (i < last && levels[i].crossfade_width > 0.0) {
            k = std::clamp((m - levels[i].crossfade_start) / levels[i].crossfade_width, 0.0, 1.0);
        }
        return FrameMixture::between(i, std::min(last, i + 1), 1, k);
    }
    const auto [ma, Ma] = magnitude_range(fa);
    const auto [mb, Mb] = magnitude_range(fb);
    const std::size_t i = g.level_for(std::min(ma, mb));
    if (g.level_for(std::max(Ma, Mb)) != i) return std::nullopt;
    selected = i;
    const double s = levels[i].crossfade_start;
    const double w = levels[i].crossfade_width;
    if (i == last || !(w > 0.0) || s >= Ma) return FrameMixture{single(i, 1), std::nullopt};
    // Comparing the lower end of the rounded difference makes sure the whole range is past the
    // fade before the richer level is dropped. selected still names i.
    if (dsp::interval_sub(RoundedInterval::point(ma), RoundedInterval::point(s)).lower >= w) {
        return FrameMixture{single(i + 1, 1), std::nullopt};
    }
    // Crossing an end of the fade, or zero, puts a corner in the weight, so no single linear
    // function fits it.
    if (s > ma || dsp::interval_sub(RoundedInterval::point(Ma), RoundedInterval::point(s)).upper > w ||
        (fa.lower < 0.0 && fa.upper > 0.0)) {
        return std::nullopt;
    }
    // On this range |f| is sign * f, so the poorer level's weight (|f| - s) / w has slope sign / w
    // and constant -s / w. With s = w = 27 and f = -40.5 that is 1.5 - 1 = 0.5.
    const double sign = fa.upper <= 0.0 && fa.lower < 0.0 ? -1.0 : 1.0;
    const RoundedInterval width = RoundedInterval::point(w);
    const WeightedOffset next{dsp::interval_div(RoundedInterval::point(sign), width),
                              dsp::interval_div(RoundedInterval::point(-s), width), 1};
    if (!next.offset.is_finite_and_ordered() || !next.weight.is_finite_and_ordered()) return std::nullopt;
    const auto complement = next.complement();
    if (!complement) return std::nullopt;
    return FrameMixture{{i, *complement}, WeightedFrame{i + 1, next}};
}

RoundedInterval absolute(RoundedInterval e) noexcept {
    if (e.lower >= 0.0) return e;
    if (e.upper <= 0.0) return {-e.upper, -e.lower};
    return {0.0, std::max(-e.lower, e.upper)};
}

}  // namespace

// Gives nullopt when either axis cannot be settled. The result keeps a pointer to geometry, so
// geometry must outlive it and stay at the same address.
std::optional<MixtureClassification> classify_mixture(const MixtureGeometry& geometry, bool position_is_point,
                                                      bool frequency_is_point, RoundedInterval position,
                                                      RoundedInterval frequency_a, RoundedInterval frequency_b,
                                                      double position_point, double frequency_point) noexcept {
    if (!position.has_finite_ends() || !frequency_a.has_finite_ends() || !frequency_b.has_finite_ends() ||
        geometry.levels().empty()) {
        return std::nullopt;
    }
    const std::uint64_t frames = geometry.mixture_template().frame_count;
    if (frames == 0) return std::nullopt;
    const auto frame = frame_axis(frames, position_is_point, position, position_point);
    if (!frame) return std::nullopt;
    std::size_t selected = 0;
    const auto level = level_axis(geometry, frequency_is_point, frequency_a, frequency_b, frequency_point, selected);
    if (!level) return std::nullopt;

    MixtureClassification c;
    c.abs_frequency = absolute(frequency_b);
    c.selected_level = selected;
    c.geometry = &geometry;
    c.position_is_point = position_is_point;
    c.frequency_is_point = frequency_is_point;
    const WeightedFrame* level_entries[2] = {&level->first, level->second ? &*level->second : nullptr};
    const WeightedFrame* frame_entries[2] = {&frame->first, frame->second ? &*frame->second : nullptr};
    // Two levels and two frames give four terms, the richer level first. A term keeps its frame
    // weight and level weight apart instead of multiplying them.
    for (const WeightedFrame* l : level_entries) {
        for (const WeightedFrame* f : frame_entries) {
            if (l != nullptr && f != nullptr) {
                c.terms[c.count++] = MixtureTerm{l->frame, f->frame, f->weighted, l->weighted};
            }
        }
    }
    return c;
}

// Adds up the base error, the slope bound times a, a frame part driven by b and a level part
// driven by c. Geometry is matched by address, so an equal copy gives nullopt.
std::optional<MixtureErrorBound> mixture_error_bound(const MixtureGeometry& geometry,
                                                     const MixtureClassification& classification, double a, double b,
                                                     double c) noexcept {
    if (classification.geometry != &geometry || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
        return std::nullopt;
    }
    const MixtureTemplate& t = geometry.mixture_template();
    const auto point = RoundedInterval::point;
    Enclosure bound = enclosure_sum(point(t.base_error), enclosure_product(point(t.slope_bound), point(a)));
    const std::uint64_t frames = t.frame_count;
    // The factor frames - 1 turns b from position units into frame steps: 5 frames and b = 0.01
    // give 0.04 of a step before the rounding allowance.
    if (frames != 1 && !classification.position_is_point) {
        const double span = static_cast<double>(frames - 1);
        const Enclosure spread =
            enclosure_sum(enclosure_product(point(span), point(b)), dsp::rounding_allowance(std::abs(span)));
        bound = enclosure_sum(bound, enclosure_product(point(t.frame_interpolation_factor), spread));
    }
    const auto& levels = geometry.levels();
    const std::size_t level = classification.selected_level;
    if (level + 1 < levels.size() && !classification.frequency_is_point && levels[level].crossfade_width > 0.0) {
        const MixtureLevelItem& item = levels[level];
        // Dividing by the fade width turns c into a change of blend weight: 2.7 over a width of 27
        // is about 0.1.
        const Enclosure fraction =
            c != 0.0 ? dsp::interval_div(point(c), point(item.crossfade_width)) : RoundedInterval::zero();
        const Enclosure shift = enclosure_sum(
            fraction,
            dsp::blend_weight_error(classification.abs_frequency, item.crossfade_start, item.crossfade_width));
        // A blend weight lies in [0, 1] and cannot move by more than 1, so the clamp tightens the
        // bound without losing error.
        bound = enclosure_sum(
            bound, enclosure_product(point(item.crossfade_error_factor), dsp::interval_clamp(shift, 0.0, 1.0)));
    }
    const double upper = bound.upper;
    // A NaN, infinite or negative total is still returned, but with the first member false, so
    // that flag has to be tested before upper is used.
    return MixtureErrorBound{std::isfinite(upper) && upper >= 0.0, upper};
}

}  // namespace orrin::synth
