// The dedicated effect pages' plots as pure geometry: each takes its
// rectangle and values and returns the lines, dots and texts to paint, so
// their layout can be checked without drawing; `paint_plot` draws them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::vale::workbench {

// Colours beyond the grid and the accent: the second curve, the three bands
// (dimmed while another is highlighted) and the crossover markers.
enum class PlotTone : std::uint8_t { Plain, Second, LowBand, MidBand, HighBand, Crossover };

struct PlotLine {
    std::vector<ulvar::gui::Pos2> points;
    float width = 1.0f;
    bool emphasised = false;
    PlotTone tone = PlotTone::Plain;  // other than Plain, it wins over `emphasised`
    bool dimmed = false;
    bool dashed = false;  // dash 4, gap 3
};
// The band between two curves sampled at the same x, filled in the second tone at 18 %.
struct PlotArea {
    std::vector<ulvar::gui::Pos2> upper;
    std::vector<ulvar::gui::Pos2> lower;
};
struct PlotDot {
    ulvar::gui::Pos2 centre;
    float radius = 1.0f;
    float ring = 0.0f;  // the outline's width; 0 for a filled dot
    bool emphasised = false;
};
struct PlotText {
    enum class Align : std::uint8_t { Left, Centre, Right };
    ulvar::gui::Pos2 anchor;  // horizontal per `align`; the vertical centre, or the bottom
    std::string text;
    float size = 10.0f;
    Align align = Align::Left;
    bool bottom = false;
};
struct PlotShapes {
    std::vector<PlotArea> areas;
    std::vector<PlotLine> lines;
    std::vector<PlotDot> dots;
    std::vector<PlotText> texts;
};

// The last shapes of one plot and the inputs they were built from: a frame
// with the same inputs paints them again rather than building new lists.
class PlotMemo {
public:
    using Inputs = std::array<double, 32>;
    // The kept shapes when `rect`, `inputs` (by bits) and the catalog match
    // the last call; else those `build()` returns, kept for the next frame.
    template <class Build>
    const PlotShapes& get(ulvar::gui::Rect rect, const Inputs& inputs, const ulvar::kit::Catalog* catalog,
                          Build&& build) {
        if (!matches(rect, inputs, catalog)) {
            shapes_ = build();
            rect_ = rect;
            inputs_ = inputs;
            tables_ = catalog ? catalog->languages.data() : nullptr;
            language_ = catalog ? static_cast<int>(catalog->active) : -1;
            valid_ = true;
        }
        return shapes_;
    }

private:
    bool matches(ulvar::gui::Rect rect, const Inputs& inputs, const ulvar::kit::Catalog* catalog) const noexcept;

    PlotShapes shapes_;
    ulvar::gui::Rect rect_;
    Inputs inputs_{};
    const void* tables_ = nullptr;
    int language_ = -1;
    bool valid_ = false;
};

// The frame and description every plot shares, then its shapes.
void paint_plot(ulvar::gui::Ui& ui, ulvar::gui::Rect rect, const PlotShapes& shapes);

// ---- Acoustic room ----

// Where a decay time sits on the 0.03..32 s bar, 0..1 (NaN: 0).
double room_decay_fraction(double seconds) noexcept;
// Rows "Bass", "Mids", "Treble" at mid × low ratio, mid, mid × high ratio.
PlotShapes room_decay_plot(const ulvar::kit::Catalog& catalog, ulvar::gui::Rect rect, double mid, double low_ratio,
                           double high_ratio);

// ---- Stereo phaser ----

// `range`: left low, centre, high, then right low, centre, high.
PlotShapes phaser_range_plot(const ulvar::kit::Catalog& catalog, ulvar::gui::Rect rect, float rate,
                             const std::array<double, 6>& range);

// ---- Rotary speaker ----

// `distance` 0..1 across the mic distance's range; `angle_degrees` 0..180 between the mics.
PlotShapes rotary_mics_plot(ulvar::gui::Rect rect, double angle_degrees, double distance);

