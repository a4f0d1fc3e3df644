// The rate-bound geometry of a wavetable reconstruction: which mip level serves
// which frequency at one sample rate, with the crossfade towards the next
// poorer level, and the classification of a read (position and frequency,
// points or enclosures) into at most four weighted level x frame components.
// Built on the compiling thread; read-only while rendering.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/dsp/periodic/enclosure/hull.hpp"
#include "orrin/synth/wavetable/mixture.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/tables.hpp"
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orrin::synth {

// True when the calling thread's floating-point control is the standard one:
// round to nearest, all exceptions masked, no flush-to-zero, no
// denormals-are-zero (the exception flags themselves are ignored).
bool standard_float_control() noexcept;

// What the reconstruction table builder prepares for the geometry: per level
// (richest first) its highest harmonic and crossfade error factor, the frame
// count of level 0 and the five error constants.
struct MixtureTemplate {
    std::vector<std::uint64_t> highest_harmonics;
    std::vector<double> crossfade_error_factors;
    std::uint64_t frame_count = 0;
    double amplitude_scale = 0.0;
    double slope_bound = 0.0;
    double frame_interpolation_factor = 0.0;
    double base_error = 0.0;
    double reader_error = 0.0;
    // Frame data of the enclosure reads: the level tables and, per level and
    // frame, the bounds used where no finer enclosure of a phase range exists.
    std::optional<ReconstructionStorageHandle> frames;
    std::vector<std::vector<dsp::ValueRange>> frame_bounds;
    // The integrator's tables (none for a template of the geometry alone).
    std::optional<ReconstructionTablesHandle> tables;
};

using MixtureTemplateHandle = dsp::SharedHandle<MixtureTemplate>;

struct RateBinding {
    MixtureTemplateHandle mixture_template;
    double rate = 0.0;
    std::uint64_t level_count = 0;
    std::uint64_t expected_bytes = 0;  // level count x 32
};

// The rate must be positive and finite; the thread's floating-point control must
// be the default one (round to nearest, all exceptions masked, no flush-to-zero
// or denormals-are-zero).
Result<RateBinding, ReconstructionPreparationError> bind_template_rate(const MixtureTemplateHandle& mixture_template,
                                                                       double rate);

struct MixtureLevelItem {
    std::uint64_t highest_harmonic = 0;
    double crossfade_start = 0.0;
    double crossfade_width = 0.0;  // <= 0: never crossfades into the next level
    double crossfade_error_factor = 0.0;
    friend bool operator==(const MixtureLevelItem&, const MixtureLevelItem&) = default;
};

// One item per level at the selection limit (0.45 x the rate): level 0 fades
// from limit / (2 H_0) over the same width again, level i from limit / H_(i-1)
// to limit / H_i. A level count past either per-level list of the template stops.
std::vector<MixtureLevelItem> level_geometry(std::uint64_t level_count, const MixtureTemplate& t, double limit);

class MixtureGeometry {
public:
    const MixtureTemplate& mixture_template() const noexcept { return *template_; }
    const MixtureTemplateHandle& mixture_template_handle() const noexcept { return template_; }
    const std::vector<MixtureLevelItem>& levels() const noexcept { return levels_; }
    double rate() const noexcept { return rate_; }
    double selection_limit() const noexcept { return limit_; }
    const std::optional<dsp::SynthesisReservation>& lease() const noexcept { return lease_; }

    // The first level whose highest harmonic x |frequency| is within the
    // selection limit, else the last.
    std::size_t level_for(double magnitude) const noexcept;

private:
    friend Result<MixtureGeometry, ReconstructionPreparationError> bind_rate_geometry(
        RateBinding binding, std::optional<dsp::SynthesisReservation> lease);
    MixtureGeometry(MixtureTemplateHandle t) noexcept : template_(std::move(t)) {}
    std::optional<dsp::SynthesisReservation> lease_;
    MixtureTemplateHandle template_;
    std::vector<MixtureLevelItem> levels_;
    double rate_ = 0.0;
    double limit_ = 0.0;
};

// Binds the level items to the rate. A present lease must hold the binding's
// expected bytes (one allocation when not zero), else the process stops; a
// refusal returns the lease to its budget first.
Result<MixtureGeometry, ReconstructionPreparationError> bind_rate_geometry(
    RateBinding binding, std::optional<dsp::SynthesisReservation> lease);

struct MixtureTerm {
    std::uint64_t level = 0;
    std::uint64_t frame = 0;
    WeightedOffset frame_entry;  // slope, weight, tag 0
    WeightedOffset level_entry;  // slope, weight, tag 1
};

struct MixtureClassification {
    dsp::RoundedInterval abs_frequency;
    std::uint8_t count = 0;
    std::size_t selected_level = 0;
    const MixtureGeometry* geometry = nullptr;
    std::array<MixtureTerm, 4> terms{};
    bool position_is_point = false;
    bool frequency_is_point = false;
};

// None when an enclosure end is not finite, a point lies outside its
// enclosure, or an enclosure spans more than one frame cell, more than one
// level, or the start or end of a crossfade.
std::optional<MixtureClassification> classify_mixture(const MixtureGeometry& geometry, bool position_is_point,
                                                      bool frequency_is_point, dsp::RoundedInterval position,
                                                      dsp::RoundedInterval frequency_a,
                                                      dsp::RoundedInterval frequency_b, double position_point,
                                                      double frequency_point) noexcept;

struct MixtureErrorBound {
    bool admissible = false;  // the bound's upper end is finite and not negative
    double bound = 0.0;
};

// The error of reading a classified mixture: the base error, the slope bound
// times the phase error `a`, the frame interpolation error for the position
// error `b` (enclosed positions over several frames) and the crossfade error
// for the frequency error `c` (enclosed frequencies inside a crossfade). None
// unless `classification` was made with `geometry` and a, b, c are finite.
std::optional<MixtureErrorBound> mixture_error_bound(const MixtureGeometry& geometry,
                                                     const MixtureClassification& classification, double a, double b,
                                                     double c) noexcept;

}  // namespace orrin::synth
