/*
 * Turns one module's settings into curves and a caption for the workbench graph, in unit
 * coordinates where y grows downward. ResponsePlotCache passes a module to module_response_plot,
 * which picks a builder by node kind. The plot functions read parameters through a PlotReader,
 * which notes what was read, and hand plain values to the curve functions for the arithmetic. The
 * reader's caption lists those notes, so it has to be built after the last read. A required
 * setting that cannot be read, or a point that is not finite, leaves the module without a plot.
 */
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/nodes/contour/contour.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::workbench {

using synth::ParameterCode;
using synth::ParameterId;
using ulvar::gui::Pos2;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

Pos2 plot_point(double x, double y) noexcept { return {static_cast<float>(x), static_cast<float>(y)}; }

// The remainder of x divided by 1, in 0..1.
double unit_phase(double x) noexcept {
    // fmod keeps the sign of its dividend, so -0.25 stays -0.25 here and needs the added 1 to
    // become 0.75. Negative phases therefore wrap the same way as positive ones.
    double p = std::fmod(x, 1.0);
    if (p < 0.0) p += 1.0;
    return p;
}

// Starts a cycle at its lowest point: -1 at p = 0, 0 at 0.25, +1 at 0.5, and back to -1 at 1.
// Expects p already wrapped to 0..1.
double triangle(double p) noexcept { return 1.0 - 4.0 * std::abs(p - 0.5); }

// The finiteness test comes first because clamping a NaN would return the NaN. An infinite value
// also takes the fallback, not the nearer limit.
double finite_clamp(double value, double fallback, double low, double high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// A value the formulas cannot bound (an overflow) makes the plot none.
bool seal_curve(const PlotCurve& curve) noexcept {
    return std::all_of(curve.begin(), curve.end(), [](Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace

// Formats for captions with fewer decimals as the magnitude grows, then drops trailing zeros.
// 1234.56 gives 1234.6, 12.5 goes through 12.50 back to 12.5, and 0.25 goes through 0.250 to 0.25.
// NaN and the infinities are spelled out before any formatting.
std::string compact_plot_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0.0 ? "inf" : "-inf";
    const double a = std::abs(x);
    std::string text = a >= 100.0  ? fmt::format("{:.1f}", x)
                       : a >= 10.0 ? fmt::format("{:.2f}", x)
                                   : fmt::format("{:.3f}", x);
    // Zeros are stripped only behind a decimal point, and the point itself stops the loop. So
    // 100.0 becomes 100 and keeps its integer zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// The suffix carries its own leading space, so a caption can append it directly to the number.
// Plain and choice values get an empty suffix and no stray space.
std::string_view plot_unit_suffix(synth::ParameterUnit unit) noexcept {
    using U = synth::ParameterUnit;
    switch (unit) {
        case U::Hertz: return " Hz";
        case U::Milliseconds: return " ms";
        case U::HalfSteps: return " st";
        case U::Cents: return " cent";
        case U::Phase: return " cycles";
        case U::ModulationIndex: return " rad";
        case U::Decibels: return " dB";
        case U::Slope: return " dB/oct";
        case U::Q: return " Q";
        case U::Rate: return " /s";
        case U::Plain:
        case U::Choice: return {};
    }
    return {};
}

// ---- PlotReader ----

const synth::ResolvedControlLaw* PlotReader::law(ParameterId parameter) {
    // Looks a parameter up and, on the first successful lookup, records a caption line for it. The
    // three typed readers go through here, so whatever a plot reads is listed, in the order it was
    // first read. Reordering reads in a plot function reorders its caption.
    const synth::ResolvedControlLaw* law = laws_->get(parameter);
    if (law == nullptr) return nullptr;
    // One control gets one line however often it is read. multiwave_plot depends on this, since it
    // reads the same five oscillator parameters for four shapes.
    const bool listed =
        std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.parameter.same_control(parameter); });
    if (!listed) {
        lines_.push_back({parameter, law->descriptor.label, law->value_after_macros, law->stored_value,
                          law->descriptor.unit, law->effective_maximum, law->rate});
    }
    return law;
}

// Records the caption line before testing the value, so a parameter whose value turns out missing
// or not finite is still noted. Callers take an empty result as a reason to give up the plot.
std::optional<float> PlotReader::f32(ParameterId parameter) {
    if (law(parameter) == nullptr) return std::nullopt;
    const auto value = laws_->stored_value_f32(parameter);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Works as f32 does, but fetches the value in double precision. mseg_plot_value picks between the
// two so that the plot uses the precision the module runs in.
std::optional<double> PlotReader::f64(ParameterId parameter) {
    if (law(parameter) == nullptr) return std::nullopt;
    const auto value = laws_->stored_value_f64(parameter);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Returns the control's normalized value instead of its value in units. The filter curves take
// cutoff, slope and quality in this form.
std::optional<float> PlotReader::position(ParameterId parameter) {
    if (law(parameter) == nullptr) return std::nullopt;
    const auto value = laws_->normalized_value(parameter);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Writes the title, then one line per recorded parameter in reading order. It reflects only the
// reads made so far, so calling it earlier would drop parameters.
std::string PlotReader::caption(std::string_view title) const {
    std::string out = fmt::format("{} · Current settings", title);
    for (const Line& line : lines_) {
        out += fmt::format("\n{}: {}{}", line.label, compact_plot_number(line.after.widened()),
                           plot_unit_suffix(line.unit));
        // Compares the bits, not the printed text, so a small macro change can add the authored
        // note even when both numbers print alike.
        if (!(views::ParameterBits::of(line.stored) == views::ParameterBits::of(line.after))) {
            out += fmt::format(" (authored {})", compact_plot_number(line.stored.widened()));
        }
    }
    // The host rate is mentioned when an authored frequency lies above the maximum in effect,
    // which explains why the value shown may be lower. The break keeps it to one line even if
    // several frequencies are over.
    for (const Line& line : lines_) {
        if (line.unit == synth::ParameterUnit::Hertz &&
            line.stored.widened() > static_cast<double>(line.effective_maximum)) {
            out += fmt::format("\nHost rate: {} Hz", line.rate);
            break;
        }
    }
    return out;
}

// ---- Curve builders ----

double oscillator_cycles(const OscillatorWave& wave) noexcept {
    // Compresses any frequency ratio into a drawable number of cycles. Coarse counts semitones and
    // fine counts cents, so coarse 12 doubles the ratio. With r = 1 the result is 1 cycle, with r
    // = 3 it is 2, and for large r it approaches 4 without reaching it.
    const double r = static_cast<double>(wave.ratio) *
                     math::exp2(static_cast<double>(wave.coarse) / 12.0 + static_cast<double>(wave.fine) / 1200.0);
    return 4.0 * r / (r + 3.0);
}

PlotCurve oscillator_wave_curve(std::uint8_t shape, const OscillatorWave& wave) {
    const double n = oscillator_cycles(wave);
    // The square root compresses level: 1 gives an amplitude of 0.18 and 4 gives 0.36. A negative
    // level is held at 0, which draws a flat line instead of taking the root of a negative number.
    const double amplitude = 0.36 * std::sqrt(std::max(0.0, static_cast<double>(wave.level) * 0.25));
    const double phase = wave.phase;
    const double width = shape == 2 ? static_cast<double>(wave.pulse_width) : 0.5;
    std::vector<double> positions;
    // 65 even samples plus at most 24 edge samples: six whole cycles, two edges per cycle for a
    // pulse, two points per edge.
    positions.reserve(65 + 24);
    for (int i = 0; i <= 64; ++i) positions.push_back(i / 64.0);
    // Saw and pulse jump, and even samples alone would draw the jump as a slope up to 1/64 wide.
    // Each jump inside the plot gets a point just before it and one on it, so the line falls
    // almost vertically. With n = 0 there are no jumps, and the division in the lambda would fail.
    if ((shape == 1 || shape == 2) && n > 0.0) {
        const auto jump = [&](double w) {
            // Solves n * u + phase = w for the plot position u. With n = 2 and phase 0.5, the wrap
            // at w = 1 lies at u = 0.25.
            const double u = (w - phase) / n;
            if (u > 0.0 && u < 1.0) {
                positions.push_back(u - 0.00001);
                positions.push_back(u);
            }
        };
        // Cycle numbers up to 5 are enough because n stays below 4 for non-negative ratios and a
        // phase in 0..1 adds at most one more.
        for (int v = 0; v <= 5; ++v) {
            jump(v);
            if (shape == 2) jump(v + width);
        }
    }
    // Edge points were appended after the even samples, so the positions must be sorted or the
    // line would run backwards.
    std::sort(positions.begin(), positions.end());
    PlotCurve curve;
    curve.reserve(positions.size());
    for (const double u : positions) {
        const double p = unit_phase(n * u + phase);
        double f = 0.0;
        switch (shape) {
            case 0: f = math::sin(kTwoPi * p); break;
            case 1: f = 2.0 * p - 1.0; break;
            case 2: f = p < width ? 1.0 : -1.0; break;
            default: f = triangle(p); break;
        }
        // The point placed just before an edge can fall slightly below 0 when the edge is close to
        // the left border, hence the clamp.
        curve.push_back(plot_point(std::clamp(u, 0.0, 1.0), 0.5 - amplitude * f));
    }
    return curve;
}

PlotCurve lfo_curve(std::uint8_t shape, const LfoWave& wave) {
    const double b = wave.rate;
    // Uses the same compression as oscillator_cycles: a rate of 1 draws one cycle, a rate of 3
    // draws two, and higher rates approach four.
    const double n = 4.0 * b / (b + 3.0);
    PlotCurve curve;
    curve.reserve(65);
    for (int i = 0; i <= 64; ++i) {
        const double u = i / 64.0;
        const double p = n * u - std::floor(n * u);
        const double f = shape == 1 ? triangle(p) : math::sin(kTwoPi * p);
        // Offset shifts the wave along with its level. Level 1 and offset 0 span y = 0.3 to 0.7,
        // while offset 1 moves that up to 0.1 to 0.5. Large settings leave the unit range, as
        // nothing is clamped here.
        curve.push_back(plot_point(u, 0.5 - 0.2 * (f * wave.level + wave.offset)));
    }
    return curve;
}

// Appends 12 samples of one curved stage and moves x to its end. The starting point is not added,
// so the caller must already have pushed (x, from). A width of 0 stacks the samples at one x and
// draws a vertical step. On failure some points may already be appended and x is unmoved, so the
// caller has to drop the curve.
bool envelope_stage_points(PlotCurve& points, float& x, float width, float from, float to, float curvature) {
    for (int i = 1; i <= 12; ++i) {
        const double t = i / 12.0;
        const std::optional<double> s = synth::exponential_shape_value(t, curvature);
        if (!s) return false;
        points.push_back(plot_point(x + t * width, from + *s * (static_cast<double>(to) - from)));
    }
    x += width;
    return true;
}

std::optional<PlotCurve> envelope_curve(const EnvelopeStages& e) {
    // The square root keeps a long stage from squeezing the short ones, and the added 2 keeps a
    // short but nonzero stage visible. A zero stage takes no width.
    const auto raw_width = [](float t) { return t != 0.0f ? std::sqrt(t) + 2.0f : 0.0f; };
    std::array<float, 5> w = {raw_width(e.delay), raw_width(e.attack), raw_width(e.hold), raw_width(e.decay),
                              raw_width(e.release)};
    float sum = 0.0f;
    for (const float v : w) sum += v;
    // Scales the five stages to share 0.72 of the width. Attack 100, decay 400 and release 900
    // have raw widths 12, 22 and 32, so attack gets 12 * 0.72 / 66, about 0.131. The floor of 1
    // avoids dividing by zero when each stage is zero.
    for (float& v : w) v = v * 0.72f / std::max(sum, 1.0f);
    // Level is compressed so that the peak stays below 0.8 of the height. Level 1 gives k of about
    // 0.533 and a peak at y of about 0.367. With sustain 0.5 the plateau then lies at about 0.633.
    const float k = 0.8f * e.level / (e.level + 0.5f);
    const float top = 0.9f - k;
    const float plateau = 0.9f - e.sustain * k;

    PlotCurve curve;
    curve.reserve(4 + 36);
    // The curve begins at x = 0.04. The stages take up to 0.72 and the sustain hold a fixed 0.2,
    // so it ends at 0.96 at the latest.
    float x = 0.04f;
    curve.push_back({x, 0.9f});
    x += w[0];
    curve.push_back({x, 0.9f});
    if (!envelope_stage_points(curve, x, w[1], 0.9f, top, e.attack_curve)) return std::nullopt;
    x += w[2];
    curve.push_back({x, top});
    if (!envelope_stage_points(curve, x, w[3], top, plateau, e.decay_curve)) return std::nullopt;
    // Sustain has no duration of its own, so it gets a fixed width that does not depend on the
    // stage times.
    x += 0.2f;
    curve.push_back({x, plateau});
    if (!envelope_stage_points(curve, x, w[4], plateau, 0.9f, e.release_curve)) return std::nullopt;
    return curve;
}

// The values are positional and must follow the member order. The lower bound of 0.01 on threshold
// matters most, because the fold arithmetic divides by it. The upper bound on drive also limits
// how many folds have to be drawn.
WavefolderSettings WavefolderSettings::limited() const noexcept {
    return {finite_clamp(drive, 2.0, 0.0, 32.0),       finite_clamp(bias, 0.0, -8.0, 8.0),
            finite_clamp(threshold, 1.0, 0.01, 4.0),   finite_clamp(mix, 1.0, 0.0, 1.0),
            finite_clamp(output_gain, 1.0, -4.0, 4.0), finite_clamp(offset, 0.0, -4.0, 4.0)};
}

// Adds the exact corners of the folded transfer to the even grid, so no peak is cut off between
// samples. It expects limited settings, because it divides by threshold and loops over a count
// that grows with drive / threshold.
std::vector<double> wavefolder_fold_points(const WavefolderSettings& s) {
    const double a = s.drive, b = s.bias, c = s.threshold;
    const auto grid = response_grid();
    std::vector<double> positions(grid.begin(), grid.end());
    // With no drive the input cannot move through a fold, and the division by drive below would
    // fail.
    if (a > 0.0) {
        // Bounded by the limits: at most a / c + 1 = 3201 turns.
        const double first = std::ceil(((b - a) / c - 1.0) / 2.0);
        // Corners lie where (a * x + b) / c is an odd number 2i + 1, and first and last bound i
        // for x in -1..1. With a = 2, b = 0 and c = 1, i runs from -1 to 0, which gives x = -0.5
        // and 0.5, or u = 0.25 and 0.75.
        const double last = std::floor(((a + b) / c - 1.0) / 2.0);
        for (double i = first; i <= last; i += 1.0) {
            positions.push_back(std::clamp((((2.0 * i + 1.0) * c - b) / a + 1.0) / 2.0, 0.0, 1.0));
        }
    }
    std::sort(positions.begin(), positions.end());
    // unique removes only neighbours that are equal, so it has to follow the sort. Corners can
    // coincide with grid points or be clamped onto the borders.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

PlotCurve wavefolder_curve(const WavefolderSettings& settings) {
    // Limits first and uses the limited copy for both the corner positions and the samples, so the
    // two agree on where the folds are.
    const WavefolderSettings s = settings.limited();
    const std::vector<double> positions = wavefolder_fold_points(s);
    PlotCurve curve;
    curve.reserve(positions.size());
    for (const double u : positions) {
        const double x = 2.0 * u - 1.0;
        const double d = (s.drive * x + s.bias) / s.threshold;
        // The fold repeats every 4 units of d, and fmod leaves a remainder between -4 and 4 with
        // the sign of d. The branches below map that onto a triangle between -1 and 1: d = 1.5
        // gives 0.5, d = 3.5 gives -0.5, and d = -1.5 gives -0.5.
        const double r = std::isfinite(d) ? std::fmod(d, 4.0) : 0.0;
        double fold = 0.0;
        if (r >= -1.0 && r < 1.0) {
            fold = r;
        } else if (r >= 1.0 && r < 3.0) {
            fold = 2.0 - r;
        } else if (r >= 3.0) {
            fold = r - 4.0;
        } else if (r >= -3.0) {
            fold = -2.0 - r;
        } else {
            fold = r + 4.0;
        }
        // Mix blends the folded signal, scaled back by threshold, with the unfolded input. At mix
        // 0 only x remains, with gain and offset still applied.
        const double v = s.offset + s.output_gain * (s.threshold * fold * s.mix + x * (1.0 - s.mix));
        // v / (|v| + 1) squeezes any output into the plot, keeping y between 0.1 and 0.9. An
        // output of 0 sits at 0.5 and an output of 1 at 0.3.
        curve.push_back(plot_point(u, 0.5 - 0.4 * v / (std::abs(v) + 1.0)));
    }
    return curve;
}

// Combines the even frequency grid with extra points around each harmonic of the loop, where
// narrow peaks could fall between even samples. A loop frequency that is not positive and finite
// leaves just the grid.
std::vector<double> loop_response_frequencies(double top_hz, double loop_hz) {
    const auto uniform = loop_response_frequencies(top_hz);
    std::vector<double> f;
    f.reserve(uniform.size() + 2000);
    f.assign(uniform.begin(), uniform.end());
    if (loop_hz > 0.0 && std::isfinite(loop_hz)) {
        // The cap limits the extra points to 400 harmonics of five points, which matches the 2000
        // reserved above. A loop at 100 Hz with a top of 8000 Hz needs only 80 harmonics.
        const double harmonics = std::min(std::ceil(top_hz / loop_hz), 400.0);
        for (double h = 1.0; h <= harmonics; h += 1.0) {
            for (const double m : {0.995, 0.999, 1.0, 1.001, 1.005}) {
                // Points above the top are pulled down to it. Several may land on the same
                // frequency, and the sort and unique below reduce them to one.
                f.push_back(std::clamp(h * loop_hz * m, 0.0, top_hz));
            }
        }
    }
    std::sort(f.begin(), f.end());
    f.erase(std::unique(f.begin(), f.end()), f.end());
    return f;
}

// ---- Module plots ----

std::optional<PlotCurve> oscillator_wave_plot(PlotReader& reader, std::uint8_t shape, bool sync) {
    using C = ParameterCode;
    OscillatorWave w;
    // A synced oscillator draws its follower, so ratio, tuning and phase come from the follower
    // parameters while level is shared. The five reads finish before the test, so the caption
    // order stays fixed.
    const auto ratio = reader.f32(sync ? C::FollowerRatio : C::Ratio);
    const auto coarse = reader.f32(sync ? C::FollowerCoarse : C::Coarse);
    const auto fine = reader.f32(sync ? C::FollowerFine : C::Fine);
    const auto phase = reader.f32(sync ? C::FollowerPhase : C::Phase);
    const auto level = reader.f32(C::Level);
    if (!ratio || !coarse || !fine || !phase || !level) return std::nullopt;
    w = {*ratio, *coarse, *fine, *phase, *level, 0.5f};
    // Pulse width is read for the pulse shape alone, which keeps it out of the captions of shapes
    // that ignore it.
    if (shape == 2) {
        const auto width = reader.f32(C::PulseWidth);
        if (!width) return std::nullopt;
        w.pulse_width = *width;
    }
    return oscillator_wave_curve(shape, w);
}

std::optional<std::vector<PlotCurve>> multiwave_plot(PlotReader& reader) {
    std::vector<PlotCurve> curves;
    for (std::uint8_t shape = 0; shape < 4; ++shape) {
        auto curve = oscillator_wave_plot(reader, shape, false);
        if (!curve) return std::nullopt;
        // Stacks the four waves in equal bands from the top. Shape 2 has its centre at (0.5 + 2) /
        // 4 = 0.625.
        for (Pos2& p : *curve) p.y = (p.y + static_cast<float>(shape)) * 0.25f;
        curves.push_back(std::move(*curve));
    }
    return curves;
}

std::optional<PlotCurve> lfo_plot(PlotReader& reader, std::uint8_t shape) {
    const auto rate = reader.f32(ParameterCode::Rate);
    const auto level = reader.f32(ParameterCode::Level);
    const auto offset = reader.f32(ParameterCode::Offset);
    if (!rate || !level || !offset) return std::nullopt;
    return lfo_curve(shape, {*rate, *level, *offset});
}

std::optional<PlotCurve> envelope_plot(PlotReader& reader, bool contour) {
    using C = ParameterCode;
    EnvelopeStages e;
    // Stores the value on success and leaves the field's default otherwise. The && chains below
    // stop at the first failure, so the reads happen in the order written.
    const auto read = [&](C code, float& into) {
        const auto v = reader.f32(code);
        if (v) into = *v;
        return v.has_value();
    };
    // The contour form also reads delay, hold and three curvatures. For the plain form these keep
    // their EnvelopeStages defaults and do not appear in the caption.
    if (contour && !(read(C::Delay, e.delay) && read(C::Attack, e.attack) && read(C::Hold, e.hold))) {
        return std::nullopt;
    }
    if (!contour && !read(C::Attack, e.attack)) return std::nullopt;
    if (!(read(C::Decay, e.decay) && read(C::Sustain, e.sustain) && read(C::Release, e.release) &&
          read(C::Level, e.level))) {
        return std::nullopt;
    }
    if (contour && !(read(C::AttackCurve, e.attack_curve) && read(C::DecayCurve, e.decay_curve) &&
                     read(C::ReleaseCurve, e.release_curve))) {
        return std::nullopt;
    }
    return envelope_curve(e);
}

std::optional<PlotCurve> wavefolder_plot(PlotReader& reader) {
    using C = ParameterCode;
    std::array<double, 6> v{};
    // This order must match the member order of WavefolderSettings, because the values are passed
    // by position at the end. They go on unclamped, since wavefolder_curve applies the limits.
    const std::array codes = {C::Drive, C::Bias, C::Threshold, C::Mix, C::OutputGain, C::Offset};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto read = reader.f32(codes[i]);
        if (!read) return std::nullopt;
        v[i] = *read;
    }
    return wavefolder_curve({v[0], v[1], v[2], v[3], v[4], v[5]});
}

std::optional<LoopPlot> loop_response_plot(PlotReader& reader, const synth::compile::CompiledPatch& compiled,
                                           const synth::NodeSpec& module, synth::RenderQuality quality,
                                           std::uint32_t host_rate) {
    using C = ParameterCode;
    const auto ratio = reader.f32(C::Ratio);
    const auto coarse = reader.f32(C::Coarse);
    const auto fine = reader.f32(C::Fine);
    if (!ratio || !coarse || !fine) return std::nullopt;

    const auto& keys = compiled.tuning_table.key_hz;
    std::optional<std::size_t> key;
    // The response needs a concrete pitch, so key 69 is assumed when it is tuned, otherwise the
    // lowest key with a positive frequency. A table without one gives no plot. The caption names
    // the key used.
    if (keys[69] > 0.0) {
        key = 69;
    } else {
        for (std::size_t k = 0; k < keys.size() && !key; ++k) {
            if (keys[k] > 0.0) key = k;
        }
    }
    if (!key) return std::nullopt;
    const float fk = static_cast<float>(keys[*key]);

    const std::uint64_t factor = quality == synth::RenderQuality::X4 ? 4 : quality == synth::RenderQuality::X2 ? 2 : 1;
    // The product is formed in 64 bits so that a large host rate times 4 cannot wrap. At 48000 Hz,
    // X2 gives 96000 Hz.
    const double rate = static_cast<double>(std::uint64_t{host_rate} * factor);
    const auto mode = module.kind.comb_mode();
    const auto lowest = module.kind.minimum_frequency_hz();
    if (!mode || !lowest) return std::nullopt;
    const auto layout = synth::CombMemoryLayout::create(rate, *lowest);
    if (!layout) return std::nullopt;

    // Fine is in cents, so 100 of it make one semitone. The total is held to 192 semitones, or 16
    // octaves, either way. A 440 Hz key with ratio 1 and coarse 12 aims at 880 Hz.
    const float semitones = std::clamp(*coarse + *fine / 100.0f, -192.0f, 192.0f);
    const float target = fk * *ratio * static_cast<float>(math::exp2(static_cast<double>(semitones / 12.0f)));
    // A comb uses either feedback or decay, depending on its mode. The one that is not read keeps
    // this starting value and stays out of the caption.
    float feedback = 0.8f;
    float decay = 1000.0f;
    if (*mode == synth::CombMode::Feedback) {
        const auto v = reader.f32(C::Feedback);
        if (!v) return std::nullopt;
        feedback = *v;
    }
    const auto damping = reader.f32(C::Damping);
    if (!damping) return std::nullopt;
    if (*mode != synth::CombMode::Feedback) {
        const auto v = reader.f32(C::ResonanceDecay);
        if (!v) return std::nullopt;
        decay = *v;
    }
    const auto input = reader.f32(C::InputGain);
    const auto output = reader.f32(C::OutputGain);
    const auto mix = reader.f32(C::Mix);
    if (!input || !output || !mix) return std::nullopt;

    const synth::CombSettings raw{target, feedback, *damping, decay, *input, *output, *mix};
    const synth::CombDesign design = synth::resonator_response::design(*layout, *mode, raw);
    // Shows at most 8000 Hz, and less when 0.45 of the rate is lower: a rate of 16000 Hz stops at
    // 7200 Hz.
    const double top = std::min(0.45 * rate, 8000.0);
    // The frequency comes from the finished design, not from the requested target, so the extra
    // samples sit on the peaks the design really has.
    const double loop_hz = design.frequency;

    LoopPlot plot;
    const std::vector<double> frequencies = loop_response_frequencies(top, loop_hz);
    plot.curve.reserve(frequencies.size());
    for (const double f : frequencies) {
        const double m = synth::resonator_response::magnitude(design, raw, f);
        // The magnitude is compressed so that high peaks still fit: 0 lies at y = 0.9, 1 at 0.5,
        // and very large values approach 0.1.
        plot.curve.push_back(plot_point(f / top, 0.9 - 0.8 * m / (m + 1.0)));
    }
    // The loop delay consists of whole frames plus a fractional part, and the caption shows their
    // sum.
    const double delay = static_cast<double>(design.delay_frames) + design.fraction_weight;
    plot.caption = fmt::format(
        "Configured loop response · assumed key {} at {:.3f} Hz · 0…{} Hz · compressed magnitude · excludes live "
        "audio, CV, smoothing and history\nTuning target: {:.3f} Hz · actual feedback: {:.6f} · delay: {:.6f} "
        "samples{}",
        *key, fk, top, loop_hz, design.gain, delay, design.gain_limited ? " · modal decay limited by stable gain" : "");
    return plot;
}

// Reads in the precision the module runs in. A single-precision value is widened only after the
// read, so it keeps its rounding.
std::optional<double> mseg_plot_value(PlotReader& reader, ParameterId parameter, bool binary64) {
    if (binary64) return reader.f64(parameter);
    const auto v = reader.f32(parameter);
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
}

namespace {

// Turns a control value into an index. Clamping comes before the cast because converting an
// out-of-range double to an integer is undefined. Fractions are cut off, so 2.9 gives 2, and a
// value that is not finite gives 0.
std::size_t segment_index(double value) noexcept {
    return std::isfinite(value) ? static_cast<std::size_t>(std::clamp(value, 0.0, 255.0)) : 0;
}

// The scaled duration in the numerics' precision.
double scaled_duration(double duration, double scale, bool binary64) noexcept {
    // Precision can decide the outcome: 1e-30 times 1e-20 stays positive in double but becomes 0
    // in float. mseg_plot has an axis wording for that case.
    if (binary64) return duration * scale;
    return static_cast<double>(static_cast<float>(duration) * static_cast<float>(scale));
}

}  // namespace

// Collects the settings and leaves the drawing to mseg_plot. A module without segments or without
// a trigger mode has no plot, and one unreadable value is enough to give up.
std::optional<ResponsePlot> mseg_gate_mode_plot(PlotReader& reader, const synth::NodeSpec& module) {
    using C = ParameterCode;
    const auto count = module.kind.count();
    const auto trigger = module.kind.function_mode();
    if (!count || *count == 0 || !trigger) return std::nullopt;
    MsegSettings s;
    s.gated = *trigger == synth::FunctionMode::Gated;
    s.binary64 = module.function_numerics == synth::Numerics::Binary64;
    // Pairs each code with the field it fills, so a single loop can read and check them. The
    // pointers refer to s, which must stay in place until the loop ends.
    const std::array<std::pair<C, double*>, 10> head = {{{C::InitialValue, &s.initial},
                                                         {C::TimeScale, &s.time_scale},
                                                         {C::LoopMode, &s.loop_mode},
                                                         {C::LoopStart, &s.loop_start},
                                                         {C::LoopEnd, &s.loop_end},
                                                         {C::SustainPoint, &s.sustain_point},
                                                         {C::ReleaseStart, &s.release_start},
                                                         {C::Retrigger, &s.retrigger},
                                                         {C::Gain, &s.gain},
                                                         {C::Offset, &s.offset}}};
    for (const auto& [code, into] : head) {
        const auto v = mseg_plot_value(reader, code, s.binary64);
        if (!v) return std::nullopt;
        *into = *v;
    }
    s.segments.reserve(*count);
    for (std::uint8_t k = 0; k < *count; ++k) {
        const auto duration = mseg_plot_value(reader, ParameterId(C::SegmentTime, k), s.binary64);
        const auto target = mseg_plot_value(reader, ParameterId(C::SegmentValue, k), s.binary64);
        const auto curvature = mseg_plot_value(reader, ParameterId(C::SegmentCurve, k), s.binary64);
        if (!duration || !target || !curvature) return std::nullopt;
        s.segments.push_back({*duration, *target, *curvature});
    }
    return mseg_plot(s);
}

// Draws one pass through the segments from plain settings, without a reader. It writes its own
// caption and checks its own curve, because the caller returns the result directly.
std::optional<ResponsePlot> mseg_plot(const MsegSettings& s) {
    const std::size_t n = s.segments.size();
    if (n == 0) return std::nullopt;
    const bool binary64 = s.binary64;

    // Captions first: an index outside the segments gives no plot.
    const std::size_t loop_start = segment_index(s.loop_start), loop_end = segment_index(s.loop_end);
    const std::size_t sustain = segment_index(s.sustain_point), release = segment_index(s.release_start);
    const long mode = std::isfinite(s.loop_mode) ? std::lround(std::clamp(s.loop_mode, 0.0, 2.0)) : 0;
    std::string loop_text = "Off";
    if (mode != 0) {
        // Loop bounds matter only when looping is on, so a stale index does not suppress the plot
        // while it is off. A start after the end is still drawn, with the caption saying that the
        // loop is disabled.
        if (loop_start >= n || loop_end >= n) return std::nullopt;
        const std::string_view name = mode == 1 ? "While gate" : "Always";
        loop_text = loop_start > loop_end
                        ? fmt::format("{} · disabled because first loop segment follows last loop segment", name)
                        : fmt::format("{} · segments {}–{}", name, loop_start + 1, loop_end + 1);
    }
    std::string sustain_text = "Off";
    if (sustain != 0) {
        if (sustain > n) return std::nullopt;
        sustain_text = fmt::format("after segment {} while gate is high", sustain);
    }
    std::string release_text = "One-shot: gate-off does not select a release segment";
    if (s.gated) {
        if (release > n) return std::nullopt;
        release_text = release == n ? std::string("complete from current level")
                                    : fmt::format("enter segment {} from current level", release + 1);
    }

    std::vector<double> durations;
    durations.reserve(n);
    double total = 0.0;
    bool any_positive = false;
    for (const MsegSettings::Segment& segment : s.segments) {
        const double d = scaled_duration(segment.duration, s.time_scale, binary64);
        durations.push_back(d);
        // In single precision the sum is rounded to float after each addition, so the total shown
        // follows the module's precision.
        total = binary64 ? total + d : static_cast<double>(static_cast<float>(total) + static_cast<float>(d));
        // Tests the unscaled duration. That separates segments that are truly zero from positive
        // ones that vanished through scaling or rounding, and the axis text words the two
        // differently.
        any_positive = any_positive || segment.duration > 0.0;
    }
    // A zero total cannot be divided by, so the segments then share the width equally. In this
    // case the time is left out of the caption if some duration was positive.
    const bool time_axis = total != 0.0;
    const std::string axis = time_axis      ? "relative physical-time axis; zero durations are vertical jumps"
                             : any_positive ? "segment-order axis; " + positive_duration_note()
                                            : "segment-order axis; every duration is zero";
    const std::string time_text = !time_axis && any_positive ? std::string() : compact_plot_number(total) + " ms";

    const auto y_of = [&](double v) {
        const double u = v * s.gain + s.offset;
        // Gain and offset apply before compression. A value of 0 lies at y = 0.5 and 1 at 0.33,
        // and the curve stays between 0.16 and 0.84.
        return 0.5 - 0.34 * u / (std::abs(u) + 1.0);
    };
    ResponsePlot plot;
    PlotCurve curve;
    curve.reserve(1 + 12 * n);
    plot.boundaries.reserve(n);
    curve.push_back(plot_point(0.04, y_of(s.initial)));
    double level = s.initial;
    double elapsed = 0.0;
    double start_x = 0.04;
    for (std::size_t k = 0; k < n; ++k) {
        const MsegSettings::Segment& segment = s.segments[k];
        elapsed += durations[k];
        // Positions run from 0.04 to 0.96. Durations 100 and 300 end at 0.27 and 0.96. Without a
        // time axis, the first of four segments also ends at 0.27.
        const double end_x = time_axis ? 0.04 + 0.92 * elapsed / total
                                       : 0.04 + 0.92 * static_cast<double>(k + 1) / static_cast<double>(n);
        // A zero duration leaves elapsed unchanged, so this point shares its x with the previous
        // one and draws a vertical jump. On the order axis such a segment still has width and is
        // drawn as a curve.
        if (time_axis && durations[k] == 0.0) {
            curve.push_back(plot_point(end_x, y_of(segment.target)));
        } else {
            for (int i = 1; i <= 12; ++i) {
                const double t = i / 12.0;
                const std::optional<double> shape =
                    binary64 ? synth::exponential_curve_value(t, segment.curvature)
                             : synth::exponential_shape_value(t, static_cast<float>(segment.curvature));
                if (!shape) return std::nullopt;
                curve.push_back(
                    plot_point(start_x + t * (end_x - start_x), y_of(level + *shape * (segment.target - level))));
            }
        }
        plot.boundaries.push_back(static_cast<float>(end_x));
        // The next segment starts from the exact target, not from the last sampled point, so
        // rounding in the curve does not carry over.
        level = segment.target;
        start_x = end_x;
    }
    if (!seal_curve(curve)) return std::nullopt;
    plot.curves.push_back(std::move(curve));
    plot.caption = fmt::format(
        "Ideal configured MSEG · {} segments · {}\nOne nominal pass from Initial {}; {} · {}\nValue output: gain {}, "
        "offset {} · compressed bipolar display\nLoop: {}\nSustain: {}\nGate release: {}\nRetrigger: {}\nExcludes live "
        "gate, trigger, reset, hold, CV, smoothing and history; no playhead or loop/hold expansion. Exact segment "
        "values are in Module details.",
        n, s.gated ? "Gated" : "OneShot", compact_plot_number(s.initial), time_text, axis, compact_plot_number(s.gain),
        compact_plot_number(s.offset), loop_text, sustain_text, release_text,
        s.retrigger >= 0.5 ? "from configured Initial" : "from current level (history dependent)");
    return plot;
}

// Looks up the module, reads what its kind needs and adds the caption. Kinds without a case, and
// settings that cannot be read, give no plot.
std::optional<ResponsePlot> module_response_plot(const synth::compile::CompiledPatchHandle& compiled,
                                                 std::uint32_t module, const synth::Patch& design,
                                                 std::uint32_t host_rate) {
    using K = synth::NodeKindCode;
    using C = ParameterCode;
    const synth::NodeSpec* node = find_module(design, module);
    if (node == nullptr) return std::nullopt;
    views::ControlLawCache laws(compiled, module, static_cast<float>(host_rate));
    PlotReader reader(laws);
    const synth::NodeKind& kind = node->kind;
    // Evaluated once, before the switch. Kinds without a waveform get an empty value, which the
    // oscillator cases check for themselves.
    const auto waveform = [&]() -> std::optional<std::uint8_t> {
        const auto w = kind.waveform();
        if (!w) return std::nullopt;
        return static_cast<std::uint8_t>(*w);
    }();
    const auto shape_name = [&](std::uint8_t shape) { return choice_entry_label(waveform_entries(), shape); };

    ResponsePlot plot;
    std::string title;
    // Moves a single curve into the plot and reports whether there was one, so the cases can share
    // the check after the switch.
    const auto single = [&](std::optional<PlotCurve> curve) {
        if (!curve) return false;
        plot.curves.push_back(std::move(*curve));
        return true;
    };
    bool ok = false;
    switch (kind.code()) {
        case K::Oscillator:
        case K::SyncOscillator:
        case K::Unison: {
            if (!waveform) return std::nullopt;
            const bool sync = kind.code() == K::SyncOscillator;
            title = kind.code() == K::Oscillator ? fmt::format("{} source", shape_name(*waveform))
                    : sync                       ? fmt::format("{} following source", shape_name(*waveform))
                                                 : fmt::format("{} unison base shape", shape_name(*waveform));
            ok = single(oscillator_wave_plot(reader, *waveform, sync));
            break;
        }
        case K::MultiWaveOscillator: {
            title = "Four waves from one phase clock";
            auto curves = multiwave_plot(reader);
            ok = curves.has_value();
            if (ok) plot.curves = std::move(*curves);
            break;
        }
        case K::Wavefolder:
            title = "Static transfer · input −1…+1 · compressed output display · excludes signal, CV and history";
            ok = single(wavefolder_plot(reader));
            break;
        case K::CombResonator: {
            auto loop = loop_response_plot(reader, *compiled, *node, design.quality, host_rate);
            ok = loop.has_value();
            if (ok) {
                // The loop caption becomes the title, and the parameters that were read are listed
                // below it.
                title = std::move(loop->caption);
                plot.curves.push_back(std::move(loop->curve));
            }
            break;
        }
        case K::FmOperator:
            title = "Sine carrier";
            ok = single(oscillator_wave_plot(reader, 0, false));
            break;
        case K::Lfo: {
            const auto shape = kind.lfo_shape();
            if (!shape) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(*shape);
            title = fmt::format("{} LFO", choice_entry_label(lfo_shape_entries(), byte));
            ok = single(lfo_plot(reader, byte));
            break;
        }
        case K::Envelope:
            title = "ADSR timing";
            ok = single(envelope_plot(reader, false));
            break;
        case K::ContourEnvelope:
            title = "DAHDSR timing";
            ok = single(envelope_plot(reader, true));
            break;
        case K::FunctionGenerator: {
            if (host_rate == 0) return std::nullopt;
            // Returns at once because mseg_plot has already written the caption and checked the
            // curve. Going through the common ending would replace that caption.
            return mseg_gate_mode_plot(reader, *node);
        }
        case K::Filter: {
            const auto mode = kind.filter_mode();
            if (!mode) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(*mode);
            title = fmt::format("{} filter", choice_entry_label(filter_mode_entries(), byte));
            // A filter mode is its shape kind: lowpass, bandpass, highpass.
            auto curves = mode_filter_curves(FilterCurveInputs{.cutoff_position = reader.position(C::Cutoff),
                                                               .resonance_value = reader.f32(C::Resonance)},
                                             byte);
            ok = curves.has_value();
            if (ok) plot.curves = std::move(*curves);
            break;
        }
        case K::LadderFilter: {
            const auto mode = kind.ladder_mode();
            if (!mode) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(*mode);
            title = fmt::format("{} ladder", choice_entry_label(ladder_mode_entries(), byte));
            auto curves = slope_filter_curves(FilterCurveInputs{.cutoff_position = reader.position(C::Cutoff),
                                                                .resonance_value = reader.f32(C::Resonance),
                                                                .slope_position = reader.position(C::Slope)},
                                              byte);
            ok = curves.has_value();
            if (ok) plot.curves = std::move(*curves);
            break;
        }
        case K::StateVariableFilter: {
            FilterCurveInputs inputs{.cutoff_position = reader.position(C::Cutoff),
                                     .quality_position = reader.position(C::Quality)};
            // The gains are read (and captioned) only when the mixed output shows.
            if (svf_shown_outputs(design, node->id).front() == 0) {
                inputs.lowpass_gain = reader.f32(C::LowpassGain);
                inputs.bandpass_gain = reader.f32(C::BandpassGain);
                inputs.highpass_gain = reader.f32(C::HighpassGain);
            }
            auto response = svf_response_curves(inputs, design, node->id);
            ok = response.has_value();
            if (ok) {
                title = std::move(response->caption);
                plot.curves = std::move(response->curves);
            }
            break;
        }
        default: return std::nullopt;  // no static diagram
    }
    if (!ok) return std::nullopt;
    // The builders work mostly in double and store floats, so the check runs on the stored points.
    // One bad point discards the whole plot.
    for (const PlotCurve& curve : plot.curves) {
        if (!seal_curve(curve)) return std::nullopt;
    }
    // By now the reads are complete, so the list covers the parameters this plot used.
    plot.caption = reader.caption(title);
    return plot;
}

// ---- Cache ----

const ResponsePlot* ResponsePlotCache::get(const synth::compile::CompiledPatchHandle& compiled, std::uint32_t module,
                                           const synth::Patch& design, std::uint32_t host_rate) {
    // Plots stay valid for one compiled patch at one host rate, and a change in either drops them
    // together. The design is not compared, so it must be the one that belongs to the compiled
    // patch.
    if (!patch_ || !patch_->same_block(compiled) || key_ != host_rate) {
        plots_.clear();
        patch_.emplace(compiled);
        key_ = host_rate;
    }
    auto found = plots_.find(module);
    if (found == plots_.end()) {
        // Counts builds, not lookups. A module without a plot is stored as an empty entry, so it
        // is not tried again on later calls.
        ++computations_;
        found = plots_.emplace(module, module_response_plot(compiled, module, design, host_rate)).first;
    }
    // The pointer refers to an entry in plots_, so it must not be kept past a later call, which
    // may clear the cache. Null means the module has no plot.
    return found->second ? &*found->second : nullptr;
}

const ResponsePlot* response_plot_cache_get(ResponsePlotCache& cache,
                                            const synth::compile::CompiledPatchHandle& compiled, std::uint32_t module,
                                            const synth::Patch& design, std::uint32_t host_rate) {
    return cache.get(compiled, module, design, host_rate);
}

}  // namespace orrin::vale::workbench
