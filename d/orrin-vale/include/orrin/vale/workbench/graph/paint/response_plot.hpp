// The static response diagram a module box shows: the waveform of an
// oscillator, the stages of an envelope, a wavefolder's transfer curve, a comb's
// loop response and one nominal pass of a multi-segment envelope, computed from
// the values after macros (never from live signals) with a caption saying so,
// and the per-canvas cache that computes each module's diagram once per
// compiled patch and host rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"

namespace orrin::vale::workbench {

using PlotCurve = std::vector<ulvar::gui::Pos2>;

// Points in the unit square: x 0 left to 1 right, y 0 top to 1 bottom.
struct ResponsePlot {
    std::vector<PlotCurve> curves;
    std::string caption;
    // The x of each segment's end (multi-segment envelopes only).
    std::vector<float> boundaries;
    friend bool operator==(const ResponsePlot&, const ResponsePlot&) = default;
};

// 1 decimal from 100 on, 2 from 10, else 3; then trailing zeros and a bare
// point dropped. "inf", "-inf" and "NaN" for values that are not finite.
std::string compact_plot_number(double x);
// The caption suffix of a unit (" Hz", " ms", ..., none for plain values).
std::string_view plot_unit_suffix(synth::ParameterUnit unit) noexcept;

// Reads a module's values after macros for one plot and remembers, in reading
// order and once each, what the caption lists.
class PlotReader {
public:
    explicit PlotReader(views::ControlLawCache& laws) : laws_(&laws) {}

    std::optional<float> f32(synth::ParameterId parameter);
    std::optional<double> f64(synth::ParameterId parameter);
    // The value after macros as its place in the range (0..=1), listed like
    // any other read.
    std::optional<float> position(synth::ParameterId parameter);

    // "{title} · Current settings", a line per parameter read with
    // " (authored {stored})" where the stored value differs in precision or
    // bits, then "\nHost rate: {rate} Hz" once at the first Hz parameter whose
    // stored value is above its effective maximum.
    std::string caption(std::string_view title) const;

private:
    struct Line {
        synth::ParameterId parameter;
        std::string_view label;
        synth::MappingValue after = synth::MappingValue::binary32(0.0f);
        synth::MappingValue stored = synth::MappingValue::binary32(0.0f);
        synth::ParameterUnit unit = synth::ParameterUnit::Plain;
        float effective_maximum = 0.0f;
        std::uint32_t rate = 0;
    };
    const synth::ResolvedControlLaw* law(synth::ParameterId parameter);