// ---- Pattern delay ----

struct PatternTap {
    double time = 0.0;  // factor of the base
    double level = 0.0;
    double pan = 0.0;
};
struct PatternPlotInput {
    std::array<PatternTap, 8> taps{};
    std::size_t selected = 0;
    std::optional<std::size_t> feedback_tap;  // when the feedback path is active
    std::size_t division = 0;                 // 0 free time
    double base_ms = 0.0;
};
// The length of one division in beats (0 for free time and beyond the table).
double pattern_division_beats(std::size_t division) noexcept;
// S: the integer the time axis runs to.
double pattern_plot_scale(const PatternPlotInput& input) noexcept;
PlotShapes pattern_plot(const ulvar::kit::Catalog& catalog, ulvar::gui::Rect rect, const PatternPlotInput& input);
// The tap a click at `x` picks: the nearest drawn one within 12 points.
std::optional<std::size_t> pattern_tap_at(ulvar::gui::Rect rect, const PatternPlotInput& input, float x) noexcept;

// ---- Resonance suppressor ----

// "Detection range · {low}–{high} Hz", both without decimals.
std::string resonance_range_text(const ulvar::kit::Catalog& catalog, double low_hz, double high_hz);
// The strip: the track, the detected band on a log axis 90 Hz..min(0.42 × rate, 12500) and its caption.
PlotShapes resonance_range_plot(const ulvar::kit::Catalog& catalog, ulvar::gui::Rect rect, float rate, double low_hz,
                                double high_hz, bool difference);

// ---- Expander ----

struct ExpanderCurveInput {
    double threshold_db = 0.0;
    double ratio = 1.0;
    double knee_db = 0.0;
    double range_db = 0.0;  // the maximum attenuation
    double hysteresis_db = 0.0;
};
// D: the attenuation axis' depth, max(12 × ceil(range / 12), 12).
double expander_axis_db(double range_db) noexcept;
// The static curve's attenuation in dB at input `level_db`.
double expander_attenuation_db(double level_db, double threshold_db, double ratio, double knee_db,
                               double range_db) noexcept;
PlotShapes expander_curve_plot(const ulvar::kit::Catalog& catalog, ulvar::gui::Rect rect,
                               const ExpanderCurveInput& input);
// "Off" for setting 0, else "{time} ms" with 96, 240 or 480 thousand divided by the rate.
std::string expander_lookahead_text(const ulvar::kit::Catalog& catalog, std::size_t setting, float rate);
inline constexpr std::array<int, 4> kExpanderLookaheadSamples = {0, 96, 240, 480};

// ---- Dynamic equalizer ----

// The top of the log frequency axis the equalizer and crossover plots share.
double response_axis_top_hz(float rate) noexcept;
// S: the gain axis' half span, 12 × max(ceil(max(|G|, |G + R|) / 12), 1).
double eq_response_scale_db(double gain_db, double range_db) noexcept;
struct EqResponseInput {
    double frequency_hz = 1000.0;
    double q = 1.0;
    double gain_db = 0.0;
    double range_db = 0.0;
};
PlotShapes eq_response_plot(ulvar::gui::Rect rect, float rate, const EqResponseInput& input);

// ---- Crossover ----

// `band`: 0 none highlighted, 1 low, 2 mid, 3 high. The crossovers are those the processor uses at `rate`.
PlotShapes crossover_response_plot(ulvar::gui::Rect rect, float rate, double low_hz, double high_hz, int band);
// Allocates the plot `height` high over the full width, with `caption` as its hover.
ulvar::gui::Response paint_eq_response(float rate, double low_hz, double high_hz, float height, ulvar::gui::Ui& ui,
                                       bool highlighted, int band, std::string_view caption, PlotMemo* memo = nullptr);

// ---- Multiband ----

// "Solo · {band}" while a band is soloed; empty for `listen_band` 0.
std::string multiband_solo_text(const ulvar::kit::Catalog& catalog, double listen_band);

}  // namespace orrin::vale::workbench