    views::ControlLawCache* laws_;
    std::vector<Line> lines_;
};

// --- Curve builders over plain values (the module reads are below) ---

struct OscillatorWave {
    float ratio = 1.0f, coarse = 0.0f, fine = 0.0f, phase = 0.0f, level = 1.0f, pulse_width = 0.5f;
};
// Shapes 0 sine, 1 saw, 2 square, 3 triangle: 65 uniform positions plus, for
// the saw and square, each jump twice (u - 0.00001 and u), sorted.
PlotCurve oscillator_wave_curve(std::uint8_t shape, const OscillatorWave& wave);
// The number of cycles shown, 4r / (r + 3).
double oscillator_cycles(const OscillatorWave& wave) noexcept;

struct LfoWave {
    float rate = 1.0f, level = 1.0f, offset = 0.0f;
};
PlotCurve lfo_curve(std::uint8_t shape, const LfoWave& wave);

// Stage times in ms, sustain and level plain, curvatures -8..=8.
struct EnvelopeStages {
    float delay = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f, level = 1.0f;
    float attack_curve = 0.0f, decay_curve = 0.0f, release_curve = 0.0f;
};
std::optional<PlotCurve> envelope_curve(const EnvelopeStages& stages);
// Appends the 12 points of one stage starting at x; advances x by the width.
// False when the curve shape is refused.
bool envelope_stage_points(PlotCurve& points, float& x, float width, float from, float to, float curvature);

struct WavefolderSettings {
    double drive = 2.0, bias = 0.0, threshold = 1.0, mix = 1.0, output_gain = 1.0, offset = 0.0;
    // The node's limits: non-finite values take the defaults, then clamped.
    WavefolderSettings limited() const noexcept;
};
// The 257 uniform positions plus the fold positions, sorted, no duplicates.
std::vector<double> wavefolder_fold_points(const WavefolderSettings& limited);
PlotCurve wavefolder_curve(const WavefolderSettings& settings);

// The frequencies of a comb loop plot: 513 uniform plus five per harmonic of
// `loop_hz` up to min(ceil(top / loop_hz), 400), limited to 0..top, sorted
// without duplicates.
std::vector<double> loop_response_frequencies(double top_hz, double loop_hz);

// A function generator's values as its plot reads them (raw durations, before
// the time multiplier); `binary64` selects the numerics' curve law and sums.
struct MsegSettings {
    struct Segment {
        double duration = 0.0, target = 0.0, curvature = 0.0;
    };
    double initial = 0.0, time_scale = 1.0, loop_mode = 0.0, loop_start = 0.0, loop_end = 0.0, sustain_point = 0.0,
           release_start = 0.0, retrigger = 1.0, gain = 1.0, offset = 0.0;
    std::vector<Segment> segments;
    bool gated = false;
    bool binary64 = false;
};
// One nominal pass with its caption; none for a refused shape or an index
// outside the segments.
std::optional<ResponsePlot> mseg_plot(const MsegSettings& settings);

// --- Module plots ---

std::optional<PlotCurve> oscillator_wave_plot(PlotReader& reader, std::uint8_t shape, bool sync);
std::optional<std::vector<PlotCurve>> multiwave_plot(PlotReader& reader);
std::optional<PlotCurve> lfo_plot(PlotReader& reader, std::uint8_t shape);
std::optional<PlotCurve> envelope_plot(PlotReader& reader, bool contour);
std::optional<PlotCurve> wavefolder_plot(PlotReader& reader);
// Curve and the loop caption (without the settings lines).
struct LoopPlot {
    PlotCurve curve;
    std::string caption;
};
std::optional<LoopPlot> loop_response_plot(PlotReader& reader, const synth::compile::CompiledPatch& compiled,
                                           const synth::NodeSpec& module, synth::RenderQuality quality,
                                           std::uint32_t host_rate);

// A function generator's value as its numerics read it: binary64 when the
// flag is set, else binary32 widened.
std::optional<double> mseg_plot_value(PlotReader& reader, synth::ParameterId parameter, bool binary64);
std::optional<ResponsePlot> mseg_gate_mode_plot(PlotReader& reader, const synth::NodeSpec& module);

// The plot of module `module` of `design`, compiled as `compiled`, at the host
// rate; none for kinds without a plot (filters are drawn by their own curve
// builders), for any value that cannot be read, and for a refused shape, comb
// plan, key or segment index.
std::optional<ResponsePlot> module_response_plot(const synth::compile::CompiledPatchHandle& compiled,
                                                 std::uint32_t module, const synth::Patch& design,
                                                 std::uint32_t host_rate);

// One per canvas: emptied when the compiled patch (by block) or the host rate
// changes; a none result is kept too.
class ResponsePlotCache {
public:
    // Null when the module has no plot.
    const ResponsePlot* get(const synth::compile::CompiledPatchHandle& compiled, std::uint32_t module,
                            const synth::Patch& design, std::uint32_t host_rate);

    std::size_t size() const noexcept { return plots_.size(); }
    // How many plots were computed since construction.
    std::size_t computations() const noexcept { return computations_; }

private:
    std::optional<synth::compile::CompiledPatchHandle> patch_;
    std::uint32_t key_ = 0;
    std::unordered_map<std::uint32_t, std::optional<ResponsePlot>> plots_;
    std::size_t computations_ = 0;
};

const ResponsePlot* response_plot_cache_get(ResponsePlotCache& cache,
                                            const synth::compile::CompiledPatchHandle& compiled, std::uint32_t module,
                                            const synth::Patch& design, std::uint32_t host_rate);

}  // namespace orrin::vale::workbench
